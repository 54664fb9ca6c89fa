/*
 * Talks to a GitHub Project by running `gh api graphql` and turning its JSON into rows, ids and
 * options. A client method hands a query text and its variables to `request`, which runs `gh` once
 * and yields the decoded output or an error. A reader then parses that text, and its plain string
 * error becomes a Transport error; the two update methods skip this step and rest on the run's
 * success alone. Listing repeats the round for each page, feeding the returned cursor into the
 * next request. The query texts and the paths walked by the readers must agree, so change them
 * together.
 */
#include "integrations/github/gh_cli_client.h"

#include "common/log/log_line.h"
#include "common/text/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace parvelo {

namespace {

using nlohmann::json;

// Joins the lines into one text that opens with a newline and ends with eight blanks after the
// last newline. A test pins the length at 902 characters, so a change to the indentation counts as
// much as a change to the words.
std::string build_items_query() {
    struct Line {
        int blanks;
        std::string_view text;
    };
    // The two value fragments shape what `parse_items_page` reads: a text value brings `text`, a
    // single select brings `name` and `color`. Values of other kinds match neither fragment and
    // arrive as empty objects, which the reader skips. One item brings at most 30 values.
    static constexpr Line lines[] = {
        {10, "query($project: ID!, $cursor: String) {"},
        {12, "node(id: $project) {"},
        {14, "... on ProjectV2 {"},
        {16, "items(first: 100, after: $cursor) {"},
        {18, "pageInfo { hasNextPage endCursor }"},
        {18, "nodes {"},
        {20, "id"},
        {20, "fieldValues(first: 30) {"},
        {22, "nodes {"},
        {24, "... on ProjectV2ItemFieldTextValue {"},
        {26, "field { ... on ProjectV2Field { name } }"},
        {26, "text"},
        {24, "}"},
        {24, "... on ProjectV2ItemFieldSingleSelectValue {"},
        {26, "field { ... on ProjectV2SingleSelectField { name } }"},
        {26, "name"},
        {26, "color"},
        {24, "}"},
        {22, "}"},
        {20, "}"},
        {18, "}"},
        {16, "}"},
        {14, "}"},
        {12, "}"},
        {10, "}"},
    };
    std::string query = "\n";
    for (const Line& line : lines) {
        query.append(static_cast<std::size_t>(line.blanks), ' ');
        query += line.text;
        query += '\n';
    }
    query.append(8, ' ');
    return query;
}

// Owns the characters that `project_items_query` views, so it must be defined above that view:
// within one source file, such objects are initialized in order of definition.
const std::string items_query_text = build_items_query();

/** The value at a path of object members, or nullptr; never throws. */
const json* find_path(const json& root, std::initializer_list<std::string_view> members) {
    const json* at = &root;
    for (std::string_view member : members) {
        // Checked at each step, because `find` and `end` are of use only on an object here. With
        // `{"data":{"node":null}}` and the path data, node, items, the walk reaches the null and
        // returns nullptr. A JSON null at the very end of a path is found, though, and comes back
        // as a non-null pointer.
        if (!at->is_object()) return nullptr;
        const auto it = at->find(member);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// Turns the library's exceptions into an error value, so the readers built on it can report bad
// input by returning. Empty text is a parse error as well, not an empty document.
std::expected<json, std::string> parse_json(std::string_view text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        return std::unexpected("JSON parse error: " + std::string(e.what()));
    }
}

// Treats a missing member and one of another type alike: both give nullptr. The pointer leads into
// `root` without a copy, so it is valid only while that document lives unchanged.
const std::string* text_at(const json& root, std::initializer_list<std::string_view> members) {
    const json* value = find_path(root, members);
    if (value == nullptr || !value->is_string()) return nullptr;
    return value->get_ptr<const std::string*>();
}

std::optional<SelectOption> read_select_option(const json& option) {
    const std::string* id = text_at(option, {"id"});
    const std::string* name = text_at(option, {"name"});
    // An option can't be chosen without an id or shown without a name, so lacking either drops it.
    // A missing or null color only leaves the color empty: id "o4", name "D", color null gives
    // {"o4", "D", ""}.
    if (id == nullptr || name == nullptr) return std::nullopt;
    const std::string* color = text_at(option, {"color"});
    return SelectOption{*id, *name, color != nullptr ? *color : std::string()};
}

/** The matching field of a fields response, or nullptr; the error when the
 * response has no fields list. */
std::expected<const json*, std::string> find_field(const json& root, std::string_view field_name) {
    const json* nodes = find_path(root, {"data", "node", "fields", "nodes"});
    if (nodes == nullptr || !nodes->is_array()) return std::unexpected(std::string("missing /data/node/fields/nodes"));
    for (const json& field : *nodes) {
        const std::string* name = text_at(field, {"name"});
        // Exact and case-sensitive, and the first match ends the search even if its other members
        // are unusable. Entries without a string name, such as the empty objects left by a
        // fragment that did not match, are passed over.
        if (name != nullptr && *name == field_name) return &field;
    }
    // A null pointer here is a successful answer, "no such field", and callers must test for it
    // separately from the error before they dereference.
    return static_cast<const json*>(nullptr);
}

// Item values may be personal (Vision Rx), so a row is shown by its field names only.
std::string field_names_of(const ProjectRow& row) {
    // Views of the map's keys, sorted so that the log line does not depend on the container's
    // order. They hold only while `row` is unchanged.
    std::vector<std::string_view> names;
    names.reserve(row.fields.size());
    for (const auto& entry : row.fields) names.push_back(entry.first);
    std::sort(names.begin(), names.end());
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out += ", ";
        out += '"';
        out += names[i];
        out += '"';
    }
    out += ']';
    return out;
}

}  // namespace

