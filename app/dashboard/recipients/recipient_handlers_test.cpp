// The recipient handlers through the MainWindow facade (no view): panel saves
// written back through the fake gh with a throw-away SQLite store, the picker's
// open/search/assign/create sequences, a live client storing an assignment,
// and the recipient grid's rows.
#include "app/dashboard/recipients/recipient_handlers.h"

#include "app/dashboard/card_filters.h"
#include "app/dashboard/cards/card_confirmation.h"
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/live_client.h"
#include "app/sync/recipient_field_writes.h"
#include "app/sync/sync_thread.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/gh_cli_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/db/sqlite_store.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace parvelo {
namespace {

using gh_testing::FakeGh;
using testing_support::card;
using Args = std::vector<std::string>;

// The same id goes into the configuration and into every expected argument list below, so a job
// that sent another Project's id would fail the comparison of its calls.
const std::string project_id = "PVT_node";
// The reply to the field lookup. The job finds the id by the field's name and puts it into the
// update, so "Vision Rx - OD" in this reply is what makes F_od appear in the expected call.
// Renaming a field here turns its saves into "Field ... not found in GH Project".
const std::string fields_json =
    R"({"data":{"node":{"fields":{"nodes":[{"id":"F_od","name":"Vision Rx - OD"},{"id":"F_os","name":"Vision Rx - OS"},)"
    R"({"id":"F_purpose","name":"Purpose"},{"id":"F_shop","name":"Shopify Profile URL"}]}}}})";
// The reply to a draft creation. Its PVTI_new must come back as the item id of the link update
// that follows, which shows that the create passes on what GitHub answered.
const std::string draft_json = R"({"data":{"addProjectV2DraftIssue":{"projectItem":{"id":"PVTI_new"}}}})";

// Tests compare whole argument vectors, so the order of the -f pairs here is part of what is
// checked. The query text comes from the production constant, so rewording a query does not break
// these helpers, while a changed variable name or order does.
Args field_query() { return {"api", "graphql", "-f", "query=" + std::string(project_field_id_query), "-f", "projectId=" + project_id}; }
// The expected call that writes a text field: which item, which field, then the value exactly as
// the user gave it, for example "value=+0.50" with its sign and trailing zero.
Args text_update(const std::string& item, const std::string& field, const std::string& value) {
    return {"api",  "graphql", "-f", "query=" + std::string(project_update_text_mutation), "-f", "projectId=" + project_id,
            "-f", "itemId=" + item, "-f", "fieldId=" + field, "-f", "value=" + value};
}
// Purpose is a single-select field, so its update carries the option's id and not its name. The
// field id is fixed to F_purpose because no other select field is written in these tests.
Args select_update(const std::string& item, const std::string& option) {
    return {"api", "graphql", "-f", "query=" + std::string(project_update_select_mutation), "-f", "projectId=" + project_id,
            "-f", "itemId=" + item, "-f", "fieldId=F_purpose", "-f", "optionId=" + option};
}
// The items query calls its variable "project", where the other queries use "projectId". The two
// must not be made alike here unless the production call changes too.
Args items_query() { return {"api", "graphql", "-f", "query=" + std::string(project_items_query), "-f", "project=" + project_id}; }
// One page of Project items: (item id, Title, Shopify Profile URL or none).
struct ItemRow {
    std::string id;
    std::string title;
    // An unset optional leaves the field value out of the item altogether, while an empty string
    // puts it in with empty text. The create job has to treat both as "no link", and one of its
    // cases below uses the empty string for that.
    std::optional<std::string> shopify_url;
    std::optional<std::string> github_profile_url;
};
// Builds the reply to the items query in GitHub's nested shape. hasNextPage is false, so a listing
// ends after one call and the call counts in the tests can be exact.
std::string items_json(const std::vector<ItemRow>& rows) {
    nlohmann::json nodes = nlohmann::json::array();
    for (const auto& row : rows) {
        // Every item has a Title; the other two fields are appended when they are set. With no
        // URLs the values array therefore holds one entry, with both it holds three.
        nlohmann::json values = nlohmann::json::array({{{"field", {{"name", "Title"}}}, {"text", row.title}}});
        if (row.shopify_url) values.push_back({{"field", {{"name", "Shopify Profile URL"}}}, {"text", *row.shopify_url}});
        if (row.github_profile_url) {
            values.push_back({{"field", {{"name", "github_profile_url"}}}, {"text", *row.github_profile_url}});
        }
        nodes.push_back({{"id", row.id}, {"fieldValues", {{"nodes", values}}}});
    }
    return nlohmann::json{{"data", {{"node", {{"items", {{"pageInfo", {{"hasNextPage", false}}}, {"nodes", nodes}}}}}}}}
        .dump();
}
// With no rows the listing is empty, so a create finds no item of the name and goes on to make a
// draft. Tests that need an existing item put their own listing rule in front of this one.
nlohmann::json items_rule(const std::vector<ItemRow>& rows = {}) {
    return {{"has_substring", {"items(first: 100"}}, {"stdout", items_json(rows)}};
}
Args draft_create(const std::string& title) {
    return {"api", "graphql", "-f", "query=" + std::string(project_create_draft_mutation), "-f", "projectId=" + project_id,
            "-f", "title=" + title};
}

// Rules: the field list, the draft item, and every update succeeding unless `failing_update`.
nlohmann::json project_rules(bool failing_update = false, int update_sleep_ms = 0) {
    nlohmann::json update = {{"has_substring", {"updateProjectV2ItemFieldValue"}}, {"stdout", "{}"}};
    // Only the update fails; the field lookup before it still succeeds. A failed save therefore
    // takes two gh calls, which is why tests of failures also wait for 2.
    if (failing_update) {
        update["exit"] = 1;
        update["stderr"] = "HTTP 502";
    }
    // A slow update keeps its job running long enough for a test to change the card list before
    // the result arrives.
    if (update_sleep_ms > 0) update["sleep_ms"] = update_sleep_ms;
    return nlohmann::json::array({{{"has_substring", {"fields(first:50)"}}, {"stdout", fields_json}},
                                  {{"has_substring", {"addProjectV2DraftIssue"}}, {"stdout", draft_json}},
                                  items_rule(), update});
}

// The maker copies the path string, so it holds no reference to the FakeGh and may be called later
// from a background job. The script behind the path still has to exist by then, so the FakeGh must
// outlive the jobs.
WriteBackClientMaker fake_gh_client(const FakeGh& gh) {
    return [path = gh.gh_path().string()]() -> std::expected<std::shared_ptr<const ProjectClient>, std::string> {
        return std::make_shared<const GhCliClient>(GhRunner(path));
    };
}

// Waits for a condition that depends on a job's result. Such results are handed to the UI thread
// through Qt's event queue, and no event loop runs in a test, so the events are processed before
// every check; a plain wait would time out.
template <typename Condition>
bool ui_eventually(Condition condition) {
    return testing_support::eventually([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

CardSnapshot unassigned_card(const std::string& order_id, const std::string& customer) {
    CardSnapshot snapshot;
    // The id is built from the order, so order "7" becomes "unassigned:order:7", the id the tests
    // use to find the card before it has a recipient.
    snapshot.card_id = "unassigned:order:" + order_id;
    snapshot.recipient_name = customer;
    snapshot.unassigned_customer_name = customer;
    snapshot.is_unassigned = true;
    snapshot.shopify_order_id = order_id;
    // The customer id is what gives the card a Shopify customer URL, which linking writes to the
    // Project. A test that needs an order without a customer resets this field.
    snapshot.shopify_customer_id = "42";
    snapshot.shipment_status = "In Transit";
    return snapshot;
}

// ---- The write operations, without a window --------------------------------

class WriteBack : public ::testing::Test {
protected:
    // Sets up two recipients that differ in one point: "ada" has a Project item and can be
    // written, "bo" has none, so that a save for it must stop with its own message before gh runs.
    void SetUp() override {
        auto opened = SqliteStore::open(home_.root() / "parvelo.db");
        ASSERT_TRUE(opened);
        store_ = *opened;
        ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "ada", .github_item_id = "PVTI_ada"}));
        ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "bo"}));
        gh_.set_rules(project_rules());
    }
    // The default node is the configured Project. An empty string makes the same target look
    // unconfigured, which is how the "no project" case is built.
    ProjectWriteTarget target(std::string node = project_id) {
        AppConfig config{"shop", "", std::move(node), {}, {}, {}};
        return {store_, config, fake_gh_client(gh_)};
    }

    testing_support::TempHome home_;
    std::shared_ptr<SqliteStore> store_;
    FakeGh gh_;
};

