/*
 * Works on the issues of one GitHub repository by running gh and reading what it prints. A method
 * checks its issue numbers where it takes them, builds the arguments, runs them through runner_
 * and passes the outcome to judged, which turns a failed run or a bad status into a GhError.
 * Output is decoded to valid UTF-8 and given to a parse function that works on text alone, so
 * parsing needs no gh. create_unit_issue chains three runs: create, look up the database id, link.
 */
#include "integrations/github/issues_client.h"

#include "common/log/log_line.h"
#include "common/text/decimal.h"
#include "common/text/trim.h"
#include "common/text/utf8.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <limits>
#include <sstream>

namespace parvelo {

namespace {

using nlohmann::json;

// The owner/name form that --repo takes, built once when the program starts.
const std::string repo_arg = std::string(GhIssuesClient::owner) + "/" + std::string(GhIssuesClient::repo);

// Relative path for gh api, without a leading slash. It takes the number as it is, so callers run
// check_issue_number first.
std::string issue_path(std::int64_t number) {
    return "repos/" + std::string(GhIssuesClient::owner) + "/" + std::string(GhIssuesClient::repo) + "/issues/" +
           std::to_string(number);
}

// Issue numbers become arguments and request paths; only a real (positive)
// issue number is ever sent.
std::expected<void, GhError> check_issue_number(std::int64_t number) {
    // Zero is refused as well, which matters because the listing parsers put 0 where a number
    // could not be read.
    if (number > 0) return {};
    return std::unexpected(GhError::transport("Invalid issue number: " + std::to_string(number)));
}

// A body file that could not be written is described with the caller's own words followed by the
// cause. Any other failure brings its full text, so calls without a body file can leave write_text
// empty.
GhError run_failure(const GhRunFailure& failure, std::string_view write_text) {
    if (failure.kind == GhRunFailure::Kind::BodyFileWrite) {
        return GhError::transport(std::string(write_text) + failure.cause);
    }
    return GhError::transport(failure.text());
}

// Two things can go wrong and both end here: gh did not run to its end, or it ran and its status
// is bad. The runner hands back a non-zero exit as an ordinary result, so without the second check
// the output of a failed call would be parsed as an answer.
std::expected<GhRunResult, GhError> judged(std::expected<GhRunResult, GhRunFailure> run,
                                           std::string_view write_text = {}) {
    if (!run) return std::unexpected(run_failure(run.error(), write_text));
    if (auto status = check_gh_status(*run); !status) return std::unexpected(status.error());
    return std::move(*run);
}

// A label stays one query value whatever it holds ("&", "#", blanks).
std::string query_value(std::string_view text) {
    // Letters, digits and - . _ ~ pass as they are, and any other byte becomes a percent sign with
    // two hex digits: "a&b" turns into "a%26b". Text outside ASCII is encoded byte by byte.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // char may be signed, and a negative value would index outside the hex table below.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

constexpr std::string_view body_write_text = "Failed to write temp body file: ";
constexpr std::string_view comment_write_text = "Failed to write temp comment file: ";

// The library counts unsigned numbers as integers too, so the first test has to exclude them. A
// value above the signed 64-bit maximum gives nothing instead of wrapping round to a negative
// number; fractions and text give nothing as well.
std::optional<std::int64_t> as_i64(const json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
        }
    }
    return std::nullopt;
}

// Numbers are shown with their value, other kinds only by the library's type name, so a long text
// does not end up in an error message.
std::string kind_of(const json& value) {
    if (value.is_number_float()) return "floating point `" + value.dump() + "`";
    if (value.is_number_integer()) return "integer `" + value.dump() + "`";
    return value.type_name();
}

// `gh`'s answer as JSON, or the parser's own words for why it is not.
std::expected<json, std::string> parse_json(std::string_view json_text) {
    try {
        return json::parse(json_text);
    } catch (const json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

}  // namespace

// The options are first read for the search and only then moved into the runner. Without a gh
// there is no client at all, only the error.
std::expected<GhIssuesClient, GhError> GhIssuesClient::create(GhRunnerOptions options) {
    auto path = locate_gh(options);
    if (!path) return std::unexpected(GhError::transport(std::string(gh_not_found_text)));
    return GhIssuesClient(GhRunner(*path, std::move(options)));
}

// The title travels as an argument and the body through a file that the runner puts in place of
// the placeholder. gh answers with the address of the new issue, and its last path part is the
// number: one ending in "/issues/42" gives 42. The database id is not filled in. An error while
// reading the address comes after the issue was created, so it does not mean that no issue exists.
std::expected<CreatedIssue, GhError> GhIssuesClient::create_issue_without_database_id(std::string_view title,
                                                                                      std::string_view body,
                                                                                      std::string_view label) const {
    const std::vector<std::string> args = {"issue",   "create",        "--repo",
                                           repo_arg,  "--title",       std::string(title),
                                           "--label", std::string(label), "--body-file",
                                           std::string(gh_body_file_placeholder)};
    auto run = judged(runner_.run_with_body_file(args, {"par-velo-issue-body.txt", std::string(body)}), body_write_text);
    if (!run) return std::unexpected(run.error());
    CreatedIssue created;
    // The copy is made within the same expression, while temporaries of the decoding still live.
    created.url = std::string(trim_unicode_space(decode_utf8_lossy(run->stdout_bytes)));
    const std::size_t slash = created.url.rfind('/');
    // A view into created.url, so the url must stay unchanged until the number is parsed. Without
    // a slash the whole text is tried.
    const std::string_view last =
        slash == std::string::npos ? std::string_view(created.url) : std::string_view(created.url).substr(slash + 1);
    auto number = parse_decimal_i64(last);
    if (!number) return std::unexpected(GhError::transport("Failed to parse issue number from URL: " + created.url));
    created.number = *number;
    return created;
}

// Costs a second gh run for the database id. If that run fails the caller gets an error although
// the issue already exists, so simply calling again would create another one.
std::expected<CreatedIssue, GhError> GhIssuesClient::create_issue(std::string_view title, std::string_view body,
                                                                  std::string_view label) const {
    auto created = create_issue_without_database_id(title, body, label);
    if (!created) return std::unexpected(created.error());
    auto database_id = fetch_issue_database_id(created->number);
    if (!database_id) return std::unexpected(database_id.error());
    created->database_id = *database_id;
    return created;
}

// GitHub gives an issue two numbers: the one people see, which counts within the repository, and
// the id in its REST record. Linking a sub-issue needs the id, and --jq reduces the answer to that
// one value.
std::expected<std::int64_t, GhError> GhIssuesClient::fetch_issue_database_id(std::int64_t number) const {
    if (auto ok = check_issue_number(number); !ok) return std::unexpected(ok.error());
    auto run = judged(runner_.run({"api", issue_path(number), "--jq", ".id"}));
    if (!run) return std::unexpected(run.error());
    const std::string text = std::string(trim_unicode_space(decode_utf8_lossy(run->stdout_bytes)));
    auto id = parse_decimal_i64(text);
    if (!id) return std::unexpected(GhError::transport("Failed to parse database_id '" + text + "': " + id.error()));
    return *id;
}

// The two arguments are different kinds of number: the parent goes by its issue number in the
// path, the child by its database id in the field. Swapping them would still pass the checks here,
// as both only have to be positive.
std::expected<void, GhError> GhIssuesClient::link_sub_issue(std::int64_t parent_number,
                                                            std::int64_t child_database_id) const {
    if (auto ok = check_issue_number(parent_number); !ok) return std::unexpected(ok.error());
    if (child_database_id <= 0) {
        return std::unexpected(GhError::transport("Invalid sub-issue database id: " + std::to_string(child_database_id)));
    }
    // The REST endpoint wants an integer here, so this one field goes typed ("-F").
    auto run = judged(runner_.run({"api", issue_path(parent_number) + "/sub_issues", "--method", "POST", "-F",
                                   "sub_issue_id=" + std::to_string(child_database_id)}));
    if (!run) return std::unexpected(run.error());
    return {};
}

namespace {

// `gh api --paginate` prints the JSON of every page as it arrives, one after
// the other ("[...][...]"), so the output of a long listing is not one document.
std::expected<std::vector<json>, std::string> parse_json_pages(std::string_view text) {
    std::istringstream in{std::string(text)};
    // Only looks at the next character and takes it if it is JSON white space, so the opening
    // bracket of the next page stays in the stream.
    const auto skip_blanks = [&in] {
        while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\n' || in.peek() == '\r') in.get();
    };
    std::vector<json> pages;
    // The stream operator reads one JSON value and stops behind it, where json::parse would reject
    // a second one. "[1][2]" followed by a line feed gives two pages: the blanks are skipped
    // first, so the end of input is seen. The body runs at least once, which makes empty output a
    // parse error and not an empty listing.
    do {
        json page;
        try {
            in >> page;
        } catch (const json::exception& e) {
            return std::unexpected(std::string(e.what()));
        }
        pages.push_back(std::move(page));
        skip_blanks();
    } while (in.peek() != std::char_traits<char>::eof());
    return pages;
}

}  // namespace

// Joins the pages in order and returns one entry per element. A field that is missing or text of
// the wrong kind leaves its default, and an unreadable number becomes 0, so a caller has to expect
// entries without a usable number. A page that is not an array fails the whole call.
std::expected<std::vector<SubIssue>, std::string> parse_sub_issues(std::string_view json_text) {
    auto pages = parse_json_pages(json_text);
    if (!pages) return std::unexpected(pages.error());
    std::vector<json> elements;
    for (json& page : *pages) {
        if (!page.is_array()) return std::unexpected("invalid type: " + kind_of(page) + ", expected a sequence");
        std::move(page.begin(), page.end(), std::back_inserter(elements));
    }
    std::vector<SubIssue> issues;
    issues.reserve(elements.size());
    for (const json& element : elements) {
        SubIssue issue;
        if (element.is_object()) {
            if (auto it = element.find("number"); it != element.end()) issue.number = as_i64(*it).value_or(0);
            if (auto it = element.find("id"); it != element.end()) issue.id = as_i64(*it).value_or(0);
            if (auto it = element.find("title"); it != element.end() && it->is_string()) issue.title = it->get<std::string>();
            if (auto it = element.find("body"); it != element.end() && it->is_string()) issue.body = it->get<std::string>();
        }
        issues.push_back(std::move(issue));
    }
    return issues;
}

// With --paginate gh follows the listing to its last page, which is why the output may hold
// several arrays.
std::expected<std::vector<SubIssue>, GhError> GhIssuesClient::list_sub_issues(std::int64_t parent_number) const {
    if (auto ok = check_issue_number(parent_number); !ok) return std::unexpected(ok.error());
    auto run = judged(runner_.run({"api", issue_path(parent_number) + "/sub_issues", "--paginate"}));
    if (!run) return std::unexpected(run.error());
    auto issues = parse_sub_issues(decode_utf8_lossy(run->stdout_bytes));
    if (!issues) return std::unexpected(GhError::transport("Failed to parse subissues response: " + issues.error()));
    return std::move(*issues);
}

// Stricter than parse_sub_issues: an element without a positive number and database id is left out
// without a message, so the result may be shorter than the listing. A missing title or body does
// not drop it.
std::expected<std::vector<ListedIssue>, std::string> parse_listed_issues(std::string_view json_text) {
    auto parsed = parse_json(json_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    json& value = *parsed;
    if (!value.is_array()) return std::unexpected("invalid type: " + kind_of(value) + ", expected a sequence");
    std::vector<ListedIssue> issues;
    for (const json& element : value) {
        // The REST listing holds pull requests too; a label does not make one a unit.
        if (!element.is_object() || element.contains("pull_request")) continue;
        ListedIssue issue;
        if (auto it = element.find("number"); it != element.end()) issue.number = as_i64(*it).value_or(0);
        if (auto it = element.find("id"); it != element.end()) issue.database_id = as_i64(*it).value_or(0);
        // An unreadable value was turned into 0 above, so this one test covers both a wrong kind
        // and a number out of range.
        if (issue.number <= 0 || issue.database_id <= 0) continue;
        if (auto it = element.find("title"); it != element.end() && it->is_string()) issue.title = it->get<std::string>();
        if (auto it = element.find("body"); it != element.end() && it->is_string()) issue.body = it->get<std::string>();
        issues.push_back(std::move(issue));
    }
    return issues;
}

// Asks for a single page, newest first, so the output is one document and older issues beyond
// newest_issues_limit are not seen. GitHub serves at most 100 issues per page, so a larger limit
// would not bring more.
std::expected<std::vector<ListedIssue>, GhError> GhIssuesClient::list_newest_open_issues(std::string_view label) const {
    const std::string path = "repos/" + std::string(owner) + "/" + std::string(repo) +
                             "/issues?labels=" + query_value(label) + "&state=open&sort=created&direction=desc&per_page=" +
                             std::to_string(newest_issues_limit);
    auto run = judged(runner_.run({"api", path}));
    if (!run) return std::unexpected(run.error());
    auto issues = parse_listed_issues(decode_utf8_lossy(run->stdout_bytes));
    if (!issues) return std::unexpected(GhError::transport("Failed to parse issues response: " + issues.error()));
    return std::move(*issues);
}

// Replaces the whole body. The text goes through a file, which keeps it clear of the system's
// limits on argument length.
std::expected<void, GhError> GhIssuesClient::edit_issue_body(std::int64_t number, std::string_view body) const {
    if (auto ok = check_issue_number(number); !ok) return std::unexpected(ok.error());
    const std::vector<std::string> args = {"issue", "edit",      std::to_string(number), "--repo",
                                           repo_arg, "--body-file", std::string(gh_body_file_placeholder)};
    auto run = judged(runner_.run_with_body_file(args, {"par-velo-issue-body.txt", std::string(body)}), body_write_text);
    if (!run) return std::unexpected(run.error());
    return {};
}

// No file is written for a title, so judged gets no text for a write failure.
std::expected<void, GhError> GhIssuesClient::edit_issue_title(std::int64_t number, std::string_view title) const {
    if (auto ok = check_issue_number(number); !ok) return std::unexpected(ok.error());
    auto run = judged(
        runner_.run({"issue", "edit", std::to_string(number), "--repo", repo_arg, "--title", std::string(title)}));
    if (!run) return std::unexpected(run.error());
    return {};
}

// Both texts are required, and null or another kind is reported as missing too. An issue is
// therefore returned with both its texts or not at all.
std::expected<IssueText, std::string> parse_issue_text(std::string_view json_text) {
    auto parsed = parse_json(json_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    json& value = *parsed;
    if (!value.is_object()) return std::unexpected("invalid type: " + kind_of(value) + ", expected an object");
    IssueText text;
    // Each pair holds a key and a pointer to the field it fills, so the loop can write into text
    // although the pairs are constant. The title comes first and is the one named if both are
    // missing.
    for (const auto& [key, target] : {std::pair<const char*, std::string*>{"title", &text.title},
                                      std::pair<const char*, std::string*>{"body", &text.body}}) {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string()) return std::unexpected(std::string("missing field `") + key + "`");
        *target = it->get<std::string>();
    }
    return text;
}

std::expected<IssueText, GhError> GhIssuesClient::fetch_issue_text(std::int64_t number) const {
    if (auto ok = check_issue_number(number); !ok) return std::unexpected(ok.error());
    auto run = judged(runner_.run({"issue", "view", std::to_string(number), "--repo", repo_arg, "--json", "body,title"}));
    if (!run) return std::unexpected(run.error());
    auto text = parse_issue_text(decode_utf8_lossy(run->stdout_bytes));
    if (!text) return std::unexpected(GhError::transport("Failed to parse issue: " + text.error()));
    return std::move(*text);
}

// Each successful call posts a new comment. A caller that must not post twice has to look through
// list_issue_comment_bodies first.
std::expected<void, GhError> GhIssuesClient::add_issue_comment(std::int64_t number, std::string_view text) const {
    if (auto ok = check_issue_number(number); !ok) return std::unexpected(ok.error());
    const std::vector<std::string> args = {"issue", "comment",     std::to_string(number), "--repo",
                                           repo_arg, "--body-file", std::string(gh_body_file_placeholder)};
    const GhBodyFile file{"par-velo-comment-" + std::to_string(number) + ".txt", std::string(text)};
    auto run = judged(runner_.run_with_body_file(args, file), comment_write_text);
    if (!run) return std::unexpected(run.error());
    return {};
}

std::expected<std::vector<std::string>, GhError> GhIssuesClient::list_issue_comment_bodies(std::int64_t number) const {
    if (auto ok = check_issue_number(number); !ok) return std::unexpected(ok.error());
    auto run = judged(runner_.run({"issue", "view", std::to_string(number), "--repo", repo_arg, "--json", "comments"}));
    if (!run) return std::unexpected(run.error());
    auto bodies = parse_comment_bodies(decode_utf8_lossy(run->stdout_bytes));
    if (!bodies) return std::unexpected(GhError::transport("Failed to parse issue comments: " + bodies.error()));
    return std::move(*bodies);
}

// One unreadable comment fails the whole listing, unlike parse_issue_rows, which sets bad rows
// aside.
std::expected<std::vector<std::string>, std::string> parse_comment_bodies(std::string_view json_text) {
    auto parsed = parse_json(json_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    json& value = *parsed;
    // A listing that cannot be read whole must not pass for one without the note:
    // that would post it a second time.
    if (!value.is_object() || !value.contains("comments") || !value["comments"].is_array()) {
        return std::unexpected(std::string("missing field `comments`"));
    }
    std::vector<std::string> bodies;
    const json& comments = value["comments"];
    bodies.reserve(comments.size());
    for (std::size_t i = 0; i < comments.size(); ++i) {
        const json& comment = comments[i];
        // The key has to be known to exist before it is read, because the index operator on a
        // constant object must not be used with a missing key. The order of these tests is what
        // guarantees it. The index in the message counts from 0.
        if (!comment.is_object() || !comment.contains("body") || !comment["body"].is_string()) {
            return std::unexpected("comment " + std::to_string(i) + ": missing field `body`");
        }
        bodies.push_back(comment["body"].get<std::string>());
    }
    return bodies;
}

// Each element ends up either in rows or, with a reason, in skipped, so the two sizes add up to
// the length of the listing. A good row followed by a bare 5 gives one row and the note "row 1:
// invalid type: integer `5`, expected struct GhIssueRow". Only text that is no JSON array fails
// the call.
std::expected<IssueRowsRead, std::string> parse_issue_rows(std::string_view json_text) {
    auto parsed = parse_json(json_text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    json& value = *parsed;
    if (!value.is_array()) return std::unexpected("invalid type: " + kind_of(value) + ", expected a sequence");
    IssueRowsRead read;
    read.rows.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& element = value[i];
        // Only notes the fault; the caller has to continue afterwards, or the broken row would be
        // added as well.
        const auto skip = [&](const std::string& fault) {
            read.skipped.push_back("row " + std::to_string(i) + ": " + fault);
        };
        if (!element.is_object()) {
            skip("invalid type: " + kind_of(element) + ", expected struct GhIssueRow");
            continue;
        }
        GhIssueRow row;
        // The number is read before the texts so that a fault in one of them can name the issue.
        const auto it_number = element.find("number");
        if (it_number == element.end()) {
            skip("missing field `number`");
            continue;
        }
        const auto number = as_i64(*it_number);
        if (!number) {
            skip("invalid type: " + kind_of(*it_number) + ", expected i64");
            continue;
        }
        row.number = *number;
        // Carries the fault out of the inner loop, where a continue would move on to the next key
        // and not to the next row.
        std::optional<std::string> fault;
        for (const auto& [key, target] : {std::pair<const char*, std::string*>{"title", &row.title},
                                          std::pair<const char*, std::string*>{"body", &row.body},
                                          std::pair<const char*, std::string*>{"url", &row.url}}) {
            const auto it = element.find(key);
            if (it == element.end()) {
                fault = std::string("missing field `") + key + "`";
                break;
            }
            if (!it->is_string()) {
                fault = "invalid type for `" + std::string(key) + "`: " + kind_of(*it) + ", expected a string";
                break;
            }
            *target = it->get<std::string>();
        }
        if (fault) {
            skip(*fault + " (issue #" + std::to_string(row.number) + ")");
            continue;
        }
        read.rows.push_back(std::move(row));
    }
    return read;
}

// Returns the good rows alone; the skipped ones have been logged by read_open_issues by then.
std::expected<std::vector<GhIssueRow>, GhError> GhIssuesClient::list_open_issues(std::string_view label) const {
    auto read = read_open_issues(label);
    if (!read) return std::unexpected(read.error());
    return std::move(read->rows);
}

// At most 1000 issues come back, since gh stops at the given limit; without one it would stop much
// earlier. The label is an argument of its own here and not part of a path, so it needs no
// encoding. Skipped rows are logged and also returned, so a caller can tell a complete listing
// from one with gaps.
std::expected<IssueRowsRead, GhError> GhIssuesClient::read_open_issues(std::string_view label) const {
    auto run = judged(runner_.run({"issue", "list", "--repo", repo_arg, "--label", std::string(label), "--state",
                                   "open", "--limit", "1000", "--json", "number,title,body,url"}));
    if (!run) return std::unexpected(run.error());
    auto read = parse_issue_rows(decode_utf8_lossy(run->stdout_bytes));
    if (!read) return std::unexpected(GhError::transport("Failed to parse list_issues response: " + read.error()));
    // One bad row must not hide every other product from the sync.
    for (const std::string& skipped : read->skipped) {
        log_parts("[GhIssuesClient] Skipping malformed issue ", skipped);
    }
    return std::move(*read);
}

// Joins the pages into one array and sends it through parse_issue_rows as text, so that both
// listings follow the same row rules. Row numbers in skipped count across pages: after a first
// page of 100 rows the next one is row 100.
std::expected<IssueRowsRead, std::string> parse_issue_row_pages(std::string_view json_text) {
    auto pages = parse_json_pages(json_text);
    if (!pages) return std::unexpected(pages.error());
    json rows = json::array();
    for (json& page : *pages) {
        if (!page.is_array()) return std::unexpected("invalid type: " + kind_of(page) + ", expected a sequence");
        std::move(page.begin(), page.end(), std::back_inserter(rows));
    }
    return parse_issue_rows(rows.dump());
}

// GitHub compares since with the time of the last update, so an old issue that was changed lately
// is listed too. The order is still by creation, newest first.
std::expected<std::vector<GhIssueRow>, GhError> GhIssuesClient::list_open_issues_since(std::string_view label,
                                                                                     std::string_view since) const {
    const std::string path = "repos/" + repo_arg + "/issues?labels=" + std::string(label) +
                             "&state=open&sort=created&direction=desc&per_page=100&since=" + std::string(since);
    // Shaped by `gh` itself into the rows of `gh issue list`, one array per page;
    // an issue without a body has null there.
    auto run = judged(runner_.run({"api", "--paginate", path, "--jq",
                                   "[.[] | select(.pull_request == null) | "
                                   "{number, title, body: (.body // \"\"), url: .html_url}]"}));
    if (!run) return std::unexpected(run.error());
    auto read = parse_issue_row_pages(decode_utf8_lossy(run->stdout_bytes));
    if (!read) return std::unexpected(GhError::transport("Failed to parse issue listing: " + read.error()));
    // The log is the only trace of a skipped row here, because the return value holds the good
    // rows alone.
    for (const std::string& skipped : read->skipped) {
        log_parts("[GhIssuesClient] Skipping malformed issue ", skipped);
    }
    return std::move(read->rows);
}

std::expected<CreatedIssue, GhError> GhIssuesClient::create_unit_issue(std::int64_t parent_number,
                                                                       std::string_view title,
                                                                       std::string_view body) const {
    // Refuse a bad parent before anything is created, or the unit would be left unlinked.
    if (auto ok = check_issue_number(parent_number); !ok) return std::unexpected(ok.error());
    // The variant that also fetches the database id is needed, since the link below is made with
    // it.
    auto created = create_issue(title, body, unit_label);
    if (!created) return std::unexpected(created.error());
    auto linked = link_sub_issue(parent_number, created->database_id);
    // The unit issue exists by now and stays on GitHub without a parent. The error returned does
    // not carry its number, so the log line is what lets someone find it and link it by hand.
    if (!linked) {
        log_parts("[GhIssuesClient] Failed to link unit issue #", created->number, " as subissue of #", parent_number,
                  ": ", linked.error().display());
        return std::unexpected(linked.error());
    }
    return created;
}

}  // namespace parvelo
