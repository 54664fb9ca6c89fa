#pragma once
/** The per-user folders the program keeps its files in.
 *
 * On this platform they follow the XDG base-directory rules: the "roaming"
 * application-data folder (configuration, database, avatar cache) is
 * $XDG_CONFIG_HOME, the "local" one (archive store) is $XDG_DATA_HOME, and
 * child-process scratch files go under $TMPDIR. Callers keep the folder names
 * of their own ("Parvelo", "par-velo") below these roots.
 */
#include <filesystem>
#include <optional>

namespace parvelo::platform {

/** $XDG_CONFIG_HOME, else ~/.config; none when neither can be determined. */
[[nodiscard]] std::optional<std::filesystem::path> roaming_app_data_dir();

/** $XDG_DATA_HOME, else ~/.local/share; none when neither can be determined. */
[[nodiscard]] std::optional<std::filesystem::path> local_app_data_dir();

/** $TMPDIR, else /tmp. */
[[nodiscard]] std::filesystem::path temp_dir();

}  // namespace parvelo::platform
