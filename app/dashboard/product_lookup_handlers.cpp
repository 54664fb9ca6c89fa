/*
 * Handles the overlay in which a user finds, picks or creates a product for a card, and the
 * smaller picker that adds a stored product to a card. The window holds the overlay's fields,
 * including the id of the card it was opened for, and handlers read that id back when they write.
 * Creating a product may need an image from Shopify, which a background job fetches before the UI
 * thread finishes the work. The session's `generation` and `creating` tie such a job to the
 * opening that started it, so a late answer cannot write to another card.
 */
#include "app/dashboard/product_lookup_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_product_additions.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/list_rows.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"
#include "common/text/trim.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace parvelo {
namespace {

// Without a store, or when reading it fails, the list is empty, so callers show no stored products
// instead of an error.
std::vector<Product> stored_products(const DashboardContext& context) {
    const auto current = context.current_client();
    if (!current->store) return {};
    auto products = current->store->list_products();
    return products ? std::move(*products) : std::vector<Product>{};
}

// An empty id, a missing store, a failed read and an unknown product all come back as `nullopt`;
// callers cannot tell them apart.
std::optional<Product> stored_product(const DashboardContext& context, const std::string& product_id) {
    const auto current = context.current_client();
    if (!current->store || product_id.empty()) return std::nullopt;
    auto product = current->store->get_product(product_id);
    return product ? std::move(*product) : std::nullopt;
}

// Text made up of Unicode white space counts as blank, so such a name is refused just like an
// empty one.
bool blank(const std::string& text) { return trim_unicode_space(text).empty(); }

// Leaves the image address and the fetching flag alone; callers reset those themselves where they
// need to.
void close_lookup(MainWindow& window) {
    window.set_lookup_open(false);
    window.set_lookup_search_text("");
    window.set_lookup_create_open(false);
}

/** The second half of a creation, on the UI thread: the product goes on the
 *  card, the catalogue gets its entry and the overlay closes. A card that
 *  went meanwhile leaves the form open. */
void finish_create(DashboardContext& context, const std::string& name, const std::optional<std::string>& image_url,
                   const std::optional<std::string>& shopify_id) {
    MainWindow& window = *context.window;
    // Cleared before the card is looked up, so the form that stays open for a missing card does
    // not go on showing a fetch.
    window.set_lookup_fetching_image(false);
    if (image_url) window.set_lookup_image_url(*image_url);
    // The id comes from the window, not from the caller; the generation check in the job's answer
    // ensures that it is still the card the creation began with.
    const std::string card_id = window.get_lookup_card_id();
    auto products = card_products_of(context, card_id);
    if (!products) return;
    products->names.push_back(name);
    write_card_products(context, card_id, *products, image_url);
    const auto current = context.current_client();
    // The catalogue entry is a convenience for later searches; its failure
    // (the offline client refuses every entry) changes nothing shown.
    if (current->client) (void)current->client->create_item(card_id, name, image_url, shopify_id);
    close_lookup(window);
    // The next product starts without this one's image.
    window.set_lookup_image_url("");
    apply_filters(context);
}

}  // namespace

void handle_open_product_lookup(DashboardContext& context, ProductLookupSession& session, int card_index) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    const auto row = row_at(window, card_index);
    if (!row) return;
    // Any job still running belongs to the earlier opening; a new number makes its answer stale.
    ++session.generation;
    // The stale job will not clear this flag, so it is cleared here; otherwise no product could be
    // created in the new opening.
    session.creating = false;
    window.set_lookup_card_index(card_index);
    // The id is kept beside the index because later steps find the card by id, which still holds
    // when the rows move.
    window.set_lookup_card_id(row->card_id);
    window.set_lookup_open(true);
    window.set_lookup_search_text("");
    window.set_lookup_create_open(false);
    window.set_lookup_fetching_image(false);
    window.set_lookup_image_url("");
    window.set_lookup_products(product_lookup_rows(stored_products(context), lookup_product_limit));
    const int request = window.get_lookup_focus_request();
    // The value changes with each opening so that a repeated request is seen as a new one. It
    // stops at `INT_MAX`, since adding one there would overflow.
    window.set_lookup_focus_request(request == INT_MAX ? INT_MAX : request + 1);
}

void handle_lookup_search_changed(DashboardContext& context, const std::string& text) {
    if (!usable_window(context.window)) return;
    const auto products = stored_products(context);
    std::vector<ProductLookupData> rows;
    // The matches point into `products`, so their fields are copied into rows while that list is
    // still in scope.
    for (const Product* product : match_lookup_products(products, text)) {
        rows.push_back({product->name, product->image_url.value_or(""), product->product_id});
    }
    // For an empty text only the stored products are listed, and the client is not asked.
    if (!text.empty()) {
        const auto current = context.current_client();
        if (current->client) {
            for (auto& item : current->client->search_items(text)) {
                // Stored products come first and win over a client item of exactly the same name.
                // Added items are compared too, so the client's own repeats are dropped. These
                // rows come on top of the 20 that the local match allows.
                const bool listed = std::any_of(rows.begin(), rows.end(),
                                                [&](const ProductLookupData& row) { return row.name == item.name; });
                if (!listed) rows.push_back({item.name, item.image_url.value_or(""), item.id});
            }
        }
    }
    context.window->set_lookup_products(std::move(rows));
}

