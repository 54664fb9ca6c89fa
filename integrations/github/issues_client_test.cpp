/*
 * Runs `GhIssuesClient` against a fake `gh` that prints scripted output and records its argument
 * lists and body files, so no test reaches GitHub. A test first scripts the fake with `set_rules`
 * (replies chosen by arguments) or `reply_always` (one reply for whatever runs), then calls the
 * client, then checks the result, the recorded runs or the captured stderr. The first test fixes
 * the exact command lines; the later ones cover failed runs, unreadable output and refused
 * arguments. The fake keeps its recorded calls until `clear_calls`, so loops that check them must
 * clear between cases.
 */
#include "integrations/github/issues_client.h"

#include "common/text/trim.h"

#include "integrations/github/testing/fake_gh.h"

#include <gtest/gtest.h>

#include <functional>

namespace parvelo {
namespace {

// Options that differ from the defaults only in the folder under which body files are written.
// Pointing it at a folder that does not exist makes the write fail before `gh` is started.
GhRunnerOptions with_temp(std::filesystem::path folder) {
    GhRunnerOptions options;
    options.temp_parent = std::move(folder);
    return options;
}

using nlohmann::json;
using Args = std::vector<std::string>;

// The value expected after `--repo`. It is spelled out instead of being built from the client's
// `owner` and `repo`, so a change to those constants makes the argument checks fail.
const std::string R = "Kestrova/ulvane-outgoing";
// Ends in a slash so that a case can append the issue number directly, as in `P + "42"`.
const std::string P = "repos/Kestrova/ulvane-outgoing/issues/";

// GoogleTest builds a new fixture object for each test, so rules and recorded calls do not carry
// over from one test to the next.
class IssuesClientTest : public ::testing::Test {
protected:
    // Must stay declared before `client`: members are initialised in declaration order, and the
    // client's initialiser asks the fake for its path.
    gh_testing::FakeGh fake;
    GhIssuesClient client{GhRunner(fake.gh_path())};

