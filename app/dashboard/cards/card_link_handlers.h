#pragma once
/** The card menu's links out of the program: the recipient's Discord direct
 *  message, the order and the customer pages of the Shopify admin. Only an
 *  https address with a host and the Discord deep link of an all-digit user
 *  id are ever handed to the system; anything else is refused with the
 *  opener's failure text. */
#include "app/dashboard/dashboard_context.h"

#include <QUrl>

#include <expected>
#include <memory>
#include <optional>
#include <string>

namespace parvelo {

class MainWindow;

/** Where links go: the system's URL handler, and the desktop's window
 *  manager for bringing a window forward. Tests put a recording one in the
 *  context. `open` runs on the UI thread; `launch_and_wait` and
 *  `raise_window_titled` on any thread, one call at a time. */
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    /** Launches the address, already checked; the error text is the launcher's own. */
    [[nodiscard]] virtual std::expected<void, std::string> open(const std::string& address) = 0;
    /** Launches the address and waits for the launcher's verdict: an address
     *  no handler takes is an error, not a launch. Blocks; never on the UI thread. */
    [[nodiscard]] virtual std::expected<void, std::string> launch_and_wait(const std::string& address) = 0;
    /** Best effort; a window not found or not raised is no error. */
    virtual void raise_window_titled(const std::string& title_part) = 0;
};

/** QDesktopServices, and the platform's window raising on an X11 session.
 *  The Discord deep link's host "-" is one QUrl does not accept, so an
 *  address QUrl refuses goes to xdg-open as one argument (no shell).
 *  `launch_and_wait` runs xdg-open with the address as one argument and
 *  takes its exit status: 0 launched, anything else "xdg-open exited with
 *  status {}"; a launcher still running after 10 s has found a handler
 *  (it is ended then, the handler it started is not). */
[[nodiscard]] std::shared_ptr<LinkOpener> system_link_opener();

/** The context's opener, the system's one when the context has none yet. */
[[nodiscard]] LinkOpener& link_opener_of(DashboardContext& context);

/** The address when `text` is an https URL with a host, none otherwise. */
[[nodiscard]] std::optional<QUrl> safe_https_address(const std::string& text);

/** The deep link "discord://-/users/{id}", then the web page as fallback,
 *  each through `launch_and_wait`; raises the "Discord" window after a
 *  launched deep link. Blocks: the handler runs it as a job. */
[[nodiscard]] std::expected<void, std::string> open_discord_dm(LinkOpener& opener, const std::string& user_id);
[[nodiscard]] std::expected<void, std::string> open_shopify_url(LinkOpener& opener, const std::string& address);

void register_card_link_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context);

/** Reads the card's Discord user id, refuses one that is not a user id at
 *  once, and opens the DM in a job, whose failure comes back as an error toast. */
void handle_open_discord_dm_clicked(DashboardContext& context, int card_index);
void handle_view_order(DashboardContext& context, int card_index);
void handle_view_customer(DashboardContext& context, int card_index);

}  // namespace parvelo