// The checks run from the cheapest to the dearest: recipient, Project item, configuration, gh
// binary, then the field lookup and the update. Each case breaks one of them and keeps the earlier
// ones good, so the error text names the step that stopped the job.
TEST_F(WriteBack, TextFieldFailuresStopBeforeGhOrSayWhichStepFailed) {
    struct Case {
        std::string name;
        std::string key;
        std::string node;
        bool gh_missing;
        nlohmann::json rules;
        std::string error;
        // The count shows how far the job came: 0 when it stopped before gh, 1 when the field
        // lookup ran and gave no such field, 2 when the update itself was refused.
        std::size_t gh_calls;
    };
    const std::vector<Case> cases{
        {"unknown recipient", "zed", project_id, false, project_rules(), "Recipient 'zed' not found in SQLite", 0},
        {"no item", "bo", project_id, false, project_rules(), "Recipient 'bo' has no github_item_id", 0},
        {"no project", "ada", "", false, project_rules(), "GitHub project not configured", 0},
        {"no gh", "ada", project_id, true, project_rules(), "gh CLI not found: gh CLI binary not found", 0},
        {"no field", "ada", project_id, false,
         nlohmann::json::array({{{"has_substring", {"fields(first:50)"}}, {"stdout", R"({"data":{"node":{"fields":{"nodes":[]}}}})"}}}),
         "Field 'Vision Rx - OD' not found in GH Project", 1},
        {"update fails", "ada", project_id, false, project_rules(true),
         "update_field_text error: GitHub transport error: HTTP 502", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gh_.set_rules(c.rules);
        gh_.clear_calls();
        auto made = target(c.node);
        // Replaces the client maker with one that fails. The job puts "gh CLI not found: " before
        // the maker's text, so "gh CLI binary not found" ends up as the longer message in the
        // case.
        if (c.gh_missing) {
            made.make_client = []() -> std::expected<std::shared_ptr<const ProjectClient>, std::string> {
                return std::unexpected(std::string("gh CLI binary not found"));
            };
        }
        // The capture is closed before the first ASSERT below. An assertion that left the test
        // while stderr was still captured would leave it so for whatever runs next.
        testing::internal::CaptureStderr();
        const auto written = save_rx_od_job(made, c.key, "-1.25");
        const auto log = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), c.error);
        // The log must be this one line and nothing else. It carries the same text the job
        // returns, after a tag that tells which save it was.
        EXPECT_EQ(log, "[save-rx-od] GH write-back failed: " + c.error + "\n");
        EXPECT_EQ(gh_.calls().size(), c.gh_calls);
    }
}

// The option id "2" looks like a number on purpose. It has to reach gh through -f, which sends
// strings; gh's typed -F would turn it into an integer, and the option id in the mutation is a
// string.
TEST_F(WriteBack, EachSaveIsOneFieldLookupAndOneUpdateWithStringValues) {
    ASSERT_TRUE(save_rx_os_job(target(), "ada", "+0.50"));
    ASSERT_TRUE(save_purpose_job(target(), "ada", "Gift", {{"Review", "opt_1", "#ff0000"}, {"Gift", "2", "#00ff00"}}));
    EXPECT_EQ(gh_.normalized_arg_lists(), (std::vector<Args>{field_query(), text_update("PVTI_ada", "F_os", "+0.50"),
                                                             field_query(), select_update("PVTI_ada", "2")}));
}

// The option is matched by its exact name, case included, so "gift" does not find "Gift". The
// options come in as an argument, so the mismatch is known before any field lookup and the call
// list stays empty.
TEST_F(WriteBack, PurposeWithoutAnExactOptionNeverRunsGh) {
    testing::internal::CaptureStderr();
    const auto written = save_purpose_job(target(), "ada", "gift", {{"Gift", "opt_gift", "#00ff00"}});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[save-purpose] GH write-back failed: Purpose option 'gift' not found\n");
    ASSERT_FALSE(written);
    EXPECT_TRUE(gh_.calls().empty());
}

// The jobs answer with an outcome instead of touching a window, so the four fields can be compared
// whole: whether to show a toast, whether to ask for a sync pass, the reason, and whether an item
// exists in the Project afterwards.
TEST_F(WriteBack, LinkAndCreateJobsReportToastAndSyncRequest) {
    const std::string url = "https://admin.shopify.com/store/shop/customers/42";
    testing::internal::CaptureStderr();
    EXPECT_EQ(link_shopify_profile_job(fake_gh_client(gh_), project_id, "PVTI_bo", url),
              (LinkJobOutcome{.show_error_toast = false, .request_sync = true, .error = {}, .item_created = false}));
    EXPECT_EQ(create_recipient_item_job(fake_gh_client(gh_), project_id, "Cy Ng", url),
              (LinkJobOutcome{.show_error_toast = false, .request_sync = true, .error = {}, .item_created = true}));
    // An empty URL: the item is made, but nothing can link the card to it; a
    // pass brings the new recipient to the picker.
    EXPECT_EQ(create_recipient_item_job(fake_gh_client(gh_), project_id, "Di", ""),
              (LinkJobOutcome{.show_error_toast = true, .request_sync = true,
                              .error = "the order has no Shopify customer", .item_created = true}));
    // From here the update is refused. The outcome then carries the toast and still asks for a
    // pass, unlike the missing field further down, where no pass is requested.
    gh_.set_rules(project_rules(true));
    EXPECT_EQ(link_shopify_profile_job(fake_gh_client(gh_), project_id, "PVTI_bo", url),
              (LinkJobOutcome{.show_error_toast = true, .request_sync = true,
                              .error = "update_field_text error: GitHub transport error: HTTP 502",
                              .item_created = false}));
    // A Project without the field cannot hold the link: reported too.
    gh_.set_rules(nlohmann::json::array({{{"has_substring", {"fields(first:50)"}}, {"stdout", R"({"data":{"node":{"fields":{"nodes":[]}}}})"}}}));
    EXPECT_EQ(link_shopify_profile_job(fake_gh_client(gh_), project_id, "PVTI_bo", url),
              (LinkJobOutcome{.show_error_toast = true, .request_sync = false,
                              .error = "Field 'Shopify Profile URL' not found in GH Project", .item_created = false}));
    (void)testing::internal::GetCapturedStderr();
    const auto calls = gh_.normalized_arg_lists();
    // The sum over the five jobs above: the link takes 2 calls (lookup, update), the first create
    // 4 (listing, draft, lookup, update), the create without a URL 2 (listing, draft), the refused
    // link 2, and the Project without the field 1 (lookup), which makes 11.
    ASSERT_EQ(calls.size(), 11U);
    EXPECT_EQ(calls[0], field_query());
    EXPECT_EQ(calls[1], text_update("PVTI_bo", "F_shop", url));
    EXPECT_EQ(calls[2], items_query());
    EXPECT_EQ(calls[3], draft_create("Cy Ng"));
    EXPECT_EQ(calls[4], field_query());
    EXPECT_EQ(calls[5], text_update("PVTI_new", "F_shop", url));
    EXPECT_EQ(calls[6], items_query());
    EXPECT_EQ(calls[7], draft_create("Di"));
}

// ---- The handlers through the window ---------------------------------------

class RecipientHandlers : public testing_support::Dashboard {
protected:
    // The base set-up has to run first, because the store's directory and the fake client used
    // below come from the base fixture. Tests may still change rules, cards and rows after this,
    // but before start_live.
    void SetUp() override {
        Dashboard::SetUp();
        auto opened = SqliteStore::open(dir_ / "parvelo.db");
        ASSERT_TRUE(opened);
        store_ = *opened;
        ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "ada", .github_item_id = "PVTI_ada"}));
        gh_.set_rules(project_rules());
        // Three kinds of card state are covered: "ada" has a recipient row with a Project item,
        // "cy" has a card but no row in the store, and order 7 has no recipient yet.
        client_->cards = {card("ada", "ada", "In Transit"), card("cy", "cy", "Delivered"), unassigned_card("7", "Bea Cole")};
        // The true in ada's entry marks a recipient who is already linked, and the picker leaves
        // it out. The others mix upper and lower case so that ordering and search can be seen to
        // ignore case.
        client_->options = {{"ada", "ada", "PVTI_ada", true}, {"Bea", "Bea", "PVTI_bea", false},
                            {"bert", "bert", "PVTI_bert", false}, {"Cleo", "Cleo", "PVTI_cleo", false}};
    }
    void TearDown() override {
        // Jobs still running hold the store and the fake gh's path.
        settle();
        Dashboard::TearDown();
    }
    // Call this after the test has prepared the gh rules, the client's cards and the store,
    // because initial_fill puts the cards into the window at once. The timers and the clock are
    // replaced before the handlers are registered, so no save can start a real timer.
    void start_live() {
        context_ = make_dashboard_context(*window_, client_, store_, AppConfig{"shop", "", project_id, {}, {}, {}},
                                          archive_path_);
        context_->start_timer = timers_.starter();
        context_->toast_timer = timers_.toast_timer();
        // Reads now_ at each call, so a test moves the dashboard's time by adding to now_, and
        // deadlines can be compared exactly.
        context_->wall_clock = [this] { return now_; };
        // A purpose save takes both the option id sent to GitHub and the card's colour from this
        // list, so an entry must hold the two together.
        context_->purpose_option_list = {{"Review", "opt_review", "#ff0000"}, {"Gift", "opt_gift", "#00ff00"}};
        initial_fill(*context_);
        register_dashboard_handlers(*window_, context_);
        register_recipient_handlers(*window_, context_, {.make_project_client = fake_gh_client(gh_)});
    }
    // Waits until the jobs have ended with `count` gh runs and their results have reached the UI thread.
    void wait_for_gh(std::size_t count) {
        settle();
        // The count is a running total since the last clear_calls, so a test's second save waits
        // for 4 and not for 2. It is a lower bound; tests that care about exact calls compare the
        // argument lists themselves.
        ASSERT_GE(gh_.calls().size(), count);
    }
    // ASSERT_TRUE returns from this function alone. The caller carries on after a failure, so
    // TearDown still runs the base clean-up when a job hangs.
    void settle() { ASSERT_TRUE(testing_support::jobs_settled()) << "a job never ended"; }
    [[nodiscard]] CardRowState row_state(const std::string& card_id) const {
        return window_->card_row_states()->state_of(card_id);
    }
    // The card must be in the window. For an absent id row_of gives -1, which as a size_t is the
    // largest index, and the checked access refuses it instead of reading past the end.
    [[nodiscard]] const CardData& shown(const std::string& card_id) const {
        return window_->get_cards().at(static_cast<std::size_t>(row_of(card_id)));
    }
    [[nodiscard]] std::vector<std::string> picker_keys() const {
        std::vector<std::string> keys;
        for (const auto& row : window_->get_picker_recipients()) keys.push_back(row.key);
        return keys;
    }
    // Milliseconds since the epoch on the test's own clock, the unit and the clock of
    // saved_timer_deadline, so the two can be compared without tolerance.
    [[nodiscard]] qint64 now_ms() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_.time_since_epoch()).count();
    }

    std::shared_ptr<SqliteStore> store_;
    FakeGh gh_;
};