    /** Body-file arguments vary per run; they read as "<file:NAME>". */
    std::vector<Args> calls() const { return fake.normalized_arg_lists(); }
};

// One operation with the script it runs against and the traces it must leave. `expected` and
// `bodies` run in parallel, with one entry for each `gh` run in the order the runs happen.
struct ArgsCase {
    std::string name;
    std::function<bool(const GhIssuesClient&)> run;  // true when the operation succeeded
    json rules;
    std::vector<Args> expected;
    // The body file content seen by each run, or nullopt for a run that was given no body file.
    std::vector<std::optional<std::string>> bodies;
};

// Argument lists are compared whole and in order, so an added, dropped or moved flag fails the
// case. Titles with quotes, a backslash or a leading dash must arrive as one unchanged argument.
TEST_F(IssuesClientTest, EveryOperationRunsItsExactArgumentLists) {
    // The reply ends in a newline, while the `create_issue` case expects a `url` without one,
    // which checks the trimming too.
    const json created = {{"prefix", {"issue", "create"}},
                          {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/42\n"}};
    // Tied to the path ending in 42, the number at the end of the address printed above, so the
    // look-up has to use the number read from the first run.
    const json db_id = {{"prefix", {"api", P + "42"}}, {"stdout", "9001\n"}};
    const std::vector<ArgsCase> cases = {
        {"create_issue",
         [](const GhIssuesClient& c) {
             auto r = c.create_issue("Ann - \"Lens\" \\ -x", "```json\n{}\n```", "pv-card");
             return r && *r == CreatedIssue{"https://github.com/Kestrova/ulvane-outgoing/issues/42", 42, 9001};
         },
         json::array({created, db_id}),
         {{"issue", "create", "--repo", R, "--title", "Ann - \"Lens\" \\ -x", "--label", "pv-card", "--body-file",
           "<file:par-velo-issue-body.txt>"},
          {"api", P + "42", "--jq", ".id"}},
         {"```json\n{}\n```", std::nullopt}},
        {"fetch_issue_database_id",
         [](const GhIssuesClient& c) { return c.fetch_issue_database_id(7) == 123; },
         json::array({{{"stdout", " 123\n"}}}),
         {{"api", P + "7", "--jq", ".id"}},
         {std::nullopt}},
        {"link_sub_issue", [](const GhIssuesClient& c) { return c.link_sub_issue(5, 77).has_value(); },
         json::array({json::object()}),
         {{"api", P + "5/sub_issues", "--method", "POST", "-F", "sub_issue_id=77"}},
         {std::nullopt}},
        {"list_sub_issues",
         [](const GhIssuesClient& c) {
             // The reply also holds a `state` of "closed". The row must still arrive: members the
             // client does not know are ignored, and closed sub-issues are not filtered out.
             auto r = c.list_sub_issues(5);
             return r && r->size() == 1 && (*r)[0] == SubIssue{8, 80, "u", "b"};
         },
         json::array({{{"stdout", R"([{"number":8,"id":80,"title":"u","body":"b","state":"closed"}])"}}}),
         {{"api", P + "5/sub_issues", "--paginate"}},
         {std::nullopt}},
        {"edit_issue_body", [](const GhIssuesClient& c) { return c.edit_issue_body(12, "new body").has_value(); },
         json::array({json::object()}),
         {{"issue", "edit", "12", "--repo", R, "--body-file", "<file:par-velo-issue-body.txt>"}},
         {"new body"}},
        {"edit_issue_title", [](const GhIssuesClient& c) { return c.edit_issue_title(12, "-t [x]").has_value(); },
         json::array({json::object()}),
         {{"issue", "edit", "12", "--repo", R, "--title", "-t [x]"}},
         {std::nullopt}},
        {"add_issue_comment",
         [](const GhIssuesClient& c) { return c.add_issue_comment(12, "`pv-note`\n\n> _hi_").has_value(); },
         json::array({json::object()}),
         {{"issue", "comment", "12", "--repo", R, "--body-file", "<file:par-velo-comment-12.txt>"}},
         {"`pv-note`\n\n> _hi_"}},
        {"list_issue_comment_bodies",
         [](const GhIssuesClient& c) {
             // Comparing an `expected` with a plain value is true only when it holds a value equal
             // to it, so a failed call makes the case false without a separate check.
             return c.list_issue_comment_bodies(12) == std::vector<std::string>{"first", "`pv-note`\n\n> _hi_"};
         },
         json::array({{{"stdout", R"({"comments":[{"body":"first","author":{"login":"a"}},{"body":"`pv-note`\n\n> _hi_"}]})"}}}),
         {{"issue", "view", "12", "--repo", R, "--json", "comments"}},
         {std::nullopt}},
        {"list_open_issues",
         [](const GhIssuesClient& c) {
             // The unknown member `extra` in the reply must not make the row count as malformed.
             auto r = c.list_open_issues("pv-product");
             return r && r->size() == 1 && (*r)[0] == GhIssueRow{3, "Lens", "b", "u"};
         },
         json::array({{{"stdout", R"([{"number":3,"title":"Lens","body":"b","url":"u","extra":1}])"}}}),
         {{"issue", "list", "--repo", R, "--label", "pv-product", "--state", "open", "--limit", "1000", "--json",
           "number,title,body,url"}},
         {std::nullopt}},
        {"fetch_issue_text",
         [](const GhIssuesClient& c) { return c.fetch_issue_text(12) == IssueText{"T", "b"}; },
         json::array({{{"stdout", R"({"body":"b","title":"T"})"}}}),
         {{"issue", "view", "12", "--repo", R, "--json", "body,title"}},
         {std::nullopt}},
        {"list_newest_open_issues",
         [](const GhIssuesClient& c) {
             // A pull request and elements without a usable number or id are no issues of the label.
             auto r = c.list_newest_open_issues("AZaz09-._~ &/");
             // Of the six elements printed, only 9 and 8 remain, in the order received, and the
             // null body of 8 reads as empty. The label checks the query encoding: letters, digits
             // and `-._~` stay as they are, while the space, `&` and `/` become %20, %26 and %2F.
             // A bare `&` would end the label and start another query parameter.
             return r && *r == std::vector<ListedIssue>{{9, 90, "Lens (SN-2)", "b"}, {8, 80, "Lens (SN-1)", ""}};
         },
         json::array({{{"stdout", R"j([{"number":9,"id":90,"title":"Lens (SN-2)","body":"b"},)j"
                                  R"j({"number":7,"id":70,"title":"PR","body":"b","pull_request":{}},)j"
                                  R"j({"number":6,"title":"no id","body":"b"},{"number":-1,"id":5,"title":"t"},)j"
                                  R"j({"number":0,"id":4,"title":"zero"},)j"
                                  R"j({"number":8,"id":80,"title":"Lens (SN-1)","body":null}])j"}}}),
         {{"api", "repos/Kestrova/ulvane-outgoing/issues?labels=AZaz09-._~%20%26%2F&state=open&sort=created&"
                  "direction=desc&per_page=100"}},
         {std::nullopt}},
        {"list_open_issues_since",
         [](const GhIssuesClient& c) {
             // Two pages back to back, a malformed row skipped.
             auto r = c.list_open_issues_since("pv-card", "2026-03-01T00:00:00Z");
             // The bad row stands last on the first page, so this also shows that a skipped row
             // does not stop the second page from being read. Pull requests and null bodies are
             // dealt with by the `--jq` filter, which also renames `html_url` to `url`, so the
             // rows arrive in the shape of `GhIssueRow`.
             return r && *r == std::vector<GhIssueRow>{{9, "New", "", "u9"}, {4, "Old", "b", "u4"}};
         },
         json::array({{{"stdout", R"([{"number":9,"title":"New","body":"","url":"u9"},{"number":"x"}])"
                                  "\n"
                                  R"([{"number":4,"title":"Old","body":"b","url":"u4"}])"}}}),
         {{"api", "--paginate",
           "repos/" + R + "/issues?labels=pv-card&state=open&sort=created&direction=desc&per_page=100"
                          "&since=2026-03-01T00:00:00Z",
           "--jq",
           "[.[] | select(.pull_request == null) | {number, title, body: (.body // \"\"), url: .html_url}]"}},
         {std::nullopt}},
        {"create_unit_issue",
         [](const GhIssuesClient& c) {
             // Follows the two identifiers through three runs: 42 from the printed address goes
             // into the look-up path, and the 9001 it returns becomes `sub_issue_id`. The link
             // takes the child's database id, but the parent's issue number (3) in its path.
             auto r = c.create_unit_issue(3, "Lens SN-1", "unit body");
             return r && r->number == 42 && r->database_id == 9001;
         },
         json::array({created, db_id, json::object()}),
         {{"issue", "create", "--repo", R, "--title", "Lens SN-1", "--label", "pv-product-unit", "--body-file",
           "<file:par-velo-issue-body.txt>"},
          {"api", P + "42", "--jq", ".id"},
          {"api", P + "3/sub_issues", "--method", "POST", "-F", "sub_issue_id=9001"}},
         {"unit body", std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the calls of earlier cases would still be in the record and the comparison
        // with `c.expected` would fail from the second case on.
        fake.clear_calls();
        fake.set_rules(c.rules);
        EXPECT_TRUE(c.run(client));
        EXPECT_EQ(calls(), c.expected);
        const auto recorded = fake.calls();
        // An assertion that stops the test, because the loop below indexes `c.bodies` by the
        // position of the recorded call.
        ASSERT_EQ(recorded.size(), c.bodies.size());
        // The argument lists show body files only by a placeholder name, so their content has to
        // be compared separately here.
        for (std::size_t i = 0; i < recorded.size(); ++i) EXPECT_EQ(recorded[i].body, c.bodies[i]) << i;
    }
}

// `edit_issue_title` stands in for the other operations here: it makes a single run and needs no
// body file, so the outcome depends on the exit status and stderr alone. 403 and 404 map to their
// own errors; other text is passed on as a transport error.
TEST_F(IssuesClientTest, FailedRunsFollowTheIssuesRule) {
    const std::vector<std::pair<std::string, GhError>> cases = {
        {"HTTP 403: Forbidden", GhError::unauthorized()},
        {"HTTP 404: Not Found", GhError::not_found()},
        {"network down", GhError::transport("network down")},
    };
    for (const auto& [stderr_text, expected] : cases) {
        fake.reply_always("", 1, stderr_text);
        const auto r = client.edit_issue_title(1, "t");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), expected) << stderr_text;
    }
}

// Covers the forms the number may take at the end of the address: a leading plus is accepted
// (`+17` gives 17) and a bare `42` without any slash works, but a missing number or trailing
// letters (`12a`) fail the call instead of yielding a partial number.
TEST_F(IssuesClientTest, IssueNumberIsReadFromTheCreatedIssueAddress) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"https://github.com/o/r/issues/42\n", 42},
        {"https://github.com/o/r/issues/+17", 17},
        {"42", 42},
        {"https://github.com/o/r/issues/", std::nullopt},
        {"https://github.com/o/r/issues/12a", std::nullopt},
    };
    for (const auto& [printed, number] : cases) {
        SCOPED_TRACE(printed);
        // The second rule names no prefix and serves the database id look-up, which starts with
        // `api`. Its 5 has to be a valid integer, or good addresses would fail at that later step.
        fake.set_rules(json::array({{{"prefix", {"issue"}}, {"stdout", printed}}, {{"stdout", "5"}}}));
        const auto r = client.create_issue("t", "b", "pv-card");
        if (number) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->number, *number);
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error(), GhError::transport("Failed to parse issue number from URL: " +
                                                    std::string(trim_unicode_space(printed))));
        }
    }
}

