#include "app/live_client.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

namespace parvelo {
namespace {

using namespace std::chrono_literals;

AppConfig test_config() {
    AppConfig config;
    config.shopify_store_slug = "kestrova";
    config.github_project_node_id = "PVT_1";
    return config;
}

using testing_support::eventually;

class LiveClientTest : public ::testing::Test {
protected:
    /** A client whose passes only count themselves and leave one unassigned card. */
    LiveClientOptions options(bool with_gh) {
        LiveClientOptions result;
        result.sync.poll_interval = 10ms;
        result.sync.max_polls = 100000;
        result.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
        result.sync.on_idle_poll = [idle = idle_polls] { ++*idle; };
        result.sync.run_pass = [passes = passes](const SyncPassInputs&, SyncSnapshotHolder& holder) {
            const int n = passes->load() + 1;
            CardSnapshot unassigned;
            unassigned.card_id = "unassigned:order:" + std::to_string(n);
            unassigned.is_unassigned = true;
            holder.replace({unassigned}, {RecipientOption{"alice", "alice", "PVTI_a", true}});
            // Counted once its lists are in place, so a test that saw the
            // count also sees them.
            passes->store(n);
            return SyncPassResult{.succeeded = true, .shopify_token_available = false, .error = {}};
        };
        if (with_gh) {
            result.issues_client = [this](const GhRunnerOptions& gh) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
                return std::make_shared<const GhIssuesClient>(GhRunner(fake_gh.gh_path().string(), gh));
            };
        } else {
            result.issues_client = [](const GhRunnerOptions&) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
                return std::unexpected(GhError::transport("gh CLI binary not found"));
            };
        }
        result.flush_interval = 20ms;
        return result;
    }

    SyncResultReceiver receiver() {
        return SyncResultReceiver{
            .post_to_ui = [queue = queue](std::function<void()> closure) { queue->post(std::move(closure)); },
            .on_sync_complete = [](CardListing, std::int32_t) {},
        };
    }

    /** Waits until sync threads have looked at their flag `count` more times and found no request. */
    bool wait_idle_polls(int count) {
        const int from = idle_polls->load();
        return eventually([&] { return idle_polls->load() >= from + count; });
    }

    std::shared_ptr<LiveClient> make(bool with_gh) {
        auto client = LiveClient::create(test_config(), receiver(), options(with_gh));
        EXPECT_TRUE(client) << client.error();
        return client ? *client : nullptr;
    }

    testing_support::TempHome home;
    gh_testing::FakeGh fake_gh;
    std::shared_ptr<std::atomic<int>> passes = std::make_shared<std::atomic<int>>(0);
    // Looks at a wake-up flag that found no request, by any client's sync thread.
    std::shared_ptr<std::atomic<int>> idle_polls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<testing_support::UiQueue> queue = std::make_shared<testing_support::UiQueue>();
};

TEST_F(LiveClientTest, OpensDatabaseInParveloFolderAndListsStoredThenUnassignedCards) {
    auto client = make(false);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->database_file(), home.parvelo_dir() / "parvelo.db");
    EXPECT_TRUE(std::filesystem::exists(home.parvelo_dir() / "parvelo.db"));
    ASSERT_TRUE(eventually([&] { return passes->load() >= 1; }));

    Card stored;
    stored.card_id = "alice";
    stored.recipient_name = "alice";
    Card stale_unassigned;
    stale_unassigned.card_id = "unassigned:order:old";
    stale_unassigned.is_unassigned = true;
    ASSERT_TRUE(client->store()->save_card(stored));
    ASSERT_TRUE(client->store()->save_card(stale_unassigned));
    ASSERT_TRUE(client->store()->upsert_recipient({.recipient_id = "alice", .purpose = "Review"}));

    std::vector<std::string> ids;
    for (const auto& snapshot : client->list_cards()) ids.push_back(snapshot.card_id);
    EXPECT_EQ(ids, (std::vector<std::string>{"alice", "unassigned:order:1"}));
    EXPECT_EQ(client->recipient_options(), (std::vector<RecipientOption>{{"alice", "alice", "PVTI_a", true}}));

    // One card read alone is the card as listed; a stored leftover and an
    // unknown id are none.
    for (const auto& listed : client->list_cards()) EXPECT_EQ(client->card(listed.card_id), listed) << listed.card_id;
    EXPECT_EQ(client->card("alice").value().purpose, "Review");
    EXPECT_EQ(client->card("unassigned:order:old"), std::nullopt);
    EXPECT_EQ(client->card("nobody"), std::nullopt);
}

