/*
 * Reads the configuration, opens the database, checks the Discord token and builds the live
 * client, in that order. A configuration or database that fails ends the steps early with an
 * offline result around `NoopClient`; a client that cannot be created, or whose avatar sync does
 * not start, is returned as an error. A keyring, store or client builder given in the options
 * replaces the default one.
 */
#include "app/core_startup.h"

#include <utility>

#include "app/noop_client.h"
#include "app/startup_problem.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

namespace parvelo {

std::expected<CoreStartup, std::string> start_core(SyncResultReceiver receiver, StartupOptions options) {
    const std::shared_ptr<const SecretStore> secrets =
        options.secrets ? options.secrets : std::make_shared<const SecretStore>();
    CoreStartup core;
    // Moves `core` out, so each caller must return at once. The configuration is cleared because
    // the database step fails after it was loaded.
    const auto offline = [&core](std::int32_t status, std::string problem) {
        core.config.reset();
        core.data_client = std::make_shared<NoopClient>();
        core.connection_status = status;
        core.problem = std::move(problem);
        return std::move(core);
    };
    auto read = read_config();
    if (!read) {
        if (read.error().kind == ConfigReadError::Kind::Missing) return offline(connection_status::not_configured, {});
        return offline(connection_status::config_unreadable, config_problem_text(read.error()));
    }
    core.config = std::move(*read);

    // Opened here, so that a file that will not open is said in words the
    // user can act on, and the window still opens.
    if (!options.live.store) {
        auto opened = open_database();
        if (!opened) return offline(connection_status::database_unavailable, database_problem_text(opened.error()));
        options.live.store = std::move(*opened);
    }
    // A failed count is not fatal and leaves the number at 0.
    if (auto waiting = options.live.store->count_pending_edits()) core.pending_edit_count = *waiting;

    if (core.config->discord_bot_secret_ref) {
        core.discord_token_configured = secrets->get_secret(*core.config->discord_bot_secret_ref).has_value();
    }

    if (!options.live.sync.build_clients) {
        // Holds the keyring by shared pointer, because the builder may be called after this
        // function has returned.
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

}  // namespace parvelo
