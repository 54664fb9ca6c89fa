/*
 * Checks the client against a fake `gh` program that records its arguments and answers by rules,
 * and checks the response readers directly on JSON text. The client tests set the fake's replies
 * first, call an operation, then compare the result with the recorded runs, which shows both what
 * was sent and how often. Log lines go to stderr, so tests that list items capture it, either to
 * keep the output quiet or to look for values that must not appear. The reader tests need no
 * process and cover odd or missing members.
 */
#include "integrations/github/gh_cli_client.h"

#include "integrations/github/testing/fake_gh.h"

#include <gtest/gtest.h>

#include <functional>

namespace parvelo {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

// Rebuilds by hand the argument list expected from `request`. Variables are given as complete
// "name=value" strings, and their order counts because whole lists are compared.
Args graphql(std::string_view query, const std::vector<std::string>& variables) {
    Args args = {"api", "graphql", "-f", "query=" + std::string(query)};
    for (const std::string& v : variables) {
        args.emplace_back("-f");
        args.push_back(v);
    }
    return args;
}

// An empty optional leaves its member out of `pageInfo`, which differs from sending false or null.
// The braces become nested objects because the JSON library reads a list of pairs that start with
// a string as an object.
json page(const json& nodes, std::optional<bool> has_next, std::optional<std::string> cursor) {
    json info = json::object();
    if (has_next) info["hasNextPage"] = *has_next;
    if (cursor) info["endCursor"] = *cursor;
    return {{"data", {{"node", {{"items", {{"pageInfo", info}, {"nodes", nodes}}}}}}}};
}

json item(const std::string& id, const std::string& title) {
    // `json::array` is spelled out so that the single field value stays an element of a list, the
    // shape the reader looks for under `nodes`.
    return {{"id", id}, {"fieldValues", {{"nodes", json::array({{{"field", {{"name", "Title"}}}, {"text", title}}})}}}};
}

class GhCliClientTest : public ::testing::Test {
protected:
    // Declared before `client`, whose initializer asks it for the program path; members are
    // initialized in order of declaration.
    gh_testing::FakeGh fake;
    GhCliClient client{GhRunner(fake.gh_path())};

