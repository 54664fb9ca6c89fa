#include "platform/windows/raise_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace parvelo::platform {
namespace {

// Another program's window may vanish while it is looked at; Xlib's default
// handler would end this process on the BadWindow that follows.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The connection with errors ignored while it is open; the errors still in
// flight are taken in before the previous handler comes back.
struct DisplayHandle {
    Display* display;
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    ~DisplayHandle() {
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    }
};

// One property of `window` as raw items; none when it is missing or of another type.
std::optional<std::vector<unsigned char>> property_bytes(Display* display, Window window, Atom property, Atom type,
                                                         int format, unsigned long& items) {
    Atom actual_type = None;
    int actual_format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    items = 0;
    if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type, &actual_format, &items,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> result;
    if (data != nullptr && actual_type == type && actual_format == format) {
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        result.emplace(data, data + items * unit);
    }
    if (data != nullptr) XFree(data);
    return result;
}

std::string title_of(Display* display, Window window, Atom net_wm_name, Atom utf8_string) {
    unsigned long items = 0;
    if (auto name = property_bytes(display, window, net_wm_name, utf8_string, 8, items); name && !name->empty()) {
        return std::string(name->begin(), name->end());
    }
    char* legacy = nullptr;
    std::string title;
    if (XFetchName(display, window, &legacy) != 0 && legacy != nullptr) {
        title = legacy;
        XFree(legacy);
    }
    return title;
}

// A managed window the user can see or restore: not withdrawn.
bool shown_or_minimised(Display* display, Window window, Atom wm_state) {
    unsigned long items = 0;
    const auto state = property_bytes(display, window, wm_state, wm_state, 32, items);
    if (!state || items == 0) return true;
    long value = 0;
    std::memcpy(&value, state->data(), sizeof value);
    return value != WithdrawnState;
}

}  // namespace

bool raise_first_window_titled(std::string_view title_part) {
    const char* display_name = std::getenv("DISPLAY");
    if (display_name == nullptr || *display_name == '\0' || title_part.empty()) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const DisplayHandle handle{display};

    const Window root = DefaultRootWindow(display);
    const Atom client_list = XInternAtom(display, "_NET_CLIENT_LIST", True);
    const Atom active_window = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    if (client_list == None || active_window == None) return false;  // no EWMH window manager

    unsigned long count = 0;
    const auto list = property_bytes(display, root, client_list, XA_WINDOW, 32, count);
    if (!list) return false;
    for (unsigned long i = 0; i < count; ++i) {
        long id = 0;
        std::memcpy(&id, list->data() + i * sizeof(long), sizeof id);
        const auto window = static_cast<Window>(id);
        if (!shown_or_minimised(display, window, wm_state)) continue;
        const std::string title = title_of(display, window, net_wm_name, utf8_string);
        if (title.empty() || title.find(title_part) == std::string::npos) continue;

        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = active_window;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // a user request: window managers honour it over focus-stealing rules, and restore a minimised window
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(display);
        return true;
    }
    return false;
}

}  // namespace parvelo::platform
