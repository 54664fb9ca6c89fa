#pragma once
/** One callback slot of the main window: at most one handler, raised
 * synchronously on the UI thread.
 *
 * Raising takes the handler out of its slot for the length of the call, so a
 * raise of the same callback from inside its own handler (directly, or through
 * a property change the handler causes) does nothing instead of recursing.
 */
#include <functional>
#include <utility>

namespace parvelo {

template <typename... Args>
class Callback {
public:
    using Handler = std::function<void(Args...)>;

    /** Stores `handler`, dropping the one it replaces. */
    void set(Handler handler) { handler_ = std::move(handler); }

    [[nodiscard]] bool has_handler() const { return static_cast<bool>(handler_); }

    /** Calls the handler with `args`; without a handler, or while the handler
     *  is already running, does nothing. */
    void raise(Args... args) {
        if (!handler_) {
            return;
        }
        Handler running = std::exchange(handler_, nullptr);
        running(std::move(args)...);
        // A handler that installed a replacement for itself keeps the new one.
        if (!handler_) {
            handler_ = std::move(running);
        }
    }

private:
    Handler handler_;
};

}  // namespace parvelo
