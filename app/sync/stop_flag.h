#pragma once
// The stop flag of a client's background work, as the sync pass and its
// phases see it: set once, never cleared.

#include <atomic>
#include <memory>
#include <string_view>

namespace parvelo {

/** Null never stops. */
using StopFlag = std::shared_ptr<const std::atomic<bool>>;

[[nodiscard]] inline bool stop_requested(const StopFlag& stop) { return stop && stop->load(); }

/** Why a pass or phase that was stopped part-way ended. */
inline constexpr std::string_view sync_stopped_text = "Sync pass stopped";

}  // namespace parvelo
