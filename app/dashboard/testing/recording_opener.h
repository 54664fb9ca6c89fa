#pragma once
// A link opener that launches nothing: it keeps every address it is asked to
// open and every window it is asked to raise, and refuses the schemes it is told to.
#include "app/dashboard/cards/card_link_handlers.h"

#include <expected>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace parvelo::testing_support {

class RecordingOpener final : public LinkOpener {
public:
    std::vector<std::string> opened;
    std::vector<std::string> raised;
    std::set<std::string> failing_schemes;

    std::expected<void, std::string> open(const std::string& address) override {
        std::lock_guard lock(mutex);
        opened.push_back(address);
        if (failing_schemes.contains(address.substr(0, address.find(':')))) return std::unexpected("no handler");
        return {};
    }
    std::expected<void, std::string> launch_and_wait(const std::string& address) override { return open(address); }
    void raise_window_titled(const std::string& title_part) override {
        std::lock_guard lock(mutex);
        raised.push_back(title_part);
    }
    /** What was opened and raised so far, read under the lock (launches run as jobs). */
    [[nodiscard]] std::vector<std::string> opened_now() {
        std::lock_guard lock(mutex);
        return opened;
    }
    [[nodiscard]] std::vector<std::string> raised_now() {
        std::lock_guard lock(mutex);
        return raised;
    }

    std::mutex mutex;
};

}  // namespace parvelo::testing_support
