#pragma once
/** The number of edits waiting for GitHub, for the window's pending-edits
 *  badge: counted in the store after anything that may have changed the
 *  queue (a sync pass, a flusher turn, a note or a product change queued)
 *  and posted to the UI thread through a `SyncResultReceiver`.
 *
 *  `report` may be called on any thread. Counting and posting happen under
 *  one lock shared by every reporter of the process, so the counts reach
 *  the window in the order they were taken: the last one shown is never
 *  older than the queue's last change. */
#include <cstdint>
#include <functional>
#include <memory>

namespace parvelo {

class SqliteStore;

class PendingEditCountReporter {
public:
    /** `post` hands a closure to the UI thread; `show` runs there with the
     *  count. Either may be empty: nothing is then reported. */
    PendingEditCountReporter(std::shared_ptr<SqliteStore> store, std::function<void(std::function<void()>)> post,
                             std::function<void(std::int64_t)> show);

    /** Counts the queue and posts the count; a count that cannot be read is
     *  logged and not posted, so the window keeps the last one. */
    void report() const;

private:
    std::shared_ptr<SqliteStore> store_;
    std::function<void(std::function<void()>)> post_;
    std::function<void(std::int64_t)> show_;
};

}  // namespace parvelo
