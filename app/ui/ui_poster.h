#pragma once
/** The one way for other threads to reach the main window: queue a closure on
 * the UI thread's event loop.
 *
 * A poster holds only a weak link to the window. `post` may be called from
 * any thread; the closure later runs on the UI thread with the window, or not
 * at all when the window is gone by then. Copies share the same link, so a
 * job thread can keep its own copy for as long as it likes.
 */
#include <functional>
#include <memory>

namespace parvelo {

class MainWindow;

class UiPoster {
public:
    /** A poster that belongs to no window: every post is dropped. */
    UiPoster() = default;

    /** Queues `work` for the UI thread. Returns false (and drops `work`) when
     *  the window no longer exists at the time of posting; true means queued,
     *  and the closure still does not run if the window goes first. */
    bool post(std::function<void(MainWindow&)> work) const;

private:
    friend class MainWindow;
    struct Link;
    explicit UiPoster(std::shared_ptr<Link> link) : link_(std::move(link)) {}

    std::shared_ptr<Link> link_;
};

}  // namespace parvelo
