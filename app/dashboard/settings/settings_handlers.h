#pragma once
/** The handlers of the settings dialog: opening it, saving it (the Project
 *  look-up, the Shopify test and store, `config.toml`, a new data client),
 *  cancelling it, and storing or clearing the two tokens.
 *
 *  The two checks of a save, the building of a new data client (opening the
 *  database, finding `gh`) and the Discord guild look-up wait on other
 *  processes or the network, so they run as background jobs; the keyring and
 *  `config.toml` are used on the UI thread only, so no two handlers ever
 *  write the file at once. While a save's jobs run, `settings_saving` is true
 *  and further saves are ignored. A save whose dialog was cancelled or
 *  reopened before `config.toml` was written is dropped; once written, its
 *  client is built and becomes the window's client all the same. A client
 *  that cannot be built leaves the program on the client it has.
 *
 *  A Discord bot token, by "Save Token" or with "Save Settings", is first
 *  checked with Discord (`check_bot_token`, on a job): one Discord does not
 *  take is never stored, the stored one keeps working, and the dialog says
 *  why (`discord_token_message`). The check's answer lists the bot's guilds,
 *  which gives a configuration without a guild its guild.
 *
 *  The Discord reference and guild reach the running client as soon as they
 *  are saved, so a token stored or cleared takes effect without a new client.
 *  A typed token leaves the window's properties as soon as it is stored and
 *  whenever the dialog closes. */
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/settings/settings_checks.h"
#include "integrations/discord/discord_client.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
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
    /** The data client for a configuration just saved or read again, with
     *  `receiver` for its sync results; called on a job thread. A `LiveClient`
     *  over `secrets` when unset. Its error (the database does not open) is
     *  shown, and the window keeps its client. */
    std::function<std::expected<CurrentClient, std::string>(const AppConfig&, SyncResultReceiver receiver)> build_client;
};

/** The settings handlers' own UI-thread state. */
struct SettingsSession {
    SettingsServices services;
    /** Counts saves, cancels and openings; a save's result applies only while
     *  it is still the latest of them. */
    std::uint64_t generation = 0;
    /** Held by the job that builds a client until its result is posted: each
     *  client stops the threads of the one built before it, so clients are
     *  built one at a time and reach the window in the order they were built. */
    std::mutex building;
};

/** Registers the six handlers; unset services get their defaults. */
void register_settings_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                SettingsServices services = {});

void handle_open_settings(DashboardContext& context, SettingsSession& session);
void handle_save_settings(DashboardContext& context, const std::shared_ptr<SettingsSession>& session);
void handle_cancel_settings(DashboardContext& context, SettingsSession& session);
void handle_clear_shopify_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session);
void handle_save_discord_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session);
void handle_clear_discord_token(DashboardContext& context, SettingsSession& session);

}  // namespace parvelo
