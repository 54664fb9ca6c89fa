#pragma once
// The link that a window and its posters share; private to app/ui.
#include <mutex>

#include "app/ui/ui_poster.h"

namespace parvelo {

// The window clears `window` under the mutex before it goes, so a post either
// lands in the window's event queue while the window still exists (and the
// queued entry is dropped with the window) or is refused.
struct UiPoster::Link {
    std::mutex mutex;
    MainWindow* window = nullptr;
};

}  // namespace parvelo
