#pragma once
/** The core every run starts with, the steps that need no window and no
 *  network: the configuration, the Discord token check and the data client.
 *  The window's program and the headless program (startup.h) both call
 *  `start_core` once, on any one thread, before they use the client; the
 *  receiver they hand in decides where the client's results are posted. */
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "app/config.h"
#include "app/connection_status.h"
#include "app/data_client.h"
#include "app/live_client.h"
#include "app/project_client_maker.h"
#include "integrations/discord/discord_client.h"

namespace parvelo {

class SecretStore;

/** What tests (and nothing else) change about start-up. */
struct StartupOptions {
    LiveClientOptions live;
    /** The keyring the two tokens are read from; the desktop keyring when null. */
    std::shared_ptr<const SecretStore> secrets;
    DiscordEndpoints discord;
    /** The Project client for the "Purpose" options; `gh` from PATH when unset. */
    ProjectClientMaker project_client;
};

/** What start-up hands to the window and the dashboard controller. */
struct CoreStartup {
    /** The loaded configuration; absent offline. */
    std::optional<AppConfig> config;
    /** The data client of the whole run: the live client, or `NoopClient` offline. */
    std::shared_ptr<DataClient> data_client;
    /** The same client as `LiveClient`, for its store, flag and lists; null offline. */
    std::shared_ptr<LiveClient> live_client;
    /** Live with a Discord bot reference whose token resolves. */
    bool discord_token_configured = false;
    /** 0 ("Not configured") offline, 1 ("Connecting...") live; offline
     *  because `config.toml` does not read, `config_unreadable`; because
     *  `parvelo.db` will not open, `database_unavailable`. */
    std::int32_t connection_status = connection_status::not_configured;
    /** What kept start-up from its configuration or its database, in the
     *  words the window shows (`startup_problem.h`); empty when nothing did. */
    std::string problem;
    /** Edits waiting in the queue as start-up found it. */
    std::int64_t pending_edit_count = 0;

    /** Offline for want of settings the user can give: the window opens
     *  with the settings dialog. */
    [[nodiscard]] bool needs_settings() const {
        return !config && connection_status != connection_status::database_unavailable;
    }
};

/** Runs the window-less start-up steps in order, none of which waits on the
 *  network. A `config.toml` that does not read and a `parvelo.db` that will
 *  not open leave the program offline, with `problem` saying why; neither
 *  file is changed. The error is one of the fatal failures of building the
 *  live client (a thread that cannot be started); the caller ends the
 *  process with it. */
[[nodiscard]] std::expected<CoreStartup, std::string> start_core(SyncResultReceiver receiver,
                                                                 StartupOptions options = {});

}  // namespace parvelo
