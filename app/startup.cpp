/*
 * Runs the program without a window. `run_headless` builds the core, makes the two network
 * look-ups in line, and then turns a `HeadlessEventLoop` on the main thread, where the sync
 * threads' results arrive as posted closures. One mutex guards the loop's queue and closed flag,
 * and a signal handler reports a stop through an atomic that the main loop polls. On the way out
 * the loop is closed before the client's threads are shut down.
 */
#include "app/startup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "common/fatal/exit_fatal.h"
#include "common/log/log_line.h"
#include "service/secrets/secret_store.h"

namespace parvelo {

// The lock is released before the wake-up, so the woken thread does not run straight into a held
// mutex.
void HeadlessEventLoop::post(std::function<void()> closure) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(closure));
    }
    wake_.notify_all();
}

// The deadline ends an idle wait; closures already queued are run first. Each closure runs with
// the mutex released, so it may itself call `post` or `close` without a deadlock.
void HeadlessEventLoop::run_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!closed_) {
        if (queue_.empty()) {
            if (!wake_.wait_until(lock, deadline, [this] { return closed_ || !queue_.empty(); })) return;
            // The wait also ends on `close`, so the loop condition has to be tested again before
            // the queue is touched.
            continue;
        }
        auto closure = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        closure();
        lock.lock();
    }
}

void HeadlessEventLoop::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    wake_.notify_all();
}

bool HeadlessEventLoop::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

namespace {

// Lock-free, so safe in a signal handler, and race-free whichever thread the
// signal lands on.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Only stores the number, as little else is allowed in a signal handler. It does not wake the
// loop, which is why `run_headless` runs it in slices of 200 ms and looks at the number between
// them.
extern "C" void on_stop_signal(int signal_number) { stop_signal.store(signal_number); }

}  // namespace

int run_headless(StartupOptions options) {
    auto loop = std::make_shared<HeadlessEventLoop>();
    SyncResultReceiver receiver{
        .post_to_ui = [loop](std::function<void()> closure) { loop->post(std::move(closure)); },
        .on_sync_complete =
            [](CardListing listing, std::int32_t status) {
                const auto snapshots = std::move(listing).to_vector();
                std::size_t unassigned = 0;
                for (const auto& snapshot : snapshots) unassigned += snapshot.is_unassigned ? 1 : 0;
                log_parts("[headless] Sync pass finished: ", connection_status_text(status), ", ", snapshots.size(),
                          " cards (", unassigned, " unassigned)");
            },
    };

    // Clears a signal left from an earlier run in the same process, before the handlers can set a
    // new one.
    stop_signal.store(0);
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    // These three are copied out first because `options` is moved into `start_core`, and the
    // look-ups below still need them.
    const auto secrets = options.secrets ? options.secrets : std::make_shared<const SecretStore>();
    const DiscordEndpoints discord = options.discord;
    const ProjectClientMaker project_client = options.project_client;
    auto core = start_core(std::move(receiver), std::move(options));
    if (!core) exit_fatal(core.error());
    // Without a window the only one to tell is whoever started the program:
    // a database that will not open ends it, as there is nothing to sync into.
    if (core->connection_status == connection_status::database_unavailable) exit_fatal(core->problem);
    if (!core->problem.empty()) log_parts("[headless] ", core->problem);

    // No window waits here, so the network look-ups run in line.
    std::vector<SelectOption> purpose_options;
    if (core->config && core->live_client) {
        complete_discord_guild(*core->config, *secrets, discord);
        purpose_options = fetch_purpose_options(*core->config, project_client, core->live_client->gh_options());
    }

    log_parts("[headless] ", connection_status_text(core->connection_status), ": ",
              core->data_client->list_cards().size(), " cards in the local cache, ", purpose_options.size(),
              " purpose options");

    while (stop_signal.load() == 0) loop->run_for(std::chrono::milliseconds(200));

    // Closing first drops results that the threads post while they are being stopped.
    loop->close();
    if (core->live_client) core->live_client->shutdown();
    log_line("[headless] Stopped");
    return 0;
}

}  // namespace parvelo
