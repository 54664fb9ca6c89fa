#include "platform/folders/app_folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using parvelo::platform::local_app_data_dir;
using parvelo::platform::roaming_app_data_dir;
using parvelo::platform::temp_dir;

// Sets or unsets one variable for the life of the guard.
class EnvGuard {
public:
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
    }
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;
private:
    const char* name_;
    std::optional<std::string> old_;
};

struct FolderCase {
    std::optional<std::string> xdg_config, xdg_data, home;
    std::optional<std::string> roaming, local;
};

class AppFoldersTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(AppFoldersTest, FollowsXdgRules) {
    const auto& c = GetParam();
    EnvGuard a("XDG_CONFIG_HOME", c.xdg_config), b("XDG_DATA_HOME", c.xdg_data), h("HOME", c.home);
    auto as_text = [](const std::optional<std::filesystem::path>& p) -> std::optional<std::string> {
        if (!p) return std::nullopt;
        return p->string();
    };
    EXPECT_EQ(as_text(roaming_app_data_dir()), c.roaming);
    EXPECT_EQ(as_text(local_app_data_dir()), c.local);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppFoldersTest, ::testing::Values(
    FolderCase{"/x/cfg", "/x/data", "/home/u", "/x/cfg", "/x/data"},
    FolderCase{std::nullopt, std::nullopt, "/home/u", "/home/u/.config", "/home/u/.local/share"},
    // Relative or empty XDG values are not valid and fall back to HOME.
    FolderCase{"rel/cfg", "", "/home/u", "/home/u/.config", "/home/u/.local/share"},
    FolderCase{std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& param) { return "case" + std::to_string(param.index); });

TEST(TempDir, UsesTmpdirOrTmp) {
    {
        EnvGuard t("TMPDIR", std::string("/var/scratch"));
        EXPECT_EQ(temp_dir(), "/var/scratch");
    }
    EnvGuard t("TMPDIR", std::nullopt);
    EXPECT_EQ(temp_dir(), "/tmp");
}

}  // namespace
