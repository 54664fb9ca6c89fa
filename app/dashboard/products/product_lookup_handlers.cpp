/*
 * Attaches a product to a dashboard card: picked from search, newly made, or chosen in the
 * add-to-card dialog. The handlers fetch the card's products by card id, extend the lists of names
 * and references, write them back and then apply the filters again. Making a product may take two
 * background steps, an image fetch and then the creation job, both reporting back on the UI side.
 * A session shared by the callbacks holds a generation number and a creating flag; opening or
 * closing the overlay changes both, so a late result from an earlier overlay is not put on a card.
 */
#include "app/dashboard/products/product_lookup_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/cards/card_product_additions.h"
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

// A missing store and a failed read both give an empty list, so callers cannot tell either from a
// store without products.
std::vector<Product> stored_products(const DashboardContext& context) {
    const auto current = context.current_client();
    if (!current->store) return {};
    auto products = current->store->list_products();
    return products ? std::move(*products) : std::vector<Product>{};
}

// The read can fail, or succeed without finding a product; both end as nullopt, as do an empty id
// and a missing store.
std::optional<Product> stored_product(const DashboardContext& context, const std::string& product_id) {
    const auto current = context.current_client();
    if (!current->store || product_id.empty()) return std::nullopt;
    auto product = current->store->get_product(product_id);
    return product ? std::move(*product) : std::nullopt;
}

// Trims for the test only; callers go on with the name as it was typed.
bool blank(const std::string& text) { return trim_unicode_space(text).empty(); }

// Resets window fields only. The error text, the image URL and the session stay as they are, so a
// caller that ends a creation has to reset those itself.
void close_lookup(MainWindow& window) {
    window.set_lookup_open(false);
    window.set_lookup_search_text("");
    window.set_lookup_create_open(false);
}

// The subtitle names the card by its recipient, or by the order's customer
// while no recipient has the order.
std::string card_label(const CardData& row) {
    // An unassigned card without a customer name falls through to the next line, where the card id
    // stands in for an empty recipient.
    if (row.is_unassigned && !row.unassigned_customer_name.empty()) return row.unassigned_customer_name;
    return row.recipient_name.empty() ? row.card_id : row.recipient_name;
}

// The lookup's card gets the product made for it, once by name, with a
// reference to it; then the overlay closes. A card that went meanwhile gets
// nothing.
void add_made_product(DashboardContext& context, const NewProduct& made, const std::optional<std::string>& image_url) {
    MainWindow& window = *context.window;
    const std::string card_id = window.get_lookup_card_id();
    // The card is fetched again by id because the creation job ran in between and its products may
    // have changed.
    if (auto products = card_products_of(context, card_id)) {
        const bool shown = shows_product_name(products->names, made.name);
        if (!shown) products->names.push_back(made.name);
        // The reference is added even when the name was already shown, so names and references
        // need not match in number. In that case the write below also gets no image.
        append_ref_if_absent(products->refs, {made.product_id, std::nullopt});
        // A failed write has shown its toast; the product itself is made.
        (void)write_card_products(context, card_id, *products, shown ? std::nullopt : image_url);
    }
    close_lookup(window);
    // The next product starts without this one's image.
    window.set_lookup_image_url("");
    apply_filters(context);
}

// The product is made by the Add Product dialog's own job; its result
// applies while the overlay is still the one the creation started in.
void make_product(DashboardContext& context, const std::shared_ptr<ProductLookupSession>& session,
                  const std::string& name, const std::string& shopify_url, std::optional<std::string> image_url) {
    const auto& services = session->services.product_creation;
    auto product = new_product_from_dialog(name, shopify_url, new_product_id(services));
    // Input refused here starts no job, so the flag must be cleared at once; left set, it would
    // make the next attempt end with the "running" message.
    if (!product) {
        session->creating = false;
        context.window->set_lookup_error(product.error());
        return;
    }
    start_create_product_job(
        context, services, std::move(*product),
        [session, generation = session->generation, image_url = std::move(image_url)](
            DashboardContext& ui_context, const NewProduct& made, const std::expected<std::int64_t, std::string>& outcome) {
            // The generation was copied when the job started. If that was 4 and the overlay has
            // been reopened since, the session holds 5 and the result counts as foreign: its error
            // is not shown and no card gets the product.
            const bool same_overlay = generation == session->generation && session->creating;
            // Cleared before the window check, so that a vanished window cannot leave the session
            // marked as creating.
            if (same_overlay) session->creating = false;
            if (!usable_window(ui_context.window)) return;
            if (!outcome) {
                if (same_overlay) ui_context.window->set_lookup_error(outcome.error());
                return;
            }
            if (same_overlay) add_made_product(ui_context, made, image_url);
            // Runs for a foreign result too, since the product exists whether or not a card
            // received it.
            refresh_products_grid(ui_context, true);
        });
}

}  // namespace