// The quoted text in the errors is the trimmed output. The last case has twenty digits, beyond the
// largest 64-bit signed value 9223372036854775807, and must be reported as too large, not wrapped
// or clamped.
TEST_F(IssuesClientTest, DatabaseIdThatIsNoIntegerFailsWithTheReadersText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\n", "Failed to parse database_id '': cannot parse integer from empty string"},
        {"12x", "Failed to parse database_id '12x': invalid digit found in string"},
        {"99999999999999999999", "Failed to parse database_id '99999999999999999999': number too large to fit in target type"},
    };
    for (const auto& [printed, text] : cases) {
        fake.set_rules(json::array({{{"prefix", {"issue"}}, {"stdout", "https://x/issues/4"}}, {{"stdout", printed}}}));
        const auto r = client.create_issue("t", "b", "pv-card");
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), GhError::transport(text));
        // Two runs mean the issue was already created when the look-up failed, so an error from
        // `create_issue` does not prove that no issue exists.
        EXPECT_EQ(fake.calls().size(), 2U);
        // Keeps the count above at two per case; otherwise the second case would see four calls.
        fake.clear_calls();
    }
}

// Four elements in, four rows out: wrong kinds (title 5, number 1.5), a missing member and even
// the bare 7 turn into zeros and empty texts. Unlike in `list_open_issues`, nothing is skipped, so
// callers can meet rows whose number is 0.
TEST_F(IssuesClientTest, SubIssuesAreReadLeniently) {
    fake.reply_always(R"([{"number":1,"id":10,"title":"t","body":null},{"title":5,"number":1.5},{}, 7])");
    const auto r = client.list_sub_issues(2);
    ASSERT_TRUE(r.has_value());
    const std::vector<SubIssue> expected = {{1, 10, "t", ""}, {0, 0, "", ""}, {0, 0, "", ""}, {0, 0, "", ""}};
    EXPECT_EQ(*r, expected);

    // The leniency ends at the elements: an object in place of the array fails the whole call.
    fake.reply_always(R"({"message":"no"})");
    const auto bad = client.list_sub_issues(2);
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().text().starts_with("Failed to parse subissues response: ")) << bad.error().text();
}

