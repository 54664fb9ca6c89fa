#pragma once
/** The GitHub Project (version 2) through `gh api graphql`: the only
 * implementation of `ProjectClient`.
 *
 * One `gh` run per request; `fetch_items` pages through the items 100 at a time.
 * Every variable is passed as a raw string field ("-f"), so ids, cursors and
 * option ids made of digits reach GraphQL as the strings they are. A failed run
 * is read by the Project rule: Unauthorized or Transport, never NotFound. Item
 * values may hold personal data (Vision Rx), so the diagnostic lines show counts
 * and field names, never values.
 */
#include "integrations/github/gh_error.h"
#include "integrations/github/gh_runner.h"
#include "service/entities/project_client.h"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

class GhCliClient final : public ProjectClient {
public:
    /** Finds `gh` with `locate_gh`; Transport(gh_not_found_text) when there is none. */
    [[nodiscard]] static std::expected<GhCliClient, GhError> create(GhRunnerOptions options = {});
    explicit GhCliClient(GhRunner runner) : runner_(std::move(runner)) {}

    [[nodiscard]] const std::string& gh_path() const { return runner_.gh_path(); }

    [[nodiscard]] std::expected<std::vector<ProjectRow>, ProjectClientError>
    fetch_items(const std::string& project_node_id) const override;
    [[nodiscard]] std::expected<std::vector<ProjectRow>, ProjectClientError>
    fetch_items_notifying(const std::string& project_node_id,
                          const std::function<void()>& first_page_read) const override;
    [[nodiscard]] std::expected<std::optional<std::string>, ProjectClientError>
    fetch_field_id(const std::string& project_node_id, const std::string& field_name) const override;
    [[nodiscard]] std::expected<void, ProjectClientError>
    update_field_text(const std::string& project_node_id, const std::string& item_id,
                      const std::string& field_id, const std::string& value) const override;
    [[nodiscard]] std::expected<std::vector<SelectOption>, ProjectClientError>
    fetch_single_select_options(const std::string& project_node_id,
                                const std::string& field_name) const override;
    [[nodiscard]] std::expected<void, ProjectClientError>
    update_field_single_select(const std::string& project_node_id, const std::string& item_id,
                               const std::string& field_id, const std::string& option_id) const override;
    [[nodiscard]] std::expected<std::string, ProjectClientError>
    create_draft_item(const std::string& project_node_id, const std::string& title) const override;

private:
    /** "api", "graphql", "-f", "query=...", then "-f" "name=value" per variable. */
    [[nodiscard]] std::expected<std::string, ProjectClientError> request(
        std::string_view query, const std::vector<std::pair<std::string_view, std::string_view>>& variables) const;

    GhRunner runner_;
};

/** The query texts, exactly as sent. */
extern const std::string_view project_items_query;
extern const std::string_view project_field_id_query;
extern const std::string_view project_select_options_query;
extern const std::string_view project_update_text_mutation;
extern const std::string_view project_update_select_mutation;
extern const std::string_view project_create_draft_mutation;

/** One page of items: its rows and the cursor of the next page, if any. */
struct ProjectItemsPage {
    std::vector<ProjectRow> rows;
    std::optional<std::string> next_cursor;
};

/** The response readers (exposed for tests); errors are "JSON parse error: {}",
 * "missing /data/node/items", "missing nodes array", "missing /data/node/fields/nodes",
 * "missing /data/addProjectV2DraftIssue/projectItem/id". */
[[nodiscard]] std::expected<ProjectItemsPage, std::string> parse_items_page(std::string_view json_text);
[[nodiscard]] std::expected<std::optional<std::string>, std::string> find_field_id(std::string_view json_text,
                                                                                   std::string_view field_name);
[[nodiscard]] std::expected<std::vector<SelectOption>, std::string> find_field_options(
    std::string_view json_text, std::string_view field_name);
[[nodiscard]] std::expected<std::string, std::string> read_draft_item_id(std::string_view json_text);

}  // namespace parvelo
