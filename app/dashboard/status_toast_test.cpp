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

// The data client's refusals reach a toast as the failure they tell; the
// ids and the store's own words in them stay in the log.
TEST(FailureReasonOf, TheDataClientsTextsGiveTheirReasons) {
    struct Case {
        std::string error;
        FailureReason reason;
    };
    const std::vector<Case> cases = {
        {"SQLite card write error: StoreError { kind: Unavailable, message: \"disk I/O error\" }",
         FailureReason::local_database},
        {"SQLite write error: disk full", FailureReason::local_database},
        {"Could not queue the card's issue update: StoreError { busy }", FailureReason::local_database},
        {"Recipient 'zed' not found in SQLite", FailureReason::recipient_not_stored},
        {"Card not found: ann", FailureReason::card_not_stored},
        {"Card 'ada' is not an unassigned card", FailureReason::card_has_recipient},
        {"offline: noop client", FailureReason::offline},
        {"the order has no Shopify customer", FailureReason::no_shopify_customer},
        {"create_draft_item error: GitHub transport error: HTTP 502: Please include `FAKE:0001` when reporting this "
         "issue.",
         FailureReason::github_unanswered},
        {"fetch_items error: GitHub authentication failed", FailureReason::github_sign_in},
        // The fixed starts only: a peer's text that merely mentions them is GitHub's failure.
        {"fetch_items error: GitHub transport error: offline: SQLite", FailureReason::github_unanswered},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure_reason_of(c.error), c.reason) << c.error;
    }
    EXPECT_EQ(failure_toast_text("assign Bea", failure_reason_of("Card 'Bea' is not an unassigned card")),
              "Could not assign Bea: the card already has a recipient.");
    EXPECT_EQ(failure_toast_text("refresh the cards", FailureReason::offline),
              "Could not refresh the cards: the dashboard is not connected.");
}

}  // namespace
}  // namespace parvelo
