#pragma once
/** The program's start-up, the steps that need no window and no network:
 * the configuration, the Discord token check and the data client. The two
 * network look-ups of start-up, the Discord guild and the "Purpose" options
 * of the Project, are separate calls: the window runs them in the
 * background once it shows the cache, the headless program after
 * `start_core`.
 *
 * The window's start-up wraps `start_core`: it creates the window first,
 * hands in a receiver whose `post_to_ui` posts to the window's event loop and
 * whose `on_sync_complete` is the dashboard's, then fills its models from what
 * `start_core` returns. Until then the headless program (`run_headless`) uses
 * `HeadlessEventLoop` on the main thread as the UI thread.
 */
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/config.h"
#include "common/fatal/exit_fatal.h"
#include "app/data_client.h"
#include "app/live_client.h"
#include "integrations/discord/discord_client.h"
#include "service/entities/project_client.h"

namespace parvelo {

class SecretStore;

/** Makes the Project client the "Purpose" options are read with; its runs
 *  take the given options, which carry the data client's stop flag. */
using ProjectClientMaker = std::function<std::expected<ProjectClientPtr, GhError>(const GhRunnerOptions&)>;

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
    /** 0 ("Not configured") offline, 1 ("Connecting...") live. */
    std::int32_t connection_status = connection_status::not_configured;
};

/** The configuration names a bot token but no guild (a present but empty
 *  guild id counts as present: the user chose none). */
[[nodiscard]] bool needs_discord_guild(const AppConfig& config);

/** Asks Discord for the bot's guilds and takes the first, writing the
 *  "[discord] ..." line of each outcome; none when the look-up failed or the
 *  bot is in no guild. Blocks on the network. */
[[nodiscard]] std::optional<DiscordGuild> detect_discord_guild(std::string_view bot_token,
                                                               const DiscordEndpoints& endpoints);

/** Sets the guild id of `config` and saves the file; a failed save is dropped,
 *  and `config` keeps the id either way. */
void store_discord_guild(AppConfig& config, const std::string& guild_id);

/** Start-up's guild step in one call, for a configuration that needs a guild:
 *  resolves the bot token through `secrets` (quiet when it does not resolve),
 *  then `detect_discord_guild` and `store_discord_guild`. Blocks on the network. */
void complete_discord_guild(AppConfig& config, const SecretStore& secrets, const DiscordEndpoints& endpoints);

/** The options of the Project field "Purpose" of the configured Project, in
 *  the Project's order. Empty, without a call, for an empty Project node id;
 *  empty and quiet when `make` (`gh` from PATH when unset) finds no `gh`;
 *  empty after "[startup] Failed to fetch Purpose options: {}" when the
 *  fetch fails. Blocks on `gh`. */
[[nodiscard]] std::vector<SelectOption> fetch_purpose_options(const AppConfig& config, const ProjectClientMaker& make,
                                                              const GhRunnerOptions& gh);

/** Runs the window-less start-up steps in order, none of which waits on the
 *  network. The error is one of the fatal failures of building the live
 *  client; the caller ends the process with it. */
[[nodiscard]] std::expected<CoreStartup, std::string> start_core(SyncResultReceiver receiver,
                                                                 StartupOptions options = {});

/** The headless program's stand-in for the UI event loop: closures posted from
 *  any thread run on the thread that calls `run_for`, in the order posted.
 *  Closures posted after `close` are dropped, as with a loop that has ended. */
class HeadlessEventLoop {
public:
    void post(std::function<void()> closure);
    /** Runs posted closures until `timeout` passes or `close` is called. */
    void run_for(std::chrono::milliseconds timeout);
    /** Ends `run_for` and drops what is still queued. */
    void close();
    [[nodiscard]] bool closed() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool closed_ = false;
};

/** The headless program: start-up, then sync passes (a summary line after
 *  each) until SIGINT or SIGTERM; then the threads are stopped and joined.
 *  Gives the process's exit status. */
[[nodiscard]] int run_headless(StartupOptions options = {});

}  // namespace parvelo
