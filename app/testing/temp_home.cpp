/*
 * Points the process's environment into a fresh folder and undoes that on destruction. Each change
 * first logs the old value through remember, and the destructor replays the log.
 */
#include "app/testing/temp_home.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace parvelo::testing_support {

TempHome::TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "parvelo-home-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories(config_dir());
    std::filesystem::create_directories(data_dir());
    set_env("XDG_CONFIG_HOME", config_dir().string());
    set_env("XDG_DATA_HOME", data_dir().string());
    set_env("HOME", root_.string());
}

TempHome::~TempHome() {
    // Newest first: a variable changed twice has two entries, and the oldest, its value before
    // this object, must be written last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) {
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            ::unsetenv(it->first.c_str());
        }
    }
    std::error_code ec;
    // Removal needs rights on the root that a test may have taken away. The error code keeps both
    // calls from throwing out of the destructor.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root_, ec);
}

void TempHome::remember(const std::string& name) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void TempHome::set_env(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void TempHome::unset_all() {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
        remember(name);
        ::unsetenv(name);
    }
}

void TempHome::prepend_path(const std::filesystem::path& folder) {
    const char* old = std::getenv("PATH");
    std::string value = folder.string();
    // An empty PATH adds no trailing colon, which would stand for the current directory.
    if (old != nullptr && *old != '\0') value += ":" + std::string(old);
    set_env("PATH", value);
}

}  // namespace parvelo::testing_support