TEST_F(RecipientHandlers, RxSaveShowsTheValueAtOnceAndSavedOnlyAfterTheWrite) {
    start_live();
    quietly([&] { window_->save_rx_od(row_of("ada"), QStringLiteral("-1.25")); });
    EXPECT_EQ(shown("ada").vision_rx_od, "-1.25");
    // The value is already on the card but "Saved" is not: it waits for the job's result, and no
    // events have been processed since the save was raised.
    EXPECT_FALSE(row_state("ada").detail_saved);

    quietly([&] { wait_for_gh(2); });
    ASSERT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
    EXPECT_EQ(gh_.normalized_arg_lists(), (std::vector<Args>{field_query(), text_update("PVTI_ada", "F_od", "-1.25")}));
    EXPECT_TRUE(row_state("ada").saved_timer_running);
    // The clock does not move during the test, so the deadline is exactly two seconds after the
    // unchanged now_, however long the job really took.
    EXPECT_EQ(row_state("ada").saved_timer_deadline, now_ms() + 2000);
    EXPECT_FALSE(window_->get_toast_visible());

    // Runs the timers that the save queued. This ends "Saved" without waiting two real seconds.
    timers_.fire_all();
    EXPECT_FALSE(row_state("ada").detail_saved);
    EXPECT_FALSE(row_state("ada").saved_timer_running);
}

// After a successful write the value is in the recipient's row; a pass that
// read the Project before the write brings the old value and the card keeps
// the saved one; setting the value back is a second write.
TEST_F(RecipientHandlers, ASavedValueOutlivesAnOlderPassAndCanBeSetBackAndSavedAgain) {
    // The old value is put in three places: the recipient's row, the stored card's recipient and
    // the client's snapshot. The later pass lists cards from the store, so without the stored card
    // "ada" would vanish from the window.
    ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "ada", .github_item_id = "PVTI_ada", .vision_rx_od = "-1.00"}));
    Card stored;
    stored.card_id = "ada";
    stored.recipient_id = "ada";
    stored.recipient_name = "ada";
    stored.shipment_status = "In Transit";
    ASSERT_TRUE(store_->save_card(stored));
    client_->cards[0].vision_rx_od = "-1.00";
    start_live();
    // Taken before the save starts, so it can serve below as the moment at which a pass read the
    // Project. Taking it after the save would make the old value look newer than the write.
    const auto read_before_the_write = RecipientFieldWrites::Clock::now();
    quietly([&] {
        window_->save_rx_od(row_of("ada"), QStringLiteral("-2.00"));
        wait_for_gh(2);
    });
    ASSERT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
    EXPECT_EQ((*store_->get_recipient("ada"))->vision_rx_od, "-2.00");
    EXPECT_EQ(client_->sync_requests, 1);

    // Plays a pass that read "-1.00" before the write and delivers it afterwards. The shared
    // field_writes knows that "-2.00" was written later than the given read time, so the row has
    // to keep "-2.00". Without that comparison the late pass would undo the save.
    ASSERT_TRUE(client_->field_writes->upsert_read_all(
        *store_, {{.recipient_id = "ada", .github_item_id = "PVTI_ada", .vision_rx_od = "-1.00"}}, read_before_the_write));
    const SyncSnapshotHolder no_unassigned;
    quietly([&] { on_sync_complete(*context_, list_card_snapshots(*store_, no_unassigned), 2, "shop"); });
    EXPECT_EQ(shown("ada").vision_rx_od, "-2.00");
    EXPECT_EQ((*store_->get_recipient("ada"))->vision_rx_od, "-2.00");

    quietly([&] {
        // "-1.00" is what the late pass carried and what the row held at the start. It must still
        // count as a change against the saved "-2.00" and be sent, so the total rises from 2 calls
        // to 4.
        window_->save_rx_od(row_of("ada"), QStringLiteral("-1.00"));
        wait_for_gh(4);
    });
    EXPECT_EQ(gh_.normalized_arg_lists(), (std::vector<Args>{field_query(), text_update("PVTI_ada", "F_od", "-2.00"),
                                                             field_query(), text_update("PVTI_ada", "F_od", "-1.00")}));
    // One request belongs to each successful save, so the second request also shows that the
    // second save's result has arrived.
    EXPECT_TRUE(ui_eventually([&] { return client_->sync_requests == 2; }));
    EXPECT_EQ(shown("ada").vision_rx_od, "-1.00");
    EXPECT_EQ((*store_->get_recipient("ada"))->vision_rx_od, "-1.00");
}

// A write the Project refused: the card, the recipient's row and the panel's
// opened value go back to what they held, so Save is offered again.
TEST_F(RecipientHandlers, AFailedWritePutsTheOldValueBackAndSaysWhy) {
    gh_.set_rules(project_rules(true));
    // The row and the client's card both start at "-1.00". The roll-back is checked in both, and a
    // row that started empty could not show that the earlier value came back.
    ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "ada", .github_item_id = "PVTI_ada", .vision_rx_os = "-1.00"}));
    client_->cards[0].vision_rx_os = "-1.00";
    start_live();
    // As the panel does before it raises the save.
    ASSERT_TRUE(window_->card_row_states()->set_text("ada", "rx_os_opened", "+2.00"));
    // The job logs its failure before it posts the result that shows the toast.
    bool toast_shown = false;
    const auto log = quietly([&] {
        window_->save_rx_os(row_of("ada"), QStringLiteral("+2.00"));
        // Checked before the job's result is in: the new value is shown first and taken back only
        // when the write turns out to have failed.
        EXPECT_EQ(shown("ada").vision_rx_os, "+2.00");
        wait_for_gh(2);
        // The wait belongs inside quietly, so that the failure's log line is captured with it. Its
        // result is kept in a variable and asserted outside, where a failure can stop the test and
        // not merely the lambda.
        toast_shown = ui_eventually([&] { return window_->get_toast_visible(); });
    });
    ASSERT_TRUE(toast_shown);
    EXPECT_EQ(window_->get_toast_text(),
              "Could not save Vision Rx - OS: GitHub did not answer.");
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(shown("ada").vision_rx_os, "-1.00");
    EXPECT_EQ(row_state("ada").rx_os_opened, "-1.00");
    EXPECT_FALSE(row_state("ada").detail_saved);
    EXPECT_EQ((*store_->get_recipient("ada"))->vision_rx_os, "-1.00");
    // A pass is asked for after a write that succeeded. Here the Project did not change, so no
    // request may be made.
    EXPECT_EQ(client_->sync_requests, 0);
    EXPECT_NE(log.find("[save-rx-os] GH write-back failed: update_field_text error"), std::string::npos);
}

// Two saves of one field overlap and the first fails once the second is on
// the card: the card and the recipient's row keep the later value, not the
// one from before both; the toast still says the first did not save.
TEST_F(RecipientHandlers, AnEarlierSaveFailingLateLeavesTheLaterSavedValue) {
    auto rules = project_rules();
    // Both substrings have to match, so the rule hits the update that carries "+1.00" and leaves
    // the one with "+3.00" alone. The outcome does not depend on which of the two jobs runs first.
    const nlohmann::json first_fails = {{"has_substring", {"updateProjectV2ItemFieldValue", "value=+1.00"}},
                                        {"exit", 1},
                                        {"stderr", "HTTP 502"}};
    // Goes in front of the general update rule, which would otherwise answer this call with
    // success.
    rules.insert(rules.begin(), first_fails);
    gh_.set_rules(rules);
    ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "ada", .github_item_id = "PVTI_ada", .vision_rx_os = "-1.00"}));
    client_->cards[0].vision_rx_os = "-1.00";
    start_live();
    bool both_ended = false;
    quietly([&] {
        // Both before either result reaches the UI thread.
        window_->save_rx_os(row_of("ada"), QStringLiteral("+1.00"));
        window_->save_rx_os(row_of("ada"), QStringLiteral("+3.00"));
        EXPECT_EQ(shown("ada").vision_rx_os, "+3.00");
        wait_for_gh(4);
        // The toast comes from the failed first save and the one sync request from the successful
        // second, so waiting for both means both results were applied. The value went from "-1.00"
        // to "+1.00" to "+3.00"; the first failure may put "-1.00" back only while "+1.00" is
        // still current, which it no longer is.
        both_ended = ui_eventually([&] { return window_->get_toast_visible() && client_->sync_requests == 1; });
    });
    ASSERT_TRUE(both_ended);
    EXPECT_EQ(window_->get_toast_text(), "Could not save Vision Rx - OS: GitHub did not answer.");
    EXPECT_EQ(shown("ada").vision_rx_os, "+3.00");
    EXPECT_EQ((*store_->get_recipient("ada"))->vision_rx_os, "+3.00");
}

