/*
 * Carries the settings dialog from the window's properties to the secret store, the configuration
 * file and the running data client. Every handler runs on the UI thread and returns at once when
 * the window is no longer usable. A Shopify save has three stages: the handler copies the typed
 * values, a job checks them, and `finish_save` applies the outcome back on the UI thread. The
 * shared `SettingsSession` ties the stages together through its generation number. Discord tokens
 * take a shorter path: stored straight away, with a guild look-up afterwards that only adds to the
 * configuration.
 */
#include "app/dashboard/settings_handlers.h"

#include "app/connection_status.h"
#include "app/dashboard/background_job.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/live_client.h"
#include "app/ui/main_window.h"
#include "common/fatal/exit_fatal.h"
#include "service/secrets/secret_store.h"

#include <iostream>
#include <optional>
#include <utility>

namespace parvelo {
namespace {

constexpr std::chrono::milliseconds saved_toast_time{3000};

// The same string is the key in the secret store and the value written to the configuration, so
// the file holds a reference and not the token.
const std::string shopify_reference(shopify_token_reference);
const std::string discord_reference(discord_token_reference);

/** What a save's job found out, applied on the UI thread. */
struct SaveChecks {
    // On failure it holds the text shown in the dialog.
    std::expected<std::string, std::string> node_id;
    // Default-constructed it means success, so it says something only when `node_id` succeeded and
    // a token was typed.
    std::expected<void, std::string> shopify;
};

/** The typed values a save works with, read once when it starts. */
struct SaveInput {
    std::string slug;
    std::string url;
    /** Present only when the token box is shown and not empty. */
    std::optional<std::string> token;
};

// The dialog is gone from the screen: no typed token stays behind in it.
void close_dialog(MainWindow& window) {
    window.set_settings_open(false);
    window.set_shopify_token_input("");
    // A Discord token typed but never stored through its own handler is dropped here too, since
    // both boxes belong to this dialog.
    window.set_discord_token_input("");
}

void use_new_client(DashboardContext& context, SettingsSession& session, const AppConfig& config) {
    auto built = session.services.build_client(config);
    // The dereference below relies on `exit_fatal` not returning.
    if (!built) exit_fatal(built.error());
    // The old client goes with the cell; a replaced LiveClient stops its
    // threads without waiting for its last pass.
    context.replace_current_client(std::move(*built));
}

// The UI-thread end of a save. Steps that can fail come first, and each failure leaves the dialog
// open with its message. The client is replaced only once the configuration has been written.
void finish_save(DashboardContext& context, SettingsSession& session, std::uint64_t generation,
                 const SaveInput& input, SaveChecks checks) {
    // Say a save raised the generation to 5 and its job carries 5. A cancel makes it 6, so the
    // result is dropped here. `settings_saving` needs no reset on this path, because cancelling
    // and reopening both reset it.
    if (!usable_window(context.window) || generation != session.generation) return;
    MainWindow& window = *context.window;
    // Tested before the Shopify result, which still holds its default success when the project
    // look-up failed.
    if (!checks.node_id) {
        window.set_settings_message(checks.node_id.error());
        window.set_settings_saving(false);
        return;
    }
    // Without a typed token no Shopify test was run, and whatever the secret store holds stays as
    // it is.
    if (input.token) {
        if (!checks.shopify) {
            window.set_settings_message(checks.shopify.error());
            window.set_settings_saving(false);
            return;
        }
        // Stored before the configuration is written, so a failed store leaves the file unchanged.
        if (auto stored = session.services.secrets->set_secret(shopify_reference, *input.token); !stored) {
            window.set_settings_message("Failed to save token: " + stored.error().display_text());
            window.set_settings_saving(false);
            return;
        }
        // Cleared here and not left to `close_dialog`, because writing the configuration can still
        // fail and keep the dialog open.
        window.set_shopify_token_input("");
    }
    // Reset before the file is written, so that after an error there the user can save again.
    window.set_settings_saving(false);

    // This save does not edit the Discord fields, but the configuration is built afresh, so they
    // are carried over from the file. A field not named in the initialiser falls back to its
    // default.
    const auto before = load_config();
    AppConfig config{
        .shopify_store_slug = input.slug,
        .shopify_secret_ref = shopify_reference,
        .github_project_node_id = *checks.node_id,
        .github_project_url = input.url,
        .discord_bot_secret_ref = before ? before->discord_bot_secret_ref : std::nullopt,
        .discord_guild_id = before ? before->discord_guild_id : std::nullopt,
    };
    if (auto saved = save_config(config); !saved) {
        window.set_settings_message("Failed to save config: " + saved.error());
        return;
    }
    close_dialog(window);
    window.set_connection_status(connection_status::connecting);
    use_new_client(context, session, config);
    show_direct_toast(context.window, "Settings saved. Connecting...", false, false, saved_toast_time,
                      context.start_timer);
}

// Runs on the UI thread once the look-up is done. Failures are only logged, as the token itself is
// already stored.
void record_guild(const std::expected<std::vector<DiscordGuild>, std::string>& guilds) {
    if (!guilds) {
        std::cerr << "[discord] Failed to auto-detect guild: " << guilds.error() << '\n';
        return;
    }
    if (guilds->empty()) {
        std::cerr << "[discord] Bot is not in any guilds \u2014 guild_id not set\n";
        return;
    }
    const DiscordGuild& first = guilds->front();
    if (guilds->size() == 1) {
        std::cerr << "[discord] Auto-detected guild: " << first.name << " (" << first.id << ")\n";
    } else {
        std::cerr << "[discord] Bot is in " << guilds->size() << " guilds, using first: " << first.name << " ("
                  << first.id << ")\n";
    }
    // Read again: the file may have changed while the look-up ran. The guild
    // goes only to a configuration that still names this token and no guild.
    auto config = load_config();
    // An empty optional never equals the reference, so a token cleared during the look-up stops
    // here. If two look-ups overlap, the first to record a guild wins.
    if (!config || config->discord_bot_secret_ref != discord_reference || config->discord_guild_id) return;
    config->discord_guild_id = first.id;
    if (auto saved = save_config(*config); !saved) {
        std::cerr << "Failed to save config after Discord token store: " << saved.error() << '\n';
    }
}

// The secret store is settled first, because the default `build_client` captures it.
SettingsServices with_defaults(SettingsServices services, const std::shared_ptr<DashboardContext>& context) {
    if (!services.secrets) services.secrets = std::make_shared<const SecretStore>();
    if (!services.build_client) {
        // Weak, so that this stored function does not keep the context alive by itself.
        std::weak_ptr<DashboardContext> weak = context;
        services.build_client = [weak, secrets = services.secrets](
                                    const AppConfig& config) -> std::expected<CurrentClient, std::string> {
            auto shared = weak.lock();
            if (!shared) return std::unexpected(std::string("the window is gone"));
            LiveClientOptions options;
            // Captures the shared pointer by value, so the secret store lives as long as this
            // function does.
            options.sync.build_clients = [secrets](const AppConfig& c, const GhRunnerOptions& gh) {
                return build_sync_clients(c, *secrets, gh);
            };
            auto live = LiveClient::create(config, make_sync_result_receiver(shared, config.shopify_store_slug, false),
                                           std::move(options));
            if (!live) return std::unexpected(live.error());
            // As at start-up: the avatar cache follows the avatars branch of
            // a configuration with a Discord bot. A cache left as it was is no
            // reason to refuse the new settings.
            if (config.discord_bot_secret_ref) {
                if (auto started = (*live)->start_avatar_sync(); !started) {
                    std::cerr << "[settings] Avatar sync not started: " << started.error() << '\n';
                }
            }
            // The client, its store and the configuration it was built from travel together, so
            // they are replaced as one.
            return CurrentClient{*live, (*live)->store(), config};
        };
    }
    return services;
}

}  // namespace

void handle_open_settings(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // Overtakes a save still running from an earlier opening, whose result must not close or alter
    // this one.
    ++session.generation;
    // With no readable configuration, the two fields keep what they held.
    if (const auto config = load_config()) {
        window.set_settings_store_slug(config->shopify_store_slug);
        // A node id is accepted unchanged by the save, so showing it works too.
        window.set_settings_project_url(config->github_project_url.value_or(config->github_project_node_id));
    }
    // Only whether a token can be read reaches the window, not the token. A failed read counts as
    // not configured.
    window.set_shopify_token_configured(session.services.secrets->get_secret(shopify_reference).has_value());
    window.set_shopify_token_editing(false);
    window.set_shopify_token_input("");
    window.set_settings_saving(false);
    window.set_settings_message("");
    window.set_settings_open(true);
}

// Takes the session as a shared pointer because the posted result uses it after this call has
// returned.
void handle_save_settings(DashboardContext& context, const std::shared_ptr<SettingsSession>& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (window.get_settings_saving()) return;

    SaveInput input{window.get_settings_store_slug(), window.get_settings_project_url(), std::nullopt};
    if (input.slug.empty() || input.url.empty()) {
        window.set_settings_message("All fields are required");
        return;
    }
    // A token typed while a stored one is shown as configured is ignored.
    std::string typed = window.get_shopify_token_input();
    if (!typed.empty() && (window.get_shopify_token_editing() || !window.get_shopify_token_configured())) {
        input.token = std::move(typed);
    }

    window.set_settings_saving(true);
    const std::uint64_t generation = ++session->generation;
    // `locate` and `probe` are copied out here so that the job does not read the session, which
    // belongs to the UI thread. The job only passes the session on to the posted call.
    start_job([link = job_link(context), session, generation, input = std::move(input),
               locate = session->services.locate_gh, probe = session->services.shopify]() mutable {
        SaveChecks checks{parse_project_url(input.url, locate), {}};
        // Skipped when the project look-up failed, since the save is refused anyway.
        if (checks.node_id && input.token) checks.shopify = test_shopify_connection(input.slug, *input.token, probe);
        post_to_ui(link, [session, generation, input = std::move(input),
                          checks = std::move(checks)](DashboardContext& ui_context) mutable {
            finish_save(ui_context, *session, generation, input, std::move(checks));
        });
    });
}

void handle_cancel_settings(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // The job itself is not stopped; its result no longer matches and is dropped.
    ++session.generation;
    window.set_shopify_token_editing(false);
    window.set_shopify_token_input("");
    window.set_settings_saving(false);
    close_dialog(window);
}

void handle_clear_shopify_token(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (auto deleted = session.services.secrets->delete_secret(shopify_reference); !deleted) {
        // The token is still stored: the row keeps saying so.
        window.set_settings_message("Failed to clear token: " + deleted.error().display_text());
        return;
    }
    window.set_shopify_token_configured(false);
    window.set_shopify_token_editing(false);
    window.set_shopify_token_input("");
    // The file is not changed and keeps its reference. The client is rebuilt from the same
    // configuration now that the token is deleted; without a configuration there is nothing to
    // build from.
    const auto config = load_config();
    if (!config) return;
    window.set_connection_status(connection_status::connecting);
    use_new_client(context, session, *config);
}

void handle_save_discord_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // A copy, because the property is cleared below while the look-up still needs the text.
    const std::string token = window.get_discord_token_input();
    if (token.empty()) return;
    if (auto stored = session->services.secrets->set_secret(discord_reference, token); !stored) {
        window.set_toast_text("Failed to store Discord token: " + stored.error().debug_text());
        window.set_toast_visible(true);
        window.set_toast_is_error(true);
        return;
    }
    window.set_discord_token_configured(true);
    window.set_discord_token_input("");

