#include "platform/windows/raise_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace parvelo::platform {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RaiseWindow, DoesNothingWithoutAnX11Display) {
    {
        ScopedEnv display("DISPLAY", nullptr);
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