// Nothing of a card without a recipient reaches SQLite or gh, and the
// panel's opened value goes back to the card's.
TEST_F(RecipientHandlers, ACardWithoutARecipientRefusesEverySaveBeforeAnyNetworkCall) {
    // A recipient named like the customer must not receive the write either.
    ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "Bea Cole", .github_item_id = "PVTI_stranger"}));
    start_live();
    struct Case {
        const char* opened_state;
        std::function<void(int, const QString&)> save;
        // A pointer to the member, so that one loop can read the field belonging to the save it
        // just tried.
        RowText CardData::* field;
    };
    const std::vector<Case> cases{
        {"purpose_opened", [&](int row, const QString& value) { window_->save_purpose(row, value); }, &CardData::purpose},
        {"rx_od_opened", [&](int row, const QString& value) { window_->save_rx_od(row, value); }, &CardData::vision_rx_od},
        {"rx_os_opened", [&](int row, const QString& value) { window_->save_rx_os(row, value); }, &CardData::vision_rx_os},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened_state);
        // Emptied for each round, since the three refusals use the same text and a toast left from
        // the previous round would pass the check.
        window_->set_toast_text("");
        // As the panel does before it raises the save.
        ASSERT_TRUE(window_->card_row_states()->set_text("unassigned:order:7", c.opened_state, "Gift"));
        quietly([&] { c.save(row_of("unassigned:order:7"), QStringLiteral("Gift")); });
        EXPECT_EQ(window_->get_toast_text(), "Not saved: pick a recipient for this card first.");
        EXPECT_TRUE(window_->get_toast_is_error());
        EXPECT_EQ(shown("unassigned:order:7").*c.field, "");
        EXPECT_EQ(window_->card_row_states()->text("unassigned:order:7", c.opened_state), "");
    }
    // Lets a wrongly started job finish before the calls are counted; otherwise the empty list
    // might just mean it had not reached gh yet.
    settle();
    EXPECT_TRUE(gh_.calls().empty());
    EXPECT_EQ((*store_->get_recipient("Bea Cole"))->purpose, std::nullopt);
}

TEST_F(RecipientHandlers, PurposeSaveColoursTheCardAndSelectsTheOption) {
    start_live();
    quietly([&] {
        window_->save_purpose(row_of("ada"), QStringLiteral("Gift"));
        wait_for_gh(2);
    });
    EXPECT_EQ(shown("ada").purpose, "Gift");
    // The colour comes from the option's "#00ff00", which gives red 0, green 255, blue 0 at full
    // opacity. The id in the call below comes from the same option entry.
    EXPECT_EQ(shown("ada").purpose_color, (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(gh_.normalized_arg_lists(), (std::vector<Args>{field_query(), select_update("PVTI_ada", "opt_gift")}));
    EXPECT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
}

TEST_F(RecipientHandlers, ResultFollowsTheCardIdAndAVanishedCardGetsNothing) {
    start_live();
    // Moved: a sync while the job runs puts another card before it.
    quietly([&] { window_->save_rx_od(row_of("ada"), QStringLiteral("-3.00")); });
    const int before = row_of("ada");
    client_->cards.insert(client_->cards.begin(), card("aaa", "aaa", "Delivered"));
    quietly([&] { on_sync_complete(*context_, client_->list_cards(), 2, "shop"); });
    // Confirms that the inserted card really moved "ada". If its row had stayed the same, a result
    // applied by the old index would pass as well and the test would prove nothing.
    ASSERT_NE(row_of("ada"), before);
    quietly([&] { wait_for_gh(2); });
    ASSERT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
    EXPECT_FALSE(row_state("aaa").detail_saved);

    // Vanished: a sync drops the card before its result arrives.
    timers_.fire_all();
    // Starts the count again, so the wait below is for the two calls of this second save and is
    // not already met by the first one's.
    gh_.clear_calls();
    quietly([&] { window_->save_rx_od(row_of("ada"), QStringLiteral("-4.00")); });
    client_->cards = {card("cy", "cy", "Delivered")};
    quietly([&] { on_sync_complete(*context_, client_->list_cards(), 2, "shop"); });
    quietly([&] { wait_for_gh(2); });
    settle();
    EXPECT_EQ(row_of("ada"), -1);
    // The result must not create a row state for a card that has gone. Such a state would show
    // "Saved" if a card with this id came back later.
    EXPECT_FALSE(window_->card_row_states()->has_state(QStringLiteral("ada")));
    EXPECT_FALSE(window_->get_toast_visible());
}

TEST_F(RecipientHandlers, PickerOpensOnTheCardWithAnEmptyFormAndSearchesInLowerCase) {
    start_live();
    // Leaves behind what an earlier use of the picker might have left: a search text, an open form
    // and a half-typed name. Opening has to clear all three, or the name could be given to another
    // card.
    window_->set_picker_search_text("old");
    window_->set_picker_create_open(true);
    window_->set_picker_create_name("Typed for another card");
    window_->open_recipient_picker(row_of("unassigned:order:7"));

    EXPECT_TRUE(window_->get_recipient_picker_open());
    EXPECT_EQ(context_->state.picker_card_id, "unassigned:order:7");
    EXPECT_EQ(window_->get_picker_card_name(), "Bea Cole");
    EXPECT_EQ(window_->get_picker_search_text(), "");
    EXPECT_FALSE(window_->get_picker_create_open());
    EXPECT_EQ(window_->get_picker_create_name(), "");
    EXPECT_EQ(picker_keys(), (std::vector<std::string>{"Bea", "bert", "Cleo"}));  // ada is linked

    // The text is lowered before it is compared with the lowered names, so "BE" finds both "Bea"
    // and "bert". The next search, "le", shows that a match may lie inside a name, as in "Cleo".
    window_->recipient_search_edited(QStringLiteral("BE"));
    EXPECT_EQ(picker_keys(), (std::vector<std::string>{"Bea", "bert"}));
    window_->recipient_search_edited(QStringLiteral("le"));
    EXPECT_EQ(picker_keys(), (std::vector<std::string>{"Cleo"}));
    window_->recipient_search_edited(QStringLiteral("zz"));
    EXPECT_TRUE(picker_keys().empty());
    window_->recipient_search_edited(QString());
    EXPECT_EQ(picker_keys().size(), 3U);

    // Closing by any path empties the form.
    window_->set_picker_create_open(true);
    window_->set_picker_create_name("Bea C");
    window_->set_recipient_picker_open(false);
    EXPECT_FALSE(window_->get_picker_create_open());
    EXPECT_EQ(window_->get_picker_create_name(), "");

    // A card with a recipient opens with an empty name.
    window_->open_recipient_picker(row_of("ada"));
    EXPECT_EQ(window_->get_picker_card_name(), "");
}

TEST_F(RecipientHandlers, AssigningUsesThePickersCardNotTheRowIndex) {
    start_live();
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    // Copied while the card is still there. After the assignment the card has another id, and the
    // URL is needed to check the link that was written.
    const auto url = shown("unassigned:order:7").shopify_customer_url;
    ASSERT_FALSE(url.empty());
    // The list changes under the open picker: the index the row passes is stale.
    window_->search_box_edited(QStringLiteral("ada"));
    // What the client will list once the assignment is stored: the order's card now bears the
    // recipient's id "bert" and a purpose the window did not have. Seeing "Review" later shows
    // that the row was taken from the store and not patched in place.
    auto stored = unassigned_card("7", "bert");
    stored.card_id = "bert";
    stored.is_unassigned = false;
    stored.unassigned_customer_name.reset();
    stored.purpose = "Review";
    client_->cards = {card("ada", "ada", "In Transit"), card("cy", "cy", "Delivered"), stored};
    window_->search_box_edited(QString());

    quietly([&] {
        // The index is wrong by five on purpose. The assignment must go to the card remembered
        // when the picker opened, so the client is expected to receive "unassigned:order:7"
        // whatever index arrives.
        window_->recipient_row_clicked(window_->get_picker_card_index() + 5, QStringLiteral("bert"));
        wait_for_gh(2);
    });
    EXPECT_FALSE(window_->get_recipient_picker_open());
    EXPECT_EQ(client_->assignments, (std::vector<std::pair<std::string, std::string>>{{"unassigned:order:7", "bert"}}));
    EXPECT_EQ(row_of("unassigned:order:7"), -1);
    ASSERT_NE(row_of("bert"), -1);
    EXPECT_FALSE(shown("bert").is_unassigned);
    EXPECT_EQ(shown("bert").recipient_name, "bert");
    EXPECT_EQ(shown("bert").purpose, "Review");
    // The item id comes from the chosen option and the URL from the card before it was assigned,
    // so the link joins bert's item with the order's customer.
    EXPECT_EQ(gh_.normalized_arg_lists(), (std::vector<Args>{field_query(), text_update("PVTI_bert", "F_shop", url)}));
    EXPECT_TRUE(ui_eventually([&] { return client_->sync_requests == 1; }));
    EXPECT_FALSE(window_->get_toast_visible());
}

// The window takes the assigned card's row from the store; every other card
// keeps its product references, which its next product edit writes back.
TEST_F(RecipientHandlers, AssigningACardKeepsTheOtherCardsProductReferences) {
    // ada gets a product reference before the window is filled. Nothing in the assignment concerns
    // this card, so losing the entry would mean that the window rebuilt more than the assigned
    // card.
    client_->cards[0].product_refs = {{"P-7", std::nullopt}};
    start_live();
    auto stored = unassigned_card("7", "bert");
    stored.card_id = "bert";
    stored.is_unassigned = false;
    stored.product_refs = {{"P-9", std::string("S-1")}};
    client_->cards = {client_->cards[0], client_->cards[1], stored};
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    quietly([&] {
        window_->recipient_row_clicked(window_->get_picker_card_index(), QStringLiteral("bert"));
        settle();
    });
    ASSERT_NE(row_of("bert"), -1);
    // Compared as a whole map: ada's entry is kept, bert's comes from the stored card, and no
    // entry remains under the old unassigned id.
    EXPECT_EQ(context_->card_list.product_refs.map(),
              (ProductRefsByCard{{"ada", {{"P-7", std::nullopt}}}, {"bert", {{"P-9", std::string("S-1")}}}}));
    // The search goes through the kept references, in lower case, so "p-7" still finds ada by
    // "P-7".
    quietly([&] { window_->search_box_edited(QStringLiteral("p-7")); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"ada"}));
}

TEST_F(RecipientHandlers, AFailedAssignmentLeavesTheCardUnassignedAndSaysWhy) {
    start_live();
    // The local write is the first step of an assignment. When it fails the window must not change
    // and the Project must not be written either, or GitHub would hold a link that the local
    // database does not know.
    client_->assign_result = std::unexpected(std::string("SQLite write error: disk full"));
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    window_->recipient_row_clicked(window_->get_picker_card_index(), QStringLiteral("Bea"));
    EXPECT_TRUE(shown("unassigned:order:7").is_unassigned);
    EXPECT_EQ(window_->get_toast_text(), "Could not assign Bea: the local database could not be written.");
    EXPECT_TRUE(window_->get_toast_is_error());
    settle();
    EXPECT_TRUE(gh_.calls().empty());
}

TEST_F(RecipientHandlers, CreateAndAssignSubmitsInOrderTrimsAndRefusesABlankName) {
    start_live();
    std::vector<std::string> seen;
    // Takes the place of the handler registered in start_live, records the window's state at the
    // moment of the callback and then calls the real handler, so the order of closing and
    // submitting can be checked.
    window_->on_create_and_assign_recipient([&](int index, std::string name) {
        seen.push_back(std::to_string(index) + " [" + name + "] open=" + (window_->get_recipient_picker_open() ? "1" : "0") +
                       " search=" + window_->get_picker_search_text() + " form=" +
                       (window_->get_picker_create_open() ? "1" : "0"));
        handle_create_and_assign_recipient(*context_, {.make_project_client = fake_gh_client(gh_)}, name);
    });
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    const int index = window_->get_picker_card_index();
    const auto url = shown("unassigned:order:7").shopify_customer_url;
    window_->set_picker_search_text("be");
    window_->set_picker_create_open(true);

    // Blank after trimming (a no-break space counts): nothing is submitted.
    window_->set_picker_create_name("\u00a0 \t");
    EXPECT_FALSE(window_->recipient_name_usable(QString::fromStdString(window_->get_picker_create_name())));
    window_->picker_form_submitted();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(window_->get_recipient_picker_open());
    // Calls the handler directly, past the form's own check, with an ideographic space. The
    // handler needs its own test for a blank name; the services are empty because it must return
    // before it wants a client.
    handle_create_and_assign_recipient(*context_, {}, " \u3000");
    EXPECT_TRUE(shown("unassigned:order:7").is_unassigned);

    window_->set_picker_create_name("  Cy Ng ");
    quietly([&] {
        window_->picker_form_submitted();
        wait_for_gh(4);
    });
    // The window closes the picker and clears the search and the form before it raises the
    // callback, and it passes the name untrimmed. Trimming is the handler's work: the draft below
    // is titled "Cy Ng" without the spaces.
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(index) + " [  Cy Ng ] open=0 search= form=0"}));
    EXPECT_EQ(window_->get_picker_create_name(), "");
    EXPECT_FALSE(shown("unassigned:order:7").is_unassigned);
    EXPECT_EQ(shown("unassigned:order:7").recipient_name, "Cy Ng");
    EXPECT_EQ(shown("unassigned:order:7").unassigned_customer_name, "");
    EXPECT_EQ(gh_.normalized_arg_lists(),
              (std::vector<Args>{items_query(), draft_create("Cy Ng"), field_query(),
                                 text_update("PVTI_new", "F_shop", url)}));
    EXPECT_TRUE(ui_eventually([&] { return client_->sync_requests == 1; }));
}

