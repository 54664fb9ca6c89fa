#pragma once
/** The avatar-sync thread: once per live client, it copies into the local
 * avatar cache every recipient's avatar that the cache lacks, from the
 * avatars branch, and records the downloaded file's blob sha.
 *
 * Like the client's other background threads it stops with the client: the
 * stop flag ends the pass before its next recipient and cuts off a `gh` run in
 * flight. Only all-digit Discord user ids name a cache file or a branch path;
 * a stored id of any other form is skipped with a line on standard error.
 */
#include "app/sync/stop_flag.h"
#include "integrations/github/gh_runner.h"

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <thread>

namespace parvelo {

class AvatarBranchClient;
class SqliteStore;

/** One pass over the stored recipients with `branch`; ends early once `stop` is set. */
void sync_avatars_from_branch(SqliteStore& store, const AvatarBranchClient& branch, const StopFlag& stop = {});

/** Makes the branch client with `gh` (its runs take `gh`'s stop flag), then one pass. */
void sync_avatars_from_branch(SqliteStore& store, const GhRunnerOptions& gh = {});

/** The thread body: one pass on the shared store, which it then releases. */
void avatar_sync_thread(std::shared_ptr<SqliteStore> store, GhRunnerOptions gh);

class AvatarSyncThread {
public:
    /** `gh`'s stop flag is replaced by the thread's own. */
    explicit AvatarSyncThread(std::shared_ptr<SqliteStore> store, GhRunnerOptions gh = {});
    ~AvatarSyncThread();
    AvatarSyncThread(const AvatarSyncThread&) = delete;
    AvatarSyncThread& operator=(const AvatarSyncThread&) = delete;

    /** Starts the pass; "failed to spawn thread" when no thread can be made. Once only. */
    [[nodiscard]] std::expected<void, std::string> start();
    /** Asks the pass to end; returns at once. */
    void request_stop();
    /** Asks the pass to end and waits for it. Safe to call twice. */
    void stop();
    /** The pass has ended (or was never started). */
    [[nodiscard]] bool finished() const;

private:
    std::shared_ptr<SqliteStore> store_;
    GhRunnerOptions gh_;
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> finished_ = std::make_shared<std::atomic<bool>>(true);
    std::thread thread_;
};

}  // namespace parvelo
