// A note saved in a card's editor, end to end with the live client: it is
// stored in SQLite, posted as a comment on the card's issue by the fake gh,
// and still there when the program starts again over the same database.
#include "app/connection_status.h"
#include "app/dashboard/sync_results.h"
#include "app/dashboard/testing/live_client_fixture.h"
#include "app/live_client.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/db/sqlite_store.h"

#include <nlohmann/json.hpp>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;

class CardNoteLive : public testing_support::LiveClientFixture {
protected:
    // A client whose sync passes do nothing, with gh as the fake.
    std::shared_ptr<LiveClient> make_client() {
        LiveClientOptions options;
        options.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
        options.sync.run_pass = [](const SyncPassInputs&, SyncSnapshotHolder&) {
            return SyncPassResult{.succeeded = true, .shopify_token_available = false, .error = {}};
        };
        options.issues_client =
            [this](const GhRunnerOptions& gh) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
            return std::make_shared<const GhIssuesClient>(GhRunner(fake_gh.gh_path().string(), gh));
        };
        options.flush_interval = 20ms;
        return start_client(std::move(options), [](std::vector<CardSnapshot>, std::int32_t) {});
    }

    // The window over the client, filled and with every handler, as start-up builds it.
    std::shared_ptr<DashboardContext> open_window(const std::shared_ptr<LiveClient>& live) {
        auto opened = make_dashboard_context(*window, live, live->store(), config(),
                                             home.root() / "archive_store.json");
        testing::internal::CaptureStderr();
        initial_fill(*opened);
        register_dashboard_handlers(*window, opened);
        (void)testing::internal::GetCapturedStderr();
        return opened;
    }

    // The window showing alice's card, whose issue 42 takes every comment gh posts.
    void open_alice_on_issue_42() {
        fake_gh.set_rules(nlohmann::json::array(
            {{{"prefix", {"issue", "comment"}},
              {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/42#issuecomment-1\n"}}}));
        client = make_client();
        ASSERT_TRUE(client);
        ASSERT_TRUE(save_alice(*client));
        ASSERT_TRUE(client->store()->set_card_issue_number("alice", 42));
        context = open_window(client);
        ASSERT_EQ(window->get_cards().size(), 1U);
    }

    // The program closed and started over the same database: a new window and client.
    std::shared_ptr<LiveClient> start_again() {
        context.reset();
        client.reset();
        window = std::make_unique<MainWindow>();
        return make_client();
    }

    std::shared_ptr<LiveClient> client;
    std::shared_ptr<DashboardContext> context;
};

TEST_F(CardNoteLive, ASavedNoteBecomesAnIssueCommentAndOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(open_alice_on_issue_42());

    testing::internal::CaptureStderr();
    window->raise_save_card_note(0, "Left at the door");
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->get_cards()[0].note, "Left at the door");
    EXPECT_FALSE(window->get_toast_visible());

    ASSERT_TRUE(eventually([&] { return !fake_gh.calls().empty(); }));
    client->shutdown();
    const auto calls = fake_gh.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"issue", "comment", "42", "--repo", "Kestrova/ulvane-outgoing",
                                                       "--body-file", calls[0].args.back()}));
    EXPECT_EQ(calls[0].body, "`pv-note`\n\n> _Left at the door_");

    // The next start reads the note back from the same database.
    auto again = start_again();
    ASSERT_TRUE(again);
    const auto cards = again->list_cards();
    ASSERT_EQ(cards.size(), 1U);
    ASSERT_EQ(cards[0].notes.size(), 1U);
    EXPECT_EQ(cards[0].notes[0].content, "Left at the door");
    auto reopened = open_window(again);
    ASSERT_EQ(window->get_cards().size(), 1U);
    EXPECT_EQ(window->get_cards()[0].note, "Left at the door");
    const auto unsynced = again->store()->list_unsynced_notes("alice");
    ASSERT_TRUE(unsynced);
    EXPECT_TRUE(unsynced->empty()) << "the posted note was not marked as synced";
    again->shutdown();
}

TEST_F(CardNoteLive, ASecondNoteStaysOnTheCardAcrossASyncAndARestartAndEachIsPostedOnce) {
    ASSERT_NO_FATAL_FAILURE(open_alice_on_issue_42());

    testing::internal::CaptureStderr();
    window->raise_save_card_note(0, "Left at the door");
    const bool first_posted = eventually([&] { return fake_gh.calls().size() == 1; });
    window->raise_save_card_note(0, "Moved: ring at the back");
    const bool second_posted = eventually([&] { return fake_gh.calls().size() == 2; });
    (void)testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first_posted && second_posted);
    EXPECT_EQ(window->get_cards()[0].note, "Moved: ring at the back");
    EXPECT_EQ(window->get_cards()[0].badge, "");

    // The next sync pass rebuilds the card from the store.
    testing::internal::CaptureStderr();
    on_sync_complete(*context, client->list_cards(), connection_status::connected, "kestrova", false);
    (void)testing::internal::GetCapturedStderr();
    ASSERT_EQ(window->get_cards().size(), 1U);
    EXPECT_EQ(window->get_cards()[0].note, "Moved: ring at the back");
    EXPECT_EQ(window->get_cards()[0].latest_note, "Moved: ring at the back");
    client->shutdown();
    const auto calls = fake_gh.calls();
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].body, "`pv-note`\n\n> _Left at the door_");
    EXPECT_EQ(calls[1].body, "`pv-note`\n\n> _Moved: ring at the back_");

    auto again = start_again();
    ASSERT_TRUE(again);
    auto reopened = open_window(again);
    ASSERT_EQ(window->get_cards().size(), 1U);
    EXPECT_EQ(window->get_cards()[0].note, "Moved: ring at the back");
    EXPECT_EQ(window->get_cards()[0].latest_note, "Moved: ring at the back");
    const auto unsynced = again->store()->list_unsynced_notes("alice");
    ASSERT_TRUE(unsynced);
    EXPECT_TRUE(unsynced->empty());
    again->shutdown();
    EXPECT_EQ(fake_gh.calls().size(), 2U) << "a note was posted twice";
}

}  // namespace
}  // namespace parvelo