// One confirmation rule for every field: a second save within the two
// seconds keeps the first one's end.
TEST_F(RecipientHandlers, ASecondSaveKeepsTheFirstSavedDeadline) {
    start_live();
    quietly([&] {
        window_->save_rx_od(row_of("ada"), QStringLiteral("-1.25"));
        wait_for_gh(2);
    });
    ASSERT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
    // The first save sets the end at T+2000. The second comes at T+1000 and would set T+3000 if it
    // started afresh, but "Saved" is still showing, so the first end stays.
    const qint64 first_deadline = now_ms() + 2000;
    EXPECT_EQ(row_state("ada").saved_timer_deadline, first_deadline);
    now_ += std::chrono::milliseconds(1000);
    quietly([&] {
        window_->save_purpose(row_of("ada"), QStringLiteral("Gift"));
        wait_for_gh(4);
    });
    // Waits for the second sync request rather than for "Saved", which is already true from the
    // first save and would not show that the second one has finished.
    ASSERT_TRUE(ui_eventually([&] { return client_->sync_requests == 2; }));
    EXPECT_TRUE(row_state("ada").detail_saved);
    EXPECT_EQ(row_state("ada").saved_timer_deadline, first_deadline);
}

// The tile ended the first "Saved" at its deadline before the window's timer
// for it came due; a later save shows "Saved" again, with a deadline of its
// own, which the first save's timer must not end.
TEST_F(RecipientHandlers, AnEarlierSavesTimerLeavesALaterSavesSavedShown) {
    start_live();
    quietly([&] {
        window_->save_rx_od(row_of("ada"), QStringLiteral("-1.25"));
        wait_for_gh(2);
    });
    ASSERT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
    ASSERT_EQ(timers_.pending.size(), 1u);
    // Taken out of the queue so that it can be run late by hand. Left there, fire_all would run it
    // together with the second save's timer and the two could not be told apart.
    auto first_timer = std::move(timers_.pending.front());
    timers_.pending.clear();

    // As the tile's own timer leaves the state at the deadline.
    now_ += card_confirmation_time;
    // The tile itself has ended the confirmation: flag off, timer off, deadline 0. The window's
    // own timer for the same save is still outstanding, which is the situation the next save has
    // to cope with.
    auto ended = row_state("ada");
    ended.detail_saved = false;
    ended.saved_timer_running = false;
    ended.saved_timer_deadline = 0;
    ASSERT_TRUE(window_->card_row_states()->set_state("ada", ended));

    now_ += std::chrono::milliseconds(500);
    quietly([&] {
        window_->save_rx_od(row_of("ada"), QStringLiteral("-1.50"));
        wait_for_gh(4);
    });
    ASSERT_TRUE(ui_eventually([&] { return row_state("ada").detail_saved; }));
    const qint64 second_deadline = now_ms() + 2000;
    EXPECT_EQ(row_state("ada").saved_timer_deadline, second_deadline);

    // The first timer fires while the second "Saved" is showing. It may clear the state only if
    // the deadline is still its own; the state now holds the later one, so nothing changes.
    first_timer.work(*window_);
    EXPECT_TRUE(row_state("ada").detail_saved) << "the first save's timer ended the second's Saved";
    EXPECT_TRUE(row_state("ada").saved_timer_running);
    EXPECT_EQ(row_state("ada").saved_timer_deadline, second_deadline);

    timers_.fire_all();
    EXPECT_FALSE(row_state("ada").detail_saved);
    EXPECT_FALSE(row_state("ada").saved_timer_running);
}

// A link that failed is reported even when a sync took the card away meanwhile.
TEST_F(RecipientHandlers, AFailedLinkIsReportedAfterTheCardLeft) {
    // The update fails after 300 ms, which leaves time for the sync below to drop the card before
    // the failure is known.
    gh_.set_rules(project_rules(true, 300));
    start_live();
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    quietly([&] {
        window_->recipient_row_clicked(window_->get_picker_card_index(), QStringLiteral("bert"));
        client_->cards = {card("cy", "cy", "Delivered")};
        on_sync_complete(*context_, client_->list_cards(), 2, "shop");
        // Makes sure the card is gone before the result is waited for; with the card still present
        // the test would cover the ordinary failure instead.
        ASSERT_EQ(row_of("bert"), -1);
        wait_for_gh(2);
    });
    ASSERT_TRUE(ui_eventually([&] { return window_->get_toast_visible(); }));
    EXPECT_EQ(window_->get_toast_text(),
              "Assignment saved locally. Failed to update GitHub Project: GitHub did not answer");
}

// A create that made nothing says so and gives the card back to its
// customer; without a configuration nothing is tried.
TEST_F(RecipientHandlers, AFailedCreateSaysWhatHappenedAndPutsTheCardBack) {
    // There are no rules for the field lookup or the update, because a create whose draft is
    // refused has to stop after listing and draft. That gives the 2 calls waited for below.
    gh_.set_rules(nlohmann::json::array(
        {items_rule(), {{"has_substring", {"addProjectV2DraftIssue"}}, {"exit", 1}, {"stderr", "HTTP 502"}}}));
    start_live();
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    quietly([&] {
        window_->create_recipient_submitted(window_->get_picker_card_index(), QStringLiteral("Cy Ng"));
        // The card shows its new recipient as soon as the form is submitted, before GitHub has
        // answered. The failure then has to restore both the flag and the customer's name.
        EXPECT_FALSE(shown("unassigned:order:7").is_unassigned);
        wait_for_gh(2);
    });
    ASSERT_TRUE(ui_eventually([&] { return window_->get_toast_visible(); }));
    EXPECT_EQ(window_->get_toast_text(),
              "Recipient 'Cy Ng' not created: GitHub did not answer.");
    EXPECT_TRUE(shown("unassigned:order:7").is_unassigned);
    EXPECT_EQ(shown("unassigned:order:7").recipient_name, "Bea Cole");
    // Nothing was made in the Project, so there is nothing for a pass to fetch.
    EXPECT_EQ(client_->sync_requests, 0);

    // No configuration: the card is not touched and no job runs.
    gh_.clear_calls();
    // Keeps the same client and store but drops the configuration, so the refusal can be traced to
    // the absent Project alone.
    context_->replace_current_client({client_, store_, std::nullopt});
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    window_->create_recipient_submitted(window_->get_picker_card_index(), QStringLiteral("Di"));
    EXPECT_EQ(window_->get_toast_text(), "Recipient 'Di' not created: no GitHub Project is configured. Nothing was saved.");
    EXPECT_TRUE(shown("unassigned:order:7").is_unassigned);
    settle();
    EXPECT_TRUE(gh_.calls().empty());
}