const std::string_view project_items_query = items_query_text;
// Asks for the first 50 fields in a single response, without a cursor, so `find_field_id` searches
// only among those.
const std::string_view project_field_id_query =
    "query($projectId:ID!){node(id:$projectId){...on ProjectV2{fields(first:50){nodes{...on "
    "ProjectV2FieldCommon{id name}}}}}}";
// Only single-select fields fill this fragment, so a field of another kind has no name in the
// response and `find_field_options` gives an empty list for it. The search covers the first 30
// fields.
const std::string_view project_select_options_query =
    "query($projectId:ID!){node(id:$projectId){...on ProjectV2{fields(first:30){nodes{...on "
    "ProjectV2SingleSelectField{id name options{id name color}}}}}}}";
const std::string_view project_update_text_mutation =
    "mutation($projectId:ID!,$itemId:ID!,$fieldId:ID!,$value:String!){updateProjectV2ItemFieldValue(input:{"
    "projectId:$projectId itemId:$itemId fieldId:$fieldId value:{text:$value}}){projectV2Item{id}}}";
const std::string_view project_update_select_mutation =
    "mutation($projectId:ID!,$itemId:ID!,$fieldId:ID!,$optionId:String!){updateProjectV2ItemFieldValue(input:{"
    "projectId:$projectId itemId:$itemId fieldId:$fieldId value:{singleSelectOptionId:$optionId}}){projectV2Item{"
    "id}}}";
// The selection after the input sets the path that `read_draft_item_id` follows to the new item's
// id.
const std::string_view project_create_draft_mutation =
    "mutation($projectId:ID!,$title:String!){addProjectV2DraftIssue(input:{projectId:$projectId "
    "title:$title}){projectItem{id}}}";

std::expected<GhCliClient, GhError> GhCliClient::create(GhRunnerOptions options) {
    auto path = locate_gh(options);
    if (!path) return std::unexpected(GhError::transport(std::string(gh_not_found_text)));
    // `options` is given away only here, after `locate_gh` has read it.
    return GhCliClient(GhRunner(*path, std::move(options)));
}

std::expected<std::string, ProjectClientError> GhCliClient::request(
    std::string_view query, const std::vector<std::pair<std::string_view, std::string_view>>& variables) const {
    // Every variable is a raw string ("-f"): "-F" would read "@file" values and
    // turn ids or option ids made of digits into numbers.
    std::vector<std::string> args = {"api", "graphql", "-f", "query=" + std::string(query)};
    for (const auto& [name, value] : variables) {
        args.emplace_back("-f");
        args.push_back(std::string(name) + "=" + std::string(value));
    }
    auto run = runner_.run(args);
    // Two kinds of failure: no run result at all, which is always Transport, and a run that ended
    // with a nonzero status, where the text on stderr decides the kind of error.
    if (!run) return std::unexpected(ProjectClientError::transport(run.error().text()));
    if (run->exit_status != 0) {
        return std::unexpected(to_project_client_error(classify_project_failure(run->stderr_bytes)));
    }
    return decode_utf8_lossy(run->stdout_bytes);
}

