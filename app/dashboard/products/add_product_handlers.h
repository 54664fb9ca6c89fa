#pragma once
/** The handlers of the Add Product dialog: opening and closing it, the name
 *  edit that clears its error line, and "Add Product", which makes the
 *  product's "pv-product" issue and stores the product.
 *
 *  The issue is made by `create_product_job` on a background job; the dialog
 *  stays open meanwhile, and a second press while the job runs does nothing.
 *  A job that cannot reach GitHub (no `gh`, or the issue not made) shows the
 *  save error in the dialog's error line; the typed texts stay. */
#include "app/dashboard/dashboard_context.h"
#include "integrations/github/issues_client.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

class MainWindow;

inline constexpr std::string_view product_label = "pv-product";
inline constexpr std::string_view product_name_required_text = "Product name is required";
inline constexpr std::string_view product_save_failed_text =
    "Could not save product to GitHub. Check your connection and try again.";

/** What the Add Product handlers reach besides the window; tests replace each. */
struct AddProductServices {
    /** Called on the job's thread; `GhIssuesClient::create()` when unset. */
    std::function<std::expected<GhIssuesClient, GhError>()> issues_client;
    /** A new product id; `random_uuid_v4` when unset. */
    std::function<std::string()> new_product_id;
};

/** The Add Product handlers' own UI-thread state. */
struct AddProductSession {
    AddProductServices services;
    /** Counts openings and closings; a job's result changes the dialog only
     *  while it is still the latest of them. */
    std::uint64_t generation = 0;
    /** A product job is running. */
    bool creating = false;
};

/** What `create_product_job` is given, copied from the dialog. */
struct NewProduct {
    std::string product_id;
    std::string name;  ///< as typed
    std::optional<std::string> shopify_url;  ///< trimmed; none when blank
    std::string issue_body;
};

/** The dialog's texts as a new product, or "Product name is required" when
 *  the name is blank after trimming. */
[[nodiscard]] std::expected<NewProduct, std::string> new_product_from_dialog(const std::string& name,
                                                                           const std::string& url,
                                                                           std::string product_id);

/** Makes the product's issue and stores the product: the issue's number, or
 *  the save error text (the cause is logged). Runs on a job thread; without
 *  an `issues_client` the issue is made through `gh` with `gh` (the client's
 *  stop flag among them). */
[[nodiscard]] std::expected<std::int64_t, std::string> create_product_job(
    const NewProduct& product, const std::shared_ptr<SqliteStore>& store,
    const std::function<std::expected<GhIssuesClient, GhError>()>& issues_client, GhRunnerOptions gh = {});

/** A new product id: the services' own, else `random_uuid_v4`. */
[[nodiscard]] std::string new_product_id(const AddProductServices& services);

/** What a started product job reports on the UI thread: the product it was
 *  given and the issue's number or the save error text. */
using ProductJobDone =
    std::function<void(DashboardContext&, const NewProduct&, const std::expected<std::int64_t, std::string>&)>;

/** Runs `create_product_job` for `product` on a background job and hands its
 *  outcome to `done` on the UI thread, while the window and the context
 *  still exist. Every way of making a product goes through here, so each
 *  makes the same issue and the same stored product. */
void start_create_product_job(DashboardContext& context, const AddProductServices& services, NewProduct product,
                              ProductJobDone done);

void register_add_product_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                   AddProductServices services = {});

void handle_open_add_product(DashboardContext& context, AddProductSession& session);
void handle_close_add_product(DashboardContext& context, AddProductSession& session);
void handle_add_product_name_edited(DashboardContext& context);
void handle_create_product(DashboardContext& context, const std::shared_ptr<AddProductSession>& session);

}  // namespace parvelo