    std::vector<Args> calls() const {
        std::vector<Args> out;
        for (const auto& c : fake.calls()) out.push_back(c.args);
        return out;
    }
};

// Pins the layout as well as the length: the opening newline, the ten blanks before the first
// line, the eighteen before `pageInfo` and the eight that close the text.
TEST(GhCliQueries, ItemsQueryIsTheFixedText) {
    EXPECT_EQ(project_items_query.size(), 902U);
    EXPECT_TRUE(project_items_query.starts_with("\n          query($project: ID!, $cursor: String) {\n"));
    EXPECT_TRUE(project_items_query.ends_with("\n          }\n        "));
    EXPECT_NE(project_items_query.find("\n                  pageInfo { hasNextPage endCursor }\n"), std::string::npos);
}

// One operation to try: `run` makes the call and judges its result, `reply` is what the fake
// prints, and `expected` is the full argument list of the single run.
struct OpCase {
    std::string name;
    std::function<bool(const GhCliClient&)> run;
    std::string reply;
    Args expected;
};

// The values are chosen to go wrong if they were passed with "-F": "@/etc/passwd" would be read as
// a file, while "00123" and "12345" would become numbers. The updates succeed on an empty reply
// because they do not parse the output.
TEST_F(GhCliClientTest, EveryOperationPassesItsVariablesAsRawStrings) {
    // One response serves both lookups: one takes the field's id, the other its options. The
    // option id is made of digits and must come back as a string.
    const std::string fields = R"({"data":{"node":{"fields":{"nodes":[{"id":"F1","name":"Purpose",
        "options":[{"id":"123","name":"Review","color":"BLUE"}]}]}}}})";
    const std::vector<OpCase> cases = {
        {"fetch_field_id", [](const GhCliClient& c) {
             auto r = c.fetch_field_id("PVT_1", "Purpose");
             return r && *r == std::optional<std::string>("F1");
         },
         fields, graphql(project_field_id_query, {"projectId=PVT_1"})},
        {"fetch_single_select_options",
         [](const GhCliClient& c) {
             auto r = c.fetch_single_select_options("PVT_1", "Purpose");
             return r && *r == std::vector<SelectOption>{{"123", "Review", "BLUE"}};
         },
         fields, graphql(project_select_options_query, {"projectId=PVT_1"})},
        {"update_field_text",
         [](const GhCliClient& c) { return c.update_field_text("PVT_1", "PVTI_2", "F3", "@/etc/passwd").has_value(); },
         "", graphql(project_update_text_mutation, {"projectId=PVT_1", "itemId=PVTI_2", "fieldId=F3", "value=@/etc/passwd"})},
        {"update_field_single_select",
         [](const GhCliClient& c) { return c.update_field_single_select("PVT_1", "PVTI_2", "F3", "00123").has_value(); },
         "", graphql(project_update_select_mutation, {"projectId=PVT_1", "itemId=PVTI_2", "fieldId=F3", "optionId=00123"})},
        {"create_draft_item",
         [](const GhCliClient& c) {
             auto r = c.create_draft_item("PVT_1", "12345");
             return r && *r == "PVTI_9";
         },
         R"({"data":{"addProjectV2DraftIssue":{"projectItem":{"id":"PVTI_9"}}}})",
         graphql(project_create_draft_mutation, {"projectId=PVT_1", "title=12345"})},
        {"fetch_items", [](const GhCliClient& c) { return c.fetch_items("PVT_1").has_value(); },
         page(json::array(), false, std::nullopt).dump(), graphql(project_items_query, {"project=PVT_1"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record so that each case sees its own run only.
        fake.clear_calls();
        fake.reply_always(c.reply);
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(c.run(client));
        ::testing::internal::GetCapturedStderr();
        // Comparing with a list of one also proves that the operation started `gh` exactly once.
        EXPECT_EQ(calls(), std::vector<Args>{c.expected});
    }
}

// Serves 250 items as pages of 100, 100 and 50. The last page still carries the cursor "c3" but
// says there is no next one, so a fourth request would show up in the recorded calls.
TEST_F(GhCliClientTest, FetchItemsPagesThroughEveryCursorInOrder) {
    json first = json::array();
    for (int i = 0; i < 100; ++i) first.push_back(item("I" + std::to_string(i), "T" + std::to_string(i)));
    json second = json::array();
    for (int i = 100; i < 200; ++i) second.push_back(item("I" + std::to_string(i), "T" + std::to_string(i)));
    json third = json::array();
    for (int i = 200; i < 250; ++i) third.push_back(item("I" + std::to_string(i), "T" + std::to_string(i)));
    fake.set_rules(json::array({
        {{"has", {"cursor=c1"}}, {"stdout", page(second, true, "c2").dump()}},
        {{"has", {"cursor=c2"}}, {"stdout", page(third, false, "c3").dump()}},
        {{"lacks", {"cursor="}}, {"stdout", page(first, true, "c1").dump()}},
    }));
    ::testing::internal::CaptureStderr();
    const auto rows = client.fetch_items("PVT_1");
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 250U);
    // Item ids count up across the pages, so the row at index 137 must be "I137"; a page appended
    // out of order or twice would fail here.
    for (std::size_t i = 0; i < rows->size(); ++i) EXPECT_EQ((*rows)[i].item_id, "I" + std::to_string(i));
    EXPECT_EQ(calls(), (std::vector<Args>{graphql(project_items_query, {"project=PVT_1"}),
                                         graphql(project_items_query, {"project=PVT_1", "cursor=c1"}),
                                         graphql(project_items_query, {"project=PVT_1", "cursor=c2"})}));
}

TEST_F(GhCliClientTest, TheFirstPageIsReportedBeforeTheNextIsAskedForAndAFailedOneNever) {
    fake.set_rules(json::array({
        {{"has", {"cursor=c1"}}, {"stdout", page(json::array({item("B", "b")}), false, std::nullopt).dump()}},
        {{"lacks", {"cursor="}}, {"stdout", page(json::array({item("A", "a")}), true, "c1").dump()}},
    }));
    // Holds the number of runs made so far at each report. A single entry of 1, in a listing that
    // takes two runs, shows that the callback came before the second request and was not repeated.
    std::vector<std::size_t> calls_when_reported;
    ::testing::internal::CaptureStderr();
    const auto rows = client.fetch_items_notifying("P", [&] { calls_when_reported.push_back(fake.calls().size()); });
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 2U);
    EXPECT_EQ(calls_when_reported, std::vector<std::size_t>{1});

    // With no condition, this rule answers the first request too, so the listing fails before any
    // page is read and the callback must stay silent.
    fake.set_rules(json::array({{{"exit", 1}, {"stderr", "HTTP 502"}}}));
    calls_when_reported.clear();
    EXPECT_FALSE(client.fetch_items_notifying("P", [&] { calls_when_reported.push_back(fake.calls().size()); }));
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(calls_when_reported.empty());
}

