/*
 * These tests run real sync threads over a store in a temporary home, with a queue standing in for
 * the UI thread: nothing a thread posts takes effect until the test runs the queue. Where timing
 * and results matter, a scripted pass replaces the real one. The `gh` cases instead run the
 * default pass against a fake `gh`, and one also uses a loopback shop. Thread, fixture and
 * scripted pass meet in shared objects: the store, the snapshot holder, the wake-up flag and the
 * queue. A test sets up its script, receiver and flag before it starts the thread, and runs the
 * queue before it stops the thread, unless dropping the result is the point. The last tests call
 * the listing and client-building functions directly.
 */
#include "app/sync/sync_thread.h"

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/connection_status.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "integrations/shopify/shopify_orders.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"
#include "service/secrets/secret_store.h"

namespace parvelo {
namespace {

using namespace std::chrono_literals;

/** A sync pass under the test's control: counts passes, can hold them at a
 *  gate, and notes how many ran at the same time. */
class ScriptedPass {
public:
    // Counts itself in before it waits at the gate, so `wait_started` returns while the pass is
    // still held. The outcome is read after the gate, so a result set while the pass is held is
    // the one returned.
    SyncPassResult run(const SyncPassInputs&, SyncSnapshotHolder& holder) {
        // Waiting at the gate gives the mutex up, which lets the getters and `open_gate` run while
        // a pass is held.
        std::unique_lock lock(mutex_);
        ++started_;
        ++in_pass_;
        // The peak is noted on entry, so an overlap shows even when it is over by the time the
        // test asks.
        max_in_pass_ = std::max(max_in_pass_, in_pass_);
        // One condition variable serves both `wait_started` and passes waiting at the gate, so
        // every waiter must be woken to check its own condition.
        changed_.notify_all();
        changed_.wait(lock, [this] { return !gate_closed_; });
        --in_pass_;
        // Only a successful pass replaces the lists. The number in the id is the pass's own while
        // passes don't overlap: the first gives `unassigned:order:1`.
        if (result_.succeeded) {
            CardSnapshot unassigned;
            unassigned.card_id = "unassigned:order:" + std::to_string(started_);
            unassigned.is_unassigned = true;
            holder.replace({unassigned}, {});
        }
        return result_;
    }

    void set_result(SyncPassResult result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    void close_gate() {
        std::lock_guard lock(mutex_);
        gate_closed_ = true;
    }
    // The gate is changed under the mutex: otherwise a pass could find it closed, miss the
    // notification before it sleeps, and stay held.
    void open_gate() {
        {
            std::lock_guard lock(mutex_);
            gate_closed_ = false;
        }
        changed_.notify_all();
    }
    // Counts passes from the start of the script, across every thread that shares it, and is
    // satisfied at once if enough have already begun. Returns false when the timeout runs out.
    bool wait_started(int count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return started_ >= count; });
    }
    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    int in_pass() const {
        std::lock_guard lock(mutex_);
        return in_pass_;
    }
    int max_in_pass() const {
        std::lock_guard lock(mutex_);
        return max_in_pass_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    SyncPassResult result_{.succeeded = true, .shopify_token_available = true, .error = {}};
    bool gate_closed_ = false;
    int started_ = 0;
    int in_pass_ = 0;
    int max_in_pass_ = 0;
};

// One call of the receiver's `on_sync_complete`, its listing read out into a vector so that it can
// be checked later.
struct Delivery {
    std::vector<CardSnapshot> snapshots;
    std::int32_t status = -1;
};

// Holds what a thread needs and what it delivers. The temporary home is declared before the store,
// so it is destroyed after the fixture has let go of the database inside it.
class SyncThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running with a null store.
        auto opened = SqliteStore::open(home.root() / "parvelo.db");
        ASSERT_TRUE(opened) << opened.error().debug_text();
        store = *opened;
    }

    // Builds a thread without starting it. The pass, the idle counter and the queue are captured
    // as shared pointers, so they live as long as the thread's closures. `on_sync_complete`
    // captures the fixture itself, which must outlive the running of the queue. `on_build` runs on
    // the sync thread, before its first pass.
    std::shared_ptr<SyncThread> make_thread(std::chrono::milliseconds poll, int max_polls,
                                            std::function<void()> on_build = {}) {
        SyncThreadOptions options;
        options.poll_interval = poll;
        options.max_polls = max_polls;
        options.run_pass = [script = script](const SyncPassInputs& inputs, SyncSnapshotHolder& lists) {
            return script->run(inputs, lists);
        };
        // The scripted pass ignores its inputs, so empty clients will do, and `gh` stays `Usable`
        // for the status code.
        options.build_clients = [on_build = std::move(on_build)](const AppConfig&, const GhRunnerOptions&) {
            if (on_build) on_build();
            return SyncClients{};
        };
        // This is called with the thread's lock held, so it does no more than raise an atomic
        // counter. Calling `request_stop` from here would ask for that same lock again.
        options.on_idle_poll = [idle = idle_polls] { ++*idle; };
        SyncResultReceiver receiver{
            .post_to_ui = [queue = queue](std::function<void()> closure) { queue->post(std::move(closure)); },
            .on_sync_complete =
                [this](CardListing listing, std::int32_t status) {
                    // Reached only through a closure the queue runs, hence on the test thread,
                    // which is why the list has no lock.
                    deliveries.push_back({std::move(listing).to_vector(), status});
                },
        };
        // The receiver is moved into the thread just below, so `extend_receiver` must be set
        // before `make_thread` is called.
        if (extend_receiver) extend_receiver(receiver);
        return std::make_shared<SyncThread>(config, store, holder, flag, std::move(receiver), std::move(options));
    }

