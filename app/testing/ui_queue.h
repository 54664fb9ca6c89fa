#pragma once
/** A stand-in for the UI thread's event loop in tests: background threads
 * post closures, the test thread runs them when it chooses. Counts and waits
 * are thread-safe.
 */
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace parvelo::testing_support {

class UiQueue {
public:
    /** Queues a closure; called from any thread. */
    void post(std::function<void()> closure) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(closure));
            ++posted_;
        }
        changed_.notify_all();
    }

    /** Runs every queued closure on the calling thread; returns how many ran. */
    std::size_t run_pending() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(queue_);
        }
        for (auto& closure : batch) closure();
        return batch.size();
    }

    /** Waits until at least `count` closures were posted in all; false on time-out. */
    bool wait_posted(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return posted_ >= count; });
    }

    [[nodiscard]] std::size_t posted() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    /** Drops what is queued without running it. */
    void clear() {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    std::size_t posted_ = 0;
};

}  // namespace parvelo::testing_support
