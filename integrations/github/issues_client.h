#pragma once
/** Products, serial units and cards as labelled issues of "Kestrova/ulvane-outgoing",
 * and card notes as comments on them: the only way the program reads and writes
 * those issues.
 *
 * Every operation runs `gh` (one run; two for `create_issue`, three for
 * `create_unit_issue`) and judges each run by `check_gh_status`. Issue numbers
 * are checked to be positive before they become part of an argument or path.
 * A client holds only constants, so one may serve several threads at once.
 */
#include "integrations/github/gh_error.h"
#include "integrations/github/gh_runner.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

struct CreatedIssue {
    std::string url;  ///< as `gh` printed it, trimmed
    std::int64_t number = 0;
    std::int64_t database_id = 0;

    friend bool operator==(const CreatedIssue&, const CreatedIssue&) = default;
};

/** One row of `list_open_issues`; all four members are required. */
struct GhIssueRow {
    std::int64_t number = 0;
    std::string title;
    std::string body;
    std::string url;

    friend bool operator==(const GhIssueRow&, const GhIssueRow&) = default;
};

/** One sub-issue, read leniently: a missing or mistyped member reads as 0 / empty. */
struct SubIssue {
    std::int64_t number = 0;
    std::int64_t id = 0;
    std::string title;
    std::string body;

    friend bool operator==(const SubIssue&, const SubIssue&) = default;
};

/** What an issue holds now: its title and body. */
struct IssueText {
    std::string title;
    std::string body;

    friend bool operator==(const IssueText&, const IssueText&) = default;
};

/** One issue of `list_newest_open_issues`. */
struct ListedIssue {
    std::int64_t number = 0;
    std::int64_t database_id = 0;
    std::string title;
    std::string body;  ///< empty when the issue has none

    friend bool operator==(const ListedIssue&, const ListedIssue&) = default;
};

/** An issue listing as read: the good rows, and why each malformed row was left out. */
struct IssueRowsRead {
    std::vector<GhIssueRow> rows;
    std::vector<std::string> skipped;  ///< "row {index}: {fault}", values left out
};

class GhIssuesClient {
public:
    static constexpr std::string_view owner = "Kestrova";
    static constexpr std::string_view repo = "ulvane-outgoing";
    static constexpr std::string_view unit_label = "pv-product-unit";

    /** Finds `gh` with `locate_gh`; Transport(gh_not_found_text) when there is none. */
    [[nodiscard]] static std::expected<GhIssuesClient, GhError> create(GhRunnerOptions options = {});
    /** A client over an already known program (tests hand in the fake `gh` here). */
    explicit GhIssuesClient(GhRunner runner) : runner_(std::move(runner)) {}

    [[nodiscard]] const std::string& gh_path() const { return runner_.gh_path(); }

    [[nodiscard]] std::expected<CreatedIssue, GhError> create_issue(
        std::string_view title, std::string_view body, std::string_view label) const;
    /** The first half of `create_issue`: creates the issue and reads its number from
     * the URL `gh` prints, with no second run; `database_id` stays 0. For callers
     * that need only the number, so a failed follow-up cannot hide an issue that
     * now exists. */
    [[nodiscard]] std::expected<CreatedIssue, GhError> create_issue_without_database_id(
        std::string_view title, std::string_view body, std::string_view label) const;
    [[nodiscard]] std::expected<std::int64_t, GhError> fetch_issue_database_id(std::int64_t number) const;
    [[nodiscard]] std::expected<void, GhError> link_sub_issue(std::int64_t parent_number,
                                                              std::int64_t child_database_id) const;
    [[nodiscard]] std::expected<std::vector<SubIssue>, GhError> list_sub_issues(std::int64_t parent_number) const;
    [[nodiscard]] std::expected<void, GhError> edit_issue_body(std::int64_t number, std::string_view body) const;
    [[nodiscard]] std::expected<void, GhError> edit_issue_title(std::int64_t number, std::string_view title) const;
    /** The issue's title and body as GitHub holds them now. */
    [[nodiscard]] std::expected<IssueText, GhError> fetch_issue_text(std::int64_t number) const;
    [[nodiscard]] std::expected<void, GhError> add_issue_comment(std::int64_t number, std::string_view text) const;
    /** The bodies of all comments on an issue, oldest first. */
    [[nodiscard]] std::expected<std::vector<std::string>, GhError> list_issue_comment_bodies(std::int64_t number) const;
    /** Rows that lack a member or hold one of the wrong kind are skipped, each with a
     * diagnostic line naming its position and fault; the other rows still arrive. */
    [[nodiscard]] std::expected<std::vector<GhIssueRow>, GhError> list_open_issues(std::string_view label) const;
    /** `list_open_issues` with the faults of the rows it left out, for callers that
     * must know whether the listing is whole. */
    [[nodiscard]] std::expected<IssueRowsRead, GhError> read_open_issues(std::string_view label) const;
    /** The newest open issues with `label`, at most `newest_issues_limit`, newest
     * first, from the repository's own issue listing (not `gh issue list`, which
     * may not show an issue made a moment ago). For a retry that must find what
     * its failed try made: that issue is among the newest. Pull requests and
     * elements without a number or id are left out. */
    [[nodiscard]] std::expected<std::vector<ListedIssue>, GhError> list_newest_open_issues(
        std::string_view label) const;
    static constexpr int newest_issues_limit = 100;
    /** The open issues with `label` updated at or after `since` (UTC "YYYY-MM-DDTHH:MM:SSZ"),
     * newest first, through the repository's REST issue listing (all pages), which GitHub
     * answers from the issues themselves: an issue made a moment ago is in it, where the
     * search behind `list_open_issues` can miss it for many seconds. Pull requests are
     * left out; malformed rows are skipped as in `list_open_issues`. */
    [[nodiscard]] std::expected<std::vector<GhIssueRow>, GhError> list_open_issues_since(std::string_view label,
                                                                                       std::string_view since) const;
    /** `create_issue` with "pv-product-unit", then links it under the parent. A failed
     * link is logged with both numbers and returned; the new issue stays. */
    [[nodiscard]] std::expected<CreatedIssue, GhError> create_unit_issue(
        std::int64_t parent_number, std::string_view title, std::string_view body) const;

private:
    GhRunner runner_;
};

/** Readers of the two listing outputs (exposed for tests); errors are the reader's
 * description without the operation's prefix. A listing that is no array fails;
 * a malformed row is skipped so the other rows still arrive. The sub-issue listing
 * is `gh api --paginate` output: one array per page, back to back, read as one. */
[[nodiscard]] std::expected<IssueRowsRead, std::string> parse_issue_rows(std::string_view json_text);
[[nodiscard]] std::expected<std::vector<SubIssue>, std::string> parse_sub_issues(std::string_view json_text);
/** Reads the REST issue listing of `list_newest_open_issues`: one JSON array. */
[[nodiscard]] std::expected<std::vector<ListedIssue>, std::string> parse_listed_issues(std::string_view json_text);
/** Reads `gh issue view --json body,title`: both must be texts. */
[[nodiscard]] std::expected<IssueText, std::string> parse_issue_text(std::string_view json_text);
/** Reads the pages of `list_open_issues_since` (rows as `parse_issue_rows` reads them, page after page). */
[[nodiscard]] std::expected<IssueRowsRead, std::string> parse_issue_row_pages(std::string_view json_text);
/** Reads `gh issue view --json comments`: every comment must have a text "body". */
[[nodiscard]] std::expected<std::vector<std::string>, std::string> parse_comment_bodies(std::string_view json_text);

}  // namespace parvelo
