/*
 * One list for the whole process owns the handed threads, and its mutex guards the list alone, not
 * the waiting.
 */
#include "common/threads/leftover_workers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace parvelo {
namespace {

class LeftoverWorkers {
public:
    // At the end of the process every handed thread has only its return left.
    ~LeftoverWorkers() { join_all_but_caller(); }

    // The worker must be joinable: an empty std::thread would pass the id test below and make
    // join() throw.
    void adopt(std::thread worker) {
        std::lock_guard lock(mutex_);
        workers_.push_back(std::move(worker));
    }

    void join_all_but_caller() {
        std::vector<std::thread> joinable;
        {
            std::lock_guard lock(mutex_);
            for (auto it = workers_.begin(); it != workers_.end();) {
                if (it->get_id() == std::this_thread::get_id()) {
                    ++it;
                } else {
                    joinable.push_back(std::move(*it));
                    it = workers_.erase(it);
                }
            }
        }
        // Joined after the lock is released, so a worker that hands over a thread while it ends
        // cannot block on a mutex held by the one waiting for it.
        for (auto& worker : joinable) worker.join();
    }

private:
    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

LeftoverWorkers& leftovers() {
    // Built at the first call, which the language makes thread-safe.
    static LeftoverWorkers workers;
    return workers;
}

}  // namespace

void hand_to_leftover_workers(std::thread worker) { leftovers().adopt(std::move(worker)); }

void join_leftover_workers() { leftovers().join_all_but_caller(); }

}  // namespace parvelo
