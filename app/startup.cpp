#include "app/startup.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <utility>

#include "app/noop_client.h"
#include "integrations/github/gh_cli_client.h"
#include "service/secrets/secret_store.h"

namespace parvelo {

void complete_discord_guild(AppConfig& config, const std::optional<std::string>& bot_token,
                            const DiscordEndpoints& endpoints) {
    // A present but empty guild id counts as present: the user chose none.
    if (!config.discord_bot_secret_ref || config.discord_guild_id || !bot_token) return;

    auto guilds = list_bot_guilds(*bot_token, endpoints);
    if (!guilds) {
        std::cerr << "[discord] Guild auto-detect failed: " << guilds.error() << '\n';
        return;
    }
    if (guilds->empty()) {
        std::cerr << "[discord] Bot is not in any guilds\n";
        return;
    }
    const DiscordGuild& guild = guilds->front();
    std::cerr << "[discord] Auto-detected guild: " << guild.name << " (" << guild.id << ")\n";
    config.discord_guild_id = guild.id;
    // The client gets the id from memory even when the file cannot be written.
    (void)save_config(config);
}

std::expected<CoreStartup, std::string> start_core(SyncResultReceiver receiver, StartupOptions options) {
    const std::shared_ptr<const SecretStore> secrets =
        options.secrets ? options.secrets : std::make_shared<const SecretStore>();
    CoreStartup core;
    core.config = load_config();

    if (!core.config) {
        core.data_client = std::make_shared<NoopClient>();
        core.connection_status = connection_status::not_configured;
        return core;
    }

    // One keyring read serves both the guild look-up and the window's flag.
    std::optional<std::string> discord_token;
    if (core.config->discord_bot_secret_ref) {
        if (auto token = secrets->get_secret(*core.config->discord_bot_secret_ref)) discord_token = std::move(*token);
    }
    core.discord_token_configured = discord_token.has_value();
    complete_discord_guild(*core.config, discord_token, options.discord);

    if (!options.live.sync.build_clients) {
        options.live.sync.build_clients = [secrets](const AppConfig& config, const GhRunnerOptions& gh) {
            return build_sync_clients(config, *secrets, gh);
        };
    }
    auto live = LiveClient::create(*core.config, std::move(receiver), std::move(options.live));
    if (!live) return std::unexpected(live.error());
    core.live_client = *live;
    core.data_client = core.live_client;
    // Fills the avatar cache from the avatars branch, whether or not the token resolves.
    if (core.config->discord_bot_secret_ref) {
        if (auto started = core.live_client->start_avatar_sync(); !started) return std::unexpected(started.error());
    }

    if (!core.config->github_project_node_id.empty()) {
        if (!options.project_client) {
            options.project_client = []() -> std::expected<ProjectClientPtr, GhError> {
                auto made = GhCliClient::create();
                if (!made) return std::unexpected(made.error());
                return std::make_shared<const GhCliClient>(std::move(*made));
            };
        }
        if (auto project = options.project_client()) {
            auto fetched = (*project)->fetch_single_select_options(core.config->github_project_node_id, "Purpose");
            if (fetched) {
                core.purpose_options = std::move(*fetched);
            } else {
                std::cerr << "[startup] Failed to fetch Purpose options: " << fetched.error().debug_text() << '\n';
            }
        }
    }

    core.connection_status = connection_status::connecting;
    return core;
}

void HeadlessEventLoop::post(std::function<void()> closure) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(std::move(closure));
    }
    wake_.notify_all();
}

void HeadlessEventLoop::run_for(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!closed_) {
        if (queue_.empty()) {
            if (!wake_.wait_until(lock, deadline, [this] { return closed_ || !queue_.empty(); })) return;
            continue;
        }
        auto closure = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        closure();
        lock.lock();
    }
}

void HeadlessEventLoop::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queue_.clear();
    }
    wake_.notify_all();
}

bool HeadlessEventLoop::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

namespace {

// Lock-free, so safe in a signal handler, and race-free whichever thread the
// signal lands on.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal_number) { stop_signal.store(signal_number); }

}  // namespace

int run_headless(StartupOptions options) {
    auto loop = std::make_shared<HeadlessEventLoop>();
    SyncResultReceiver receiver{
        .post_to_ui = [loop](std::function<void()> closure) { loop->post(std::move(closure)); },
        .on_sync_complete =
            [](std::vector<CardSnapshot> snapshots, std::int32_t status) {
                std::size_t unassigned = 0;
                for (const auto& snapshot : snapshots) unassigned += snapshot.is_unassigned ? 1 : 0;
                std::cerr << "[headless] Sync pass finished: " << connection_status_text(status) << ", "
                          << snapshots.size() << " cards (" << unassigned << " unassigned)" << std::endl;
            },
    };

    stop_signal.store(0);
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    auto core = start_core(std::move(receiver), std::move(options));
    if (!core) exit_fatal(core.error());

    std::cerr << "[headless] " << connection_status_text(core->connection_status) << ": "
              << core->data_client->list_cards().size() << " cards in the local cache, "
              << core->purpose_options.size() << " purpose options" << std::endl;

    while (stop_signal.load() == 0) loop->run_for(std::chrono::milliseconds(200));

    loop->close();
    if (core->live_client) core->live_client->shutdown();
    std::cerr << "[headless] Stopped" << std::endl;
    return 0;
}

}  // namespace parvelo