TEST_F(LiveClientTest, RequestSyncWakesTheSyncThread) {
    auto client = make(false);
    ASSERT_TRUE(client);
    ASSERT_TRUE(eventually([&] { return passes->load() >= 1 && !client->sync_requested()->load(); }));
    ASSERT_TRUE(wait_idle_polls(3));
    EXPECT_EQ(passes->load(), 1);
    EXPECT_TRUE(client->request_sync());
    EXPECT_TRUE(eventually([&] { return passes->load() >= 2; }));
    EXPECT_TRUE(client->request_resync());
    EXPECT_TRUE(eventually([&] { return passes->load() >= 3; }));
}

TEST_F(LiveClientTest, WithoutGhNoFlusherRunsAndNotesAreQueuedNotLost) {
    ::testing::internal::CaptureStderr();
    auto client = make(false);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(client);
    EXPECT_NE(log.find("[LiveClient] GhIssuesClient not available (product sync disabled): "), std::string::npos)
        << log;
    EXPECT_FALSE(client->flusher_running());
    EXPECT_FALSE(client->gh_issues());

    Card card;
    card.card_id = "alice";
    card.recipient_name = "alice";
    ASSERT_TRUE(client->store()->save_card(card));
    ASSERT_TRUE(client->add_note("alice", "Left at the door"));

    const auto cards = client->list_cards();
    ASSERT_FALSE(cards.empty());
    ASSERT_EQ(cards[0].notes.size(), 1u);
    EXPECT_EQ(cards[0].notes[0].content, "Left at the door");

    const auto edits = client->store()->list_pending_edits();
    ASSERT_TRUE(edits);
    ASSERT_EQ(edits->size(), 1u);
    EXPECT_EQ((*edits)[0].edit_type, "SaveNote");
    EXPECT_EQ((*edits)[0].entity_id, "alice");
    const auto payload = nlohmann::json::parse((*edits)[0].payload);
    EXPECT_EQ(payload.at("content"), "Left at the door");
    const auto unsynced = client->store()->list_unsynced_notes("alice");
    ASSERT_TRUE(unsynced);
    ASSERT_EQ(unsynced->size(), 1u);
    EXPECT_EQ(payload.at("note_rowid"), (*unsynced)[0].rowid);
}

// The window's count of waiting edits follows every change this client
// makes to the queue and every pass, in the order the counts were taken.
TEST_F(LiveClientTest, EveryQueueingAndEveryPassReportsTheCountOfWaitingEdits) {
    auto counts = std::make_shared<std::vector<std::int64_t>>();  // UI thread (this one) only
    auto with_counts = receiver();
    with_counts.on_pending_edit_count = [counts](std::int64_t count) { counts->push_back(count); };
    auto made = LiveClient::create(test_config(), with_counts, options(false));
    ASSERT_TRUE(made) << made.error();
    auto client = *made;
    ASSERT_TRUE(eventually([&] {
        queue->run_pending();
        return !counts->empty();
    })) << "a pass reported no count";
    EXPECT_EQ(counts->back(), 0);

    Card card;
    card.card_id = "alice";
    card.recipient_name = "alice";
    ASSERT_TRUE(client->store()->save_card(card));
    ASSERT_TRUE(client->store()->set_card_issue_number("alice", 7));
    counts->clear();
    ASSERT_TRUE(client->add_note("alice", "Left at the door"));
    queue->run_pending();
    ASSERT_FALSE(counts->empty());
    EXPECT_EQ(counts->back(), 1) << "the queued note";

    counts->clear();
    ASSERT_TRUE(client->set_card_products("alice", {"Lens A"}, {ProductRef{"p1", std::nullopt}}));
    queue->run_pending();
    ASSERT_FALSE(counts->empty());
    EXPECT_EQ(counts->back(), 3) << "the note, and the issue's new body and title";

    // A pass queues nothing here, but its count comes all the same.
    counts->clear();
    ASSERT_TRUE(client->request_sync());
    ASSERT_TRUE(eventually([&] {
        queue->run_pending();
        return !counts->empty();
    }));
    EXPECT_EQ(counts->back(), 3);
    client->shutdown();
}

