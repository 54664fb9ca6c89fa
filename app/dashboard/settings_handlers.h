#pragma once
/** The handlers of the settings dialog: opening it, saving it (the Project
 *  look-up, the Shopify test and store, `config.toml`, a new data client),
 *  cancelling it, and storing or clearing the two tokens.
 *
 *  The two checks of a save and the Discord guild look-up wait on the
 *  network, so they run as background jobs; while a save's job runs,
 *  `settings_saving` is true and further saves are ignored, and its result is
 *  applied on the UI thread. A save whose dialog was cancelled or reopened in
 *  the meantime is dropped. A typed token leaves the window's properties as
 *  soon as it is stored and whenever the dialog closes. */
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/settings_checks.h"
#include "integrations/discord/discord_client.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace parvelo {

class MainWindow;
class SecretStore;

/** The fixed keyring references of the two tokens. */
inline constexpr std::string_view shopify_token_reference = "wincred:shopify/token";
inline constexpr std::string_view discord_token_reference = "wincred:discord/bot-token";

/** What the settings handlers reach besides the window; tests replace each. */
struct SettingsServices {
    /** The desktop keyring when null. */
    std::shared_ptr<const SecretStore> secrets;
    GhLocator locate_gh;
    ShopifyProbe shopify;
    DiscordEndpoints discord;
    /** The data client for a configuration just saved or read again: a
     *  `LiveClient` over `secrets` whose results reach the context when
     *  unset. Its failure (the database does not open) ends the process. */
    std::function<std::expected<CurrentClient, std::string>(const AppConfig&)> build_client;
};

/** The settings handlers' own UI-thread state. */
struct SettingsSession {
    SettingsServices services;
    /** Counts saves, cancels and openings; a save's result applies only while
     *  it is still the latest of them. */
    std::uint64_t generation = 0;
};

/** Registers the six handlers; unset services get their defaults. */
void register_settings_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                SettingsServices services = {});

void handle_open_settings(DashboardContext& context, SettingsSession& session);
void handle_save_settings(DashboardContext& context, const std::shared_ptr<SettingsSession>& session);
void handle_cancel_settings(DashboardContext& context, SettingsSession& session);
void handle_clear_shopify_token(DashboardContext& context, SettingsSession& session);
void handle_save_discord_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session);
void handle_clear_discord_token(DashboardContext& context, SettingsSession& session);

}  // namespace parvelo
