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

bool needs_discord_guild(const AppConfig& config) {
    return config.discord_bot_secret_ref && !config.discord_guild_id;
}

std::optional<DiscordGuild> detect_discord_guild(std::string_view bot_token, const DiscordEndpoints& endpoints) {
    auto guilds = list_bot_guilds(bot_token, endpoints);
    if (!guilds) {
        std::cerr << "[discord] Guild auto-detect failed: " << guilds.error() << '\n';
        return std::nullopt;
    }
    if (guilds->empty()) {
        std::cerr << "[discord] Bot is not in any guilds\n";
        return std::nullopt;
    }
    DiscordGuild guild = std::move(guilds->front());
    std::cerr << "[discord] Auto-detected guild: " << guild.name << " (" << guild.id << ")\n";
    return guild;
}

void store_discord_guild(AppConfig& config, const std::string& guild_id) {
    config.discord_guild_id = guild_id;
    // The client gets the id from memory even when the file cannot be written.
    (void)save_config(config);
}

void complete_discord_guild(AppConfig& config, const SecretStore& secrets, const DiscordEndpoints& endpoints) {
    if (!needs_discord_guild(config)) return;
    const auto token = secrets.get_secret(*config.discord_bot_secret_ref);
    if (!token) return;
    if (auto guild = detect_discord_guild(*token, endpoints)) store_discord_guild(config, guild->id);
}

std::vector<SelectOption> fetch_purpose_options(const AppConfig& config, const ProjectClientMaker& make,
                                                const GhRunnerOptions& gh) {
    if (config.github_project_node_id.empty()) return {};
    auto project = [&]() -> std::expected<ProjectClientPtr, GhError> {
        if (make) return make(gh);
        auto made = GhCliClient::create(gh);
        if (!made) return std::unexpected(made.error());
        return std::make_shared<const GhCliClient>(std::move(*made));
    }();
    // Without `gh` the sync thread says so; the options stay empty.
    if (!project) return {};
    auto fetched = (*project)->fetch_single_select_options(config.github_project_node_id, "Purpose");
    if (!fetched) {
        std::cerr << "[startup] Failed to fetch Purpose options: " << fetched.error().debug_text() << '\n';
        return {};
    }
    return std::move(*fetched);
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

    if (core.config->discord_bot_secret_ref) {
        core.discord_token_configured = secrets->get_secret(*core.config->discord_bot_secret_ref).has_value();
    }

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

    const auto secrets = options.secrets ? options.secrets : std::make_shared<const SecretStore>();
    const DiscordEndpoints discord = options.discord;
    const ProjectClientMaker project_client = options.project_client;
    auto core = start_core(std::move(receiver), std::move(options));
    if (!core) exit_fatal(core.error());

    // No window waits here, so the network look-ups run in line.
    std::vector<SelectOption> purpose_options;
    if (core->config && core->live_client) {
        complete_discord_guild(*core->config, *secrets, discord);
        purpose_options = fetch_purpose_options(*core->config, project_client, core->live_client->gh_options());
    }

    std::cerr << "[headless] " << connection_status_text(core->connection_status) << ": "
              << core->data_client->list_cards().size() << " cards in the local cache, "
              << purpose_options.size() << " purpose options" << std::endl;

    while (stop_signal.load() == 0) loop->run_for(std::chrono::milliseconds(200));

    loop->close();
    if (core->live_client) core->live_client->shutdown();
    std::cerr << "[headless] Stopped" << std::endl;
    return 0;
}

}  // namespace parvelo
