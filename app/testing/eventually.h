#pragma once
/** Waiting in tests for what another thread does. */
#include <chrono>
#include <thread>

namespace parvelo::testing_support {

/** Polls `done` until it holds or `limit` has passed; says whether it held at the end. */
template <typename Predicate>
[[nodiscard]] bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace parvelo::testing_support