    // Without a configuration the token stays stored, but no reference is written and no guild is
    // looked up.
    auto config = load_config();
    if (!config) return;
    config->discord_bot_secret_ref = discord_reference;
    if (auto saved = save_config(*config); !saved) {
        std::cerr << "Failed to save config after Discord token store: " << saved.error() << '\n';
    }
    // A guild already recorded is kept, also when the token is replaced.
    if (config->discord_guild_id) return;
    start_job([link = job_link(context), token, endpoints = session->services.discord] {
        auto guilds = list_bot_guilds(token, endpoints);
        // The file is updated on the UI thread, where the handlers also read and write it, so
        // their updates do not interleave.
        post_to_ui(link, [guilds = std::move(guilds)](DashboardContext&) { record_guild(guilds); });
    });
}

void handle_clear_discord_token(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    // Deleted first: if that fails, the configuration still names a token that is still stored.
    if (auto deleted = session.services.secrets->delete_secret(discord_reference); !deleted) {
        window.set_settings_message("Failed to clear token: " + deleted.error().display_text());
        return;
    }
    window.set_discord_token_configured(false);
    auto config = load_config();
    if (!config) return;
    // Only the reference goes. A guild id in the file stays, so saving a token later starts no
    // look-up.
    config->discord_bot_secret_ref.reset();
    if (auto saved = save_config(*config); !saved) {
        std::cerr << "Failed to save config after Discord token clear: " << saved.error() << '\n';
    }
}

void register_settings_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                SettingsServices services) {
    auto session = std::make_shared<SettingsSession>();
    // Must come before any handler runs, as they use `secrets` and `build_client` without a null
    // check. The six callbacks share this one session, so a cancel or an opening is seen by a
    // pending save.
    session->services = with_defaults(std::move(services), context);
    window.on_open_settings([context, session] { handle_open_settings(*context, *session); });
    window.on_save_settings([context, session] { handle_save_settings(*context, session); });
    window.on_cancel_settings([context, session] { handle_cancel_settings(*context, *session); });
    window.on_clear_shopify_token([context, session] { handle_clear_shopify_token(*context, *session); });
    window.on_save_discord_token([context, session] { handle_save_discord_token(*context, session); });
    window.on_clear_discord_token([context, session] { handle_clear_discord_token(*context, *session); });
}

}  // namespace parvelo
