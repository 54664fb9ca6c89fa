/*
 * Shows and hides the window's toast, turns error texts into the short reasons a toast gives, and
 * copies text to the clipboard. Both toast functions first pass `usable_window`, then write the
 * window's toast properties and hand the hiding to the caller's `toast_timer`. A failure travels
 * as text through `failure_reason_of` to a `FailureReason`, which `failure_toast_text` puts into a
 * sentence using `failure_reason_words`. No state is kept here: what is showing lives in the
 * window's own properties.
 */
#include "app/dashboard/status_toast.h"

#include "app/ui/main_window.h"
#include "common/fatal/programming_error.h"
#include "integrations/github/gh_error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

namespace parvelo {

bool usable_window(const QPointer<MainWindow>& window) {
    // A window already closed is a normal event at shutdown; work on it from
    // another thread is the caller's bug.
    if (!window) return false;
    // The null test above must come first, because this line dereferences the window to compare
    // threads.
    return expect_rule(window->thread() == QThread::currentThread(), "window work off the UI thread");
}

void show_status_toast(QPointer<MainWindow> window, std::string text, StatusToastOptions options,
                       const TimerStarter& toast_timer) {
    if (!usable_window(window)) return;
    window->set_toast_is_error(options.is_error);
    window->set_toast_text(std::move(text));
    window->set_toast_has_undo(options.has_undo);
    // Made visible last, so the toast does not appear with the colours, text or Undo of the one
    // before it.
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
    // Left out, the flag keeps what an earlier toast set, so an Undo still on offer survives this
    // toast's text.
    if (has_undo) window->set_toast_has_undo(*has_undo);
    window->set_toast_visible(true);
    // Read after the write above and fixed at show time, not when the timer fires. With an earlier
    // Undo showing and no `has_undo` given it is true; with either value given it is false and the
    // hide leaves the flag alone.
    const bool hides_undo = window->get_toast_has_undo() && !has_undo;
    toast_timer(window, hide_after, [hides_undo](MainWindow& w) {
        w.set_toast_visible(false);
        if (hides_undo) w.set_toast_has_undo(false);
    });
}

// The phrases are literals, so the returned view stays valid. They carry no full stop, since
// `failure_toast_text` puts them after a colon and adds one.
std::string_view failure_reason_words(FailureReason reason) {
    switch (reason) {
        case FailureReason::github_unanswered: return "GitHub did not answer";
        case FailureReason::github_sign_in: return "GitHub did not accept gh's sign-in";
        case FailureReason::github_not_configured: return "no GitHub Project is set in Settings";
        case FailureReason::github_no_item: return "the recipient has no GitHub Project item";
        case FailureReason::github_no_field: return "the GitHub Project has no field for it";
        case FailureReason::gh_not_found: return "the GitHub command-line tool (gh) was not found";
        case FailureReason::local_database: return "the local database could not be written";
        case FailureReason::card_not_stored: return "the card is not in the local database";
        case FailureReason::recipient_not_stored: return "the card's recipient is not in the local database";
        case FailureReason::card_has_recipient: return "the card already has a recipient";
        case FailureReason::no_shopify_customer: return "the order has no Shopify customer";
        case FailureReason::offline: return "the dashboard is not connected";
    }
    (void)expect_rule(false, "a failure reason without words");
    return "GitHub did not answer";
}

FailureReason failure_reason_of(std::string_view error) {
    // Matches the fixed text on both sides of an id and ignores the id: "Recipient 'zed' not found
    // in SQLite" fits whatever stands between the quotes. The end matters, as two reasons share
    // the start "Recipient '".
    const auto quoted_then = [&](std::string_view start, std::string_view end) {
        return error.starts_with(start) && error.ends_with(end);
    };
    // The store's own texts, and the queue of issue updates it holds.
    // A recipient the store does not hold was never written: saying the write
    // failed would send the user after a disk that is fine.
    if (quoted_then("Recipient '", "not found in SQLite")) return FailureReason::recipient_not_stored;
    if (error.starts_with("SQLite") || error.starts_with("Could not queue the card's issue update")) {
        return FailureReason::local_database;
    }
    if (error.starts_with("Card not found: ")) return FailureReason::card_not_stored;
    if (quoted_then("Card '", "is not an unassigned card")) return FailureReason::card_has_recipient;
    // The offline client's refusals (`offline_error_text`) and a client's own
    // "offline: {why}".
    if (error.starts_with("offline:")) return FailureReason::offline;
    // Compares with the toast's own wording, so rewording that phrase also changes which error
    // text is recognised here.
    if (error == failure_reason_words(FailureReason::no_shopify_customer)) return FailureReason::no_shopify_customer;
    if (quoted_then("Recipient '", "has no github_item_id")) return FailureReason::github_no_item;
    if (error == "GitHub project not configured") return FailureReason::github_not_configured;
    if (error.starts_with("gh CLI not found")) return FailureReason::gh_not_found;
    if (quoted_then("Field '", "not found in GH Project")) return FailureReason::github_no_field;
    // Asked only after the fixed texts, so they win over whatever this finds in the message.
    if (is_auth_failure(error)) return FailureReason::github_sign_in;
    return FailureReason::github_unanswered;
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
    // The cast gives null both without an application object and with one that is not a GUI
    // application, so `clipboard()` is called only when a QGuiApplication exists.
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard() : nullptr;
    if (clipboard == nullptr) return std::unexpected("Failed to set clipboard text: no clipboard available");
    const QString value = QString::fromStdString(text);
    clipboard->setText(value, QClipboard::Clipboard);
    // `setText` returns nothing, so reading the text back is how a refused write is noticed.
    if (clipboard->text(QClipboard::Clipboard) != value) {
        return std::unexpected("Failed to set clipboard text: the clipboard did not take the text");
    }
    return {};
}

}  // namespace parvelo