    testing_support::TempHome home;
    AppConfig config{.shopify_store_slug = "shop",
                     .shopify_secret_ref = "",
                     .github_project_node_id = "PVT_1",
                     .github_project_url = std::nullopt,
                     .discord_bot_secret_ref = std::nullopt,
                     .discord_guild_id = std::nullopt};
    std::shared_ptr<SqliteStore> store;
    std::shared_ptr<SyncSnapshotHolder> holder = std::make_shared<SyncSnapshotHolder>();
    // The request set here is used up by the first pass. Later passes need the flag raised again,
    // or a wait that runs out.
    SyncFlag flag = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<testing_support::UiQueue> queue = std::make_shared<testing_support::UiQueue>();
    std::shared_ptr<ScriptedPass> script = std::make_shared<ScriptedPass>();
    std::vector<Delivery> deliveries;  // touched on the test thread only
    std::function<void(SyncResultReceiver&)> extend_receiver;
    // Looks at the flag that found no request, across every thread the test makes.
    std::shared_ptr<std::atomic<int>> idle_polls = std::make_shared<std::atomic<int>>(0);

    /** Waits until the wait has looked at the flag `count` more times and found no request. */
    bool wait_idle_polls(int count) {
        // Counts from the moment of the call, so looks made earlier don't help. With a 10 ms
        // interval, three more looks mean about 30 ms without a request.
        const int from = idle_polls->load();
        return testing_support::eventually([&] { return idle_polls->load() >= from + count; });
    }
};

// What a scripted pass reports, and the status code the receiver must then be given.
struct StatusCase {
    bool succeeded;
    bool token;
    std::int32_t status;
};

class SyncThreadStatusTest : public SyncThreadTest, public ::testing::WithParamInterface<StatusCase> {};

// A card is stored before the start and the scripted pass may add an unassigned one, so the
// delivered list shows both which cards come and in what order.
TEST_P(SyncThreadStatusTest, FirstPassRunsAtOnceAndDeliversStoredThenUnassignedCards) {
    Card stored;
    stored.card_id = "alice";
    stored.recipient_name = "alice";
    ASSERT_TRUE(store->save_card(stored));
    script->set_result({.succeeded = GetParam().succeeded, .shopify_token_available = GetParam().token, .error = {}});

    // 100000 looks 10 ms apart make a wait of about 1000 seconds, so it can't run out during a
    // test. A second pass then comes only from a request.
    auto thread = make_thread(10ms, 100000);
    ASSERT_TRUE(thread->start());
    ASSERT_TRUE(queue->wait_posted(1));
    EXPECT_TRUE(deliveries.empty()) << "the result is delivered on the UI thread only";
    EXPECT_EQ(queue->run_pending(), 1u);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, GetParam().status);
    std::vector<std::string> ids;
    for (const auto& snapshot : deliveries[0].snapshots) ids.push_back(snapshot.card_id);
    // A failed scripted pass leaves the holder empty, so only the stored card is listed.
    if (GetParam().succeeded) {
        EXPECT_EQ(ids, (std::vector<std::string>{"alice", "unassigned:order:1"}));
    } else {
        EXPECT_EQ(ids, (std::vector<std::string>{"alice"}));
    }
    thread->stop();
}

// Success gives 2 with a token and 4 without one. Failure gives 3 either way: the missing token
// shows only when the pass succeeded.
INSTANTIATE_TEST_SUITE_P(Codes, SyncThreadStatusTest,
                         ::testing::Values(StatusCase{true, true, 2}, StatusCase{true, false, 4},
                                           StatusCase{false, true, 3}, StatusCase{false, false, 3}));

// A pass that fails because of `gh` itself says what the user can do about it.
struct GhAccessCase {
    // `name` becomes the test's suffix. `exit_status` and `error_output` are what the fake `gh`
    // answers to `api` calls, and play no part when `gh` is not on the path.
    const char* name;
    bool gh_on_path;
    int exit_status;
    const char* error_output;
    std::int32_t status;
    const char* text;
};

class SyncThreadGhAccessTest : public SyncThreadTest, public ::testing::WithParamInterface<GhAccessCase> {};

