/*
 * Opens a card's Discord, order and customer links after checking that each has an allowed form.
 * The two Shopify pages open directly on the UI thread through a shared template that reads the
 * field, calls the opener and shows its error. The Discord message goes through a job, because its
 * launch blocks until the launcher ends, and a failure is posted back to the UI thread for the
 * toast. All of them use the context's opener, which is created on first use and then kept there.
 */
#include "app/dashboard/cards/card_link_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_edits.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"
#include "common/text/decimal.h"
#include "platform/windows/raise_window.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace parvelo {
namespace {

constexpr const char* discord_dm_failure = "Failed to open Discord DM: ";
constexpr const char* shopify_failure = "Failed to open Shopify URL: ";
constexpr std::size_t longest_discord_id = 20;  // a 64-bit snowflake
// xdg-open returns once the handler has started; one still running this long
// is waiting on a handler that took the address.
constexpr int launcher_wait_ms = 10000;

class SystemLinkOpener final : public LinkOpener {
public:
    std::expected<void, std::string> open(const std::string& address) override {
        const QString text = QString::fromStdString(address);
        if (const QUrl url(text); url.isValid()) {
            if (QDesktopServices::openUrl(url)) return {};
            return std::unexpected("no handler opened " + url.scheme().toStdString() + " addresses");
        }
        // True here means only that xdg-open started; whether a handler took the address stays
        // unknown, which is why the Discord path uses `launch_and_wait`.
        if (QProcess::startDetached(QStringLiteral("xdg-open"), {text})) return {};
        return std::unexpected(std::string("xdg-open could not be started"));
    }
    std::expected<void, std::string> launch_and_wait(const std::string& address) override {
        QProcess launcher;
        launcher.setProgram(QStringLiteral("xdg-open"));
        launcher.setArguments({QString::fromStdString(address)});
        launcher.setStandardOutputFile(QProcess::nullDevice());
        launcher.setStandardErrorFile(QProcess::nullDevice());
        launcher.start();
        if (!launcher.waitForStarted()) return std::unexpected(std::string("xdg-open could not be started"));
        // Still running: a handler took the address. Only the launcher is
        // ended with the process object; the handler it started runs on.
        if (!launcher.waitForFinished(launcher_wait_ms)) return {};
        // The exit code means something only after a normal exit, so a crash is ruled out before
        // the code is read.
        if (launcher.exitStatus() != QProcess::NormalExit) return std::unexpected(std::string("xdg-open crashed"));
        if (launcher.exitCode() != 0) {
            return std::unexpected("xdg-open exited with status " + std::to_string(launcher.exitCode()));
        }
        return {};
    }
    void raise_window_titled(const std::string& title_part) override {
        // Raising is done only under X11 ("xcb"); on other platforms the call does nothing.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        (void)platform::raise_first_window_titled(title_part);
    }
};

// The length is tested first: 21 digits are refused without looking at them, and "123 456" fails
// on its blank.
bool is_discord_user_id(const std::string& text) {
    return text.size() <= longest_discord_id && is_ascii_digits(text);
}

// The field is passed as a member pointer and the opening as a function, so the order and customer
// links share the same row checks and error toast.
template <typename Open>
void open_field_of_row(DashboardContext& context, int card_index, RowText CardData::* field, Open open) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    const std::string value = (*row).*field;
    // A card without this link is no error, so the click passes without a toast.
    if (value.empty()) return;
    if (auto opened = open(link_opener_of(context), value); !opened) {
        show_status_toast(context.window, opened.error(), {.is_error = true}, context.toast_timer);
    }
}

}  // namespace

std::shared_ptr<LinkOpener> system_link_opener() { return std::make_shared<SystemLinkOpener>(); }

// The reference points into the context's shared pointer, so it holds only while the context keeps
// that opener; a job needs its own shared pointer instead.
LinkOpener& link_opener_of(DashboardContext& context) {
    if (!context.link_opener) context.link_opener = system_link_opener();
    return *context.link_opener;
}

