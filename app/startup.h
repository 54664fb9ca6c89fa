#pragma once
/** The program's start-up, the steps that need no window: the configuration
 * (completing the Discord guild when it is missing), the data client, the
 * "Purpose" options of the Project and the Discord token check.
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

/** What tests (and nothing else) change about start-up. */
struct StartupOptions {
    LiveClientOptions live;
    /** The keyring the two tokens are read from; the desktop keyring when null. */
    std::shared_ptr<const SecretStore> secrets;
    DiscordEndpoints discord;
    /** The Project client for the "Purpose" options; `gh` from PATH when unset. */
    std::function<std::expected<ProjectClientPtr, GhError>()> project_client;
};

/** What start-up hands to the window and the dashboard controller. */
struct CoreStartup {
    /** The loaded configuration; absent offline. */
    std::optional<AppConfig> config;
    /** The data client of the whole run: the live client, or `NoopClient` offline. */
    std::shared_ptr<DataClient> data_client;
    /** The same client as `LiveClient`, for its store, flag and lists; null offline. */
    std::shared_ptr<LiveClient> live_client;
    /** The options of the Project field "Purpose", in the Project's order; empty when not fetched. */
    std::vector<SelectOption> purpose_options;
    /** Live with a Discord bot reference whose token resolves. */
    bool discord_token_configured = false;
    /** 0 ("Not configured") offline, 1 ("Connecting...") live. */
    std::int32_t connection_status = connection_status::not_configured;
};

/** When the configuration names a bot token but no guild, takes the bot's first
 *  guild from Discord, stores its id in `config` and saves the file (a failed
 *  save is dropped). Writes the "[discord] ..." lines; quiet when `bot_token`
 *  (the token the bot reference resolved to) is absent. */
void complete_discord_guild(AppConfig& config, const std::optional<std::string>& bot_token,
                            const DiscordEndpoints& endpoints);

/** Runs the window-less start-up steps in order. The error is one of the fatal
 *  failures of building the live client; the caller ends the process with it. */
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
