#include "platform/windows/raise_window.h"

#include "common/testing/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>

namespace parvelo::platform {
namespace {

using testing_support::ScopedEnv;

TEST(RaiseWindow, DoesNothingWithoutAnX11Display) {
    {
        ScopedEnv display("DISPLAY", std::nullopt);
        EXPECT_FALSE(raise_first_window_titled("Discord"));
    }
    {
        ScopedEnv display("DISPLAY", "");
        EXPECT_FALSE(raise_first_window_titled("Discord"));
    }
    {
        // A display nobody serves: opening it fails and nothing is asked.
        ScopedEnv display("DISPLAY", ":9417");
        EXPECT_FALSE(raise_first_window_titled("Discord"));
    }
}

}  // namespace
}  // namespace parvelo::platform