TEST_F(LiveClientTest, WithGhANoteIsPostedOnItsOwnThreadAndShutdownWaitsForIt) {
    // The comment takes a while, so add_note has long returned when it lands.
    fake_gh.set_rules(nlohmann::json::array({{{"prefix", {"issue", "comment"}}, {"sleep_ms", 1500}}}));
    auto client = make(true);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->gh_issues());
    Card card;
    card.card_id = "alice";
    card.recipient_name = "alice";
    ASSERT_TRUE(client->store()->save_card(card));
    ASSERT_TRUE(client->store()->set_card_issue_number("alice", 42));
    // An unsynced note with the same text and a later date: only the row id the
    // note thread is handed tells the new note from this one.
    auto other = client->store()->insert_note("alice", Note{"2999-01-01", "Same"});
    ASSERT_TRUE(other);

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(client->add_note("alice", "Same"));
    // Well below the comment's time, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms) << "add_note waited for the comment";
    // A stop starts no new gh run, so shut down once the comment is under way:
    // the fake records a call before it sleeps.
    ASSERT_TRUE(testing_support::eventually([&] { return !fake_gh.calls().empty(); }));
    client->shutdown();

    const auto calls = fake_gh.calls();
    ASSERT_EQ(calls.size(), 1u) << "shutdown returned before the note thread had posted";
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"issue", "comment", "42", "--repo", "Kestrova/ulvane-outgoing",
                                                       "--body-file", calls[0].args.back()}));
    EXPECT_EQ(calls[0].body, "`pv-note`\n\n> _Same_");
    const auto unsynced = client->store()->list_unsynced_notes("alice");
    ASSERT_TRUE(unsynced);
    ASSERT_EQ(unsynced->size(), 1u);
    EXPECT_EQ((*unsynced)[0].rowid, *other) << "the note thread marked another note than its own";
    // The flusher's start-up scan may queue the other unsynced note, depending
    // on whether it ran before or after that note was stored; the posted note
    // itself is never left queued.
    const auto edits = client->store()->list_pending_edits();
    ASSERT_TRUE(edits);
    for (const auto& edit : *edits) {
        EXPECT_EQ(nlohmann::json::parse(edit.payload).value("note_rowid", std::int64_t{0}), *other) << edit.payload;
    }
}

TEST_F(LiveClientTest, NoteForUnknownCardFailsWithStoreError) {
    auto client = make(false);
    ASSERT_TRUE(client);
    const auto result = client->add_note("nobody", "text");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().text.starts_with("SQLite note write error: ")) << result.error().text;
    const auto edits = client->store()->list_pending_edits();
    ASSERT_TRUE(edits);
    EXPECT_TRUE(edits->empty());
}