// A look-up that cannot be read must not pass for one that found nothing:
// the retry would then make a second issue.
TEST_F(IssuesClientTest, AnUnreadableNewestIssuesListingFails) {
    for (const char* printed : {R"({"message":"no"})", "[{\"number\":8}", ""}) {
        fake.reply_always(printed);
        const auto bad = client.list_newest_open_issues("pv-product-unit");
        ASSERT_FALSE(bad.has_value()) << printed;
        EXPECT_TRUE(bad.error().text().starts_with("Failed to parse issues response: ")) << bad.error().text();
    }
}

// An issue read that lacks its text must not pass for an empty one: the edit
// would be taken as done, or written needlessly.
TEST_F(IssuesClientTest, AnIssueReadWithoutTitleOrBodyFails) {
    // A null body is a failure here, although `list_newest_open_issues` reads the same null as an
    // empty body.
    for (const char* printed : {R"({"title":"T"})", R"({"body":null,"title":"T"})", R"({"body":"b"})", "[]", ""}) {
        fake.reply_always(printed);
        const auto bad = client.fetch_issue_text(3);
        ASSERT_FALSE(bad.has_value()) << printed;
        EXPECT_TRUE(bad.error().text().starts_with("Failed to parse issue: ")) << bad.error().text();
    }
}

