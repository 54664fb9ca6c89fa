#pragma once
/** The GitHub Project (version 2) as the rest of the program sees it.
 *
 * `ProjectClient` is the one facade in front of the Project: the sync pass
 * reads the items through it (via `EntityStore::pull_project_recipients`),
 * start-up reads the "Purpose" options, and the dashboard's write-back jobs
 * write field values and create draft items. The `gh`-based implementation
 * lives with the GitHub integration; tests use small fakes of their own.
 *
 * The interface lives here, below the integrations, because the entity store
 * uses it. For the same reason the typed recipient records that the row mapper
 * of the GitHub integration produces (`ProjectRecipient`, `RowWarning`) are
 * declared here: the entity store compares them.
 */
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace parvelo {

/** Kinds of a failed GitHub request, in the order of the GitHub client's error.
 *  The Project client itself only produces `Unauthorized` and `Transport`. */
enum class ProjectClientErrorKind { Unauthorized, NotFound, Transport };

/** Why a Project request failed. It carries exactly what the GitHub client's
 *  own error carries, so an implementation converts one into the other without
 *  loss and the log lines keep the same texts. */
struct ProjectClientError {
    ProjectClientErrorKind kind = ProjectClientErrorKind::Transport;
    /** The failing step's text; meaningful for `Transport` only. */
    std::string text;

    [[nodiscard]] static ProjectClientError unauthorized();
    [[nodiscard]] static ProjectClientError not_found();
    [[nodiscard]] static ProjectClientError transport(std::string text);

    /** "GitHub authentication failed", "GitHub issue not found" or
     *  "GitHub transport error: {text}". */
    [[nodiscard]] std::string display_text() const;
    /** "Unauthorized", "NotFound" or Transport("{text}") with the text quoted
     *  the way every error debug text of the program is quoted. */
    [[nodiscard]] std::string debug_text() const;

    friend bool operator==(const ProjectClientError&, const ProjectClientError&) = default;
};

/** One Project item. A text value maps the field's name to the text; a
 *  single-select value maps the field's name to the option's name and adds
 *  "<field>_color" holding GitHub's colour name (for example "RED"). Values of
 *  any other kind make no entry. */
struct ProjectRow {
    /** The item's node id; empty when the response gives none. */
    std::string item_id;
    std::unordered_map<std::string, std::string> fields;

    friend bool operator==(const ProjectRow&, const ProjectRow&) = default;
};

/** One option of a single-select field. */
struct SelectOption {
    std::string id;
    std::string name;
    /** GitHub's colour name; empty when the response gives none. */
    std::string color;

    friend bool operator==(const SelectOption&, const SelectOption&) = default;
};

/** The six operations on one Project. Every call blocks until the request is
 *  done; an implementation keeps no state that changes, so one client may be
 *  used from several threads at once. All texts are UTF-8. */
class ProjectClient {
public:
    virtual ~ProjectClient() = default;

    /** Every item of the Project, pages in order, items in GitHub's order.
     *  A failure in the middle returns no rows at all. */
    [[nodiscard]] virtual std::expected<std::vector<ProjectRow>, ProjectClientError>
    fetch_items(const std::string& project_node_id) const = 0;
    /** `fetch_items`, calling `first_page_read` once a first page has been
     *  read, so that the caller can start other work beside the rest of the
     *  listing; a listing whose first page fails never calls it. This default
     *  calls it once the whole listing has succeeded. */
    [[nodiscard]] virtual std::expected<std::vector<ProjectRow>, ProjectClientError>
    fetch_items_notifying(const std::string& project_node_id, const std::function<void()>& first_page_read) const {
        auto rows = fetch_items(project_node_id);
        if (rows && first_page_read) first_page_read();
        return rows;
    }

    /** The node id of the first of the Project's first 50 fields whose name
     *  equals `field_name` byte for byte; none when there is no such field. */
    [[nodiscard]] virtual std::expected<std::optional<std::string>, ProjectClientError>
    fetch_field_id(const std::string& project_node_id, const std::string& field_name) const = 0;

    [[nodiscard]] virtual std::expected<void, ProjectClientError>
    update_field_text(const std::string& project_node_id, const std::string& item_id,
                      const std::string& field_id, const std::string& value) const = 0;

    /** The options of the first single-select field among the Project's first
     *  30 fields named `field_name`; an empty list when there is none. */
    [[nodiscard]] virtual std::expected<std::vector<SelectOption>, ProjectClientError>
    fetch_single_select_options(const std::string& project_node_id,
                                const std::string& field_name) const = 0;

    [[nodiscard]] virtual std::expected<void, ProjectClientError>
    update_field_single_select(const std::string& project_node_id, const std::string& item_id,
                               const std::string& field_id, const std::string& option_id) const = 0;

    /** Creates a draft item with this title; returns the new item's node id. */
    [[nodiscard]] virtual std::expected<std::string, ProjectClientError>
    create_draft_item(const std::string& project_node_id, const std::string& title) const = 0;

protected:
    ProjectClient() = default;
    ProjectClient(const ProjectClient&) = default;
    ProjectClient& operator=(const ProjectClient&) = default;
};

/** How clients are held and handed between threads. */
using ProjectClientPtr = std::shared_ptr<const ProjectClient>;

/** One recipient, made from one Project row by the row mapper. */
struct ProjectRecipient {
    std::string github_item_id;
    /** Never empty. */
    std::string recipient_key;
    std::vector<std::string> product_names;
    std::vector<std::string> product_shopify_urls;
    std::optional<std::string> discord_username;
    std::optional<std::string> discord_user_id;
    std::optional<std::string> avatar_hash;
    std::optional<std::string> avatar_gh_sha;
    std::optional<std::string> shopify_profile_url;
    std::optional<std::string> purpose;
    /** Seven characters, "#ffffff" when the row has no "Purpose_color". */
    std::string purpose_color = "#ffffff";
    std::optional<std::string> vision_rx_od;
    std::optional<std::string> vision_rx_os;

    friend bool operator==(const ProjectRecipient&, const ProjectRecipient&) = default;
};

/** A row that yields no recipient key. */
struct RowWarning {
    std::string item_id;
    std::string reason;

    friend bool operator==(const RowWarning&, const RowWarning&) = default;
};

/** The row mapper's answer for the rows of one fetch, both lists in row order. */
struct ProjectRowMapping {
    std::vector<ProjectRecipient> recipients;
    std::vector<RowWarning> warnings;
};

/** The row mapper as the entity store takes it (the GitHub integration's
 *  `recipient_from_project_row`); handed in so that this layer does not
 *  depend on the integration. */
using ProjectRowMapper = std::function<ProjectRowMapping(const std::vector<ProjectRow>&)>;

}  // namespace parvelo