// Reads leniently below the `nodes` array: each node gives a row, if need be with an empty id or
// no fields, so the row count equals the node count. Only a missing or null `items` or a missing
// `nodes` array fails the page.
std::expected<ProjectItemsPage, std::string> parse_items_page(std::string_view json_text) {
    auto root = parse_json(json_text);
    if (!root) return std::unexpected(root.error());
    const json* items = find_path(*root, {"data", "node", "items"});
    if (items == nullptr || items->is_null()) return std::unexpected(std::string("missing /data/node/items"));
    const json* has_next_value = find_path(*items, {"pageInfo", "hasNextPage"});
    const bool has_next = has_next_value != nullptr && has_next_value->is_boolean() && has_next_value->get<bool>();
    const std::string* end_cursor = text_at(*items, {"pageInfo", "endCursor"});
    const json* nodes = find_path(*items, {"nodes"});
    if (nodes == nullptr || !nodes->is_array()) return std::unexpected(std::string("missing nodes array"));

    ProjectItemsPage page;
    page.rows.reserve(nodes->size());
    for (const json& node : *nodes) {
        ProjectRow row;
        if (const std::string* id = text_at(node, {"id"})) row.item_id = *id;
        const json* values = find_path(node, {"fieldValues", "nodes"});
        if (values != nullptr && values->is_array()) {
            for (const json& value : *values) {
                const std::string* field_name = text_at(value, {"field", "name"});
                if (field_name == nullptr) continue;
                // A `text` member wins as soon as it is present, even as null. `{"text": null,
                // "name": "ignored"}` therefore does not fall back to the name; the value is
                // skipped because null is not a string.
                const json* chosen = find_path(value, {"text"});
                if (chosen == nullptr) chosen = find_path(value, {"name"});
                if (chosen == nullptr || !chosen->is_string()) continue;
                // Reached only for a usable value, so a skipped one leaves no color behind.
                // Purpose = Review in BLUE gives two entries, "Purpose" and "Purpose_color".
                if (const std::string* color = text_at(value, {"color"})) {
                    row.fields.insert_or_assign(*field_name + "_color", *color);
                }
                // When a field name occurs twice in one item, the later value replaces the
                // earlier.
                row.fields.insert_or_assign(*field_name, chosen->get<std::string>());
            }
        }
        page.rows.push_back(std::move(row));
    }
    // Both signs are needed: a last page may still carry a cursor, and a promised next page
    // without one can't be asked for. Either way `next_cursor` stays empty and paging ends.
    if (has_next && end_cursor != nullptr) page.next_cursor = *end_cursor;
    return page;
}

// Holds an empty optional both when no field has the name and when the first match has no string
// id; only unreadable or incomplete JSON is an error.
std::expected<std::optional<std::string>, std::string> find_field_id(std::string_view json_text,
                                                                     std::string_view field_name) {
    auto root = parse_json(json_text);
    if (!root) return std::unexpected(root.error());
    auto field = find_field(*root, field_name);
    if (!field) return std::unexpected(field.error());
    if (*field == nullptr) return std::optional<std::string>();
    const std::string* id = text_at(**field, {"id"});
    return id != nullptr ? std::optional<std::string>(*id) : std::optional<std::string>();
}

std::expected<std::vector<SelectOption>, std::string> find_field_options(std::string_view json_text,
                                                                        std::string_view field_name) {
    auto root = parse_json(json_text);
    if (!root) return std::unexpected(root.error());
    auto field = find_field(*root, field_name);
    if (!field) return std::unexpected(field.error());
    std::vector<SelectOption> options;
    // A missing field, like one without an `options` array, gives an empty list rather than an
    // error, so callers can't tell the two apart.
    if (*field == nullptr) return options;
    const json* list = find_path(**field, {"options"});
    if (list == nullptr || !list->is_array()) return options;
    for (const json& option : *list) {
        if (auto read = read_select_option(option)) options.push_back(std::move(*read));
    }
    return options;
}

std::expected<std::string, std::string> read_draft_item_id(std::string_view json_text) {
    auto root = parse_json(json_text);
    if (!root) return std::unexpected(root.error());
    const std::string* id = text_at(*root, {"data", "addProjectV2DraftIssue", "projectItem", "id"});
    if (id == nullptr) return std::unexpected(std::string("missing /data/addProjectV2DraftIssue/projectItem/id"));
    return *id;
}

std::expected<std::vector<ProjectRow>, ProjectClientError> GhCliClient::fetch_items(
    const std::string& project_node_id) const {
    return fetch_items_notifying(project_node_id, {});
}

