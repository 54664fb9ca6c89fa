#pragma once
/** The headless program: the core of core_startup.h on the main thread,
 * the two network look-ups of config_lookups.h in line (no window waits on
 * them), then sync passes until a stop signal. Its `HeadlessEventLoop`
 * stands in for the UI event loop, on the main thread as the UI thread;
 * results of other threads reach it only through `post`.
 */
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_lookups.h"
#include "app/core_startup.h"

namespace parvelo {

class SecretStore;

/** The headless program's stand-in for the UI event loop: closures posted from
 *  any thread run on the thread that calls `run_for`, in the order posted.
 *  Closures posted after `close` are dropped, as with a loop that has ended. */
class HeadlessEventLoop {
public:
    void post(std::function<void()> closure);
    /** Runs posted closures until `timeout` passes or `close` is called. */
    void run_for(std::chrono::milliseconds timeout);
    /** Ends `run_for` and drops what is still queued. */
    void close();
    [[nodiscard]] bool closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

/** The headless program: start-up, then sync passes (a summary line after
 *  each) until SIGINT or SIGTERM; then the threads are stopped and joined.
 *  Gives the process's exit status. */
[[nodiscard]] int run_headless(StartupOptions options = {});

}  // namespace parvelo