TEST_F(LiveClientTest, LegacyQueueFileIsRemovedWithItsLine) {
    std::filesystem::create_directories(home.parvelo_dir());
    std::ofstream(home.parvelo_dir() / "pending_edits.json") << "[]";
    ::testing::internal::CaptureStderr();
    auto client = make(false);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(client);
    EXPECT_FALSE(std::filesystem::exists(home.parvelo_dir() / "pending_edits.json"));
    EXPECT_NE(log.find("[startup] Removed legacy pending_edits.json\n"), std::string::npos) << log;

    client->shutdown();
    ::testing::internal::CaptureStderr();
    auto second = make(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Removed legacy"), std::string::npos);
}

TEST_F(LiveClientTest, CatalogueOperationsGoToTheEntityStore) {
    auto client = make(false);
    ASSERT_TRUE(client);
    const auto id = client->create_item("alice", "Trail Shoes", std::nullopt, "A-1");
    ASSERT_TRUE(id);
    auto found = client->search_items("trail");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, *id);
    EXPECT_TRUE(client->update_item_field(*id, "Road Shoes"));
    EXPECT_EQ(client->search_items("road").size(), 1u);
    const auto missing = client->update_item_field("no-such", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "NotFound(\"item no-such not found\")");
    EXPECT_TRUE(client->deactivate_item(*id));
    EXPECT_TRUE(client->search_items("road").empty());
    EXPECT_FALSE(client->recipient_detail("alice"));
}

TEST_F(LiveClientTest, NewClientStopsThePreviousClientsThreads) {
    fake_gh.reply_always("[]");
    auto first = make(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->flusher_running());
    ASSERT_TRUE(eventually([&] { return passes->load() >= 1; }));

    auto second = make(true);
    ASSERT_TRUE(second);
    // The old flusher is only asked to stop; its thread ends by itself.
    EXPECT_TRUE(eventually([&] { return !first->flusher_running(); })) << "two flushers on one database";
    EXPECT_TRUE(second->flusher_running());

    // The old thread no longer answers its wake-up flag; the new one does.
    ASSERT_TRUE(eventually([&] { return second->sync_passes_run() >= 1; }));
    const auto first_passes = first->sync_passes_run();
    ASSERT_TRUE(first->request_sync());
    ASSERT_TRUE(second->request_sync());
    ASSERT_TRUE(eventually([&] { return second->sync_passes_run() >= 2; }));
    // The new thread has since looked at its flag again, on the poll interval both threads share.
    ASSERT_TRUE(wait_idle_polls(3));
    EXPECT_EQ(first->sync_passes_run(), first_passes);

    second->shutdown();
    EXPECT_FALSE(second->flusher_running());
    second->shutdown();
}

TEST_F(LiveClientTest, DroppingAReplacedClientDoesNotWaitForItsPass) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int running = 0;
        int most = 0;
        int started = 0;
    };
    auto gate = std::make_shared<Gate>();
    auto gated = options(false);
    gated.sync.run_pass = [gate](const SyncPassInputs&, SyncSnapshotHolder&) {
        std::unique_lock lock(gate->mutex);
        ++gate->started;
        gate->most = std::max(gate->most, ++gate->running);
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
        --gate->running;
        return SyncPassResult{.succeeded = true, .shopify_token_available = true, .error = {}};
    };
    auto first = LiveClient::create(test_config(), receiver(), gated);
    ASSERT_TRUE(first);
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 10s, [&] { return gate->started == 1; }));
    }
    auto second = LiveClient::create(test_config(), receiver(), gated);
    ASSERT_TRUE(second);

    const auto before = std::chrono::steady_clock::now();
    first->reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the UI thread waited for the old pass";
    {
        std::lock_guard lock(gate->mutex);
        EXPECT_EQ(gate->started, 1) << "the new pass began before the old one ended";
        gate->open = true;
    }
    gate->changed.notify_all();
    EXPECT_TRUE(eventually([&] { return (*second)->sync_passes_run() >= 1; }));
    (*second)->shutdown();
    std::lock_guard lock(gate->mutex);
    EXPECT_EQ(gate->most, 1);
}

