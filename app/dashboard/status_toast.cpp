#include "app/dashboard/status_toast.h"

#include "app/ui/main_window.h"
#include "common/fatal/programming_error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace parvelo {

bool usable_window(const QPointer<MainWindow>& window) {
    // A window already closed is a normal event at shutdown; work on it from
    // another thread is the caller's bug.
    if (!window) return false;
    return expect_rule(window->thread() == QThread::currentThread(), "window work off the UI thread");
}

void show_status_toast(QPointer<MainWindow> window, std::string text, StatusToastOptions options,
                       const TimerStarter& toast_timer) {
    if (!usable_window(window)) return;
    window->set_toast_is_error(options.is_error);
    window->set_toast_text(std::move(text));
    window->set_toast_has_undo(options.has_undo);
    window->set_toast_visible(true);
    toast_timer(window, std::chrono::seconds(5), [](MainWindow& w) {
        w.set_toast_visible(false);
        w.set_toast_has_undo(false);
    });
}

void show_direct_toast(QPointer<MainWindow> window, std::string text, DirectToastOptions options,
                       std::chrono::milliseconds hide_after, const TimerStarter& toast_timer) {
    if (!usable_window(window)) return;
    const std::optional<bool> has_undo = options.has_undo;
    window->set_toast_is_error(options.is_error);
    window->set_toast_text(std::move(text));
    if (has_undo) window->set_toast_has_undo(*has_undo);
    window->set_toast_visible(true);
    const bool hides_undo = window->get_toast_has_undo() && !has_undo;
    toast_timer(window, hide_after, [hides_undo](MainWindow& w) {
        w.set_toast_visible(false);
        if (hides_undo) w.set_toast_has_undo(false);
    });
}

std::string_view failure_reason_words(FailureReason reason) {
    switch (reason) {
        case FailureReason::github_unanswered: return "GitHub did not answer";
        case FailureReason::github_sign_in: return "GitHub did not accept gh's sign-in";
        case FailureReason::github_not_configured: return "no GitHub Project is set in Settings";
        case FailureReason::github_no_item: return "the recipient has no GitHub Project item";
        case FailureReason::github_no_field: return "the GitHub Project has no field for it";
        case FailureReason::gh_not_found: return "the GitHub command-line tool (gh) was not found";
        case FailureReason::local_database: return "the local database could not be written";
    }
    (void)expect_rule(false, "a failure reason without words");
    return "GitHub did not answer";
}

std::string failure_toast_text(std::string_view action, FailureReason reason) {
    std::string text = "Could not ";
    text += action;
    text += ": ";
    text += failure_reason_words(reason);
    text += '.';
    return text;
}

std::expected<void, std::string> copy_text_to_clipboard(const std::string& text) {
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard() : nullptr;
    if (clipboard == nullptr) return std::unexpected("Failed to set clipboard text: no clipboard available");
    const QString value = QString::fromStdString(text);
    clipboard->setText(value, QClipboard::Clipboard);
    if (clipboard->text(QClipboard::Clipboard) != value) {
        return std::unexpected("Failed to set clipboard text: the clipboard did not take the text");
    }
    return {};
}

}  // namespace parvelo
