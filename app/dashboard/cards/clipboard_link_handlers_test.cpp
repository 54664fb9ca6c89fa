// Copying a card's texts.
#include "app/dashboard/testing/dashboard_fixture.h"

#include <QClipboard>

namespace parvelo {
namespace {

using namespace testing_support;

// Walks both copy actions through success, then the address through a failure and a missing row.
TEST_F(Dashboard, CopyActionsUseTheClipboardAndSayHowItWent) {
    auto with_mail = card("a", "ann", "Delivered");
    with_mail.email = "ann@example.com";
    with_mail.vision_rx_od = "-1.25";
    with_mail.vision_rx_os = "-1.00";
    client_->cards = {with_mail};
    start();
    std::vector<std::string> copied;
    std::optional<std::string> failure;
    // Captures the locals by reference: setting `failure` later changes what this same function
    // returns, and a failed copy is not recorded in `copied`.
    context_->clipboard = [&](const std::string& text) -> std::expected<void, std::string> {
        if (failure) return std::unexpected(*failure);
        copied.push_back(text);
        return {};
    };
    window_->raise_copy_email(0);
    window_->raise_copy_rx(0);
    EXPECT_EQ(copied, (std::vector<std::string>{"ann@example.com", "OD -1.25 / OS -1.00"}));
    EXPECT_EQ(window_->get_toast_text(), "Copied to clipboard");
    // Two copies succeeded but only one timer waits here: the address toast starts one, while Copy
    // Rx shows its result on the card and not through this timer.
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, milliseconds(1500));
    failure = "Failed to set clipboard text: busy";
    window_->raise_copy_email(0);
    EXPECT_EQ(window_->get_toast_text(), "Failed to set clipboard text: busy");
    EXPECT_TRUE(window_->get_toast_is_error());
    // An error stays for 5000 ms, longer than the 1500 ms of the success toast, which leaves time
    // to read it.
    EXPECT_EQ(timers_.pending.back().delay, milliseconds(5000));
    window_->raise_copy_email(5);  // no such row
    // Still the two texts from the start: the failing copy returned before recording anything, and
    // row 5 never reached the clipboard.
    EXPECT_EQ(copied.size(), 2U);
}

// The card has no address, so the handler must stop before it calls the clipboard at all; an empty
// text would replace what the user had copied.
TEST_F(Dashboard, ACardWithoutAnAddressCopiesNothingAndSaysSo) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    bool touched = false;
    context_->clipboard = [&](const std::string&) -> std::expected<void, std::string> {
        touched = true;
        return {};
    };
    window_->raise_copy_email(0);
    EXPECT_FALSE(touched) << "the clipboard was emptied";
    EXPECT_EQ(window_->get_toast_text(), "This card has no e-mail address to copy");
    EXPECT_TRUE(window_->get_toast_is_error());
}

// "Copied!" on Copy Rx follows a copy that reached the clipboard, by card id.
TEST_F(Dashboard, CopyRxConfirmsOnlyASuccessfulCopy) {
    auto with_rx = card("a", "ann", "Delivered");
    with_rx.vision_rx_od = "-1.25";
    with_rx.vision_rx_os = "-1.00";
    client_->cards = {with_rx, card("b", "bob", "Delivered")};
    start();
    // Captured by reference below, so the same clipboard function fails first and works once this
    // is false.
    bool fail = true;
    context_->clipboard = [&](const std::string&) -> std::expected<void, std::string> {
        if (fail) return std::unexpected(std::string("Failed to set clipboard text: busy"));
        return {};
    };
    auto* states = window_->card_row_states();
    const int row = row_of("a");
    window_->raise_copy_rx(row);
    // Neither the mark nor its timer may start on a failed copy, or the card would claim a copy
    // that never happened.
    EXPECT_FALSE(states->state_of("a").rx_copied);
    EXPECT_FALSE(states->state_of("a").copied_timer_running);
    EXPECT_FALSE(window_->get_toast_visible());  // a failed Copy Rx shows nothing

    fail = false;
    window_->raise_copy_rx(row);
    const auto copied = states->state_of("a");
    EXPECT_TRUE(copied.rx_copied);
    EXPECT_TRUE(copied.copied_timer_running);
    const auto now_ms = duration_cast<milliseconds>(now_.time_since_epoch()).count();
    // The confirmation runs for 2000 ms from the fixture's clock, which moves only when the test
    // moves it, so the end can be compared exactly.
    EXPECT_EQ(copied.copied_timer_deadline, now_ms + 2000);
    EXPECT_FALSE(states->state_of("b").rx_copied);

    // A second copy while the confirmation runs keeps its end.
    now_ += milliseconds(500);
    window_->raise_copy_rx(row);
    // The second copy comes 500 ms later. A restarted confirmation would end at now_ms + 2500; the
    // end staying at now_ms + 2000 shows that it was not restarted.
    EXPECT_EQ(states->state_of("a").copied_timer_deadline, now_ms + 2000);
}

// Uses the real platform clipboard instead of a replaced function, and reads the text back through
// Qt.
TEST(Clipboard, CopiesPlainText) {
    ASSERT_TRUE(copy_text_to_clipboard("OD -1.25 / OS -1.00"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "OD -1.25 / OS -1.00");
}

}  // namespace
}  // namespace parvelo
