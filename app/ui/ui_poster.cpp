#include "app/ui/ui_poster.h"

#include <QMetaObject>

#include <mutex>

#include "app/ui/main_window.h"
#include "app/ui/ui_poster_link.h"

namespace parvelo {

bool UiPoster::post(std::function<void(MainWindow&)> work) const {
    if (!link_ || !work) {
        return false;
    }
    std::lock_guard lock(link_->mutex);
    if (link_->window == nullptr) {
        return false;
    }
    auto link = link_;
    return QMetaObject::invokeMethod(
        link_->window,
        [link = std::move(link), work = std::move(work)] {
            // Runs on the UI thread, which is the only thread that clears
            // the window; reading it needs no lock against itself, but the
            // posting threads read it under the mutex, so take it too.
            MainWindow* window = nullptr;
            {
                std::lock_guard inner(link->mutex);
                window = link->window;
            }
            if (window != nullptr) {
                work(*window);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace parvelo
