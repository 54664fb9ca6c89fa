#pragma once

#include <chrono>
#include <cstdint>

namespace parvelo {

/** The wall clock in whole Unix seconds, as the store's marks and the
 *  flusher's back-off read it; a clock set before 1970 gives the epoch. */
[[nodiscard]] inline std::int64_t unix_now() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace parvelo
