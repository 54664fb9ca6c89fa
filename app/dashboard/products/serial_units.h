#pragma once
/** Serial units of a product: the generated serial id, the creation of a unit
 *  (its "pv-product-unit" issue linked under the product's issue, then its
 *  stored row), and the handlers that create units from the product detail
 *  panel and from the Add Product to Card dialog or assign one to a card.
 *
 *  One creation at a time: every creation in the process takes one lock from
 *  the read of the product's units to the write of the new one, so two
 *  creations never choose the same serial id, and the handlers ignore a
 *  request while their previous creation is still running
 *  (`unit_creation_pending` in the window). A card that gets a unit keeps it:
 *  the card's product list is written through `DataClient::set_card_products`,
 *  and the card is named by its id, never by a row. */
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/settings/settings_checks.h"
#include "integrations/github/issues_client.h"
#include "service/db/records.h"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

class MainWindow;
class SqliteStore;

/** The next generated serial id: up to three letters of the product name,
 *  upper-cased ("UNT" without any), "-", and one more than the largest number
 *  after the last "-" of any stored serial, at least three digits. */
[[nodiscard]] std::string next_serial_id(std::string_view product_name, const std::vector<SerialInstance>& units);

/** One unit to create. */
struct UnitRequest {
    std::string product_id;
    /** As typed; trimmed, and generated when blank. */
    std::string serial_text;
    /** A stored card the unit goes to at once ("Assigned"); none: "Created". */
    std::optional<std::string> card_id;
};

struct CreatedUnit {
    SerialInstance unit;
    std::string product_name;
};

/** The status texts of a creation that did not happen. */
inline constexpr std::string_view unit_github_failed_text =
    "Could not create the unit on GitHub. Check your connection and try again.";
inline constexpr std::string_view unit_product_missing_text = "Product not found in the local store.";
inline constexpr std::string_view unit_product_not_synced_text =
    "This product has no GitHub issue yet, so no unit can be added.";
inline constexpr std::string_view unit_not_assigned_text =
    "Could not save the unit's assignment. The card keeps its products as they were.";
/** "Serial number {serial} already exists for {product name}." */
[[nodiscard]] std::string duplicate_serial_text(std::string_view serial, std::string_view product_name);

/** Creates the unit's issue as a sub-issue of the product's issue, then
 *  stores the unit. A typed serial the product already has is refused before
 *  anything is created. An open unit issue of the same title and record that
 *  an earlier, failed try made is taken up (linked, its record rewritten to
 *  this try's) instead of a new one; one that is already a sub-issue with
 *  another record refuses the serial. Errors are the status texts above; the cause goes to
 *  standard error. Takes the process-wide unit lock for its whole run. */
[[nodiscard]] std::expected<CreatedUnit, std::string> create_unit(SqliteStore& store, const GhIssuesClient& issues,
                                                                  const UnitRequest& request);

/** What the unit handlers reach besides the window; tests replace it. */
struct UnitServices {
    /** `gh` on the search path when unset. */
    GhLocator locate_gh;
};

/** The handlers' own UI-thread state. */
struct UnitSession {
    UnitServices services;
    /** A creation started here has not reported yet. */
    bool creation_running = false;
};

/** Runs `create_unit` on a job thread and applies its result on the UI
 *  thread: the panel's units refilled when it still shows the product (the
 *  selected unit found again by its serial), `unit_creation_pending` cleared,
 *  a failure shown as an error toast. */
void add_unit_job(DashboardContext& context, const std::shared_ptr<UnitSession>& session, UnitRequest request);

/** `add_unit_job` for the Add Product to Card dialog: on success the dialog
 *  closes and the card `card_id` gets the product with the new unit (stored
 *  cards through the data client, cards held in memory in the window only). */
void create_card_unit_job(DashboardContext& context, const std::shared_ptr<UnitSession>& session,
                          UnitRequest request, std::string card_id);

void handle_add_unit_to_product(DashboardContext& context, const std::shared_ptr<UnitSession>& session,
                                const std::string& product_id, const std::string& serial);
void handle_create_unit_for_card(DashboardContext& context, const std::shared_ptr<UnitSession>& session,
                                 const std::string& product_id, const std::string& card_id);
void handle_assign_unit_to_card(DashboardContext& context, const std::string& serial_id,
                                const std::string& product_id, const std::string& card_id);

/** The card an Add-to-Card pick acts on: `card_id`, else the dialog's
 *  `add_to_card_card_id`, else the lookup's `lookup_card_id`. */
[[nodiscard]] std::string add_to_card_target(const MainWindow& window, const std::string& card_id);

/** Sets `product_detail_units`, keeping the selected unit by its serial: its
 *  new row, or no selection (and no narrowing) when the serial is gone. */
void show_detail_units(DashboardContext& context, std::vector<SerialUnitData> units);

/** Registers `add_unit_to_product`, `create_unit_for_card` and `assign_unit_to_card`. */
void register_serial_unit_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                   UnitServices services = {});

}  // namespace parvelo