// Returns the rows of all pages or none: a failure on a later page discards what was gathered
// before.
std::expected<std::vector<ProjectRow>, ProjectClientError> GhCliClient::fetch_items_notifying(
    const std::string& project_node_id, const std::function<void()>& first_page_read) const {
    std::vector<ProjectRow> rows;
    bool first_page = true;
    std::optional<std::string> cursor;
    // A server that hands back a cursor it already gave would keep the sync
    // thread paging forever; such a listing fails instead.
    std::set<std::string> seen_cursors;
    for (;;) {
        std::vector<std::pair<std::string_view, std::string_view>> variables = {{"project", project_node_id}};
        // The first request leaves the variable out, which GraphQL reads as null and so as the
        // start of the list. The pair views the text in `cursor`, which must not change until
        // `request` has returned.
        if (cursor) variables.emplace_back("cursor", *cursor);
        auto output = request(project_items_query, variables);
        if (!output) return std::unexpected(output.error());
        log_parts("[gh-cli] Raw API response: ", output->size(), " bytes");
        auto page = parse_items_page(*output);
        if (!page) return std::unexpected(ProjectClientError::transport(page.error()));
        log_parts("[gh-cli] Parsed ", page->rows.size(), " rows from this page, has_next=",
                  page->next_cursor ? "true" : "false");
        // Must come before the rows are moved out below, since it reads their ids and field names.
        // Three rows per page keep the log short.
        for (std::size_t i = 0; i < page->rows.size() && i < 3; ++i) {
            log_parts("[gh-cli]   Row ", i, ": item_id=", page->rows[i].item_id, ", fields=",
                      field_names_of(page->rows[i]));
        }
        std::move(page->rows.begin(), page->rows.end(), std::back_inserter(rows));
        // Runs at most once, after the first page is parsed and before a second is requested, and
        // also when that page is empty or the last.
        if (first_page && first_page_read) first_page_read();
        first_page = false;
        if (!page->next_cursor) return rows;
        if (!seen_cursors.insert(*page->next_cursor).second) {
            return std::unexpected(
                ProjectClientError::transport("Project items paging repeated cursor " + *page->next_cursor));
        }
        // Moved last, after the set has taken its own copy of the cursor.
        cursor = std::move(page->next_cursor);
    }
}

std::expected<std::optional<std::string>, ProjectClientError> GhCliClient::fetch_field_id(
    const std::string& project_node_id, const std::string& field_name) const {
    auto output = request(project_field_id_query, {{"projectId", project_node_id}});
    if (!output) return std::unexpected(output.error());
    auto id = find_field_id(*output, field_name);
    if (!id) return std::unexpected(ProjectClientError::transport(id.error()));
    // An empty optional passes through as success, so callers must check for a field that was not
    // found.
    return std::move(*id);
}

std::expected<void, ProjectClientError> GhCliClient::update_field_text(const std::string& project_node_id,
                                                                       const std::string& item_id,
                                                                       const std::string& field_id,
                                                                       const std::string& value) const {
    auto output = request(project_update_text_mutation,
                          {{"projectId", project_node_id}, {"itemId", item_id}, {"fieldId", field_id}, {"value", value}});
    // The response body is not read: a run that ended with status 0 counts as a completed update.
    if (!output) return std::unexpected(output.error());
    return {};
}

std::expected<std::vector<SelectOption>, ProjectClientError> GhCliClient::fetch_single_select_options(
    const std::string& project_node_id, const std::string& field_name) const {
    auto output = request(project_select_options_query, {{"projectId", project_node_id}});
    if (!output) return std::unexpected(output.error());
    auto options = find_field_options(*output, field_name);
    if (!options) return std::unexpected(ProjectClientError::transport(options.error()));
    return std::move(*options);
}

std::expected<void, ProjectClientError> GhCliClient::update_field_single_select(const std::string& project_node_id,
                                                                                const std::string& item_id,
                                                                                const std::string& field_id,
                                                                                const std::string& option_id) const {
    auto output = request(project_update_select_mutation, {{"projectId", project_node_id},
                                                           {"itemId", item_id},
                                                           {"fieldId", field_id},
                                                           {"optionId", option_id}});
    if (!output) return std::unexpected(output.error());
    return {};
}

std::expected<std::string, ProjectClientError> GhCliClient::create_draft_item(const std::string& project_node_id,
                                                                              const std::string& title) const {
    auto output = request(project_create_draft_mutation, {{"projectId", project_node_id}, {"title", title}});
    if (!output) return std::unexpected(output.error());
    auto id = read_draft_item_id(*output);
    if (!id) return std::unexpected(ProjectClientError::transport(id.error()));
    return std::move(*id);
}

}  // namespace parvelo
