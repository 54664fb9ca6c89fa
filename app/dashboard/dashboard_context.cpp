#include "app/dashboard/dashboard_context.h"

#include "app/ui/main_window.h"

#include <QTimer>

#include <memory>
#include <utility>

namespace parvelo {

TimerStarter event_loop_timers() {
    return [](QPointer<MainWindow> window, std::chrono::milliseconds delay, std::function<void(MainWindow&)> work) {
        if (!window) return;
        // The window is the timer's context: a timer pending when the window
        // goes is dropped with it, and it holds no reference to the window.
        QTimer::singleShot(delay, window.data(), [window, work = std::move(work)] {
            if (window) work(*window);
        });
    };
}

TimerStarter event_loop_toast_timer() {
    struct Slot {
        QPointer<QTimer> timer;
        QMetaObject::Connection pending;
    };
    auto slot = std::make_shared<Slot>();
    return [slot](QPointer<MainWindow> window, std::chrono::milliseconds delay, std::function<void(MainWindow&)> work) {
        if (!window) return;
        // The timer is the window's child: it goes with the window and holds
        // no reference to it.
        if (!slot->timer || slot->timer->parent() != window.data()) {
            slot->timer = new QTimer(window.data());
            slot->timer->setSingleShot(true);
        }
        QObject::disconnect(slot->pending);
        slot->pending = QObject::connect(slot->timer.data(), &QTimer::timeout, window.data(),
                                         [window, work = std::move(work)] {
                                             if (window) work(*window);
                                         });
        slot->timer->start(delay);
    };
}

std::int64_t DashboardContext::now_seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(wall_clock().time_since_epoch()).count();
}

std::shared_ptr<const CurrentClient> DashboardContext::current_client() const {
    std::lock_guard lock(current_client_mutex_);
    return current_client_;
}

void DashboardContext::replace_current_client(CurrentClient next) {
    auto replacement = std::make_shared<const CurrentClient>(std::move(next));
    bool new_client = false;
    {
        std::lock_guard lock(current_client_mutex_);
        new_client = current_client_->client != replacement->client;
        current_client_ = replacement;
    }
    // Outside the lock: the work reads the current client.
    if (new_client && replacement->client && on_new_client) on_new_client(*this, *replacement);
}

std::string DashboardContext::store_slug() const {
    const auto current = current_client();
    return current->config ? current->config->shopify_store_slug : std::string();
}

}  // namespace parvelo
