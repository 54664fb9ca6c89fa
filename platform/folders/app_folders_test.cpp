/*
 * Checks the folder lookup by setting environment variables for the length of a scope and
 * comparing the paths returned. The XDG rules run as a table of cases, each giving three variables
 * and the two folders expected from them; the temporary folder has a test of its own.
 */
#include "platform/folders/app_folders.h"

#include "common/testing/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using parvelo::platform::local_app_data_dir;
using parvelo::platform::roaming_app_data_dir;
using parvelo::platform::temp_dir;
using parvelo::testing_support::ScopedEnv;

// The first line holds the inputs, the second the expected results; none as a result means no
// folder could be determined.
struct FolderCase {
    std::optional<std::string> xdg_config, xdg_data, home;
    std::optional<std::string> roaming, local;
};

class AppFoldersTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(AppFoldersTest, FollowsXdgRules) {
    const auto& c = GetParam();
    // All three variables are set in each case, so the result does not depend on the environment
    // of whoever runs the tests.
    ScopedEnv a("XDG_CONFIG_HOME", c.xdg_config), b("XDG_DATA_HOME", c.xdg_data), h("HOME", c.home);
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
        // The inner block ends this override before the next one for the same variable begins.
        ScopedEnv t("TMPDIR", std::string("/var/scratch"));
        EXPECT_EQ(temp_dir(), "/var/scratch");
    }
    ScopedEnv t("TMPDIR", std::nullopt);
    EXPECT_EQ(temp_dir(), "/tmp");
}

}  // namespace