// The Project's field writes fail: the first "Create & Assign" makes the
// draft item and says the card is not linked. The Project then lists that
// item, and the second "Create & Assign" of the name links it: one item.
TEST_F(RecipientHandlers, ASecondCreateAfterAFailedLinkUsesTheItemTheFirstMade) {
    const nlohmann::json items_then_one = items_rule({{"PVTI_new", "Lena Kraus", std::nullopt, std::nullopt}});
    // Rules with "times" 1 answer once and then give way to the next match, so the replies change
    // between the two attempts. First: empty listing, draft PVTI_new, lookup, refused update, 4
    // calls. Second: a listing with that item, lookup, accepted update, 3 calls. The PVTI_second
    // rule would answer a repeated draft, which would then show up in the compared calls.
    gh_.set_rules(nlohmann::json::array({
        {{"has_substring", {"fields(first:50)"}}, {"stdout", fields_json}},
        {{"has_substring", {"items(first: 100"}}, {"times", 1}, {"stdout", items_json({})}},
        items_then_one,
        {{"has_substring", {"addProjectV2DraftIssue"}}, {"times", 1}, {"stdout", draft_json}},
        {{"has_substring", {"addProjectV2DraftIssue"}},
         {"stdout", R"({"data":{"addProjectV2DraftIssue":{"projectItem":{"id":"PVTI_second"}}}})"}},
        {{"has_substring", {"updateProjectV2ItemFieldValue"}}, {"times", 1}, {"exit", 1}, {"stderr", "HTTP 502"}},
        {{"has_substring", {"updateProjectV2ItemFieldValue"}}, {"stdout", "{}"}},
    }));
    start_live();
    const auto url = shown("unassigned:order:7").shopify_customer_url;
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    quietly([&] {
        window_->create_recipient_submitted(window_->get_picker_card_index(), QStringLiteral("Lena Kraus"));
        wait_for_gh(4);
    });
    ASSERT_TRUE(ui_eventually([&] { return window_->get_toast_visible(); }));
    EXPECT_EQ(window_->get_toast_text(),
              "Recipient 'Lena Kraus' created in GitHub Project, but the card is not linked to it: GitHub did not "
              "answer.");
    // The card has to be unassigned again under its old id, or the second attempt below could not
    // open the picker on it.
    ASSERT_TRUE(shown("unassigned:order:7").is_unassigned);

    gh_.clear_calls();
    window_->set_toast_text("");
    window_->open_recipient_picker(row_of("unassigned:order:7"));
    quietly([&] {
        window_->create_recipient_submitted(window_->get_picker_card_index(), QStringLiteral("Lena Kraus"));
        wait_for_gh(3);
    });
    // No draft call appears in the second attempt: the item was found by its title, and the update
    // goes to PVTI_new, the item left over from the first.
    EXPECT_EQ(gh_.normalized_arg_lists(),
              (std::vector<Args>{items_query(), field_query(), text_update("PVTI_new", "F_shop", url)}));
    EXPECT_EQ(window_->get_toast_text(), "");
    EXPECT_FALSE(shown("unassigned:order:7").is_unassigned);
    EXPECT_EQ(shown("unassigned:order:7").recipient_name, "Lena Kraus");
}

// Which item a create takes up: only one of the name whose link is unset or
// already this customer's; the Project unread, nothing is made.
TEST_F(WriteBack, ACreateUsesTheItemOfTheNameThatNoOtherCustomerHolds) {
    const std::string url = "https://admin.shopify.com/store/shop/customers/42";
    const std::string other = "https://admin.shopify.com/store/shop/customers/43";
    struct Case {
        std::string name;
        nlohmann::json items;  // the items listing's rule
        std::vector<Args> calls;
        LinkJobOutcome outcome;
    };
    // item_created is true for an item that was taken up as well as for a new one; what it tells
    // the caller is that the Project has an item for the name.
    const LinkJobOutcome linked{.show_error_toast = false, .request_sync = true, .error = {}, .item_created = true};
    // Names are compared trimmed and whole: "Lena" is another name, and "Lena Kraus " matches but
    // belongs to customer 43, so a draft is made. In the second case PVTI_o is another customer's
    // and PVTI_gh has a GitHub profile, so PVTI_a is used, its empty URL counting as unset, ahead
    // of PVTI_b. In the third, PVTI_c already has this customer's URL and wins over the earlier
    // unlinked PVTI_b.
    const std::vector<Case> cases = {
        {"none of the name: a new draft",
         items_rule({{"PVTI_x", "Lena", std::nullopt, std::nullopt}, {"PVTI_y", "Lena Kraus ", other, std::nullopt}}),
         {items_query(), draft_create("Lena Kraus"), field_query(), text_update("PVTI_new", "F_shop", url)},
         linked},
        {"one unlinked: used, the first of them",
         items_rule({{"PVTI_o", "Lena Kraus", other, std::nullopt},
                     {"PVTI_gh", "Lena Kraus", std::nullopt, std::string("https://github.com/lenak")},
                     {"PVTI_a", " Lena Kraus", std::string(""), std::nullopt},
                     {"PVTI_b", "Lena Kraus", std::nullopt, std::nullopt}}),
         {items_query(), field_query(), text_update("PVTI_a", "F_shop", url)},
         linked},
        {"one linked to this customer already: nothing to write",
         items_rule({{"PVTI_b", "Lena Kraus", std::nullopt, std::nullopt}, {"PVTI_c", "Lena Kraus", url, std::nullopt}}),
         {items_query()},
         linked},
        {"the Project unread: nothing made",
         {{"has_substring", {"items(first: 100"}}, {"exit", 1}, {"stderr", "HTTP 502"}},
         {items_query()},
         {.show_error_toast = true, .request_sync = false,
          .error = "fetch_items error: GitHub transport error: HTTP 502", .item_created = false}},
    };
    for (const auto& c : cases) {
        auto rules = project_rules();
        // Placed in front of the empty listing that project_rules brings along, which would
        // otherwise answer first and hide the case's items.
        rules.insert(rules.begin(), c.items);
        gh_.set_rules(rules);
        gh_.clear_calls();
        testing::internal::CaptureStderr();
        EXPECT_EQ(create_recipient_item_job(fake_gh_client(gh_), project_id, "Lena Kraus", url), c.outcome) << c.name;
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(gh_.normalized_arg_lists(), c.calls) << c.name;
    }
}

// ---- A live client: the assignment reaches SQLite --------------------------

TEST(RecipientAssignmentLive, AnUnassignedCardBecomesTheRecipientsStoredCard) {
    testing_support::TempHome home;
    FakeGh gh;
    gh.set_rules(project_rules());
    // Counted from the client's sync thread and captured by the pass function, hence atomic and
    // shared: the counter lives as long as the function that uses it.
    auto passes = std::make_shared<std::atomic<int>>(0);
    LiveClientOptions options;
    options.sync.poll_interval = std::chrono::milliseconds(10);
    options.sync.max_polls = 100000;
    options.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
    // The first pass reads one unassigned order and two recipients, later passes nothing new.
    options.sync.run_pass = [passes](const SyncPassInputs&, SyncSnapshotHolder& holder) {
        if (++*passes == 1) {
            holder.replace({unassigned_card("7", "Bea Cole")},
                           {RecipientOption{"Bea", "Bea", "PVTI_bea", false}, RecipientOption{"ada", "ada", "PVTI_ada", true}});
        }
        return SyncPassResult{.succeeded = true, .shopify_token_available = false, .error = {}};
    };
    options.issues_client = [](const GhRunnerOptions&) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
        return std::unexpected(GhError::transport("gh CLI binary not found"));
    };
    const AppConfig config{"shop", "", project_id, {}, {}, {}};
    // Both callbacks drop what they get, so no pass can change the window behind the test. What
    // the window shows comes from initial_fill and from the assignment itself.
    SyncResultReceiver receiver{.post_to_ui = [](std::function<void()>) {},
                                .on_sync_complete = [](CardListing, std::int32_t) {}};
    auto made = LiveClient::create(config, receiver, std::move(options));
    ASSERT_TRUE(made) << made.error();
    auto live = *made;
    // The pass counts itself as it starts; what the window reads is what it published.
    ASSERT_TRUE(testing_support::eventually(
        [&] { return live->list_cards().size() == 1U && live->recipient_options().size() == 2U; }));
    // The option list alone is not enough, because an assignment also needs the recipient's row in
    // SQLite. The purpose stored here is what the card has to show afterwards.
    ASSERT_TRUE(live->store()->upsert_recipient({.recipient_id = "Bea", .github_item_id = "PVTI_bea", .purpose = "Gift"}));

    auto window = std::make_unique<MainWindow>();
    auto context = make_dashboard_context(*window, live, live->store(), config, home.root() / "archive_store.json");
    initial_fill(*context);
    register_dashboard_handlers(*window, context);
    register_recipient_handlers(*window, context, {.make_project_client = fake_gh_client(gh)});
    const auto row_of = [&](const std::string& id) {
        const auto rows = window->get_cards();
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const CardData& row) { return row.card_id == id; });
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    };
    ASSERT_NE(row_of("unassigned:order:7"), -1);

    // Refusals change nothing: the card stays unassigned and unstored.
    EXPECT_EQ(live->assign_card_recipient("ada", "Bea").error(), "Card 'ada' is not an unassigned card");
    EXPECT_EQ(live->assign_card_recipient("unassigned:order:7", "zed").error(), "Recipient 'zed' not found in SQLite");
    ASSERT_EQ(live->list_cards().size(), 1U);
    EXPECT_TRUE(live->list_cards().front().is_unassigned);

    window->open_recipient_picker(row_of("unassigned:order:7"));
    ASSERT_EQ(window->get_picker_recipients().size(), 1U);
    testing::internal::CaptureStderr();
    window->recipient_row_clicked(window->get_picker_card_index(), QStringLiteral("Bea"));
    ASSERT_TRUE(testing_support::jobs_settled());
    ASSERT_GE(gh.calls().size(), 2U);
    (void)testing::internal::GetCapturedStderr();

    // Read from the database and not from the client's list, so the check shows what would still
    // be there after a restart.
    auto cards = live->store()->load_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 1U);
    // The stored card has taken the recipient's id as its own while the order id stays "7". The
    // order id is what still ties the card to the order it came from.
    EXPECT_EQ(cards->front().card_id, "Bea");
    EXPECT_EQ(cards->front().recipient_id, std::optional<std::string>("Bea"));
    EXPECT_EQ(cards->front().shopify_order_id, std::optional<std::string>("7"));
    EXPECT_FALSE(cards->front().is_unassigned);

    EXPECT_EQ(row_of("unassigned:order:7"), -1);
    ASSERT_NE(row_of("Bea"), -1);
    const auto& row = window->get_cards().at(static_cast<std::size_t>(row_of("Bea")));
    EXPECT_FALSE(row.is_unassigned);
    EXPECT_EQ(row.purpose, "Gift");
    // Call 0 is the field lookup, so the update is at index 1. Its URL is compared with the one on
    // the assigned row, which must have survived the change of card id.
    EXPECT_EQ(gh.normalized_arg_lists()[1], text_update("PVTI_bea", "F_shop", row.shopify_customer_url));
    live->shutdown();
}

