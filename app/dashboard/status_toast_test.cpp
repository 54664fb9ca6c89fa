// Window work off the UI thread is a programming error: it aborts a debug
// build, and a release build keeps the silent guard; a closed window is a
// normal event in both.
#include "app/dashboard/status_toast.h"

#include "app/dashboard/testing/dashboard_fixture.h"

#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

bool usable_from_another_thread(const QPointer<MainWindow>& window) {
    bool usable = true;
    std::thread([&] { usable = usable_window(window); }).join();
    return usable;
}

TEST_F(Dashboard, AClosedWindowIsNotUsableAndNotAnError) {
    QPointer<MainWindow> window(window_.get());
    EXPECT_TRUE(usable_window(window));
    window_.reset();
    EXPECT_FALSE(usable_window(window));
}

#ifndef NDEBUG
TEST_F(Dashboard, WindowWorkOffTheUiThreadAbortsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QPointer<MainWindow> window(window_.get());
    EXPECT_DEATH((void)usable_from_another_thread(window), "programming error: window work off the UI thread");
}
#else
TEST_F(Dashboard, WindowWorkOffTheUiThreadIsRefusedInARelease) {
    EXPECT_FALSE(usable_from_another_thread(QPointer<MainWindow>(window_.get())));
}
#endif

}  // namespace
}  // namespace parvelo