TEST_F(GhCliClientTest, PagingStopsWithoutACursorAndAFailingPageReturnsNoRows) {
    // The page promises more but gives no cursor. The listing ends there as a success, with one
    // row after one run.
    fake.reply_always(page(json::array({item("A", "a")}), true, std::nullopt).dump());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(client.fetch_items("P")->size(), 1U);
    EXPECT_EQ(fake.calls().size(), 1U);

    // The rule for "c1" stands first because the second has no condition and would fit that
    // request as well. Page one delivers row A, page two fails, and the result is the error alone,
    // without A.
    fake.set_rules(json::array({{{"has", {"cursor=c1"}}, {"exit", 1}, {"stderr", "HTTP 502"}},
                                {{"stdout", page(json::array({item("A", "a")}), true, "c1").dump()}}}));
    const auto failed = client.fetch_items("P");
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), ProjectClientError::transport("HTTP 502"));
}

// The first page hands out "c1", and the page fetched with it hands out "c1" again. The second
// insert into the set of seen cursors fails, so the listing stops after two runs instead of going
// on forever.
TEST_F(GhCliClientTest, PagingFailsWhenTheServerRepeatsACursor) {
    fake.set_rules(json::array({{{"has", {"cursor=c1"}}, {"stdout", page(json::array({item("B", "b")}), true, "c1").dump()}},
                                {{"stdout", page(json::array({item("A", "a")}), true, "c1").dump()}}}));
    ::testing::internal::CaptureStderr();
    const auto rows = client.fetch_items("P");
    ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(rows.has_value());
    EXPECT_EQ(rows.error(), ProjectClientError::transport("Project items paging repeated cursor c1"));
    EXPECT_EQ(fake.calls().size(), 2U);
}

TEST_F(GhCliClientTest, DiagnosticLinesShowCountsAndFieldNamesButNoValues) {
    // The names arrive as "Vision Rx - OD", then "Title", while the log line expected below has
    // them sorted. Both values are distinctive texts, so finding either in the log means a value
    // leaked.
    const json nodes = json::array({{{"id", "PVTI_1"},
                                     {"fieldValues",
                                      {{"nodes", json::array({{{"field", {{"name", "Vision Rx - OD"}}}, {"text", "-4.75 secret"}},
                                                              {{"field", {{"name", "Title"}}}, {"text", "Ann Private"}}})}}}}});
    fake.reply_always(page(nodes, false, std::nullopt).dump());
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(client.fetch_items("P").has_value());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("-4.75"), std::string::npos) << log;
    EXPECT_EQ(log.find("Ann Private"), std::string::npos) << log;
    EXPECT_NE(log.find("[gh-cli] Parsed 1 rows from this page, has_next=false\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[gh-cli]   Row 0: item_id=PVTI_1, fields=[\"Title\", \"Vision Rx - OD\"]\n"), std::string::npos)
        << log;
}

// Only failed authentication has a kind of its own; a 404 stays Transport, with its text kept
// whole, down to the final newline.
TEST_F(GhCliClientTest, FailedRunsFollowTheProjectRule) {
    const std::vector<std::pair<std::string, ProjectClientError>> cases = {
        {"Authentication required", ProjectClientError::unauthorized()},
        {"HTTP 401 unauthorized", ProjectClientError::unauthorized()},
        {"HTTP 404: Not Found\n", ProjectClientError::transport("HTTP 404: Not Found\n")},
        {"Forbidden", ProjectClientError::transport("Forbidden")},
        {"Could not resolve to a node", ProjectClientError::transport("Could not resolve to a node")},
    };
    for (const auto& [stderr_text, expected] : cases) {
        fake.reply_always("", 1, stderr_text);
        // An update and a lookup are both tried because they share `request`: the error must come
        // from there, before the lookup parses the empty output.
        EXPECT_EQ(client.update_field_text("P", "I", "F", "v").error(), expected) << stderr_text;
        EXPECT_EQ(client.fetch_field_id("P", "F").error(), expected) << stderr_text;
    }
    // No program exists at this path, so there is no exit status or stderr to classify and the
    // runner's own error text is passed on.
    const GhCliClient missing(GhRunner("/nonexistent/gh"));
    EXPECT_EQ(missing.create_draft_item("P", "t").error(),
              ProjectClientError::transport("gh exec failed: No such file or directory"));
}