// ---- An assignment across the passes that follow it -------------------------

// A pass that keeps listing the order as unassigned (the Project never links
// its customer) beside the card the assignment stored: the window shows the
// order once, as the recipient's card, and says why the Project was not
// updated.
TEST(RecipientAssignmentAcrossAPass, TheOrderStaysOneCardOfTheRecipientWhenTheLinkIsNotWritten) {
    struct Case {
        const char* name;
        bool order_has_customer;
        bool recipient_listed;
        bool configured;
        bool link_fails;
        std::string reason;
    };
    // Each case takes away one thing the link needs: the customer, the recipient's option with its
    // item id, the configuration, or GitHub's consent. The first three are known before any call;
    // the last is found out by the job.
    const std::vector<Case> cases{
        {"no customer", false, true, true, false, "the order has no Shopify customer"},
        {"not among the options", true, false, true, false, "'Bea' is not among the recipients of the last sync"},
        {"no configuration", true, true, false, false, "no GitHub Project is configured"},
        {"link fails", true, true, true, true, "GitHub did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempHome home;
        FakeGh gh;
        gh.set_rules(project_rules(c.link_fails));
        auto order = unassigned_card("7", "Bea Cole");
        if (!c.order_has_customer) order.shopify_customer_id.reset();
        std::vector<RecipientOption> options{RecipientOption{"ada", "ada", "PVTI_ada", true}};
        if (c.recipient_listed) options.push_back(RecipientOption{"Bea", "Bea", "PVTI_bea", false});

        LiveClientOptions live_options;
        live_options.sync.poll_interval = std::chrono::milliseconds(10);
        live_options.sync.max_polls = 100000;
        live_options.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
        // The order and the options are copied into the pass function, which runs on the sync
        // thread and publishes them unchanged on every pass. The listing therefore goes on naming
        // the order as unassigned after it was assigned.
        live_options.sync.run_pass = [order, options](const SyncPassInputs&, SyncSnapshotHolder& holder) {
            holder.replace({order}, options);
            return SyncPassResult{.succeeded = true, .shopify_token_available = true, .error = {}};
        };
        live_options.issues_client =
            [](const GhRunnerOptions&) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
            return std::unexpected(GhError::transport("gh CLI binary not found"));
        };
        auto queue = std::make_shared<testing_support::UiQueue>();
        // Declared before the receiver, whose callback refers to it, and empty until the window
        // exists. The callback checks for that, since the client starts its passes before there is
        // anything to update.
        std::shared_ptr<DashboardContext> context;
        SyncResultReceiver receiver{
            .post_to_ui = [queue](std::function<void()> closure) { queue->post(std::move(closure)); },
            .on_sync_complete = [&context](CardListing listing, std::int32_t status) {
                if (context) on_sync_complete(*context, std::move(listing), status, "shop", false);
            }};
        const AppConfig config{"shop", "", project_id, {}, {}, {}};
        auto made = LiveClient::create(config, receiver, std::move(live_options));
        ASSERT_TRUE(made) << made.error();
        auto live = *made;
        // The first pass has to be complete before the window is made. Its result stays in the
        // queue and is delivered by run_pending once the handlers are registered.
        ASSERT_TRUE(queue->wait_posted(1));
        ASSERT_TRUE(live->store()->upsert_recipient({.recipient_id = "Bea", .github_item_id = "PVTI_bea"}));

        auto window = std::make_unique<MainWindow>();
        context = make_dashboard_context(*window, live, live->store(),
                                         c.configured ? std::optional<AppConfig>(config) : std::nullopt,
                                         home.root() / "archive_store.json");
        // A toast timer that does nothing keeps the toast on screen, so its text can be checked
        // however long the job takes.
        context->toast_timer = [](QPointer<MainWindow>, std::chrono::milliseconds, std::function<void(MainWindow&)>) {};
        testing::internal::CaptureStderr();
        register_dashboard_handlers(*window, context);
        register_recipient_handlers(*window, context, {.make_project_client = fake_gh_client(gh)});
        queue->run_pending();
        const auto ids = [&] {
            std::vector<std::string> shown;
            for (const auto& row : window->get_cards()) shown.push_back(row.card_id);
            return shown;
        };
        ASSERT_EQ(ids(), std::vector<std::string>{"unassigned:order:7"});

        window->open_recipient_picker(0);
        window->recipient_row_clicked(window->get_picker_card_index(), QStringLiteral("Bea"));
        // Only this case gets its toast from a background job and has to wait for it. In the other
        // three the reason is known during the click, so the toast must already be there.
        if (c.link_fails) {
            ASSERT_TRUE(ui_eventually([&] { return window->get_toast_visible(); }));
        }
        EXPECT_TRUE(window->get_toast_visible());
        EXPECT_TRUE(window->get_toast_is_error());
        EXPECT_EQ(window->get_toast_text(), "Assignment saved locally. Failed to update GitHub Project: " + c.reason);

        // A pass begun after the assignment, its result delivered.
        const auto posted = queue->posted();
        ASSERT_TRUE(live->request_sync());
        ASSERT_TRUE(queue->wait_posted(posted + 1));
        queue->run_pending();
        (void)testing::internal::GetCapturedStderr();
        // One id, not two: the pass still lists the unassigned order, but the stored card for
        // order "7" already covers it, so the unassigned one has to be left out.
        ASSERT_EQ(ids(), std::vector<std::string>{"Bea"});
        const auto& row = window->get_cards().front();
        EXPECT_FALSE(row.is_unassigned);
        EXPECT_EQ(row.recipient_name, "Bea");
        const auto stored = live->store()->load_card("Bea");
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->shopify_order_id, std::optional<std::string>("7"));
        // The client is stopped before the context is released, because the receiver's callback
        // uses that context for as long as passes can report.
        live->shutdown();
        context.reset();
    }
}

// ---- The recipient grid's rows ----------------------------------------------

TEST(RecipientGridRows, GroupsAndRowsFollowTheNames) {
    // Expected layout for a set of names given in no particular order; headers and places are
    // listed in the order of the finished tiles, not of the names.
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> headers;  // per tile, in order
        std::vector<std::pair<int, int>> places;  // (row, column) per tile
        int rows;
    };
    // A heading takes a row of its own and tiles wrap after five columns. Six names in "A":
    // heading in row 0, five tiles in row 1, the sixth at (2, 0), 3 rows in all. For "bo", "Bea",
    // "ann": heading A in row 0, ann at (1, 0), heading B in row 2, Bea and bo in row 3, 4 rows.
    // The header text sits on a group's first tile and is empty on the rest.
    const std::vector<Case> cases{
        {{}, {}, {}, 0},
        {{"a1", "a2", "a3", "a4", "a5"}, {"A", "", "", "", ""}, {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}, 2},
        {{"a1", "a2", "a3", "a4", "a5", "a6"}, {"A", "", "", "", "", ""},
         {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 0}}, 3},
        {{"bo", "Bea", "ann"}, {"A", "B", ""}, {{1, 0}, {3, 0}, {3, 1}}, 4},
        {{"bob", "Bea", "Carl", "amy"}, {"A", "B", "", "C"}, {{1, 0}, {3, 0}, {3, 1}, {5, 0}}, 6},
        // Letters outside ASCII group ignoring case too: one heading for é and É.
        {{"Éb", "éa", "zed", "Éc"}, {"Z", "é", "", ""}, {{1, 0}, {3, 0}, {3, 1}, {3, 2}}, 4},
        // Names equal ignoring case make one tile.
        {{"Dana", "dana", "DANA"}, {"D"}, {{1, 0}}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.empty() ? std::string("empty") : c.names.front());
        std::vector<CardView> views;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            CardView view;
            view.card_id = "c" + std::to_string(i);
            view.recipient_name = c.names[i];
            views.push_back(view);
        }
        TabState tab;
        tab.detail_open = false;
        const auto outcome = filter_views(views, tab, ViewMode::ByRecipient);
        // Checked before the tiles are walked, and fatal, so a wrong number of tiles is reported
        // as such and not as two lists that differ.
        ASSERT_EQ(outcome.recipient_tiles.size(), c.headers.size());
        std::vector<std::string> headers;
        std::vector<std::pair<int, int>> places;
        for (const auto& tile : outcome.recipient_tiles) {
            headers.push_back(tile.header);
            places.emplace_back(tile.row, tile.column);
        }
        EXPECT_EQ(headers, c.headers);
        EXPECT_EQ(places, c.places);
        EXPECT_EQ(outcome.recipient_grid_rows, c.rows);
    }
}

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

