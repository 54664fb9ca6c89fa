/*
 * Turns the Add Product dialog's texts into a GitHub issue and a stored product. A press is
 * checked on the UI thread, then `start_create_product_job` carries a copy of the product to a job
 * thread, and the outcome comes back to the UI thread through `post_to_ui`. The handlers share one
 * `AddProductSession`: `creating` holds off a second job, and `generation` tells whether the
 * dialog that asked is still the one on screen.
 */
#include "app/dashboard/products/add_product_handlers.h"

#include "common/log/log_line.h"
#include "app/dashboard/background_job.h"
#include "app/dashboard/new_client_work.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"
#include "common/text/trim.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"
#include "service/entities/entity_store.h"

#include <utility>

namespace parvelo {
namespace {

// Empties the texts as well as closing, because `handle_open_add_product` resets only the error
// line and relies on the fields being blank already.
void clear_dialog(MainWindow& window) {
    window.set_add_product_open(false);
    window.set_add_product_name("");
    window.set_add_product_url("");
    window.set_add_product_error("");
}

}  // namespace

std::expected<NewProduct, std::string> new_product_from_dialog(const std::string& name, const std::string& url,
                                                               std::string product_id) {
    // Trimming serves only the blank test; a name such as "  Mug " is kept with its spaces.
    if (trim_unicode_space(name).empty()) return std::unexpected(std::string(product_name_required_text));
    NewProduct product;
    product.product_id = std::move(product_id);
    product.name = name;
    if (const auto trimmed = trim_unicode_space(url); !trimmed.empty()) product.shopify_url = std::string(trimmed);
    // Rendered last, since the body repeats the id and the trimmed address set above. It has no
    // image yet; `upload_product_image_job` rewrites the body once a picture exists.
    product.issue_body = render_issue_body(to_json(ProductIssueBody{
        .schema_version = 1,
        .product_id = product.product_id,
        .image_url = std::nullopt,
        .shopify_product_url = product.shopify_url,
    }));
    return product;
}

std::expected<std::int64_t, std::string> create_product_job(
    const NewProduct& product, const std::shared_ptr<SqliteStore>& store,
    const std::function<std::expected<GhIssuesClient, GhError>()>& issues_client, GhRunnerOptions gh) {
    // The `gh` options matter only on the fallback path; a factory from the services brings its
    // own client.
    auto client = issues_client ? issues_client() : GhIssuesClient::create(std::move(gh));
    if (!client) {
        log_parts("GhIssuesClient init failed: ", client.error().debug_text());
        return std::unexpected(std::string(product_save_failed_text));
    }
    // Only the number is needed: a failed second `gh` run must not report
    // an issue that exists as unsaved, or a retry would make a second one.
    auto created = client->create_issue_without_database_id(product.name, product.issue_body, product_label);
    // Returns before the store is touched, so a product row is written here only with an issue
    // number.
    if (!created) {
        log_parts("Failed to create product GH Issue: ", created.error().debug_text());
        return std::unexpected(std::string(product_save_failed_text));
    }
    // Neither a missing store nor a failed write changes the result: once the issue exists, its
    // number is returned.
    if (store) {
        const Product stored{product.product_id, product.name, std::nullopt, product.shopify_url, created->number};
        // The next sync brings the product in from its issue when this fails.
        if (auto saved = store->upsert_product(stored); !saved) {
            log_parts("[product] Could not store product ", product.product_id);
        }
    }
    return created->number;
}

void handle_open_add_product(DashboardContext& context, AddProductSession& session) {
    if (!usable_window(context.window)) return;
    ++session.generation;
    context.window->set_add_product_open(true);
    context.window->set_add_product_error("");
}

void handle_close_add_product(DashboardContext& context, AddProductSession& session) {
    if (!usable_window(context.window)) return;
    // Closing counts too, so a failure that arrives late leaves no error text in a dialog that has
    // been closed.
    ++session.generation;
    clear_dialog(*context.window);
}

void handle_add_product_name_edited(DashboardContext& context) {
    if (!usable_window(context.window)) return;
    context.window->set_add_product_error("");
}

std::string new_product_id(const AddProductServices& services) {
    return services.new_product_id ? services.new_product_id() : random_uuid_v4();
}

void start_create_product_job(DashboardContext& context, const AddProductServices& services, NewProduct product,
                              ProductJobDone done) {
    // Store and `gh` options are taken here on the UI thread, so the job keeps those of the client
    // that was current at the press.
    const auto current = context.current_client();
    start_job(context, JobKind::ProductWrite, [link = job_link(context), product = std::move(product), store = current->store,
               issues = services.issues_client, gh = gh_options_of(*current), done = std::move(done)] {
        auto outcome = create_product_job(product, store, issues, gh);
        post_to_ui(link, [product, done, outcome = std::move(outcome)](DashboardContext& ui_context) {
            done(ui_context, product, outcome);
        });
    });
}

void handle_create_product(DashboardContext& context, const std::shared_ptr<AddProductSession>& session) {
    if (!usable_window(context.window) || session->creating) return;
    MainWindow& window = *context.window;
    // The id is drawn before the name is checked, so a refused press discards its id and the next
    // one gets another.
    auto product = new_product_from_dialog(window.get_add_product_name(), window.get_add_product_url(),
                                           new_product_id(session->services));
    if (!product) {
        window.set_add_product_error(product.error());
        return;
    }
    // Set only after the checks pass; a blank name starts no job that could reset it.
    session->creating = true;
    start_create_product_job(
        context, session->services, std::move(*product),
        [session, generation = session->generation](DashboardContext& ui_context, const NewProduct&,
                                                    const std::expected<std::int64_t, std::string>& outcome) {
            // Reset before any early return, or a job ending after its dialog closed would block
            // every later press.
            session->creating = false;
            if (!usable_window(ui_context.window)) return;
            // With Create pressed at generation 1, closing makes it 2 and reopening 3; the result
            // still carries 1, so the new dialog's texts stay untouched.
            const bool same_dialog = generation == session->generation;
            if (!outcome) {
                if (same_dialog) ui_context.window->set_add_product_error(outcome.error());
                return;
            }
            if (same_dialog) clear_dialog(*ui_context.window);
            // Runs even when the dialog has changed, because the product now exists either way.
            refresh_products_grid(ui_context);
        });
}

void register_add_product_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                   AddProductServices services) {
    // One session for all handlers; the create handler passes on the shared pointer itself because
    // the job's callback outlives the click.
    auto session = std::make_shared<AddProductSession>();
    session->services = std::move(services);
    window.on_open_add_product([context, session] { handle_open_add_product(*context, *session); });
    window.on_close_add_product([context, session] { handle_close_add_product(*context, *session); });
    window.on_add_product_name_edited([context](const std::string&) { handle_add_product_name_edited(*context); });
    window.on_create_product([context, session] { handle_create_product(*context, session); });
}

}  // namespace parvelo
