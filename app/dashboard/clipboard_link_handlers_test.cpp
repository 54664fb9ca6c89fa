// Copying a card's texts.
#include "app/dashboard/testing/dashboard_fixture.h"

#include <QClipboard>

namespace parvelo {
namespace {

using namespace testing_support;

// The clipboard is replaced by a function that records the text, or fails once `failure` is set,
// so both outcomes can be driven without the system's clipboard.
TEST_F(Dashboard, CopyActionsUseTheClipboardAndSayHowItWent) {
    auto with_mail = card("a", "ann", "Delivered");
    with_mail.email = "ann@example.com";
    with_mail.vision_rx_od = "-1.25";
    with_mail.vision_rx_os = "-1.00";
    client_->cards = {with_mail};
    start();
    std::vector<std::string> copied;
    std::optional<std::string> failure;
    context_->clipboard = [&](const std::string& text) -> std::expected<void, std::string> {
        if (failure) return std::unexpected(*failure);
        copied.push_back(text);
        return {};
    };
    window_->raise_copy_email(0);
    window_->raise_copy_rx(0);
    // The two eye values are joined into one text, each behind its own label.
    EXPECT_EQ(copied, (std::vector<std::string>{"ann@example.com", "OD -1.25 / OS -1.00"}));
    EXPECT_EQ(window_->get_toast_text(), "Copied to clipboard");
    // Two copies showed two toasts, yet one hide timer is pending: the second start replaced the
    // first.
    ASSERT_EQ(timers_.pending.size(), 1U);
    EXPECT_EQ(timers_.pending[0].delay, milliseconds(1500));
    failure = "Failed to set clipboard text: busy";
    window_->raise_copy_email(0);
    EXPECT_EQ(window_->get_toast_text(), "Failed to set clipboard text: busy");
    EXPECT_TRUE(window_->get_toast_is_error());
    // An error stays for 5000 ms, against 1500 ms for a success.
    EXPECT_EQ(timers_.pending.back().delay, milliseconds(5000));
    window_->raise_copy_email(5);  // no such row
    EXPECT_EQ(copied.size(), 2U);
}

// Goes through the real clipboard, which Qt offers only while a `QGuiApplication` exists.
TEST(Clipboard, CopiesPlainText) {
    ASSERT_TRUE(copy_text_to_clipboard("OD -1.25 / OS -1.00"));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "OD -1.25 / OS -1.00");
}

}  // namespace
}  // namespace parvelo
