#pragma once
/** The background thread of a live data client that runs the sync passes.
 *
 * It builds its own GitHub and Shopify clients once, then loops: run a pass,
 * swap the pass's lists into the shared holder, post the outcome to the UI
 * thread, and wait up to five minutes (checking the wake-up flag once a
 * second) before the next pass. The wake-up flag is taken when a pass starts,
 * so a refresh asked for while a pass runs brings another pass right after
 * it instead of being lost. At the same looks the wait builds the last
 * result again when the UI thread found it behind the store.
 *
 * The thread can be stopped: a replaced data client stops its thread, and its
 * successor's thread waits for it before its first pass, so two passes never
 * write one store at once and a stopped thread's results never reach the
 * window.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "app/config.h"
#include "app/data_client.h"
#include "app/sync/sync_pass.h"
#include "integrations/github/gh_runner.h"

namespace parvelo {

class SqliteStore;
class SecretStore;

/** Whether `gh` itself stands in the way of reading GitHub: the window then
 *  says what to do instead of only "Disconnected". */
enum class GhAccess { Usable, NotFound, SignedOut };

/** The clients a sync thread builds before its first pass; each may be absent. */
struct SyncClients {
    ProjectClientPtr project;
    std::shared_ptr<const ShopifyClient> shopify;
    std::shared_ptr<const GhIssuesClient> issues;
    /** `NotFound` when the Project client is absent for want of `gh`. */
    GhAccess gh = GhAccess::Usable;
};

/** Builds the clients from the configuration, writing the start lines
 *  ("Failed to resolve Shopify token: {}", "gh CLI not found: {}",
 *  "[sync] GhIssuesClient not available (product sync disabled): {}"). The
 *  `gh` clients run with the given options, which carry the thread's stop flag. */
using SyncClientFactory = std::function<SyncClients(const AppConfig&, const GhRunnerOptions&)>;

/** The real clients: the token through `secrets`, `gh` from PATH, the shop at
 *  its own host, or at `shop_base_url` when one is given (loopback servers in
 *  tests; never a user setting). */
[[nodiscard]] SyncClients build_sync_clients(const AppConfig& config, const SecretStore& secrets,
                                             const GhRunnerOptions& gh = {});
[[nodiscard]] SyncClients build_sync_clients(const AppConfig& config, const SecretStore& secrets,
                                             const std::string& shop_base_url, const GhRunnerOptions& gh = {});

/** The Shopify token named by `shopify_secret_ref`, or none (after the
 *  "Failed to resolve Shopify token: {}" line). */
[[nodiscard]] std::optional<std::string> resolve_shopify_token(const AppConfig& config, const SecretStore& secrets);

/** The connection status a finished pass shows: 2, 3 or 4; a failed pass
 *  shows 6 or 7 instead of 3 when `gh` was missing or not signed in, 8 or 9
 *  when the shop's order listing was cut off (pages without end, a page too
 *  slow), and 10 when the cache did not take its writes. */
[[nodiscard]] std::int32_t sync_status_code(const SyncPassResult& result, GhAccess gh = GhAccess::Usable);

struct SyncThreadOptions {
    /** How often the wait looks at the wake-up flag, and how many looks it makes. */
    std::chrono::milliseconds poll_interval{std::chrono::seconds(1)};
    int max_polls = 300;
    /** Called on the sync thread, its lock held, each time the wait looks at the flag and
     *  finds no request: the sign for tests that a moment without a pass has gone by. */
    std::function<void()> on_idle_poll;
    /** One pass; tests put a pass of their own here. */
    std::function<SyncPassResult(const SyncPassInputs&, SyncSnapshotHolder&)> run_pass = run_sync_pass;
    /** Defaults to `build_sync_clients` over the desktop keyring. */
    SyncClientFactory build_clients;
    /** The data client's saved recipient fields, handed to every pass. */
    std::shared_ptr<RecipientFieldWrites> recipient_writes;
};

class SyncThread {
public:
    SyncThread(AppConfig config, std::shared_ptr<SqliteStore> store, std::shared_ptr<SyncSnapshotHolder> snapshots,
               SyncFlag sync_requested, SyncResultReceiver receiver, SyncThreadOptions options = {});
    /** Stops and joins the thread. */
    ~SyncThread();
    SyncThread(const SyncThread&) = delete;
    SyncThread& operator=(const SyncThread&) = delete;