// Leaves `run_pass` at its default and builds the clients with `build_sync_clients`, so the status
// comes from how a real pass meets the fake `gh`.
TEST_P(SyncThreadGhAccessTest, FailedPassNamesWhatGhLacks) {
    const auto& c = GetParam();
    gh_testing::FakeGh gh;
    // `--version` succeeds in every case, so a `gh` on the path counts as found and the failure
    // comes only from the `api` call.
    gh.set_rules(nlohmann::json::array(
        {{{"args", {"--version"}}, {"stdout", "gh version 2.23.0\n"}},
         {{"prefix", {"api"}}, {"exit", c.exit_status}, {"stderr", c.error_output}}}));
    // The whole PATH is replaced, not extended, so a real `gh` installed on the machine can't be
    // picked up. The `no-gh` directory is never created here.
    home.set_env("PATH", c.gh_on_path ? gh.bin_dir().string() : (home.root() / "no-gh").string());

    SyncThreadOptions options;
    options.poll_interval = 10ms;
    options.max_polls = 100000;
    const auto secrets = std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    options.build_clients = [secrets](const AppConfig& settings, const GhRunnerOptions& runner) {
        return build_sync_clients(settings, *secrets, runner);
    };
    SyncResultReceiver receiver{
        .post_to_ui = [queue = queue](std::function<void()> closure) { queue->post(std::move(closure)); },
        .on_sync_complete = [this](CardListing listing,
                                   std::int32_t status) { deliveries.push_back({std::move(listing).to_vector(), status}); },
    };
    ::testing::internal::CaptureStderr();
    auto thread = std::make_shared<SyncThread>(config, store, holder, flag, std::move(receiver), std::move(options));
    ASSERT_TRUE(thread->start());
    const bool posted = queue->wait_posted(1);
    queue->run_pending();  // a stopped thread's results are dropped
    // The thread is joined before the capture of stderr ends, so its last lines don't spill into
    // the test output.
    thread->stop();
    ::testing::internal::GetCapturedStderr();
    // Checked only now because a failed assertion leaves the test at once, which earlier would
    // have left stderr captured for the tests that follow.
    ASSERT_TRUE(posted);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, c.status);
    EXPECT_EQ(connection_status_text(deliveries[0].status), c.text);
}

// `SignedOut` and `OtherFailure` both find `gh` and both fail on `api`. What tells them apart is
// the answer: exit status 4 with the login hint, against exit status 1 with a connection error,
// which stays a plain "Disconnected".
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncThreadGhAccessTest,
    ::testing::Values(
        GhAccessCase{"Missing", false, 0, "", connection_status::gh_not_found, "GitHub CLI not found: install gh"},
        // gh's own words when no account is signed in, with its exit status 4.
        GhAccessCase{"SignedOut", true, 4,
                     "To get started with GitHub CLI, please run:  gh auth login\n"
                     "Alternatively, populate the GH_TOKEN environment variable with a GitHub API "
                     "authentication token.\n",
                     connection_status::gh_signed_out, "GitHub CLI not signed in: run gh auth login"},
        GhAccessCase{"OtherFailure", true, 1, "error connecting to api.github.com\n", connection_status::disconnected,
                     "Disconnected"}),
    [](const ::testing::TestParamInfo<GhAccessCase>& param) { return std::string(param.param.name); });

