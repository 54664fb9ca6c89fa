/*
 * Writes recipient data to a GitHub Project in a fixed chain: settle on an item, look up the
 * field's id by its name, then update that field of that item. The panel saves find the item
 * through the recipient's row in SQLite, the link job is handed the item id, and the create job
 * finds or makes the item itself. Each step needs the result of the one before, so the first
 * failure ends the job, and nothing already written is rolled back. No state is kept here between
 * calls: each job asks its maker for a client and returns its failure as a text.
 */
#include "app/dashboard/recipients/project_write_back.h"

#include "common/log/log_line.h"

#include "integrations/github/gh_cli_client.h"
#include "integrations/github/gh_error.h"
#include "integrations/github/project_row_mapper.h"
#include "service/db/sqlite_store.h"

#include <optional>
#include <utility>

namespace parvelo {
namespace {

// Used both to read a row's link and to find the field to write, so a retry sees the link an
// earlier try wrote. The error texts below spell the name out again and must change with it.
constexpr std::string_view shopify_profile_field = "Shopify Profile URL";

// What the last two steps share: the client that makes the calls and the Project item they act on.
struct ItemTarget {
    std::shared_ptr<const ProjectClient> client;
    std::string item_id;
};

// The checks every write-back makes before its `gh` calls.
std::expected<ItemTarget, std::string> item_of_recipient(const ProjectWriteTarget& target,
                                                         const std::string& recipient_key) {
    // `store` must not be null and `make_client` must not be empty. The result has two layers: the
    // outer one fails when the read fails, the inner one is empty when no recipient has this key.
    auto recipient = target.store->get_recipient(recipient_key);
    if (!recipient) return std::unexpected("SQLite read error: " + recipient.error().debug_text());
    if (!*recipient) return std::unexpected("Recipient '" + recipient_key + "' not found in SQLite");
    if (!(*recipient)->github_item_id) return std::unexpected("Recipient '" + recipient_key + "' has no github_item_id");
    if (target.config.github_project_node_id.empty()) return std::unexpected(std::string("GitHub project not configured"));
    // Made last, so a recipient that cannot be written back costs no client.
    auto client = target.make_client();
    if (!client) return std::unexpected("gh CLI not found: " + client.error());
    return ItemTarget{std::move(*client), *(*recipient)->github_item_id};
}

// The id of the Project field `field_name`; a Project without it is an error.
std::expected<std::string, std::string> field_id_of(const ItemTarget& item, const std::string& project,
                                                    const std::string& field_name) {
    // Two layers again: an error means the lookup itself failed, an empty value means it worked
    // but the Project has no such field.
    auto field = item.client->fetch_field_id(project, field_name);
    if (!field) return std::unexpected("fetch_field_id error: " + field.error().display_text());
    if (!*field) return std::unexpected("Field '" + field_name + "' not found in GH Project");
    return std::move(**field);
}

// The item an earlier "Create & Assign" of this name made: its draft was
// added, then the link was not written (or its answer was lost). A second
// item would give the next pass two recipients of one key, so the retry
// uses it: the item whose recipient key is the name and whose link is unset
// or already this customer's. Another customer's recipient of that name is
// not taken over.
struct EarlierItem {
    // Empty when no row qualifies, which tells the create job to make a new item.
    std::optional<std::string> item_id;
    bool linked = false;  // its link already names this customer
};

// Reads the Project's items and prefers a row already linked to `url` over an unlinked one,
// wherever they stand. With row 1 "Ann" unlinked and row 2 "Ann" linked to `url`, row 1 is
// remembered, then row 2 is returned with `linked` true.
std::expected<EarlierItem, ProjectClientError> earlier_recipient_item(const ProjectClient& client,
                                                                      const std::string& project_id,
                                                                      const std::string& name, const std::string& url) {
    auto rows = client.fetch_items(project_id);
    if (!rows) return std::unexpected(rows.error());
    EarlierItem found;
    for (const auto& row : *rows) {
        const auto key = derive_recipient_key(row);
        // The name must match the derived key exactly, and a row without an item id is no use
        // because the link could not be written to it.
        if (!key || *key != name || row.item_id.empty()) continue;
        const auto link = row.fields.find(std::string(shopify_profile_field));
        // A row that lacks the field and a row whose field is empty both count as unlinked.
        const std::string linked_to = link == row.fields.end() ? std::string() : link->second;
        // Without the check for an empty `url`, an unlinked row would equal it and be reported as
        // linked, and the create job would then return success with no link written.
        if (!url.empty() && linked_to == url) return EarlierItem{row.item_id, true};
        // The first unlinked row is kept, but the loop goes on because a later row may already
        // carry the link. A row linked to another customer matches neither test.
        if (linked_to.empty() && !found.item_id) found.item_id = row.item_id;
    }
    return found;
}

// The write has already run when this is called, as its result is the argument. The result passes
// through unchanged, so the caller still gets the error text.
std::expected<void, std::string> logged(std::string_view tag, std::expected<void, std::string> result) {
    if (!result) log_line(std::string(tag) + " GH write-back failed: " + result.error());
    return result;
}

}  // namespace

// Nothing is looked up until the returned function is called, and each call makes a new client.
WriteBackClientMaker gh_project_client_maker() {
    return []() -> std::expected<std::shared_ptr<const ProjectClient>, std::string> {
        auto made = GhCliClient::create();
        if (!made) return std::unexpected(made.error().text());
        return std::make_shared<const GhCliClient>(std::move(*made));
    };
}

// An empty `value` gets no special treatment: it is passed to the update like any other.
std::expected<void, std::string> write_project_text_field(const ProjectWriteTarget& target,
                                                          const std::string& recipient_key,
                                                          const std::string& field_name, const std::string& value) {
    auto item = item_of_recipient(target, recipient_key);
    if (!item) return std::unexpected(item.error());
    const auto& project = target.config.github_project_node_id;
    const auto field = field_id_of(*item, project, field_name);
    if (!field) return std::unexpected(field.error());
    if (auto updated = item->client->update_field_text(project, item->item_id, *field, value); !updated) {
        return std::unexpected("update_field_text error: " + updated.error().display_text());
    }
    return {};
}

// The option is found before the store is read, so an unknown name fails without a `gh` call. The
// update takes the option's id, not its name.
std::expected<void, std::string> write_project_purpose(const ProjectWriteTarget& target,
                                                       const std::string& recipient_key, const std::string& purpose,
                                                       const std::vector<PurposeOptionData>& options) {
    const PurposeOptionData* option = nullptr;
    for (const auto& candidate : options) {
        // The first option wins when two share a name. The pointer stays valid because `options`
        // outlives this call.
        if (candidate.name == purpose) {
            option = &candidate;
            break;
        }
    }
    if (option == nullptr) return std::unexpected("Purpose option '" + purpose + "' not found");
    auto item = item_of_recipient(target, recipient_key);
    if (!item) return std::unexpected(item.error());
    const auto& project = target.config.github_project_node_id;
    const auto field = field_id_of(*item, project, "Purpose");
    if (!field) return std::unexpected(field.error());
    if (auto updated = item->client->update_field_single_select(project, item->item_id, *field, option->option_id);
        !updated) {
        return std::unexpected("update_field_single_select error: " + updated.error().display_text());
    }
    return {};
}

// The handler picks the toast's words by passing the returned text to `failure_reason_of`, so
// rewording an error can change what the user is told.
std::expected<void, std::string> save_purpose_job(const ProjectWriteTarget& target, const std::string& recipient_key,
                                                  const std::string& purpose,
                                                  const std::vector<PurposeOptionData>& options) {
    return logged("[save-purpose]", write_project_purpose(target, recipient_key, purpose, options));
}

std::expected<void, std::string> save_rx_od_job(const ProjectWriteTarget& target, const std::string& recipient_key,
                                                const std::string& value) {
    return logged("[save-rx-od]", write_project_text_field(target, recipient_key, "Vision Rx - OD", value));
}

std::expected<void, std::string> save_rx_os_job(const ProjectWriteTarget& target, const std::string& recipient_key,
                                                const std::string& value) {
    return logged("[save-rx-os]", write_project_text_field(target, recipient_key, "Vision Rx - OS", value));
}

// Failures before the update ask for a toast and no sync pass, since nothing has changed in the
// Project.
LinkJobOutcome link_shopify_profile_job(const WriteBackClientMaker& make_client, const std::string& project_id,
                                        const std::string& item_id, const std::string& url) {
    auto client = make_client();
    if (!client) {
        log_line("GH write-back failed: " + client.error());
        return {.show_error_toast = true, .request_sync = false, .error = "gh CLI not found: " + client.error(), .item_created = false};
    }
    auto field = (*client)->fetch_field_id(project_id, std::string(shopify_profile_field));
    if (!field) {
        log_line("Failed to fetch field ID: " + field.error().display_text());
        return {.show_error_toast = true, .request_sync = false,
                .error = "fetch_field_id error: " + field.error().display_text(), .item_created = false};
    }
    // Without the field the recipient stays unlinked: that is a failure the user must see.
    if (!*field) {
        log_line("Shopify Profile URL field not found in GH Project");
        return {.show_error_toast = true, .request_sync = false,
                .error = "Field 'Shopify Profile URL' not found in GH Project", .item_created = false};
    }
    // The pass is requested even when the update fails, because an error can also mean that the
    // write arrived and its answer was lost.
    LinkJobOutcome outcome{.show_error_toast = false, .request_sync = true, .error = {}, .item_created = false};
    if (auto updated = (*client)->update_field_text(project_id, item_id, **field, url); !updated) {
        log_line("Failed to update Shopify Profile URL: " + updated.error().display_text());
        outcome.show_error_toast = true;
        outcome.error = "update_field_text error: " + updated.error().display_text();
    }
    return outcome;
}

// Can be run again with the same title and url. If a first try for "Ann" makes the item but fails
// to write the link, the second finds that item unlinked, skips the creation and writes only the
// link.
LinkJobOutcome create_recipient_item_job(const WriteBackClientMaker& make_client, const std::string& project_id,
                                         const std::string& title, const std::string& url) {
    auto client = make_client();
    if (!client) {
        log_line("GH create failed: " + client.error());
        return {.show_error_toast = true, .request_sync = false, .error = "gh CLI not found: " + client.error(), .item_created = false};
    }
    // Must come before the creation: without the list there is no telling whether an item of this
    // name exists, and making one blindly could leave two.
    auto earlier = earlier_recipient_item(**client, project_id, title, url);
    if (!earlier) {
        log_line("Failed to look up GH Project items: " + earlier.error().display_text());
        return {.show_error_toast = true, .request_sync = false,
                .error = "fetch_items error: " + earlier.error().display_text(), .item_created = false};
    }
    // An earlier try finished the work, so there is nothing to write. `item_created` is true
    // because the item exists, though this call did not make it.
    if (earlier->linked) return {.show_error_toast = false, .request_sync = true, .error = {}, .item_created = true};
    // Both branches give the same type, so an id found and an id just made share the error check
    // and the link steps below.
    auto item_id = earlier->item_id ? std::expected<std::string, ProjectClientError>(*earlier->item_id)
                                    : (*client)->create_draft_item(project_id, title);
    if (!item_id) {
        log_line("Failed to create GH Project item: " + item_id.error().display_text());
        return {.show_error_toast = true, .request_sync = false,
                .error = "create_draft_item error: " + item_id.error().display_text(), .item_created = false};
    }
    // From here the item exists: a pass shows the new recipient in the picker,
    // where the card can be given to it when the link below was not written.
    LinkJobOutcome unlinked{.show_error_toast = true, .request_sync = true, .error = {}, .item_created = true};
    // Checked after the creation, so a customer without a url still gets the item. Unlike the
    // other failures here, this one is not logged.
    if (url.empty()) {
        unlinked.error = failure_reason_words(FailureReason::no_shopify_customer);
        return unlinked;
    }
    // A failure from here on leaves the item in place without its link, for a later try to pick
    // up.
    auto field = (*client)->fetch_field_id(project_id, std::string(shopify_profile_field));
    if (!field) {
        log_line("Failed to fetch field ID for create: " + field.error().display_text());
        unlinked.error = "fetch_field_id error: " + field.error().display_text();
        return unlinked;
    }
    if (!*field) {
        log_line("Shopify Profile URL field not found in GH Project");
        unlinked.error = "Field 'Shopify Profile URL' not found in GH Project";
        return unlinked;
    }
    if (auto updated = (*client)->update_field_text(project_id, *item_id, **field, url); !updated) {
        log_line("Failed to set Shopify Profile URL on new item: " + updated.error().display_text());
        unlinked.error = "update_field_text error: " + updated.error().display_text();
        return unlinked;
    }
    return {.show_error_toast = false, .request_sync = true, .error = {}, .item_created = true};
}

}  // namespace parvelo
