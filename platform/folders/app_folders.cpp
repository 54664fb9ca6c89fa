/*
 * Resolves each folder from the environment anew on every call, with no caching and without
 * creating or checking the folder on disk. Both XDG lookups share one helper, and HOME must pass
 * the same absolute-path test as the XDG variables.
 */
#include "platform/folders/app_folders.h"

#include <cstdlib>
#include <string_view>

namespace parvelo::platform {
namespace {

// The XDG rules ignore relative values: only an absolute path counts as set.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// With HOME=/home/u and the variable unset or relative, ".config" gives /home/u/.config.
std::optional<std::filesystem::path> xdg_dir(const char* variable, std::string_view fallback_below_home) {
    if (auto set = absolute_env(variable)) return set;
    if (auto home = absolute_env("HOME")) return *home / fallback_below_home;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> local_app_data_dir() {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path temp_dir() {
    if (auto set = absolute_env("TMPDIR")) return *set;
    return "/tmp";
}

}  // namespace parvelo::platform