    /** Starts the thread. With a predecessor, the new thread first waits until
     *  the predecessor's thread has ended (the caller asks it to stop). Fails
     *  with "failed to spawn thread" when no thread can be made. */
    [[nodiscard]] std::expected<void, std::string> start(std::shared_ptr<SyncThread> predecessor = nullptr);

    /** Asks the thread to end; the pass under way stops at its next step and a
     *  `gh` run in flight is cut off within a few seconds. Its results are no
     *  longer delivered. Returns at once. */
    void request_stop();

    /** The flag `request_stop` sets; the client's other `gh` users stop with it. */
    [[nodiscard]] std::shared_ptr<const std::atomic<bool>> stop_flag() const { return stopped_; }

    /** `request_stop`, then waits for the thread to end. Safe to call twice. */
    void stop();

    /** Blocks until the thread has ended (or was never started). */
    void wait_finished();

    /** Passes run so far (for tests and the headless summary). */
    [[nodiscard]] std::uint64_t passes_run() const { return passes_run_.load(); }

private:
    void thread_main(std::shared_ptr<SyncThread> predecessor);
    /** Waits up to max_polls intervals for the flag; false when asked to stop. */
    bool wait_for_next_pass();
    /** `last_build`: the UI thread reads the cards itself should the store
     *  have moved on again, rather than ask for another build. */
    void post_result(const SyncPassResult& result, GhAccess gh, bool last_build = false);

    AppConfig config_;
    std::shared_ptr<SqliteStore> store_;
    std::shared_ptr<SyncSnapshotHolder> snapshots_;
    SyncFlag sync_requested_;
    SyncResultReceiver receiver_;
    SyncThreadOptions options_;

    // The one stop flag: read by the loop and its wait, and shared with the
    // posted closures, so a result already on its way to the UI thread is
    // dropped once this thread has been stopped. Set under `mutex_`.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::uint64_t> passes_run_{0};
    // Set by the UI thread when the result it was given was behind the
    // store: the wait builds that result again at its next look.
    std::shared_ptr<std::atomic<bool>> rebuild_requested_ = std::make_shared<std::atomic<bool>>(false);
    // The last result posted, for such a build; the sync thread's own.
    std::optional<std::pair<SyncPassResult, GhAccess>> last_posted_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = true;
    std::mutex join_mutex_;
    std::thread thread_;
};

/** Reads the cards back from the store, joins them with their recipients,
 *  appends the unassigned snapshots of the last successful pass and calls the
 *  receiver: the UI-thread half of every pass. */
void deliver_sync_result(SqliteStore& store, const SyncSnapshotHolder& snapshots, const SyncPassResult& result,
                         const std::function<void(CardListing, std::int32_t)>& on_sync_complete,
                         GhAccess gh = GhAccess::Usable);

/** Stored cards (unassigned ones left out) joined with their recipients, then
 *  the unassigned snapshots; a failed store read counts as empty. The list
 *  `DataClient::list_cards` gives. */
[[nodiscard]] std::vector<CardSnapshot> list_card_snapshots(SqliteStore& store, const SyncSnapshotHolder& snapshots);
/** The same list, built in up to `parts` consecutive parts at once: the
 *  stored cards through `SqliteStore::for_each_card_in_parts`, `visit(part,
 *  snapshot)` running on each part's own thread. When the store's read fails,
 *  `drop()` is called once every part ended, and what was visited is to be
 *  forgotten. The unassigned snapshots come last, visited in part
 *  `parts - 1` after every other part ended. */
void for_each_card_snapshot_in_parts(SqliteStore& store, const SyncSnapshotHolder& snapshots, std::size_t parts,
                                     const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                     const std::function<void()>& drop);
/** The same list as a listing that reads the store as it is walked, on a
 *  thread of its own: the receiver builds its rows card by card beside the
 *  read rather than after it, never holding every snapshot, and never under
 *  the store's lock itself (the read holds it, waiting while a batch of
 *  cards is not yet taken). `store` and `snapshots` must outlive the walk. */
[[nodiscard]] CardListing stored_card_listing(SqliteStore& store, const SyncSnapshotHolder& snapshots);
/** The card `card_id` of that list, read alone: the stored card with its
 *  recipient, else the unassigned snapshot of that id; none when neither. */
[[nodiscard]] std::optional<CardSnapshot> card_snapshot(SqliteStore& store, const SyncSnapshotHolder& snapshots,
                                                        const std::string& card_id);

}  // namespace parvelo
