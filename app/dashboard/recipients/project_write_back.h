#pragma once
/** A recipient's fields written back to the GitHub Project: purpose and the
 *  two Vision Rx values from the detail panel, and the "Shopify Profile URL"
 *  that links a recipient to the customer of an assigned card.
 *
 *  Everything here runs on job threads and blocks on `gh`. Nothing touches
 *  the window: each job returns what happened, and the handler that started
 *  it posts that to the UI thread. Values (Vision Rx is personal data) are
 *  never logged; field names and recipient keys are. */
#include "app/config.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/row_records.h"
#include "service/entities/project_client.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

class SqliteStore;

/** Makes the Project client a job uses; an error is the reason `gh` cannot
 *  be run. Not `ProjectClientMaker` (app/project_client_maker.h): it takes no
 *  runner options and gives its error as a text. */
using WriteBackClientMaker = std::function<std::expected<std::shared_ptr<const ProjectClient>, std::string>()>;

/** `gh` found on PATH (GhCliClient). */
[[nodiscard]] WriteBackClientMaker gh_project_client_maker();

/** The key a write-back names the card's recipient by: the recipient of an
 *  assigned card, else the card id, which names no recipient, so the job
 *  fails cleanly instead of writing to a stranger who shares the customer's
 *  name. */
[[nodiscard]] inline std::string recipient_key_of(const CardData& card) {
    return card.is_unassigned ? card.card_id : card.recipient_name;
}

/** What a write-back needs besides its texts. */
struct ProjectWriteTarget {
    std::shared_ptr<SqliteStore> store;
    AppConfig config;
    WriteBackClientMaker make_client;
};

/** Writes `value` into the text field `field_name` of the recipient's
 *  Project item. Errors, the first that applies: "SQLite read error: {}",
 *  "Recipient '{}' not found in SQLite", "Recipient '{}' has no
 *  github_item_id", "GitHub project not configured", "gh CLI not found: {}",
 *  "fetch_field_id error: {}", "Field '{}' not found in GH Project",
 *  "update_field_text error: {}". */
[[nodiscard]] std::expected<void, std::string> write_project_text_field(const ProjectWriteTarget& target,
                                                                        const std::string& recipient_key,
                                                                        const std::string& field_name,
                                                                        const std::string& value);

/** Sets the recipient's "Purpose" to the option named `purpose` (byte for
 *  byte). First "Purpose option '{}' not found" when no option has the
 *  name, then the errors of `write_project_text_field`, with
 *  "update_field_single_select error: {}" for the last step. */
[[nodiscard]] std::expected<void, std::string> write_project_purpose(const ProjectWriteTarget& target,
                                                                     const std::string& recipient_key,
                                                                     const std::string& purpose,
                                                                     const std::vector<PurposeOptionData>& options);

/** The three panel write-backs. Each logs its failure with its tag
 *  ("[save-purpose]", "[save-rx-od]", "[save-rx-os]") as "{tag} GH
 *  write-back failed: {}" and returns it. */
[[nodiscard]] std::expected<void, std::string> save_purpose_job(const ProjectWriteTarget& target,
                                                                const std::string& recipient_key,
                                                                const std::string& purpose,
                                                                const std::vector<PurposeOptionData>& options);
[[nodiscard]] std::expected<void, std::string> save_rx_od_job(const ProjectWriteTarget& target,
                                                              const std::string& recipient_key,
                                                              const std::string& value);
[[nodiscard]] std::expected<void, std::string> save_rx_os_job(const ProjectWriteTarget& target,
                                                              const std::string& recipient_key,
                                                              const std::string& value);

/** What a link job tells the window: whether to show the error toast, why
 *  the link was not written, whether the create job made its item, and
 *  whether to ask the sync thread for an early pass. */
struct LinkJobOutcome {
    bool show_error_toast = false;
    bool request_sync = false;
    /** Why, as the job logged it; the toast says only the failure it tells
     *  (`failure_reason_of`). Empty when everything was written. */
    std::string error{};
    bool item_created = false;

    friend bool operator==(const LinkJobOutcome&, const LinkJobOutcome&) = default;
};

/** The start of the toast of an assignment stored locally whose link did not
 *  reach the Project; ": {reason's words}" follows (`failure_reason_words`). */
inline constexpr std::string_view assignment_failed_text = "Assignment saved locally. Failed to update GitHub Project";

/** Writes `url` into the "Shopify Profile URL" of the Project item `item_id`. */
[[nodiscard]] LinkJobOutcome link_shopify_profile_job(const WriteBackClientMaker& make_client,
                                                      const std::string& project_id, const std::string& item_id,
                                                      const std::string& url);

/** Adds a draft item titled `title` to the Project and writes `url` into
 *  the item's "Shopify Profile URL"; an empty `url` is reported, since the
 *  card then cannot be linked to the new recipient. An item an earlier try
 *  made (its recipient key `title`, its link unset or already `url`) is used
 *  instead of a new one; when the Project's items cannot be read, nothing is
 *  made ("fetch_items error: {}"). */
[[nodiscard]] LinkJobOutcome create_recipient_item_job(const WriteBackClientMaker& make_client,
                                                       const std::string& project_id, const std::string& title,
                                                       const std::string& url);

}  // namespace parvelo
