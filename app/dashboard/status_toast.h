#pragma once
/** The status toast and the clipboard, UI thread only. */
#include "app/dashboard/dashboard_context.h"

#include <QPointer>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

class MainWindow;

/** How a status toast shows: named so that a call site reads
 *  `{.is_error = true}` rather than a pair of bare booleans. */
struct StatusToastOptions {
    /** The toast offers Undo until it hides. */
    bool has_undo = false;
    /** The toast takes the error colours. */
    bool is_error = false;
};

/** How a direct toast shows. `has_undo` is written only when given. */
struct DirectToastOptions {
    bool is_error = false;
    std::optional<bool> has_undo;
};

/** Shows `text` and hides it (with its Undo) 5 s later. Every toast restarts
 *  the toast's one hide timer (`toast_timer`, see `event_loop_toast_timer`),
 *  so a toast shown later is never hidden by an earlier toast's countdown.
 *  Does nothing when the window is gone (`usable_window`). */
void show_status_toast(QPointer<MainWindow> window, std::string text, StatusToastOptions options,
                       const TimerStarter& toast_timer);

/** A toast a handler writes itself: it restarts the same hide timer with its
 *  own delay and clears `toast_visible`. When `has_undo` is not given and an
 *  Undo still shows, the hide also clears the Undo, which the restarted timer
 *  would otherwise leave offered. */
void show_direct_toast(QPointer<MainWindow> window, std::string text, DirectToastOptions options,
                       std::chrono::milliseconds hide_after, const TimerStarter& toast_timer);

/** Why something the user asked for did not happen, as the window says it.
 *  A peer's own text (`gh`'s error output, an HTTP status line) goes to the
 *  log; a toast says only which of these it was. */
enum class FailureReason {
    github_unanswered,
    github_sign_in,
    github_not_configured,
    github_no_item,
    github_no_field,
    gh_not_found,
    local_database,
    card_not_stored,
    recipient_not_stored,
    card_has_recipient,
    no_shopify_customer,
    offline,
};

/** The reason in the window's words: "GitHub did not answer", "GitHub did
 *  not accept gh's sign-in", "no GitHub Project is set in Settings", "the
 *  recipient has no GitHub Project item", "the GitHub Project has no field
 *  for it", "the GitHub command-line tool (gh) was not found", "the local
 *  database could not be written", "the card is not in the local
 *  database", "the card's recipient is not in the local database", "the card already has a recipient", "the order has no Shopify
 *  customer", "the dashboard is not connected". */
[[nodiscard]] std::string_view failure_reason_words(FailureReason reason);

/** Which failure an error text of the data client, of the Project
 *  write-backs or of the recipient row's save around them
 *  (`RecipientFieldWrites`) tells: read from the fixed starts of their
 *  texts, so that a toast names the failure in the window's words while the
 *  text itself goes to the log. A `gh` run that failed for any other reason
 *  is GitHub not answering, unless its error output speaks of the sign-in. */
[[nodiscard]] FailureReason failure_reason_of(std::string_view error);

/** "Could not {action}: {reason's words}.", e.g. "Could not save the Discord
 *  username: GitHub did not answer." */
[[nodiscard]] std::string failure_toast_text(std::string_view action, FailureReason reason);

/** Replaces the system clipboard's content with `text`; "Failed to set
 *  clipboard text: {}" when it cannot. */
[[nodiscard]] std::expected<void, std::string> copy_text_to_clipboard(const std::string& text);

/** True when `window` exists and this is its thread; false when it is gone.
 *  A call off the window's thread is a programming error: it aborts a debug
 *  build (`expect_rule`) and gives false in a release build. */
[[nodiscard]] bool usable_window(const QPointer<MainWindow>& window);

}  // namespace parvelo