void handle_lookup_pick_product(DashboardContext& context, const std::string& product_id, const std::string& name,
                                const std::string& image_url) {
    if (!usable_window(context.window) || blank(name)) return;
    MainWindow& window = *context.window;
    const std::string card_id = window.get_lookup_card_id();
    auto products = card_products_of(context, card_id);
    // The card is gone; nothing is written and the overlay stays open.
    if (!products) return;
    products->names.push_back(name);
    // The id may come from a client search and name no stored product. The card then gets the name
    // without a reference.
    if (stored_product(context, product_id)) append_ref_if_absent(products->refs, {product_id, std::nullopt});
    const auto image = image_url.empty() ? std::nullopt : std::optional<std::string>(image_url);
    write_card_products(context, card_id, *products, image);
    const auto current = context.current_client();
    if (current->client) (void)current->client->create_item(card_id, name, image, std::nullopt);
    close_lookup(window);
    apply_filters(context);
}

void handle_lookup_create_product(DashboardContext& context, const std::shared_ptr<ProductLookupSession>& session,
                                  const std::string& name, const std::string& shopify_url) {
    // `creating` stops a second click from starting another creation while an image is being
    // fetched.
    if (!usable_window(context.window) || session->creating || blank(name)) return;
    MainWindow& window = *context.window;
    // Checked before any network work; `finish_create` checks again, because the card may
    // disappear during the fetch.
    if (!card_products_of(context, window.get_lookup_card_id())) return;
    if (shopify_url.empty()) {
        finish_create(context, name, std::nullopt, std::nullopt);
        return;
    }
    // Only a number goes into the request path; any other last segment
    // names no Shopify product, and the product is made without an image.
    const std::string shopify_id = shopify_product_id_of_url(shopify_url);
    const auto current = context.current_client();
    const std::string secret_ref = current->config ? current->config->shopify_secret_ref : std::string();
    // Without a usable product number, a secret reference or a shop there is nothing to ask, so
    // the product is created at once without image or Shopify id.
    if (!is_shopify_product_id(shopify_id) || secret_ref.empty() || context.store_slug().empty()) {
        finish_create(context, name, std::nullopt, std::nullopt);
        return;
    }
    session->creating = true;
    window.set_lookup_fetching_image(true);
    // The job takes a copy of the number. If it starts at 4 and the user closes the overlay, the
    // session moves on to 5 and the answer for 4 is dropped.
    const std::uint64_t generation = session->generation;
    start_job([link = job_link(context), session, generation, name, shopify_id, secret_ref,
               slug = context.store_slug(), secrets = session->services.secrets,
               base = session->services.shop_base_url, timeout = session->services.image_timeout] {
        // Stays empty when the token, the client or the image cannot be had. The answer is posted
        // all the same, so the product is still created with its Shopify id.
        std::optional<std::string> image;
        if (auto token = secrets->get_secret(secret_ref)) {
            auto client = base ? ShopifyClient::create_with_base_url(slug, *token, *base)
                               : ShopifyClient::create(slug, *token);
            if (client) image = fetch_shopify_product_image(*client, shopify_id, timeout);
        }
        post_to_ui(link, [session, generation, name, shopify_id, image](DashboardContext& ui_context) {
            // Tested before anything is touched: a stale answer must not clear the flag of a newer
            // creation or close its form.
            if (generation != session->generation || !session->creating) return;
            // Cleared before the early return below and before `finish_create`, which may leave
            // the form open for another try.
            session->creating = false;
            if (!usable_window(ui_context.window)) return;
            finish_create(ui_context, name, image, shopify_id);
        });
    });
}

void handle_close_product_lookup(DashboardContext& context, ProductLookupSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // Closing does not stop a running job; it only makes the job's answer stale, so a cancelled
    // creation adds no product.
    ++session.generation;
    session.creating = false;
    close_lookup(window);
    window.set_lookup_fetching_image(false);
    window.set_lookup_image_url("");
}

void handle_add_product_to_card(DashboardContext& context, const std::string& product_id, const std::string& card_id) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // An empty card id means the card the lookup was last opened for.
    const std::string target = card_id.empty() ? window.get_lookup_card_id() : card_id;
    const auto product = stored_product(context, product_id);
    auto products = card_products_of(context, target);
    // The order matters: `append_ref_if_absent` changes the references, so it comes last, after
    // the product, the card and the name have passed. When the reference is already there it
    // reports false, and the name is not added a second time.
    if (product && products && !blank(product->name) &&
        append_ref_if_absent(products->refs, {product->product_id, std::nullopt})) {
        products->names.push_back(product->name);
        write_card_products(context, target, *products, std::nullopt);
    }
    // The picker closes whether or not something was added.
    window.set_add_to_card_open(false);
    apply_filters(context);
}

void handle_close_add_to_card(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    context.window->set_add_to_card_open(false);
}

void register_product_lookup_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                      ProductLookupServices services) {
    // Filled in once here, because the creation job uses the store without checking for null.
    if (!services.secrets) services.secrets = std::make_shared<const SecretStore>();
    // Opening, creating and closing share this one session; with separate ones, closing could not
    // make a running creation stale.
    auto session = std::make_shared<ProductLookupSession>();
    session->services = std::move(services);
    window.on_open_product_lookup(
        [context, session](int card_index) { handle_open_product_lookup(*context, *session, card_index); });
    window.on_lookup_search_changed([context](const std::string& text) { handle_lookup_search_changed(*context, text); });
    window.on_lookup_pick_product(
        [context](const std::string& product_id, const std::string& name, int, const std::string& image_url) {
            handle_lookup_pick_product(*context, product_id, name, image_url);
        });
    window.on_lookup_create_product([context, session](const std::string& name, int, const std::string& shopify_url) {
        handle_lookup_create_product(*context, session, name, shopify_url);
    });
    window.on_close_product_lookup([context, session] { handle_close_product_lookup(*context, *session); });
    window.on_add_product_to_card([context](const std::string& product_id, const std::string& card_id) {
        handle_add_product_to_card(*context, product_id, card_id);
    });
    window.on_close_add_to_card([context] { handle_close_add_to_card(*context); });
}

}  // namespace parvelo