TEST(GhCliReaders, ItemsPageReadsTextAndSingleSelectValues) {
    // The first item mixes good values with ones to skip: a null `text` beside a name, an empty
    // object, and a text without a field. Its second "Title" must replace the first. The other two
    // nodes have a numeric id or are no object at all.
    const json nodes = json::array({
        {{"id", "A"},
         {"fieldValues",
          {{"nodes", json::array({
                         {{"field", {{"name", "Title"}}}, {"text", "Ann"}},
                         {{"field", {{"name", "Purpose"}}}, {"name", "Review"}, {"color", "BLUE"}},
                         {{"field", {{"name", "Notes"}}}, {"text", nullptr}, {"name", "ignored"}},
                         json::object(),
                         {{"text", "no field"}},
                         {{"field", {{"name", "Title"}}}, {"text", "Ann Later"}},
                     })}}}},
        {{"id", 5}, {"fieldValues", "not an object"}},
        "not an item",
    });
    const auto got = parse_items_page(page(nodes, true, "next").dump());
    ASSERT_TRUE(got.has_value()) << got.error();
    // Three nodes give three rows, as malformed ones become empty rows rather than vanish.
    ASSERT_EQ(got->rows.size(), 3U);
    EXPECT_EQ(got->rows[0], (ProjectRow{"A", {{"Title", "Ann Later"}, {"Purpose", "Review"}, {"Purpose_color", "BLUE"}}}));
    EXPECT_EQ(got->rows[1], (ProjectRow{"", {}}));
    EXPECT_EQ(got->rows[2], (ProjectRow{"", {}}));
    EXPECT_EQ(got->next_cursor, "next");
    // The cursor "c" is present but must be ignored, because the page says that nothing follows.
    EXPECT_EQ(parse_items_page(page(json::array(), false, "c").dump())->next_cursor, std::nullopt);
}

// Reduces results of different value types to one type so that they fit in a single table. A
// success becomes an empty optional, which the test then reports as a failure.
template <typename T>
std::optional<std::string> error_of(const std::expected<T, std::string>& result) {
    if (result) return std::nullopt;
    return result.error();
}

TEST(GhCliReaders, MissingDataIsNamed) {
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {error_of(parse_items_page("nope")), "JSON parse error: "},
        {error_of(parse_items_page(R"({"data":{"node":null}})")), "missing /data/node/items"},
        {error_of(parse_items_page(R"({"data":{"node":{"items":{"nodes":{}}}}})")), "missing nodes array"},
        {error_of(find_field_id(R"({"errors":[{"message":"x"}]})", "F")), "missing /data/node/fields/nodes"},
        {error_of(find_field_options(R"({"data":{"node":{"fields":{}}}})", "F")), "missing /data/node/fields/nodes"},
        {error_of(read_draft_item_id(R"({"data":{}})")), "missing /data/addProjectV2DraftIssue/projectItem/id"},
    };
    // Compared by prefix, since the JSON library adds its own details after "JSON parse error: ".
    for (const auto& [error, prefix] : cases) {
        ASSERT_TRUE(error.has_value()) << prefix;
        EXPECT_TRUE(error->starts_with(prefix)) << *error;
    }
}

TEST(GhCliReaders, FieldLookupTakesTheFirstExactNameOnly) {
    const std::string fields = R"({"data":{"node":{"fields":{"nodes":[
        {}, {"id":"X","name":"purpose"}, {"id":7,"name":"Purpose"}, {"id":"F2","name":"Purpose"},
        {"id":"F3","name":"Kind","options":[{"id":"o1","name":"A"},{"id":"o2"},{"name":"C"},{"id":"o4","name":"D","color":null}]},
        {"id":"F4","name":"Text field"}]}}}})";
    using Found = std::expected<std::optional<std::string>, std::string>;
    // The first "Purpose" has the number 7 as its id, so the answer is empty; the search does not
    // move on to "F2". The lower-case "purpose" is a different field and gives "X".
    EXPECT_EQ(find_field_id(fields, "Purpose"), Found(std::nullopt));
    EXPECT_EQ(find_field_id(fields, "purpose"), Found("X"));
    EXPECT_EQ(find_field_id(fields, "Missing"), Found(std::nullopt));
    // Of four options two remain: "o2" has no name and "C" has no id. "o1" lacks a color and "o4"
    // has a null one, and both read as an empty string.
    EXPECT_EQ(find_field_options(fields, "Kind"),
              (std::vector<SelectOption>{{"o1", "A", ""}, {"o4", "D", ""}}));
    EXPECT_EQ(find_field_options(fields, "Text field"), std::vector<SelectOption>{});
}

// Sets PATH to a directory that does not exist, so that `create` has to return its error without
// building a client.
TEST(GhCliClientCreate, FailsWithTheNotFoundTextWithoutGh) {
    gh_testing::ScopedEnv path("PATH", "/nonexistent");
    const auto client = GhCliClient::create();
    ASSERT_FALSE(client.has_value());
    EXPECT_EQ(client.error(), GhError::transport(std::string(gh_not_found_text)));
}

}  // namespace
}  // namespace parvelo