void handle_open_product_lookup(DashboardContext& context, ProductLookupSession& session, int card_index) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    const auto row = row_at(window, card_index);
    if (!row) return;
    // Raised only once the row is known to exist; a bad index leaves an open overlay and its
    // running creation untouched.
    ++session.generation;
    session.creating = false;
    window.set_lookup_card_index(card_index);
    // Later steps find the card by this id, not by the index, which may point to another row once
    // the list changes.
    window.set_lookup_card_id(row->card_id);
    window.set_lookup_card_label(card_label(*row));
    window.set_lookup_error("");
    window.set_lookup_open(true);
    window.set_lookup_search_text("");
    window.set_lookup_create_open(false);
    window.set_lookup_fetching_image(false);
    window.set_lookup_image_url("");
    window.set_lookup_products(product_lookup_rows(stored_products(context), lookup_product_limit));
    // Goes up by one per opening, say from 6 to 7, and stops at INT_MAX, where another increment
    // would be signed overflow, which is undefined in C++.
    const int request = window.get_lookup_focus_request();
    window.set_lookup_focus_request(request == INT_MAX ? INT_MAX : request + 1);
}

// Stored matches come first, then the client's results whose names are not listed yet. Without a
// client, or with empty text, only the stored ones appear.
void handle_lookup_search_changed(DashboardContext& context, const std::string& text) {
    if (!usable_window(context.window)) return;
    const auto products = stored_products(context);
    std::vector<ProductLookupData> rows;
    // The matches are pointers into the local list, which therefore has to live until the rows are
    // copied.
    for (const Product* product : match_lookup_products(products, text)) {
        rows.push_back({product->name, product->image_url.value_or(""), product->product_id});
    }
    if (!text.empty()) {
        const auto current = context.current_client();
        if (current->client) {
            for (auto& item : current->client->search_items(text)) {
                // Compares exact names against rows added in this loop too. With "Mug" stored,
                // results "Mug", "Mug" and "mug" add just "mug".
                const bool listed = std::any_of(rows.begin(), rows.end(),
                                                [&](const ProductLookupData& row) { return row.name == item.name; });
                if (!listed) rows.push_back({item.name, item.image_url.value_or(""), item.id});
            }
        }
    }
    context.window->set_lookup_products(std::move(rows));
}

// Puts the chosen row on the lookup's card. If the card is gone, nothing changes and the overlay
// stays open; otherwise it closes, even when the name was already shown or the write failed.
void handle_lookup_pick_product(DashboardContext& context, const std::string& product_id, const std::string& name,
                                const std::string& image_url) {
    if (!usable_window(context.window) || blank(name)) return;
    MainWindow& window = *context.window;
    const std::string card_id = window.get_lookup_card_id();
    auto products = card_products_of(context, card_id);
    if (!products) return;
    // A product the card shows already stays one chip with its references.
    if (!shows_product_name(products->names, name)) {
        products->names.push_back(name);
        // A row that came from the client's search carries that item's id, so a reference is added
        // only if the store knows the id; otherwise the card gets just the name.
        if (stored_product(context, product_id)) append_ref_if_absent(products->refs, {product_id, std::nullopt});
        const auto image = image_url.empty() ? std::nullopt : std::optional<std::string>(image_url);
        if (write_card_products(context, card_id, *products, image)) {
            const auto current = context.current_client();
            // The catalogue entry is a convenience for later searches; its
            // failure (the offline client refuses every entry) changes nothing.
            if (current->client) (void)current->client->create_item(card_id, name, image, std::nullopt);
        }
    }
    close_lookup(window);
    apply_filters(context);
}

