// Serial units: the generated serial, the unit's sub-issue against the fake
// gh, one creation at a time, and units added to or assigned to a card.
#include "app/dashboard/card_rows.h"
#include "app/dashboard/testing/products_fixture.h"
#include "integrations/github/issue_bodies.h"

#include <algorithm>
#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

// Sets the serial and a fixed product id; the other fields keep their defaults, since
// `next_serial_id` is tested here on the serial texts alone.
SerialInstance unit_of(std::string serial) {
    SerialInstance unit;
    unit.serial_id = std::move(serial);
    unit.product_id = "p1";
    return unit;
}

// Calls the function directly, with no store, window or fake gh, so a failing case points at the
// prefix rule or the number rule itself.
TEST(NextSerialId, PrefixFromLettersAndNumberAfterTheLargestStored) {
    struct Case {
        std::string name;
        std::vector<std::string> serials;
        std::string expected;
    };
    // Prefix: digits and spaces are skipped ("3D Printer Kit" gives D, P, R), and three letters
    // are picked before upper-casing, so "ßeta" picks ß, e, t and becomes the four characters
    // "SSET". Number: of WID-001, WID-009 and X-12 the largest is 12, whatever its prefix, so 013
    // follows. WID-999 gives 1000, as three digits are a minimum, and "7", without a "-", is read
    // whole. Endings such as "1.5" or 4294967296 are passed over, while 4294967295 still counts,
    // so its successor needs more than 32 bits.
    const std::vector<Case> cases = {
        {"Widget", {}, "WID-001"},
        {"Widget", {"WID-001", "WID-009", "X-12"}, "WID-013"},
        {"Widget", {"WID-999"}, "WID-1000"},
        {"3D Printer Kit", {}, "DPR-001"},
        {"123", {}, "UNT-001"},
        {"", {"7"}, "UNT-008"},
        {"ßeta", {}, "SSET-001"},
        {"Äpfel", {}, "ÄPF-001"},
        // Alphabetic, not only letters: a letter number and the vowel signs of
        // an Indic script count; a combining accent does not.
        {"\u216b Kit", {}, "\u216bKI-001"},
        {"\u0939\u093f\u0902\u0926\u0940", {}, "\u0939\u093f\u0902-001"},
        {"e\u0301clair", {}, "ECL-001"},
        {"Widget", {"A-B-0042", "+7", "12", "X-"}, "WID-043"},
        {"Widget", {"WID-abc", "WID-", "WID-+", "WID-1.5", "WID-4294967296"}, "WID-001"},
        {"Widget", {"WID-4294967295"}, "WID-4294967296"},
    };
    for (const auto& c : cases) {
        std::vector<SerialInstance> units;
        for (const auto& serial : c.serials) units.push_back(unit_of(serial));
        EXPECT_EQ(next_serial_id(c.name, units), c.expected) << c.name;
    }
}

// Every test starts with the product "p1", "Widget", whose GitHub issue is 40. That number is why
// the expected sub-issue paths below contain `issues/40/sub_issues`.
class SerialUnits : public ProductsDashboard {
protected:
    // The base set-up runs first because `add_product` needs what it prepares.
    void SetUp() override {
        ProductsDashboard::SetUp();
        add_product("p1", "Widget", 40);
    }
    // Starts the dashboard and opens Widget's detail panel by the same clicks a user makes. Tests
    // add their stored units and cards before calling it, so that the panel is filled with them.
    void open_widget() {
        start_with_store();
        quietly([&] {
            window_->raise_tab_clicked(3);
            window_->raise_group_tile_clicked("Widget");
        });
        ASSERT_TRUE(window_->get_product_detail_open());
    }
    // Waits for the window's flag, which clears when the result is applied on the UI thread, so
    // the window can be checked right afterwards. The flag is also clear when no creation has
    // started; a test that must see one start checks the flag first.
    bool wait_for_creation() {
        return settle([&] { return !window_->get_unit_creation_pending(); });
    }
    // Reads the store and not the window, so a test can tell a saved unit from one that is merely
    // shown. A failed read and an unknown serial both come back empty.
    std::optional<SerialInstance> stored_unit(const std::string& serial) {
        auto units = store_->list_serial_instances("p1");
        if (!units) return std::nullopt;
        for (const auto& unit : *units) {
            if (unit.serial_id == serial) return unit;
        }
        return std::nullopt;
    }
};