// The page borders vary on purpose: none between the first two arrays, blank lines before the
// next, and one page with no rows. The row numbered 9 has no title or body and still arrives, with
// both empty.
TEST_F(IssuesClientTest, PaginatedSubIssuesArriveFromEveryPage) {
    // `gh api --paginate` prints one array per page, back to back.
    fake.reply_always("[{\"number\":8,\"id\":80,\"title\":\"u\",\"body\":\"b\"}][{\"number\":9,\"id\":90}]\n"
                      "\n[]\n[{\"number\":10,\"id\":100,\"title\":\"w\",\"body\":\"\"}]\n");
    const auto r = client.list_sub_issues(5);
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(*r, (std::vector<SubIssue>{{8, 80, "u", "b"}, {9, 90, "", ""}, {10, 100, "w", ""}}));

    // The first three start with a good page followed by something that is no array. The rows
    // already read must not be returned as if the listing were complete.
    for (const char* printed : {"[{\"number\":8}]{\"message\":\"no\"}", "[{\"number\":8}]]", "[{\"number\":8}] x", ""}) {
        fake.reply_always(printed);
        const auto bad = client.list_sub_issues(5);
        ASSERT_FALSE(bad.has_value()) << printed;
        EXPECT_TRUE(bad.error().text().starts_with("Failed to parse subissues response: ")) << bad.error().text();
    }
}

// Row numbers in the log are zero-based positions in the listing as received, skipped rows
// included. "(issue #N)" is added only where the number itself was readable: rows 0 and 4 have it,
// while rows 2 and 3 fail on the number and row 5 is no object. 9223372036854775808 is one more
// than an int64 can hold. An empty body, as in issue 5, is valid.
TEST_F(IssuesClientTest, MalformedListingRowsAreSkippedWithALineAndTheOthersArrive) {
    fake.reply_always(R"([{"number":1,"title":"t","body":"b"},
                          {"number":2,"title":"ok","body":"b","url":"u"},
                          {"number":1.5,"title":"t","body":"b","url":"u"},
                          {"number":9223372036854775808,"title":"t","body":"b","url":"u"},
                          {"number":4,"title":null,"body":"b","url":"u"},
                          "row",
                          {"number":5,"title":"ok too","body":"","url":"v"}])");
    ::testing::internal::CaptureStderr();
    const auto r = client.list_open_issues("pv-product");
    // Ends the capture before the first assertion that can leave the test; a capture left open
    // would break the next test that starts one.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.has_value()) << r.error().display();
    EXPECT_EQ(*r, (std::vector<GhIssueRow>{{2, "ok", "b", "u"}, {5, "ok too", "", "v"}}));
    EXPECT_EQ(log,
              "[GhIssuesClient] Skipping malformed issue row 0: missing field `url` (issue #1)\n"
              "[GhIssuesClient] Skipping malformed issue row 2: invalid type: floating point `1.5`, expected i64\n"
              "[GhIssuesClient] Skipping malformed issue row 3: invalid type: integer `9223372036854775808`, expected i64\n"
              "[GhIssuesClient] Skipping malformed issue row 4: invalid type for `title`: null, expected a string (issue #4)\n"
              "[GhIssuesClient] Skipping malformed issue row 5: invalid type: string, expected struct GhIssueRow\n");
}

// Only the start of the message is compared, since the rest of a parse error is worded by the JSON
// library.
TEST_F(IssuesClientTest, ListingThatIsNoArrayFailsWithTheFaultNamed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"number":1})", "Failed to parse list_issues response: invalid type: object, expected a sequence"},
        {"not json", "Failed to parse list_issues response: [json.exception.parse_error"},
    };
    for (const auto& [printed, prefix] : cases) {
        fake.reply_always(printed);
        const auto r = client.list_open_issues("pv-product");
        ASSERT_FALSE(r.has_value()) << printed;
        EXPECT_TRUE(r.error().text().starts_with(prefix)) << r.error().text();
    }
}

// One unreadable comment fails the whole listing, unlike issue rows, which are skipped one by one.
// The position in the message is zero-based, so "comment 1" is the second comment.
TEST_F(IssuesClientTest, CommentListingThatIsNotWholeFailsRatherThanShortening) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"comments":[]})", ""},
        {R"({"title":"t"})", "Failed to parse issue comments: missing field `comments`"},
        {R"({"comments":[{"body":"a"},{"body":null}]})", "Failed to parse issue comments: comment 1: missing field `body`"},
        {"[]", "Failed to parse issue comments: missing field `comments`"},
        {"not json", "Failed to parse issue comments: [json.exception.parse_error"},
    };
    for (const auto& [printed, prefix] : cases) {
        SCOPED_TRACE(printed);
        fake.reply_always(printed);
        const auto r = client.list_issue_comment_bodies(4);
        // A case without a prefix is the one that must succeed: an issue with no comments gives an
        // empty list, not an error.
        if (prefix.empty()) {
            ASSERT_TRUE(r.has_value()) << r.error().text();
            EXPECT_TRUE(r->empty());
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().text().starts_with(prefix)) << r.error().text();
        }
    }
    // The fake would still answer "not json" here, which gives a different error, so this result
    // shows that the number is refused before any output is read.
    EXPECT_EQ(client.list_issue_comment_bodies(0).error(), GhError::transport("Invalid issue number: 0"));
}