// The Project as `gh api graphql` lists it: alice, with her Vision Rx.
nlohmann::json project_with_alice(const std::string& rx_od) {
    // Builds one text field value in the shape the Project query returns: the field's name nested
    // under `field`, its value under `text`.
    const auto text = [](const char* field, const std::string& value) {
        return nlohmann::json{{"field", {{"name", field}}}, {"text", value}};
    };
    const nlohmann::json alice = {
        {"id", "PVTI_alice"},
        {"fieldValues", {{"nodes", {text("Title", "alice"), text("Vision Rx - OD", rx_od)}}}}};
    // `hasNextPage` is false, so this one page is the whole Project and the fake `gh` needs no
    // rule for a second.
    return {{"data",
             {{"node",
               {{"items", {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", {alice}}}}}}}}};
}

// The user signs `gh` in after a pass that found it signed out; the next pass
// reads the Project, stores what it read, then fails on the shop. The status
// then names the shop's failure, not the sign-in, and the window is handed
// the cards the pass stored, not a bare status.
TEST_F(SyncThreadTest, APassAfterSigningInThatFailsOnTheShopSaysDisconnectedAndHandsOverItsCards) {
    Card alice;
    alice.card_id = "alice";
    alice.recipient_id = "alice";
    alice.recipient_name = "alice";
    // The item id is the one `project_with_alice` returns, and the recipient id is the one the
    // card names. That ties the value read in the second pass to this card.
    ASSERT_TRUE(store->upsert_recipient({.recipient_id = "alice", .github_item_id = "PVTI_alice"}));
    const auto saved = store->save_card(alice);
    ASSERT_TRUE(saved) << saved.error().debug_text();

    gh_testing::FakeGh gh;
    home.prepend_path(gh.bin_dir());
    gh.set_rules(nlohmann::json::array(
        {{{"args", {"--version"}}, {"stdout", "gh version 2.23.0\n"}},
         {{"prefix", {"api"}},
          {"exit", 4},
          {"stderr",
           "To get started with GitHub CLI, please run:  gh auth login\n"
           "Alternatively, populate the GH_TOKEN environment variable with a GitHub API "
           "authentication token.\n"}}}));
    // Keeps a proxy set in the machine's environment from taking the requests meant for the
    // loopback shop. Both spellings are set because HTTP clients differ in which they read.
    home.set_env("no_proxy", "127.0.0.1");
    home.set_env("NO_PROXY", "127.0.0.1");
    testing::LoopbackServer shop;
    shop.on_get("/admin/api/2024-01/orders.json", [](const testing::RecordedRequest&) {
        // The shop refuses each order request, so the second pass fails only after it has read the
        // Project.
        testing::CannedResponse refused;
        refused.status = 401;
        refused.body = R"({"errors":"Invalid API key or access token"})";
        return refused;
    });

    config.shopify_secret_ref = "wincred:shopify/token";
    const auto secrets = std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    ASSERT_TRUE(secrets->set_secret(config.shopify_secret_ref, "shpat-1"));
    SyncThreadOptions options;
    options.poll_interval = 10ms;
    options.max_polls = 100000;
    // The loopback address goes in as `shop_base_url`, so the shop client calls the test's server
    // and not the host made from the slug.
    options.build_clients = [secrets, url = shop.base_url()](const AppConfig& settings, const GhRunnerOptions& runner) {
        return build_sync_clients(settings, *secrets, url, runner);
    };
    // Filled by `on_sync_status` when the queue is run, so it is touched on the test thread only.
    std::vector<std::int32_t> bare_statuses;
    SyncResultReceiver receiver{
        .post_to_ui = [queue = queue](std::function<void()> closure) { queue->post(std::move(closure)); },
        .on_sync_complete = [this](CardListing listing,
                                   std::int32_t status) { deliveries.push_back({std::move(listing).to_vector(), status}); },
        .on_sync_status = [&bare_statuses](std::int32_t status) { bare_statuses.push_back(status); },
    };
    // The first pass runs without a request, so the one raised after the sign-in is the only
    // request in this test.
    flag->store(false);
    ::testing::internal::CaptureStderr();
    auto thread = std::make_shared<SyncThread>(config, store, holder, flag, std::move(receiver), std::move(options));
    ASSERT_TRUE(thread->start());
    const bool first_posted = queue->wait_posted(1);
    queue->run_pending();
    // The signed-out pass stored nothing, so the receiver gets a status and no cards.
    EXPECT_EQ(bare_statuses, (std::vector<std::int32_t>{connection_status::gh_signed_out}));
    EXPECT_TRUE(deliveries.empty());

    // `gh auth login`, then "Refresh all".
    gh.set_rules(nlohmann::json::array({{{"args", {"--version"}}, {"stdout", "gh version 2.23.0\n"}},
                                        {{"prefix", {"api", "graphql"}}, {"stdout", project_with_alice("-2.00").dump()}}}));
    // Raised only after the new rules are in place. The other way round, the second pass could
    // still meet the signed-out `gh`.
    flag->store(true);
    // The queue counts posts from its creation, not since the last run, so 2 means the second
    // pass's result.
    const bool second_posted = queue->wait_posted(2);
    queue->run_pending();
    thread->stop();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first_posted);
    ASSERT_TRUE(second_posted) << log;

    // The one entry is still that of the first pass.
    EXPECT_EQ(bare_statuses.size(), 1u) << "the stored cards came as a bare status";
    ASSERT_EQ(deliveries.size(), 1u) << log;
    EXPECT_EQ(deliveries[0].status, connection_status::disconnected);
    EXPECT_EQ(connection_status_text(deliveries[0].status), "Disconnected");
    ASSERT_EQ(deliveries[0].snapshots.size(), 1u);
    EXPECT_EQ(deliveries[0].snapshots[0].card_id, "alice");
    EXPECT_EQ(deliveries[0].snapshots[0].vision_rx_od, "-2.00") << "the card joins what the pass stored";
}

/** What a receiver that builds its results on the sync thread and takes bare
 *  statuses (as the window's does) was given. */
struct StagedReceiver {
    // Also guards `built_on` and `slugs`, which are filled in the same step.
    std::mutex mutex;  // `built` is written on the sync thread
    std::vector<Delivery> built;
    std::vector<std::thread::id> built_on;
    std::vector<std::string> slugs;
    int applied = 0;                   // test thread only
    std::vector<std::int32_t> statuses;  // test thread only

    // Runs on the sync thread once the cards of each build were read.
    std::function<void(std::size_t build)> after_read;

    void install(SyncResultReceiver& receiver) {
        // Does the sync thread's half: reads the cards, records the build, and returns the closure
        // that the UI thread runs if the result is still current. That closure only counts, so
        // `applied` tells a result that was used from one that was merely built.
        receiver.prepare_on_sync_thread = [this](CardListing listing, std::int32_t status, const std::string& slug) {
            // The listing is read to its end before `after_read` runs. A card written there is
            // therefore missing from this build and leaves it behind the store.
            auto snapshots = std::move(listing).to_vector();
            // Called before the mutex is taken, with the index of this build counted from 0. The
            // size is read without the lock because only this sync thread adds to `built`.
            if (after_read) after_read(built.size());
            std::lock_guard lock(mutex);
            built.push_back({std::move(snapshots), status});
            built_on.push_back(std::this_thread::get_id());
            slugs.push_back(slug);
            return std::function<void()>([this] { ++applied; });
        };
        receiver.on_sync_status = [this](std::int32_t status) { statuses.push_back(status); };
    }
};

// A pass's result and the path it must take: a bare status, a build that is applied, or a build
// that is left unused because the store moved on.
struct StagedCase {
    const char* name;
    SyncPassResult result;
    bool write_before_the_ui_turn;
    bool built;    // the sync thread built the result
    bool applied;  // the UI thread ran what it built
    bool read_again;  // the UI thread read the result itself
};

class SyncThreadStagedTest : public SyncThreadTest, public ::testing::WithParamInterface<StagedCase> {};

// Each case is checked twice: after the post, for what the sync thread did alone, and after the
// queue has run, for what the UI thread made of it.
TEST_P(SyncThreadStagedTest, AResultIsBuiltOnTheSyncThreadUnlessThePassStoredNothing) {
    const StagedCase& c = GetParam();
    Card stored;
    stored.card_id = "alice";
    ASSERT_TRUE(store->save_card(stored));
    StagedReceiver staged;
    extend_receiver = [&staged](SyncResultReceiver& receiver) { staged.install(receiver); };
    script->set_result(c.result);

    auto thread = make_thread(10ms, 100000);
    ASSERT_TRUE(thread->start());
    // The build comes before the post, so once something is posted `built` already holds the
    // result.
    ASSERT_TRUE(queue->wait_posted(1));
    // This write falls between the build and the UI thread's turn, so the posted result is out of
    // date when its closure runs.
    if (c.write_before_the_ui_turn) {
        Card later;
        later.card_id = "bob";
        ASSERT_TRUE(store->save_card(later));
    }
    {
        std::lock_guard lock(staged.mutex);
        EXPECT_EQ(staged.built.size(), c.built ? 1u : 0u);
        if (c.built && !staged.built.empty()) {
            EXPECT_NE(staged.built_on[0], std::this_thread::get_id());
            EXPECT_EQ(staged.slugs[0], "shop");
            EXPECT_EQ(staged.built[0].snapshots.front().card_id, "alice");
            EXPECT_EQ(staged.built[0].status, sync_status_code(c.result));
        }
    }
    EXPECT_TRUE(staged.statuses.empty() && deliveries.empty() && staged.applied == 0)
        << "nothing reaches the receiver before the UI thread's turn";
    EXPECT_EQ(queue->run_pending(), 1u);
    thread->stop();

    EXPECT_EQ(staged.applied, c.applied ? 1 : 0);
    if (!c.built) {
        // A pass that failed without storing anything sends only its status, 3 for the case listed
        // below.
        EXPECT_EQ(staged.statuses, std::vector<std::int32_t>{sync_status_code(c.result)});
    } else {
        EXPECT_TRUE(staged.statuses.empty());
    }
    // `on_sync_complete` is called here only if the UI thread reads the cards itself. None of the
    // four cases expects that on the first turn.
    EXPECT_EQ(deliveries.size(), c.read_again ? 1u : 0u);
}

// The two failed cases differ only in `stored`, which shows that it is stored data, not success,
// that makes a failed pass's result worth building.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncThreadStagedTest,
    ::testing::Values(
        StagedCase{"FailedBeforeStoring", {.succeeded = false, .shopify_token_available = true, .error = "x"},
                   false, false, false, false},
        StagedCase{"FailedAfterStoring",
                   {.succeeded = false, .shopify_token_available = true, .error = "x", .stored = true},
                   false, true, true, false},
        StagedCase{"Succeeded",
                   {.succeeded = true, .shopify_token_available = true, .error = {}, .stored = true},
                   false, true, true, false},
        // The result is asked for again (AWriteBeforeTheUiTurnHasTheResultBuiltAgain).
        StagedCase{"StoreWrittenBeforeTheUiTurn",
                   {.succeeded = true, .shopify_token_available = true, .error = {}, .stored = true},
                   true, true, false, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A write while the result is built leaves it behind the store: it is built
// again on the sync thread, not read again on the UI thread; a store written
// during every build still gets its result, read on the UI thread.
TEST_F(SyncThreadTest, AWriteWhileTheResultIsBuiltBuildsItAgainThere) {
    // With 1, build 0 is written under and build 1 is current. With 3, builds 0, 1 and 2 are all
    // written under, and the cards are left to the UI thread.
    for (const std::size_t writing_builds : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(writing_builds) + " builds written under");
        Card stored;
        stored.card_id = "alice";
        ASSERT_TRUE(store->save_card(stored));
        StagedReceiver staged;
        staged.after_read = [this, writing_builds](std::size_t build) {
            if (build >= writing_builds) return;
            Card written;
            // The id carries the round and the build, as in `card3.2`. The store is shared by both
            // rounds, so a bare build number would repeat the first round's id.
            written.card_id = "card" + std::to_string(writing_builds) + "." + std::to_string(build);
            EXPECT_TRUE(store->save_card(written));
        };
        extend_receiver = [&staged](SyncResultReceiver& receiver) { staged.install(receiver); };
        script->set_result({.succeeded = true, .shopify_token_available = true, .error = {}, .stored = true});
        deliveries.clear();
        // A new queue starts its count at zero. With the old one, `wait_posted(1)` would be
        // satisfied by the round before.
        queue = std::make_shared<testing_support::UiQueue>();
        flag->store(true);

        auto thread = make_thread(10ms, 100000);
        ASSERT_TRUE(thread->start());
        ASSERT_TRUE(queue->wait_posted(1));
        // However many builds were needed, only one result is posted: these builds are repeated
        // before the post.
        EXPECT_EQ(queue->run_pending(), 1u);
        thread->stop();

        std::lock_guard lock(staged.mutex);
        if (writing_builds == 1) {
            ASSERT_EQ(staged.built.size(), 2u);
            std::vector<std::string> ids;
            for (const auto& snapshot : staged.built[1].snapshots) ids.push_back(snapshot.card_id);
            EXPECT_NE(std::find(ids.begin(), ids.end(), "card1.0"), ids.end()) << "the second build reads the write";
            EXPECT_EQ(staged.applied, 1);
            EXPECT_TRUE(deliveries.empty());
        } else {
            // The third build is the last one tried. It is never applied, since the write after it
            // left it behind as well.
            EXPECT_EQ(staged.built.size(), 3u);
            EXPECT_EQ(staged.applied, 0);
            ASSERT_EQ(deliveries.size(), 1u);
            std::vector<std::string> ids;
            for (const auto& snapshot : deliveries[0].snapshots) ids.push_back(snapshot.card_id);
            EXPECT_NE(std::find(ids.begin(), ids.end(), "card3.2"), ids.end()) << "the UI thread reads every write";
        }
    }
}

// A write after the result is posted, before the UI thread's turn: that
// turn applies nothing and asks for the result again, which the sync thread
// builds at its wait's next look; a write before that turn too has the UI
// thread read the cards itself.
TEST_F(SyncThreadTest, AWriteBeforeTheUiTurnHasTheResultBuiltAgain) {
    for (const bool written_again : {false, true}) {
        SCOPED_TRACE(written_again ? "written before both turns" : "written before the first turn");
        Card stored;
        stored.card_id = "alice";
        ASSERT_TRUE(store->save_card(stored));
        StagedReceiver staged;
        extend_receiver = [&staged](SyncResultReceiver& receiver) { staged.install(receiver); };
        script->set_result({.succeeded = true, .shopify_token_available = true, .error = {}, .stored = true});
        deliveries.clear();
        queue = std::make_shared<testing_support::UiQueue>();
        flag->store(true);
        // The suffix keeps the second round's ids (`bob.again`, `carol.again`) apart from those
        // the first round left in the store.
        const auto write = [this, written_again](const std::string& id) {
            Card later;
            later.card_id = id + (written_again ? ".again" : "");
            ASSERT_TRUE(store->save_card(later));
        };

        auto thread = make_thread(10ms, 100000);
        ASSERT_TRUE(thread->start());
        ASSERT_TRUE(queue->wait_posted(1));
        write("bob");
        // The first turn runs its closure, finds the result behind the store and only asks for
        // another build. With a 10 ms interval the waiting thread sees that soon.
        EXPECT_EQ(queue->run_pending(), 1u);
        EXPECT_EQ(staged.applied, 0);
        EXPECT_TRUE(deliveries.empty());
        ASSERT_TRUE(queue->wait_posted(2)) << "the result is built again";
        // Written after the second build was posted, so that build lacks it too, and only a read
        // on the UI thread can show this card.
        if (written_again) write("carol");
        EXPECT_EQ(queue->run_pending(), 1u);
        thread->stop();
        EXPECT_EQ(thread->passes_run(), 1u) << "built again without another pass";

        std::lock_guard lock(staged.mutex);
        // Still two builds in both rounds: a second late write does not lead to a third.
        ASSERT_EQ(staged.built.size(), 2u);
        const auto has = [](const std::vector<CardSnapshot>& snapshots, const std::string& id) {
            return std::any_of(snapshots.begin(), snapshots.end(), [&](const auto& s) { return s.card_id == id; });
        };
        const std::string bob = written_again ? "bob.again" : "bob";
        EXPECT_TRUE(has(staged.built[1].snapshots, bob)) << "the second build reads the write";
        if (!written_again) {
            EXPECT_EQ(staged.applied, 1);
            EXPECT_TRUE(deliveries.empty());
        } else {
            EXPECT_EQ(staged.applied, 0);
            ASSERT_EQ(deliveries.size(), 1u);
            EXPECT_TRUE(has(deliveries[0].snapshots, "carol.again")) << "the UI thread reads every write";
        }
    }
}

TEST_F(SyncThreadTest, RequestDuringWaitStartsNextPassPromptly) {
    auto thread = make_thread(10ms, 100000);
    ASSERT_TRUE(thread->start());
    ASSERT_TRUE(queue->wait_posted(1));
    // Three looks without a request show that the thread is waiting and that the first request was
    // used up. Without them, the count below could be read too early to prove anything.
    ASSERT_TRUE(wait_idle_polls(3));
    EXPECT_EQ(script->started(), 1) << "no pass without a request before the wait ends";
    flag->store(true);
    EXPECT_TRUE(script->wait_started(2));
    thread->stop();
}

TEST_F(SyncThreadTest, RequestDuringPassIsNotLost) {
    // Closed before the start, so the first pass is held however fast the thread is.
    script->close_gate();
    auto thread = make_thread(10ms, 100000);
    ASSERT_TRUE(thread->start());
    ASSERT_TRUE(script->wait_started(1));
    flag->store(true);  // "Refresh all" pressed while the first pass runs
    script->open_gate();
    // If the flag were cleared when a pass ends, the request made above would vanish and this
    // would time out after 10 seconds, as the wait itself lasts about 1000.
    EXPECT_TRUE(script->wait_started(2)) << "the request made during the pass was dropped";
    thread->stop();
}

TEST_F(SyncThreadTest, TwoRequestsDuringOneWaitGiveOnePass) {
    // The longer interval leaves room for both requests to fall between two looks at the flag.
    auto thread = make_thread(100ms, 100000);
    ASSERT_TRUE(thread->start());
    ASSERT_TRUE(queue->wait_posted(1));
    flag->store(true);
    flag->store(true);
    ASSERT_TRUE(script->wait_started(2));
    // Waiting for the second result first means the idle looks counted next come after the second
    // pass, where a leftover request would show.
    ASSERT_TRUE(queue->wait_posted(2));
    // Looks at the flag after the second pass that find no request: the two requests were used up.
    ASSERT_TRUE(wait_idle_polls(3));
    EXPECT_EQ(script->started(), 2);
    thread->stop();
}

TEST_F(SyncThreadTest, WaitEndsAfterItsLastPollWithoutRequest) {
    // Four looks 5 ms apart make a wait of about 20 ms. The flag is not raised again, so passes 2
    // and 3 can start only because their waits ran out.
    auto thread = make_thread(5ms, 4);
    ASSERT_TRUE(thread->start());
    EXPECT_TRUE(script->wait_started(3));
    thread->stop();
}

TEST_F(SyncThreadTest, StopInterruptsTheWait) {
    // With one look a minute, a stop noticed only at the next look would take up to 60 seconds.
    // Ending within 2 shows that the stop wakes the wait.
    auto thread = make_thread(60s, 300);
    ASSERT_TRUE(thread->start());
    ASSERT_TRUE(queue->wait_posted(1));
    const auto before = std::chrono::steady_clock::now();
    thread->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    thread->stop();  // a second stop is harmless
}

TEST_F(SyncThreadTest, ResultOfAStoppedThreadNeverReachesTheReceiver) {
    auto thread = make_thread(10ms, 100000);
    ASSERT_TRUE(thread->start());
    ASSERT_TRUE(queue->wait_posted(1));
    thread->stop();
    // The closure is still in the queue and does run, hence the count of 1, but it sees the stop
    // flag it shares with the thread and delivers nothing.
    EXPECT_EQ(queue->run_pending(), 1u);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(SyncThreadTest, SuccessorWaitsForItsPredecessorsPass) {
    script->close_gate();
    auto old_thread = make_thread(10ms, 100000);
    ASSERT_TRUE(old_thread->start());
    ASSERT_TRUE(script->wait_started(1));

    // Returns at once, while the old pass is still held at the gate, so the successor really has
    // something to wait for.
    old_thread->request_stop();
    // The new thread builds its clients once its wait for the old one is over; the
    // old pass it sees running then is recorded as it happens, not sampled later.
    std::atomic<int> old_running_at_build = -1;
    auto new_thread = make_thread(10ms, 100000, [&, script = script] { old_running_at_build = script->in_pass(); });
    // Returns without waiting for the old thread: the wait happens on the new thread, or this test
    // could never reach `open_gate`.
    ASSERT_TRUE(new_thread->start(old_thread));
    EXPECT_EQ(script->started(), 1) << "the new pass began while the old one still ran";

    script->open_gate();
    // Both threads share one script and the old one may start no further pass, so the second start
    // is the successor's.
    ASSERT_TRUE(script->wait_started(2));
    EXPECT_EQ(old_running_at_build.load(), 0) << "the new thread went on while the old pass still ran";
    ASSERT_TRUE(queue->wait_posted(1));
    new_thread->stop();
    old_thread->stop();
    EXPECT_EQ(script->max_in_pass(), 1);
    EXPECT_EQ(queue->posted(), 1u) << "only the newest thread's pass is posted";
    // Run only after both threads were stopped, so even the newest thread's posted result is
    // dropped.
    queue->run_pending();
    EXPECT_TRUE(deliveries.empty()) << "stopped threads deliver nothing";
}

// The list read in parts at once, or on a thread beside its walk, is the list
// read whole: the stored cards joined with their recipients, in order across
// the parts, then the unassigned orders, less the one a stored card now
// holds. A failed read drops what the parts gave and still lists the
// unassigned orders.
TEST_F(SyncThreadTest, CardsListedInPartsAreTheListReadWhole) {
    std::vector<Card> cards;
    for (int i = 0; i < 9'000; ++i) {
        Card card;
        card.card_id = "card-" + std::to_string(i);
        // Order ids run from 5000, so `card-17` holds order 5017, the same order as one of the
        // unassigned snapshots below.
        card.shopify_order_id = std::to_string(5000 + i);
        card.recipient_name = "Person " + std::to_string(i);
        cards.push_back(std::move(card));
    }
    ASSERT_TRUE(store->upsert_recipient({.recipient_id = "card-4500", .discord_username = "ada"}));
    ASSERT_TRUE(store->save_cards(cards));
    CardSnapshot held;
    held.card_id = "unassigned:order:5017";
    held.shopify_order_id = "5017";
    CardSnapshot open;
    open.card_id = "unassigned:order:99";
    open.shopify_order_id = "99";
    holder->replace({held, open}, {});

    // Gathers each part in its own vector and joins them in part order, so comparing with the
    // whole list checks the order inside the parts and across them.
    const auto read_in_parts = [&] {
        std::mutex mutex;
        std::vector<std::vector<CardSnapshot>> parts(4);
        bool dropped = false;
        for_each_card_snapshot_in_parts(
            *store, *holder, parts.size(),
            [&](std::size_t part, CardSnapshot&& snapshot) {
                // Parts are visited on threads of their own, and this one mutex serialises their
                // writes. The drop below takes no lock because it is called after every part has
                // ended.
                std::lock_guard lock(mutex);
                parts.at(part).push_back(std::move(snapshot));
            },
            [&] {
                dropped = true;
                for (auto& part : parts) part.clear();
            });
        std::vector<CardSnapshot> joined;
        for (auto& part : parts) joined.insert(joined.end(), part.begin(), part.end());
        return std::pair{joined, dropped};
    };
    const auto whole = list_card_snapshots(*store, *holder);
    // 9,000 stored cards plus order 99. Order 5017 is left out because `card-17` holds it.
    ASSERT_EQ(whole.size(), 9'001u);
    EXPECT_EQ(whole.back().card_id, "unassigned:order:99");
    const auto [parted, dropped] = read_in_parts();
    EXPECT_FALSE(dropped);
    EXPECT_EQ(parted, whole);
    EXPECT_EQ(stored_card_listing(*store, *holder).to_vector(), whole) << "read on a thread beside the walk";

    // Written with raw SQL past the store: a timestamp that can't be read makes the store's read
    // fail over a single row.
    testing::RawDb(home.root() / "parvelo.db").exec("UPDATE cards SET last_updated_at = 'soon' WHERE card_id = 'card-8000'");
    const auto failed_whole = list_card_snapshots(*store, *holder);
    const auto [failed_parted, failed_dropped] = read_in_parts();
    EXPECT_TRUE(failed_dropped);
    EXPECT_EQ(failed_parted, failed_whole);
    EXPECT_EQ(stored_card_listing(*store, *holder).to_vector(), failed_whole);
    // With the read failed, no stored card holds order 5017 any longer, so both unassigned
    // snapshots are listed.
    ASSERT_EQ(failed_whole.size(), 2u);
}

TEST(SyncClientsTest, WithoutTokenOrGhEachMissingClientIsReported) {
    testing_support::TempHome home;
    std::filesystem::create_directories(home.root() / "empty-bin");
    // PATH names only a new, empty directory, so `gh` can't be found even on a machine that has
    // it.
    home.set_env("PATH", (home.root() / "empty-bin").string());
    // Nothing is put in the backend, so the reference in the configuration names a secret that
    // does not exist.
    const SecretStore secrets(std::make_shared<platform::MemorySecretBackend>());
    AppConfig config;
    config.shopify_store_slug = "kestrova";
    config.shopify_secret_ref = "wincred:shopify/token";
    config.github_project_node_id = "PVT_1";

    ::testing::internal::CaptureStderr();
    const SyncClients clients = build_sync_clients(config, secrets);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // A missing client is a null pointer, not an error: the call still returns, and the log
    // carries the reasons.
    EXPECT_FALSE(clients.project);
    EXPECT_FALSE(clients.shopify);
    EXPECT_FALSE(clients.issues);
    EXPECT_NE(log.find("Failed to resolve Shopify token: SecretStoreError { kind: Missing"), std::string::npos) << log;
    EXPECT_NE(log.find("gh CLI not found: Transport(\""), std::string::npos) << log;
    EXPECT_NE(log.find("[sync] GhIssuesClient not available (product sync disabled): "), std::string::npos) << log;
}

TEST(SyncClientsTest, WithTokenAndGhAllThreeClientsAreBuilt) {
    testing_support::TempHome home;
    gh_testing::FakeGh fake_gh;
    home.prepend_path(fake_gh.bin_dir());
    const SecretStore secrets(std::make_shared<platform::MemorySecretBackend>());
    ASSERT_TRUE(secrets.set_secret("wincred:shopify/token", "shpat-1"));
    AppConfig config;
    config.shopify_store_slug = "kestrova";
    config.shopify_secret_ref = "wincred:shopify/token";
    config.github_project_node_id = "PVT_1";

    const SyncClients real_shop = build_sync_clients(config, secrets);
    EXPECT_TRUE(real_shop.project);
    EXPECT_TRUE(real_shop.issues);
    ASSERT_TRUE(real_shop.shopify);
    // Without a base URL the address is made from the slug. Only the client's settings are looked
    // at here, so the test sends no request to the shop.
    EXPECT_EQ(real_shop.shopify->shop_base_url(), "https://kestrova.myshopify.com");
    EXPECT_EQ(real_shop.shopify->access_token(), "shpat-1");

    // The overload with a base URL takes it as given in place of the slug's host, port included.
    const SyncClients loopback = build_sync_clients(config, secrets, std::string("http://127.0.0.1:9"));
    ASSERT_TRUE(loopback.shopify);
    EXPECT_EQ(loopback.shopify->shop_base_url(), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace parvelo