// A failed write-back's toast names what failed in the window's words,
// whatever `gh` or the store said; their own texts stay in the log.
TEST(RecipientWriteFailureWords, EachWriteBackTextGivesItsReason) {
    struct Case {
        std::string error;
        std::string toast;
    };
    // The reason is recognised from the text alone, so these strings must stay in step with what
    // the jobs return. Different causes may share one wording: an HTTP 502 and a timeout both
    // become "GitHub did not answer", and a failed SQLite read is worded like a failed write.
    const std::vector<Case> cases = {
        {"update_field_text error: GitHub transport error: HTTP 502: Please include `FAKE:0001` when reporting this "
         "issue.",
         "Could not save Vision Rx - OD: GitHub did not answer."},
        {"fetch_field_id error: GitHub transport error: gh timed out after 30 s",
         "Could not save Vision Rx - OD: GitHub did not answer."},
        {"update_field_text error: GitHub authentication failed",
         "Could not save Vision Rx - OD: GitHub did not accept gh's sign-in."},
        {"GitHub project not configured", "Could not save Vision Rx - OD: no GitHub Project is set in Settings."},
        {"Recipient 'ada' has no github_item_id",
         "Could not save Vision Rx - OD: the recipient has no GitHub Project item."},
        {"Field 'Vision Rx - OD' not found in GH Project",
         "Could not save Vision Rx - OD: the GitHub Project has no field for it."},
        {"gh CLI not found: no gh on PATH",
         "Could not save Vision Rx - OD: the GitHub command-line tool (gh) was not found."},
        {"SQLite write error: StoreError { disk full }",
         "Could not save Vision Rx - OD: the local database could not be written."},
        {"SQLite read error: x", "Could not save Vision Rx - OD: the local database could not be written."},
        {"Recipient 'ada' not found in SQLite",
         "Could not save Vision Rx - OD: the card's recipient is not in the local database."},
    };
    for (const auto& c : cases) {
        // The first argument is the action as it reads after "Could not"; the reason follows a
        // colon and the full stop is added, so neither part may bring its own.
        EXPECT_EQ(failure_toast_text("save Vision Rx - OD", failure_reason_of(c.error)), c.toast) << c.error;
    }
}

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

// ---- A failed GitHub write, as the window says it ---------------------------

// `gh`'s error output for GitHub failing in its two typical ways.
const std::string gh_unanswered_stderr =
    "HTTP 502: Bad Gateway (https://api.github.com/graphql)\nPlease include `FAKE:0001` when reporting this issue.\n";
// Carries a marker like the text above does. Both contain "FAKE:", which no window text has, so
// finding it in a toast means that gh's output was passed through.
const std::string gh_sign_in_stderr =
    "HTTP 401: Requires authentication (https://api.github.com/graphql)\nPlease include `FAKE:0002` when reporting "
    "this issue.\n";

struct GhFailureCase {
    std::string name;
    // Used twice: as the substring of the rule that fails, and afterwards to confirm that such a
    // call was really made. It must not match an earlier call of the same action, or another step
    // would fail.
    std::string failing_call;  // a part of the one `gh` call that fails
    bool sign_in = false;      // 401 instead of 502
    // Performs the user's action. It gets the rows of both cards because saves work on the one
    // with a recipient and the picker on the one without.
    std::function<void(MainWindow&, int ada_row, int unassigned_row)> act;
    std::string toast;
};

// GoogleTest finds this by the type's namespace and prints the case's name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const GhFailureCase& c, std::ostream* out) { *out << c.name; }

class RecipientGhFailures : public RecipientHandlers, public ::testing::WithParamInterface<GhFailureCase> {};

// Whatever `gh` printed, the toast names what failed and why in the window's
// words; `gh`'s own text is in the log.
TEST_P(RecipientGhFailures, TheToastSaysWhatFailedWithoutGhsText) {
    const auto& c = GetParam();
    auto rules = project_rules();
    const nlohmann::json failing = {{"has_substring", {c.failing_call}},
                                    {"exit", 1},
                                    {"stderr", c.sign_in ? gh_sign_in_stderr : gh_unanswered_stderr}};
    // In front of the ordinary rules, so one step fails and the steps before it still succeed.
    rules.insert(rules.begin(), failing);
    gh_.set_rules(rules);
    start_live();
    const std::string log = quietly([&] {
        c.act(*window_, row_of("ada"), row_of("unassigned:order:7"));
        settle();
        // A failed ASSERT here leaves the lambda and not the test, so the checks after it still
        // run and show which text, if any, the toast had.
        ASSERT_TRUE(ui_eventually([&] { return window_->get_toast_visible(); }));
    });
    const std::string toast = window_->get_toast_text();
    EXPECT_EQ(toast, c.toast);
    EXPECT_TRUE(window_->get_toast_is_error());
    // Pieces of gh's output and of the jobs' own messages. "gh " has its space on purpose: the
    // sign-in reason says "gh's", which is allowed, while a quoted command line would be caught.
    for (const std::string internal : {"FAKE:", "Please include", "HTTP", "graphql", "error:", "transport", "gh "}) {
        EXPECT_EQ(toast.find(internal), std::string::npos) << internal;
    }
    // The failed call is the one the case names, so the toast speaks of it.
    const auto calls = gh_.normalized_arg_lists();
    // Guards against a toast that has the right words for the wrong reason: the call that was set
    // to fail must be among those made.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const Args& args) {
        return std::any_of(args.begin(), args.end(),
                           [&](const std::string& arg) { return arg.find(c.failing_call) != std::string::npos; });
    }));
    // The marker is looked for in the log for the unanswered calls. A refused sign-in is not held
    // to this, since its log need not quote gh.
    if (!c.sign_in) {
        EXPECT_NE(log.find("FAKE:0001"), std::string::npos) << log;
    }
}

std::vector<GhFailureCase> gh_failure_cases() {
    const auto save_rx_od = [](MainWindow& w, int ada, int) { w.save_rx_od(ada, QStringLiteral("-1.25")); };
    const auto save_rx_os = [](MainWindow& w, int ada, int) { w.save_rx_os(ada, QStringLiteral("+0.50")); };
    const auto save_purpose = [](MainWindow& w, int ada, int) { w.save_purpose(ada, QStringLiteral("Gift")); };
    const auto assign = [](MainWindow& w, int, int unassigned) {
        w.open_recipient_picker(unassigned);
        w.recipient_row_clicked(w.get_picker_card_index(), QStringLiteral("Bea"));
    };
    const auto create = [](MainWindow& w, int, int unassigned) {
        w.open_recipient_picker(unassigned);
        w.create_recipient_submitted(w.get_picker_card_index(), QStringLiteral("Cy Ng"));
    };
    const std::string update = "updateProjectV2ItemFieldValue";
    const std::string fields = "fields(first:50)";
    const std::string not_linked = "Assignment saved locally. Failed to update GitHub Project: ";
    const std::string not_created = "Recipient 'Cy Ng' not created: ";
    const std::string unlinked = "Recipient 'Cy Ng' created in GitHub Project, but the card is not linked to it: ";
    const std::string unanswered = "GitHub did not answer";
    const std::string sign_in = "GitHub did not accept gh's sign-in";
    std::vector<GhFailureCase> cases;
    // Adds a case twice, once for each way GitHub fails, with a toast made of start, reason and
    // end. The end is passed in because the toasts of a picker assignment have no final full stop
    // while the others do. Nine calls below make 18 cases.
    const auto both = [&](const std::string& name, const std::string& call, auto act, const std::string& start,
                          const std::string& end) {
        cases.push_back({name + " (502)", call, false, act, start + unanswered + end});
        cases.push_back({name + " (401)", call, true, act, start + sign_in + end});
    };
    both("Vision Rx OD save", update, save_rx_od, "Could not save Vision Rx - OD: ", ".");
    both("Vision Rx OS field lookup", fields, save_rx_os, "Could not save Vision Rx - OS: ", ".");
    both("purpose save", update, save_purpose, "Could not save Purpose: ", ".");
    both("picker assignment's link", update, assign, not_linked, "");
    both("picker assignment's field lookup", fields, assign, not_linked, "");
    // The wording depends on how far the create came. A failed listing or draft means nothing
    // exists, "not created"; once the draft is made, a failed lookup or update must say that the
    // item exists and the card is not linked to it.
    both("Create & Assign, Project unread", "items(first: 100", create, not_created, ".");
    both("Create & Assign, draft refused", "addProjectV2DraftIssue", create, not_created, ".");
    both("Create & Assign, link refused", update, create, unlinked, ".");
    both("Create & Assign, field lookup", fields, create, unlinked, ".");
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EachGithubWrite, RecipientGhFailures, ::testing::ValuesIn(gh_failure_cases()),
                         [](const ::testing::TestParamInfo<GhFailureCase>& param_info) {
                             std::string name;
                             for (const char ch : param_info.param.name) {
                                 // GoogleTest accepts letters and digits in these names, so
                                 // "Vision Rx OD save (502)" becomes "VisionRxODsave502". The
                                 // status digits must stay, because they tell the two cases of a
                                 // pair apart. The cast is needed because isalnum is undefined for
                                 // negative char values.
                                 if (std::isalnum(static_cast<unsigned char>(ch)) != 0) name += ch;
                             }
                             return name;
                         });

}  // namespace
}  // namespace parvelo