// The three rules tell the runs apart by their arguments: creation by its prefix, the id look-up
// by `--jq` and the link by `--method`. Only the link exits with a failure.
TEST_F(IssuesClientTest, UnitIssueThatCannotBeLinkedIsLoggedAndTheLinkErrorReturned) {
    fake.set_rules(json::array({{{"prefix", {"issue", "create"}}, {"stdout", "https://x/issues/50"}},
                                {{"has", {"--jq"}}, {"stdout", "500"}},
                                {{"has", {"--method"}}, {"exit", 1}, {"stderr", "HTTP 422 boom"}}}));
    ::testing::internal::CaptureStderr();
    const auto r = client.create_unit_issue(9, "t", "b");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), GhError::transport("HTTP 422 boom"));
    // The returned error holds just the text from `gh`, so this log line is where the number of
    // the created issue (50) can still be found.
    EXPECT_EQ(log, "[GhIssuesClient] Failed to link unit issue #50 as subissue of #9: GitHub transport error: HTTP 422 boom\n");
    // Create, look up, link: the failed link is neither tried again nor followed by a run that
    // removes the issue.
    EXPECT_EQ(fake.calls().size(), 3U);
}

TEST_F(IssuesClientTest, IssueNumbersThatAreNotPositiveAreRefusedAndNothingRuns) {
    // A reply that would let the look-up succeed with 1, so a missing check would show up as a
    // wrong result.
    fake.reply_always("1");
    const GhError refused0 = GhError::transport("Invalid issue number: 0");
    const GhError refused_neg = GhError::transport("Invalid issue number: -3");
    EXPECT_EQ(client.fetch_issue_database_id(0).error(), refused0);
    EXPECT_EQ(client.link_sub_issue(-3, 5).error(), refused_neg);
    EXPECT_EQ(client.list_sub_issues(0).error(), refused0);
    EXPECT_EQ(client.edit_issue_body(-3, "b").error(), refused_neg);
    EXPECT_EQ(client.edit_issue_title(0, "t").error(), refused0);
    EXPECT_EQ(client.add_issue_comment(0, "c").error(), refused0);
    // The parent has to be checked before the issue is created; a check made only at the link step
    // would leave behind a unit issue without a parent.
    EXPECT_EQ(client.create_unit_issue(0, "t", "b").error(), refused0);
    // The parent number is valid here, so the refusal comes from the child's id, which has its own
    // message.
    EXPECT_EQ(client.link_sub_issue(3, 0).error(), GhError::transport("Invalid sub-issue database id: 0"));
    EXPECT_TRUE(fake.calls().empty());
}

TEST_F(IssuesClientTest, BodyFileThatCannotBeWrittenFailsBeforeGhRuns) {
    // Uses the same fake program as `client`, so a run started in spite of the failed write would
    // appear in `fake.calls()`.
    const GhIssuesClient broken(GhRunner(fake.gh_path(), with_temp(std::filesystem::path("/nonexistent/x"))));
    const auto body = broken.edit_issue_body(1, "b");
    ASSERT_FALSE(body.has_value());
    EXPECT_TRUE(body.error().text().starts_with("Failed to write temp body file: ")) << body.error().text();
    // Comments report a failed write in their own words, "temp comment file" where issue bodies
    // say "temp body file".
    const auto comment = broken.add_issue_comment(1, "c");
    ASSERT_FALSE(comment.has_value());
    EXPECT_TRUE(comment.error().text().starts_with("Failed to write temp comment file: ")) << comment.error().text();
    EXPECT_TRUE(fake.calls().empty());
}

// Needs no fixture, since `create` has to look for the program itself.
TEST(IssuesClientCreate, FailsWithTheNotFoundTextWithoutGh) {
    // Must be in place before `create` runs, as the search reads PATH at that moment.
    gh_testing::ScopedEnv path("PATH", "/nonexistent");
    const auto client = GhIssuesClient::create();
    ASSERT_FALSE(client.has_value());
    // `display()` puts "GitHub transport error: " before the message; the checks on `text()` in
    // the other tests compare without that prefix.
    EXPECT_EQ(client.error().display(),
              "GitHub transport error: gh CLI binary not found in PATH or C:/Program Files/GitHub CLI/gh.exe");
}

}  // namespace
}  // namespace parvelo