// Follows one creation from the press to the stored row and the exact gh runs. The typed serial is
// blank, so one is generated: the largest stored number is 9, hence WID-010.
TEST_F(SerialUnits, UnitAddedInThePanelIsASubIssueWithTheNextSerial) {
    add_unit("p1", "WID-001");
    add_unit("p1", "WID-009");
    open_widget();
    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001", "WID-009"}));
    gh_creates_issue(51);

    quietly([&] { window_->raise_add_unit_to_product("p1", "  "); });
    // The handler sets the flag before it returns, ahead of any gh answer; this is what blocks a
    // second press.
    EXPECT_TRUE(window_->get_unit_creation_pending());
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });

    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001", "WID-009", "WID-010"}));
    const auto unit = stored_unit("WID-010");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->state, "Created");
    EXPECT_EQ(unit->github_issue_number, 51);
    EXPECT_FALSE(unit->assigned_card_id);

    // Four runs in a fixed order: look up an issue left by an earlier try, create the issue, read
    // its id, link it under the product's issue.
    auto calls = gh_.calls();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[0].args, unit_lookup_args());
    // With the look-up removed, the indexes below start at the create run: 0 creates, 1 reads the
    // id, 2 links.
    calls.erase(calls.begin());
    // The body reaches gh through a file. Its path is reduced to a mark with the file name, so the
    // comparison does not depend on the directory.
    EXPECT_EQ(gh_testing::normalized_args(calls[0].args),
              (std::vector<std::string>{"issue", "create", "--repo", "Kestrova/ulvane-outgoing", "--title",
                                        "Widget (WID-010)", "--label", "pv-product-unit", "--body-file",
                                        "<file:par-velo-issue-body.txt>"}));
    // The record is compared as exact text: keys in alphabetical order, inside a json fence, and
    // an unassigned card written as null instead of being left out.
    EXPECT_EQ(calls[0].body, "```json\n"
                             "{\n"
                             "  \"assigned_card_id\": null,\n"
                             "  \"product_id\": \"p1\",\n"
                             "  \"schema_version\": 1,\n"
                             "  \"serial_id\": \"WID-010\",\n"
                             "  \"state\": \"Created\"\n"
                             "}\n"
                             "```");
    // The link request takes the issue's id, not its number, so number 51 must first be turned
    // into id 9051.
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"api", "repos/Kestrova/ulvane-outgoing/issues/51", "--jq", ".id"}));
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"api", "repos/Kestrova/ulvane-outgoing/issues/40/sub_issues",
                                                       "--method", "POST", "-F", "sub_issue_id=9051"}));
}

// Covers the pending flag, which the panel's button and the card dialog share: a request from
// either is dropped while a creation from the other is running.
TEST_F(SerialUnits, ASecondPressWhileAUnitIsCreatedDoesNothing) {
    open_widget();
    gh_creates_issue(51);
    // Takes the rules `gh_creates_issue` has just written and delays the second one by 300 ms, so
    // the first creation is still running when the other two requests arrive.
    auto rules = nlohmann::json::parse(std::ifstream(gh_.rules_path()));
    rules[1]["sleep_ms"] = 300;
    gh_.set_rules(rules);

    // All three requests are raised before the test waits, so the first result has not been
    // applied when the second and third come in.
    quietly([&] {
        window_->raise_add_unit_to_product("p1", "");
        window_->raise_add_unit_to_product("p1", "");
        window_->raise_create_unit_for_card("p1", "");
    });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });
    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001"}));
    EXPECT_EQ(gh_.calls().size(), 4U);  // one look-up, one create, one id read, one link

    // Once the first has reported, the next press works again.
    gh_creates_issue(52);
    // WID-001 is stored by now, so the blank serial becomes WID-002. This also shows that the flag
    // was released after the first creation.
    quietly([&] { window_->raise_add_unit_to_product("p1", ""); });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });
    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001", "WID-002"}));
}

