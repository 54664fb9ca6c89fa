#pragma once
/** Replacing a file's contents so that a reader sees either the old file or the new one, whole.
 *
 * Used for config.toml, the archive store and the avatar cache. The bytes go to
 * a hidden temporary file beside the target (mode 0600), are synced
 * to disk and renamed over the target: a crash or a full disk mid-write leaves
 * the previous file as it was, and two writers never interleave. On failure the
 * temporary file is removed.
 */
#include <expected>
#include <filesystem>
#include <string_view>

namespace parvelo::platform {

/** The step that failed, so each caller can word its own message. */
enum class AtomicWriteStep { create, write, flush, rename };

struct AtomicWriteError {
    AtomicWriteStep step;
    int error;  // errno of the failed call
};

[[nodiscard]] std::expected<void, AtomicWriteError> write_file_atomically(const std::filesystem::path& target,
                                                                          std::string_view bytes);

}  // namespace parvelo::platform
