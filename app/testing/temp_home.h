#pragma once
/** A throw-away home for one test: a fresh folder with XDG_CONFIG_HOME (the
 * "roaming" folder of config.toml and parvelo.db), XDG_DATA_HOME and HOME
 * pointing into it. The variables are put back and the folder removed when
 * the object dies, so tests never touch the user's own files or each other.
 */
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace parvelo::testing_support {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    /** $XDG_CONFIG_HOME: config.toml and parvelo.db live in its "Parvelo" folder. */
    [[nodiscard]] std::filesystem::path config_dir() const { return root_ / "config"; }
    [[nodiscard]] std::filesystem::path data_dir() const { return root_ / "data"; }
    [[nodiscard]] std::filesystem::path parvelo_dir() const { return config_dir() / "Parvelo"; }

    /** Unsets XDG_CONFIG_HOME, XDG_DATA_HOME and HOME, so no roaming folder can be found. */
    void unset_all();

    /** Sets an environment variable for the life of this object. */
    void set_env(const std::string& name, const std::string& value);

    /** Puts `folder` in front of PATH for the life of this object. */
    void prepend_path(const std::filesystem::path& folder);

private:
    void remember(const std::string& name);

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace parvelo::testing_support