// Calls `create_unit` itself, because the handlers would drop the second request before it ever
// reached the process-wide lock that is tested here.
TEST_F(SerialUnits, CreationsOnTwoThreadsGetTwoSerials) {
    // The first create answers 200 ms late and only once; the next one falls through to issue 52.
    // Without the lock, the second thread would read the units during that delay, find none
    // stored, and choose WID-001 as well.
    gh_.set_rules(nlohmann::json::array({
        unit_lookup_rule(),
        {{"prefix", {"issue", "create"}}, {"times", 1}, {"sleep_ms", 200},
         {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/51\n"}},
        {{"prefix", {"issue", "create"}}, {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/52\n"}},
        {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/51", "--jq", ".id"}}, {"stdout", "9051\n"}},
        {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/52", "--jq", ".id"}}, {"stdout", "9052\n"}},
        {{"has_substring", {"sub_issue_id="}}, {"stdout", "{}"}},
    }));
    const GhIssuesClient issues(GhRunner(gh_.gh_path().string()));
    // The vector has its full size before the threads start, so each writes an element of its own
    // and nothing is reallocated; the test reads them only after both joins.
    std::vector<std::string> serials(2);
    quietly([&] {
        std::thread first([&] { serials[0] = create_unit(*store_, issues, {"p1", "", std::nullopt})->unit.serial_id; });
        std::thread second([&] { serials[1] = create_unit(*store_, issues, {"p1", "", std::nullopt})->unit.serial_id; });
        first.join();
        second.join();
    });
    // Either thread may take the lock first, so the serials are compared in sorted order.
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<std::string>{"WID-001", "WID-002"}));
    EXPECT_EQ(store_->list_serial_instances("p1")->size(), 2U);
}

// Renders the record with the same functions that produce real issue bodies, so a listed issue can
// match a new unit's record exactly. The defaults describe an unassigned unit of "p1".
std::string unit_body(const std::string& serial, const std::string& state = "Created",
                      std::optional<std::string> card = std::nullopt, const std::string& product = "p1") {
    ProductUnitIssueBody body;
    body.serial_id = serial;
    body.product_id = product;
    body.state = state;
    body.assigned_card_id = std::move(card);
    return render_issue_body(to_json(body));
}

// One entry of GitHub's issue list. The id is 9000 plus the number, as in the fake id answers (51
// gives 9051), so a link made from the list and one made after an id read can be checked alike.
nlohmann::json listed_issue(int number, const std::string& title, const std::string& body) {
    return {{"number", number}, {"id", 9000 + number}, {"title", title}, {"body", body}, {"state", "open"}};
}

// The sub-issue link fails after the unit's issue was made; GitHub then lists
// that issue, open and unlinked. Pressing "+" again links it: one issue for
// the unit, never a second one.
TEST_F(SerialUnits, AUnitWhoseLinkFailedIsLinkedByTheRetryNotMadeAgain) {
    open_widget();
    const std::string made_body = unit_body("WID-001");
    // Rules with `times` are used up and the next match takes over: the first look-up finds
    // nothing, the second lists issue 51; the first link fails, the second works. The rules for
    // issue 52 let a mistaken second creation succeed, so it would show up as the wrong number in
    // the stored unit.
    gh_.set_rules(nlohmann::json::array({
        {{"args", unit_lookup_args()}, {"times", 1}, {"stdout", "[]"}},
        unit_lookup_rule(nlohmann::json::array({listed_issue(51, "Widget (WID-001)", made_body)})),
        {{"prefix", {"issue", "create"}}, {"times", 1}, {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/51\n"}},
        {{"prefix", {"issue", "create"}}, {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/52\n"}},
        {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/51", "--jq", ".id"}}, {"stdout", "9051\n"}},
        {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/52", "--jq", ".id"}}, {"stdout", "9052\n"}},
        {{"args", {"api", "repos/Kestrova/ulvane-outgoing/issues/40/sub_issues", "--paginate"}}, {"stdout", "[]"}},
        {{"has_substring", {"sub_issue_id="}}, {"times", 1}, {"exit", 1}, {"stderr", "HTTP 502: Bad Gateway"}},
        {{"has_substring", {"sub_issue_id="}}, {"stdout", "{}"}},
    }));

    quietly([&] { window_->raise_add_unit_to_product("p1", ""); });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });
    // The unit's row is written only after the link, so a failed link leaves neither a stored unit
    // nor a row in the panel.
    EXPECT_EQ(window_->get_toast_text(), unit_github_failed_text);
    EXPECT_TRUE(unit_serials().empty());

    // Drops the first try's runs, so the list compared below is the retry's alone.
    gh_.clear_calls();
    // Nothing was stored, so the blank serial becomes WID-001 again. That gives the same title,
    // "Widget (WID-001)", by which the retry finds the issue.
    quietly([&] { window_->raise_add_unit_to_product("p1", ""); });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });
    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001"}));
    const auto unit = stored_unit("WID-001");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->github_issue_number, 51);
    // No create, no edit and no id read: the issue exists, its record already matches, and the
    // look-up's answer carried its id.
    EXPECT_EQ(gh_.normalized_arg_lists(),
              (std::vector<std::vector<std::string>>{
                  unit_lookup_args(),
                  {"api", "repos/Kestrova/ulvane-outgoing/issues/40/sub_issues", "--paginate"},
                  {"api", "repos/Kestrova/ulvane-outgoing/issues/40/sub_issues", "--method", "POST", "-F",
                   "sub_issue_id=9051"}}));
}

// What the retry does with each issue an earlier try may have left.
TEST_F(SerialUnits, TheRetryTakesUpOnlyTheEarlierTrysIssue) {
    struct Case {
        std::string name;
        UnitRequest request;
        nlohmann::json listed;  // the look-up's answer
        nlohmann::json sub_issues;
        std::optional<std::int64_t> issue;  // the unit's, or none when refused
        std::string refusal;
        std::vector<std::string> commands;  // the first two arguments of each gh run
    };
    const std::string title = "Widget (WID-001)";
    // With 53 and 51 both unlinked, the lower number is taken, although it is listed second. The
    // request names card "ann" while the record says "Created", so an edit comes before the link.
    // In the last case each listed issue differs in one point: product p2, serial WID-002 in the
    // record, WID-0011 in the title, or a pull request. None is taken up, so the sub-issue list is
    // not read and a new issue, 70, is made.
    const std::vector<Case> cases = {
        {"unlinked, the same record: linked",
         {"p1", "", std::nullopt},
         {listed_issue(51, title, unit_body("WID-001"))},
         nlohmann::json::array(),
         51,
         "",
         {"api lookup", "api sub_issues", "api link"}},
        {"two unlinked: the oldest is linked, its record made this try's",
         {"p1", "WID-001", std::string("ann")},
         {listed_issue(53, title, unit_body("WID-001")), listed_issue(51, title, unit_body("WID-001"))},
         nlohmann::json::array(),
         51,
         "",
         {"api lookup", "api sub_issues", "issue edit", "api link"}},
        {"already a sub-issue with the same record: used as it is",
         {"p1", "", std::nullopt},
         {listed_issue(51, title, unit_body("WID-001"))},
         {{{"number", 51}, {"id", 9051}}},
         51,
         "",
         {"api lookup", "api sub_issues"}},
        {"a sub-issue of another state: the serial is taken",
         {"p1", "WID-001", std::nullopt},
         {listed_issue(51, title, unit_body("WID-001", "Assigned", "bob"))},
         {{{"number", 51}, {"id", 9051}}},
         std::nullopt,
         "Serial number WID-001 already exists for Widget.",
         {"api lookup", "api sub_issues"}},
        {"another product's or serial's issue, a pull request: a new issue",
         {"p1", "", std::nullopt},
         {listed_issue(60, title, unit_body("WID-001", "Created", std::nullopt, "p2")),
          listed_issue(61, title, unit_body("WID-002")),
          listed_issue(62, "Widget (WID-0011)", unit_body("WID-001")),
          {{"number", 63}, {"id", 9063}, {"title", title}, {"body", unit_body("WID-001")}, {"pull_request", nlohmann::json::object()}}},
         nlohmann::json::array(),
         70,
         "",
         {"api lookup", "issue create", "api id", "api link"}},
    };
    const GhIssuesClient issues(GhRunner(gh_.gh_path().string()));
    int round = 0;
    for (const auto& c : cases) {
        // A store of its own per case: no unit stored before the try.
        auto opened = SqliteStore::open(dir_ / ("case-" + std::to_string(++round) + ".db"));
        ASSERT_TRUE(opened);
        SqliteStore& store = **opened;
        // Each store is new, so the product must be written again, with issue 40, or the creation
        // would be refused before any gh run.
        ASSERT_TRUE(store.upsert_product(Product{"p1", "Widget", std::nullopt, std::nullopt, 40}));
        // One request assigns its unit to "ann", which has to be a stored card for the unit to
        // become "Assigned".
        Card ann;
        ann.card_id = "ann";
        ASSERT_TRUE(store.save_card(ann));
        // Yields a unit only when the product has exactly one, so the checks below also fail if a
        // second row was written.
        const auto stored = [&] {
            const auto units = store.list_serial_instances("p1");
            return units && units->size() == 1 ? std::optional((*units)[0]) : std::nullopt;
        };
        gh_.clear_calls();
        // The rules answer any of the steps a case might take; which of them really ran is decided
        // by the command list, not by a missing rule.
        gh_.set_rules(nlohmann::json::array({
            unit_lookup_rule(c.listed),
            {{"args", {"api", "repos/Kestrova/ulvane-outgoing/issues/40/sub_issues", "--paginate"}},
             {"stdout", c.sub_issues.dump()}},
            {{"prefix", {"issue", "create"}}, {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/70\n"}},
            {{"prefix", {"issue", "edit", "51"}}, {"stdout", ""}},
            {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/70", "--jq", ".id"}}, {"stdout", "9070\n"}},
            {{"has_substring", {"sub_issue_id="}}, {"stdout", "{}"}},
        }));
        // Starts as an error because the real result is assigned inside the lambda.
        std::expected<CreatedUnit, std::string> created = std::unexpected(std::string());
        quietly([&] { created = create_unit(store, issues, c.request); });
        std::vector<std::string> commands;
        for (const auto& call : gh_.calls()) {
            const auto& a = call.args;
            std::string name = a[0] + " " + a[1];
            // The three kinds of api run are told apart by shape: the look-up has a label query in
            // its path, the id read has `--jq` third, and the two `/sub_issues` runs differ in
            // `--paginate`, which only the listing has.
            if (a[0] == "api" && a[1].find("?labels=") != std::string::npos) name = "api lookup";
            if (a[0] == "api" && a[1].ends_with("/sub_issues")) name = a.size() > 2 && a[2] == "--paginate" ? "api sub_issues" : "api link";
            if (a[0] == "api" && a.size() > 2 && a[2] == "--jq") name = "api id";
            commands.push_back(name);
        }
        EXPECT_EQ(commands, c.commands) << c.name;
        if (c.issue) {
            ASSERT_TRUE(created) << c.name << ": " << created.error();
            EXPECT_EQ(created->unit.github_issue_number, c.issue) << c.name;
            ASSERT_TRUE(stored()) << c.name;
            EXPECT_EQ(stored()->serial_id, "WID-001") << c.name;
            EXPECT_EQ(stored()->github_issue_number, c.issue) << c.name;
        } else {
            ASSERT_FALSE(created) << c.name;
            EXPECT_EQ(created.error(), c.refusal) << c.name;
            EXPECT_FALSE(stored()) << c.name;
        }
        // Checks what was sent as well as the order: an edit must write the "Assigned" record for
        // "ann", and a link must name the expected issue, 51 as 9051 or 70 as 9070.
        for (const auto& call : gh_.calls()) {
            if (call.args[0] == "issue" && call.args[1] == "edit") {
                EXPECT_EQ(call.body, unit_body("WID-001", "Assigned", "ann")) << c.name;
            }
            if (call.args.back().starts_with("sub_issue_id=")) {
                EXPECT_EQ(call.args.back(), "sub_issue_id=" + std::to_string(9000 + *c.issue)) << c.name;
            }
        }
    }
}

// Three points of failure: before any gh run, at the look-up, and at the create.
TEST_F(SerialUnits, RefusalsAndFailuresAreShownAndStoreNothing) {
    struct Case {
        std::string serial;
        nlohmann::json rules;
        std::string toast;
        std::string logged{};  // a part of gh's own text, which the log keeps
    };
    add_unit("p1", "SN-5");
    open_widget();
    // " SN-5 " shows that the typed serial is trimmed before it is compared with the stored ones.
    // The rule for SN-6 has no arguments to match, so the very first run fails; for SN-7 the
    // look-up succeeds and the create fails.
    const std::vector<Case> cases = {
        {" SN-5 ", nlohmann::json::array(), "Serial number SN-5 already exists for Widget."},
        {"SN-6", nlohmann::json::array({{{"exit", 1}, {"stderr", "error connecting to api.github.com"}}}),
         std::string(unit_github_failed_text), "error connecting to api.github.com"},
        {"SN-7",
         nlohmann::json::array(
             {{{"args", unit_lookup_args()}, {"stdout", "[]"}},
              {{"prefix", {"issue", "create"}},
               {"exit", 1},
               {"stderr", "HTTP 502: Bad Gateway\nPlease include `FAKE:0001` when reporting this issue.\n"}}}),
         std::string(unit_github_failed_text), "FAKE:0001"},
    };
    for (const auto& c : cases) {
        gh_.set_rules(c.rules);
        gh_.clear_calls();
        // Two cases expect the same toast, so the text is cleared each time; otherwise the earlier
        // one could satisfy the later check.
        window_->set_toast_text("");
        const std::string log = quietly([&] {
            window_->raise_add_unit_to_product("p1", c.serial);
            ASSERT_TRUE(wait_for_creation());
        });
        // The toast stays general, while gh's own words go to the log that `quietly` captures.
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_EQ(window_->get_toast_text(), c.toast);
        EXPECT_TRUE(window_->get_toast_is_error());
        EXPECT_EQ(unit_serials(), (std::vector<std::string>{"SN-5"})) << c.serial;
    }
    EXPECT_FALSE(stored_unit("SN-6"));
}

// Without a parent issue there is nothing to link a unit to, so the request is refused before gh
// runs at all. The pending flag still clears, which the wait relies on.
TEST_F(SerialUnits, AProductWithoutIssueGetsNoUnit) {
    add_product("p1", "Widget");  // replaces the one with an issue
    start_with_store();
    quietly([&] { window_->raise_add_unit_to_product("p1", "A-1"); });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });
    EXPECT_EQ(window_->get_toast_text(), unit_product_not_synced_text);
    EXPECT_TRUE(gh_.calls().empty());
}

TEST_F(SerialUnits, TheSelectedUnitFollowsItsSerialWhenTheListReSorts) {
    add_unit("p1", "WID-002");
    add_unit("p1", "WID-003");
    open_widget();
    // The selection is kept as a row and a serial. Row 0 is WID-002 at this point.
    window_->set_selected_group_index(0);
    window_->set_selected_group_key("WID-002");
    gh_creates_issue(51);
    // WID-001 sorts ahead of both stored units, so WID-002 moves from row 0 to row 1 and the index
    // has to follow the serial.
    quietly([&] { window_->raise_add_unit_to_product("p1", "WID-001"); });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });
    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-001", "WID-002", "WID-003"}));
    EXPECT_EQ(window_->get_selected_group_index(), 1);
    EXPECT_EQ(window_->get_selected_group_key(), "WID-002");
}

TEST_F(SerialUnits, AUnitCreatedForACardIsAssignedAndStaysOnTheCard) {
    client_->cards = {card("ann", "ann", "Unfulfilled", {"Cable"})};
    // The client's list fills the window, while this puts the card in the store, which the unit's
    // assignment needs.
    store_card("ann");
    open_widget();
    window_->set_add_to_card_open(true);
    window_->set_add_to_card_card_id("ann");
    gh_creates_issue(51);

    // No card id is passed, so the target comes from `add_to_card_card_id`, set above.
    quietly([&] { window_->raise_create_unit_for_card("p1", ""); });
    quietly([&] { ASSERT_TRUE(wait_for_creation()); });

    EXPECT_FALSE(window_->get_add_to_card_open());
    const auto unit = stored_unit("WID-001");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->state, "Assigned");
    EXPECT_EQ(unit->assigned_card_id, "ann");
    const auto calls = gh_.calls();
    ASSERT_GE(calls.size(), 2U);
    EXPECT_EQ(calls[0].args, unit_lookup_args());
    // The issue is created with the assignment already in its record, so no later edit is needed
    // to add it.
    ASSERT_TRUE(calls[1].body);
    EXPECT_NE(calls[1].body->find("\"assigned_card_id\": \"ann\""), std::string::npos);
    EXPECT_NE(calls[1].body->find("\"state\": \"Assigned\""), std::string::npos);
    // The write carries the card's whole product list: "Cable" is kept and "Widget" is added, with
    // a reference that names both product and serial.
    ASSERT_EQ(client_->product_writes.size(), 1U);
    EXPECT_EQ(client_->product_writes[0],
              (FakeClient::ProductWrite{"ann", {"Cable", "Widget"}, {ProductRef{"p1", "WID-001"}}}));
    EXPECT_EQ(badge_names(context_->card_list.all_cards[0]), (std::vector<std::string>{"Cable", "Widget"}));
}

TEST_F(SerialUnits, AssigningAUnitWritesItsCardAndTheCardsProducts) {
    client_->cards = {card("ann", "ann", "Unfulfilled", {"widget"}), card("bob", "bob", "Unfulfilled")};
    store_card("ann");
    add_unit("p1", "WID-001");
    open_widget();
    window_->set_add_to_card_open(true);

    // The card comes from the argument, whatever row it stands at.
    quietly([&] { window_->raise_assign_unit_to_card("WID-001", "p1", "ann"); });
    EXPECT_FALSE(window_->get_add_to_card_open());
    const auto unit = stored_unit("WID-001");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->state, "Assigned");
    EXPECT_EQ(unit->assigned_card_id, "ann");
    ASSERT_EQ(client_->product_writes.size(), 1U);
    // The name is there already (letter case aside), so only the reference is added.
    EXPECT_EQ(client_->product_writes[0], (FakeClient::ProductWrite{"ann", {"widget"}, {ProductRef{"p1", "WID-001"}}}));
    // The open panel shows the assignment at once, without being opened again.
    EXPECT_EQ(window_->get_product_detail_units()[0].assigned_card_id, "ann");

    // A serial the product does not have still adds the product, without a unit.
    quietly([&] { window_->raise_assign_unit_to_card("WID-404", "p1", "bob"); });
    ASSERT_EQ(client_->product_writes.size(), 2U);
    EXPECT_EQ(client_->product_writes[1], (FakeClient::ProductWrite{"bob", {"Widget"}, {ProductRef{"p1", std::nullopt}}}));
}

// Fixes the order of the two writes: the card's products first, the unit second. The other way
// round, a failed card write would leave a unit assigned to a card that does not list it.
TEST_F(SerialUnits, AUnitIsAssignedOnlyOnceItsCardCarriesTheProduct) {
    client_->cards = {card("ann", "ann", "Unfulfilled", {"Cable"})};
    client_->product_write_result = std::unexpected(std::string("SQLite card write error: disk full"));
    store_card("ann");
    add_unit("p1", "WID-001");
    open_widget();
    window_->set_add_to_card_open(true);
    quietly([&] { window_->raise_assign_unit_to_card("WID-001", "p1", "ann"); });
    EXPECT_EQ(window_->get_toast_text(), "Could not save the card's products: the local database could not be written.");
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(badge_names(context_->card_list.all_cards[0]), std::vector<std::string>{"Cable"});
    const auto unit = stored_unit("WID-001");
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->state, "Created");
    EXPECT_FALSE(unit->assigned_card_id);
    EXPECT_EQ(window_->get_product_detail_units()[0].state, "Created");
    // The dialog closes on failure too; the toast is what tells the user.
    EXPECT_FALSE(window_->get_add_to_card_open());
}

TEST_F(SerialUnits, ACardHeldInMemoryChangesInTheWindowOnly) {
    auto unassigned = card("unassigned:order:7", "Pat Doe", "Unfulfilled");
    unassigned.is_unassigned = true;
    client_->cards = {unassigned};
    add_unit("p1", "WID-001");
    open_widget();
    // The argument is empty and the dialog has no card set, so the lookup's card, last in the
    // order of `add_to_card_target`, is the one used.
    window_->set_lookup_card_id("unassigned:order:7");
    quietly([&] { window_->raise_assign_unit_to_card("WID-001", "p1", ""); });
    EXPECT_TRUE(client_->product_writes.empty());
    EXPECT_EQ(badge_names(context_->card_list.all_cards[0]), (std::vector<std::string>{"Widget"}));
    const auto unit = stored_unit("WID-001");
    ASSERT_TRUE(unit);
    // The unit counts as assigned, but its card id stays empty, because this card has no stored
    // row to refer to.
    EXPECT_EQ(unit->state, "Assigned");
    EXPECT_FALSE(unit->assigned_card_id);
}

}  // namespace
}  // namespace parvelo