// Starts at most one creation at a time per session. The image, when one can be looked up, is
// fetched first, because make_product takes it along for the card.
void handle_lookup_create_product(DashboardContext& context, const std::shared_ptr<ProductLookupSession>& session,
                                  const std::string& name, const std::string& shopify_url) {
    if (!usable_window(context.window) || blank(name)) return;
    MainWindow& window = *context.window;
    if (session->creating) {
        window.set_lookup_error(std::string(lookup_create_running_text));
        return;
    }
    if (!card_products_of(context, window.get_lookup_card_id())) return;
    window.set_lookup_error("");
    // Set after the early returns above, so none of them can leave it stuck. From here on, each
    // path that ends the creation has to clear it.
    session->creating = true;
    // Only a number goes into the request path; any other last segment
    // names no Shopify product, and the product is made without an image.
    const std::string shopify_id = shopify_url.empty() ? std::string() : shopify_product_id_of_url(shopify_url);
    const auto current = context.current_client();
    const std::string secret_ref = current->config ? current->config->shopify_secret_ref : std::string();
    // The lookup needs a numeric id, a secret reference and a store slug. A link ending in 8123
    // can pass, while one ending in blue-mug goes straight to creation.
    if (!is_shopify_product_id(shopify_id) || secret_ref.empty() || context.store_slug().empty()) {
        make_product(context, session, name, shopify_url, std::nullopt);
        return;
    }
    window.set_lookup_fetching_image(true);
    const std::uint64_t generation = session->generation;
    // The job outlives this call, so it gets copies of the texts and settings and shares ownership
    // of the session.
    start_job(context, JobKind::ProductImageLookup, [link = job_link(context), session, generation, name, shopify_url, shopify_id, secret_ref,
               slug = context.store_slug(), secrets = session->services.secrets,
               base = session->services.shop_base_url, timeout = session->services.image_timeout] {
        // Stays empty if the token, the client or the fetch fails; the product is then made
        // without an image instead of being refused.
        std::optional<std::string> image;
        if (auto token = secrets->get_secret(secret_ref)) {
            auto client = base ? ShopifyClient::create_with_base_url(slug, *token, *base)
                               : ShopifyClient::create(slug, *token);
            if (client) image = fetch_shopify_product_image(*client, shopify_id, timeout);
        }
        post_to_ui(link, [session, generation, name, shopify_url, image](DashboardContext& ui_context) {
            // A changed generation ends the creation here, before any product exists. Closing the
            // overlay during the image fetch thus cancels it, whereas closing during the later
            // creation job still leaves a product. The flag is not touched, as it may now belong
            // to a newer creation.
            if (generation != session->generation || !session->creating) return;
            if (!usable_window(ui_context.window)) {
                session->creating = false;
                return;
            }
            MainWindow& ui_window = *ui_context.window;
            ui_window.set_lookup_fetching_image(false);
            if (image) ui_window.set_lookup_image_url(*image);
            make_product(ui_context, session, name, shopify_url, image);
        });
    });
}

void handle_close_product_lookup(DashboardContext& context, ProductLookupSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // Makes results still under way stale, so they cannot write into the closed overlay or a later
    // one.
    ++session.generation;
    session.creating = false;
    close_lookup(window);
    window.set_lookup_fetching_image(false);
    window.set_lookup_image_url("");
    window.set_lookup_error("");
}

void handle_add_product_to_card(DashboardContext& context, const std::string& product_id, const std::string& card_id) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // An empty card id means the card the lookup was opened for.
    const std::string target = card_id.empty() ? window.get_lookup_card_id() : card_id;
    const auto product = stored_product(context, product_id);
    auto products = card_products_of(context, target);
    if (product && products && !blank(product->name)) {
        const bool named = !shows_product_name(products->names, product->name);
        if (named) products->names.push_back(product->name);
        // Evaluated apart from the name, so a card that shows the name but lacks the reference
        // still gets it. The write is skipped only if neither list changed.
        const bool referred = append_ref_if_absent(products->refs, {product->product_id, std::nullopt});
        // A failed write has shown its toast and left the card as it was.
        if (named || referred) (void)write_card_products(context, target, *products, std::nullopt);
    }
    // Reached also when the product or the card was not found; the dialog closes either way.
    window.set_add_to_card_open(false);
    apply_filters(context);
}

void handle_close_add_to_card(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    context.window->set_add_to_card_open(false);
}

void register_product_lookup_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                      ProductLookupServices services) {
    // The image job calls the secret store without a null check, so a default has to be in place
    // before the services move into the session.
    if (!services.secrets) services.secrets = std::make_shared<const SecretStore>();
    // One session serves the open, create and close callbacks, whose captures keep it alive after
    // this function returns; separate ones would break the generation check.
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