std::optional<QUrl> safe_https_address(const std::string& text) {
    // Control characters and blanks are never part of an address we open.
    if (std::any_of(text.begin(), text.end(), [](char c) {
            // Without the cast, bytes from 0x80 up are negative where char is signed: 0xC3 would
            // be -61, below 0x20, and every non-ASCII letter would be refused as a control
            // character.
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f;
        })) {
        return std::nullopt;
    }
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::expected<void, std::string> open_discord_dm(LinkOpener& opener, const std::string& user_id) {
    // Checked again here although the click handler checks it, since this function can be called
    // directly and builds addresses from the id.
    if (!is_discord_user_id(user_id)) return std::unexpected(std::string(discord_dm_failure) + "not a Discord user id");
    // A failed deep link is not reported; its error is dropped and the web page is tried instead.
    if (opener.launch_and_wait("discord://-/users/" + user_id)) {
        opener.raise_window_titled("Discord");
        return {};
    }
    auto fallback = opener.launch_and_wait("https://discord.com/users/" + user_id);
    // Only the fallback's error reaches the user, so the text tells why the web page did not open.
    if (!fallback) return std::unexpected(discord_dm_failure + fallback.error());
    return {};
}

std::expected<void, std::string> open_shopify_url(LinkOpener& opener, const std::string& address) {
    const auto url = safe_https_address(address);
    if (!url) return std::unexpected(std::string(shopify_failure) + "only https addresses are opened");
    // The opener gets the parsed address written out again in encoded form, not the text of the
    // row.
    auto opened = opener.open(url->toString(QUrl::FullyEncoded).toStdString());
    if (!opened) return std::unexpected(shopify_failure + opened.error());
    return {};
}

void handle_open_discord_dm_clicked(DashboardContext& context, int card_index) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row || row->discord_user_id.empty()) return;
    // Testing before the job starts gives the refusal toast during the click itself.
    if (!is_discord_user_id(row->discord_user_id)) {
        show_status_toast(context.window, std::string(discord_dm_failure) + "not a Discord user id", {.is_error = true},
                          context.toast_timer);
        return;
    }
    // Whether a handler took the deep link is known only when the launcher
    // ends, which the UI thread does not wait for.
    std::shared_ptr<LinkOpener> opener = context.link_opener ? context.link_opener : system_link_opener();
    // This copy has to be made before the lambda below moves `opener` away.
    if (!context.link_opener) context.link_opener = opener;
    // The job owns the opener, the id and the link, so it needs neither the row nor the context
    // reference while it blocks on its own thread.
    start_job(context, JobKind::DiscordDmOpen, [opener = std::move(opener), user_id = row->discord_user_id, link = job_link(context)] {
        auto opened = open_discord_dm(*opener, user_id);
        if (opened) return;
        // The toast uses the context handed over on the UI thread, not the `context` of the click,
        // which the job does not capture.
        post_to_ui(link, [text = std::move(opened.error())](DashboardContext& shown_in) {
            show_status_toast(shown_in.window, text, {.is_error = true}, shown_in.toast_timer);
        });
    });
}

void handle_view_order(DashboardContext& context, int card_index) {
    open_field_of_row(context, card_index, &CardData::shopify_order_url, open_shopify_url);
}

void handle_view_customer(DashboardContext& context, int card_index) {
    open_field_of_row(context, card_index, &CardData::shopify_customer_url, open_shopify_url);
}

void register_card_link_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context) {
    // Each callback holds a share of the context, so the context lives at least as long as the
    // window keeps these callbacks.
    auto c = context;
    window.on_open_discord_dm_clicked([c](int index) { handle_open_discord_dm_clicked(*c, index); });
    window.on_view_order([c](int index) { handle_view_order(*c, index); });
    window.on_view_customer([c](int index) { handle_view_customer(*c, index); });
}

}  // namespace parvelo