// "Save Settings" replaces a client whose pass waits on a Shopify page the
// shop holds for a minute: the old transfer gives way to the old client's
// stop, so the new client's first pass reaches the shop within seconds.
TEST_F(LiveClientTest, ASuccessorsFirstPassDoesNotWaitForTheOldClientsHeldPage) {
    home.set_env("no_proxy", "127.0.0.1");
    home.set_env("NO_PROXY", "127.0.0.1");
    const nlohmann::json empty_project = {
        {"data",
         {{"node",
           {{"items",
             {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", nlohmann::json::array()}}}}}}}};
    fake_gh.set_rules(nlohmann::json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"stdout", empty_project.dump()}},
        {{"stdout", "[]"}},
    }));
    home.prepend_path(fake_gh.bin_dir());
    testing::LoopbackServer shop;
    auto asked = std::make_shared<std::atomic<int>>(0);
    shop.on_get("/admin/api/2024-01/orders.json", [asked](const testing::RecordedRequest&) {
        const auto answer = testing::CannedResponse{}.with_body(R"({"orders":[]})");
        return ++*asked == 1 ? answer.with_delay(60s) : answer;
    });
    const auto secrets = std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    ASSERT_TRUE(secrets->set_secret("wincred:shopify/token", "shpat-test"));
    auto config = test_config();
    config.shopify_secret_ref = "wincred:shopify/token";
    auto real = options(false);
    real.sync.run_pass = run_sync_pass;
    real.sync.build_clients = [secrets, base = shop.base_url()](const AppConfig& c, const GhRunnerOptions& gh) {
        return build_sync_clients(c, *secrets, base, gh);
    };

    ::testing::internal::CaptureStderr();
    auto first = LiveClient::create(config, receiver(), real);
    ASSERT_TRUE(first) << first.error();
    const bool held = eventually([&] { return asked->load() == 1; }, 20s);
    const auto replaced = std::chrono::steady_clock::now();
    auto second = LiveClient::create(config, receiver(), real);
    ASSERT_TRUE(second) << second.error();
    first->reset();
    const bool reached = eventually([&] { return asked->load() >= 2; }, 20s);
    const auto waited = std::chrono::steady_clock::now() - replaced;
    (*second)->shutdown();
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(held) << "the first pass never reached the shop";
    ASSERT_TRUE(reached) << "the new client's pass never reached the shop";
    EXPECT_LT(waited, 6s) << "the new client waited for the old transfer";
}

// Saving the settings replaces the client on the UI thread while the old
// flusher may be in the middle of a `gh` run: building the new client and
// dropping the old one return at once, the old run is cut off within a few
// seconds, its edit stays queued untouched, and the new flusher pushes it once
// the old one has ended.
TEST_F(LiveClientTest, ReplacingAClientNeverWaitsForItsPushInFlight) {
    {
        std::filesystem::create_directories(home.parvelo_dir());
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store) << store.error().debug_text();
        ASSERT_TRUE((*store)->enqueue_pending_edit("card", "alice", "UpdateCardTitle",
                                                   R"({"issue_number":42,"title":"t"})"));
    }
    const nlohmann::json title_edit = {{"prefix", {"issue", "edit", "42"}}};
    auto hanging = title_edit;
    hanging["sleep_ms"] = 60000;
    hanging["times"] = 1;
    fake_gh.set_rules(nlohmann::json::array({hanging, title_edit}));

    auto first = make(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(eventually([&] { return fake_gh.calls().size() == 1; })) << "the old flusher never pushed";

    const auto before = std::chrono::steady_clock::now();
    auto second = make(true);
    ASSERT_TRUE(second);
    first.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the UI thread waited for the old push";

    const auto queued = [&] {
        auto edits = second->store()->list_pending_edits();
        return edits ? std::move(*edits) : std::vector<PendingEdit>{};
    };
    ASSERT_TRUE(eventually([&] { return queued().empty(); })) << "the cut-off edit never reached the new flusher";
    const auto calls = fake_gh.calls();
    ASSERT_EQ(calls.size(), 2u) << "pushed once by each flusher, never twice by the new one";
    EXPECT_EQ(calls[1].args, calls[0].args);
    second->shutdown();
}

}  // namespace
}  // namespace parvelo
