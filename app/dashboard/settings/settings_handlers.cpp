#include "app/dashboard/settings/settings_handlers.h"

#include "common/log/log_line.h"
#include "app/connection_status.h"
#include "app/dashboard/background_job.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/live_client.h"
#include "app/ui/main_window.h"
#include "integrations/shopify/shopify_orders.h"
#include "service/secrets/secret_store.h"

#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace parvelo {
namespace {

constexpr std::chrono::milliseconds saved_toast_time{3000};

const std::string shopify_reference(shopify_token_reference);
const std::string discord_reference(discord_token_reference);

/** What a save's job found out, applied on the UI thread. */
struct SaveChecks {
    std::expected<std::string, std::string> node_id;
    std::expected<void, std::string> shopify;
    /** Discord's answer to a typed bot token; none when none was typed. */
    std::optional<std::expected<std::vector<DiscordGuild>, DiscordTokenError>> discord;
};

/** The typed values a save works with, read once when it starts. */
struct SaveInput {
    std::string slug;
    std::string url;
    /** Present only when the token box is shown and not empty. */
    std::optional<std::string> token;
    /** A Discord bot token typed and not stored with "Save Token". */
    std::optional<std::string> discord_token;
};

using BuiltClient = std::expected<CurrentClient, std::string>;

// The dialog is gone from the screen: no typed token stays behind in it.
void close_dialog(MainWindow& window) {
    window.set_settings_open(false);
    window.set_shopify_token_input("");
    window.set_discord_token_input("");
}

// A failure of a save or a clear goes to the dialog's message line while the
// dialog still shows what failed; a dialog cancelled or opened anew since
// would hide it, so the toast tells it instead.
void report_failure(DashboardContext& context, SettingsSession& session, std::uint64_t generation,
                    const std::string& text, bool ends_save) {
    MainWindow& window = *context.window;
    const bool still_shown = generation == session.generation;
    if (still_shown && ends_save) window.set_settings_saving(false);
    if (still_shown && window.get_settings_open()) {
        window.set_settings_message(text);
        return;
    }
    show_status_toast(context.window, text, {.is_error = true}, context.toast_timer);
}

// Every client the settings build becomes the window's client here.
void use_new_client(DashboardContext& context, CurrentClient built) {
    context.window->set_connection_status(connection_status::connecting);
    // The old client goes with the cell; a replaced LiveClient stops its
    // threads without waiting for its last pass.
    context.replace_current_client(std::move(built));
}

/** What a client posts to the window while it is being built, held until
 *  the window has the client: its sync thread starts during the build, and
 *  a first pass that ends sooner would land before the install's
 *  "Connecting..." and stay hidden under it. Any thread may post; the UI
 *  thread releases. */
class PostsHeldUntilInstalled {
public:
    explicit PostsHeldUntilInstalled(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}

    void post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        if (!released_) {
            held_.push_back(std::move(work));
            return;
        }
        post_(std::move(work));
    }

    /** The held work goes to the window in the order it came, ahead of any posted later. */
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        for (auto& work : held_) post_(std::move(work));
        held_.clear();
    }

private:
    std::function<void(std::function<void()>)> post_;
    std::mutex mutex_;
    bool released_ = false;
    std::vector<std::function<void()>> held_;
};

// Opening the database and finding `gh` block, so the client is built on a
// job thread; `done` gets it (or why not) on the UI thread.
void build_client_in_background(DashboardContext& context, const std::shared_ptr<SettingsSession>& session,
                                AppConfig config, std::function<void(DashboardContext&, BuiltClient)> done) {
    const auto shared = context.weak_from_this().lock();
    if (!shared) return;
    // Made here: the receiver takes the window's posting helper, which only
    // the UI thread may read.
    auto receiver = make_sync_result_receiver(shared, config.shopify_store_slug, false);
    auto held = std::make_shared<PostsHeldUntilInstalled>(std::move(receiver.post_to_ui));
    receiver.post_to_ui = [held](std::function<void()> work) { held->post(std::move(work)); };
    start_job(context, JobKind::ClientBuild, [link = job_link(context), session, config = std::move(config), receiver = std::move(receiver),
               held, done = std::move(done)]() mutable {
        std::lock_guard building(session->building);
        auto built = session->services.build_client(config, std::move(receiver));
        post_to_ui(link, [built = std::move(built), held, done = std::move(done)](DashboardContext& ui_context) mutable {
            done(ui_context, std::move(built));
            held->release();
        });
    });
}

// The Discord reference and guild of `saved` become those of the running
// client, so a name saved next resolves with them. A client that had no bot
// gets the avatar sync that a client built with one starts.
void take_discord_settings(DashboardContext& context, const AppConfig& saved) {
    const auto current = context.current_client();
    if (!current->config) return;  // the offline client resolves nobody
    AppConfig config = *current->config;
    const bool had_bot = config.discord_bot_secret_ref.has_value();
    config.discord_bot_secret_ref = saved.discord_bot_secret_ref;
    config.discord_guild_id = saved.discord_guild_id;
    if (config == *current->config) return;
    context.replace_current_client({current->client, current->store, config});
    if (had_bot || !config.discord_bot_secret_ref) return;
    if (const auto live = std::dynamic_pointer_cast<LiveClient>(current->client)) {
        if (auto started = live->start_avatar_sync(); !started) {
            log_parts("[settings] Avatar sync not started: ", started.error());
        }
    }
}

void record_guild(DashboardContext& context, const std::string& reference,
                  const std::expected<std::vector<DiscordGuild>, std::string>& guilds) {
    if (!guilds) {
        log_parts("[discord] Failed to auto-detect guild: ", guilds.error());
        return;
    }
    if (guilds->empty()) {
        log_parts("[discord] Bot is not in any guilds \u2014 guild_id not set");
        return;
    }
    const DiscordGuild& first = guilds->front();
    if (guilds->size() == 1) {
        log_parts("[discord] Auto-detected guild: ", first.name, " (", first.id, ")");
    } else {
        log_parts("[discord] Bot is in ", guilds->size(), " guilds, using first: ", first.name, " (", first.id, ")");
    }
    // Read again: the file may have changed while the look-up ran. The guild
    // goes only to a configuration that still names this token and no guild.
    auto config = load_config();
    if (!config || config->discord_bot_secret_ref != reference || config->discord_guild_id) return;
    config->discord_guild_id = first.id;
    if (auto saved = save_config(*config); !saved) {
        log_parts("Failed to save config after Discord token store: ", saved.error());
    }
    take_discord_settings(context, *config);
}

void look_up_guild(DashboardContext& context, const std::shared_ptr<SettingsSession>& session,
                   const std::string& reference, const std::string& token) {
    start_job(context, JobKind::DiscordGuildLookup, [link = job_link(context), reference, token, endpoints = session->services.discord] {
        auto guilds = list_bot_guilds(token, endpoints);
        post_to_ui(link, [reference, guilds = std::move(guilds)](DashboardContext& ui_context) {
            record_guild(ui_context, reference, guilds);
        });
    });
}

void finish_save_build(DashboardContext& context, const std::shared_ptr<SettingsSession>& session,
                       std::uint64_t generation, const AppConfig& config, BuiltClient built) {
    if (!usable_window(context.window)) return;
    if (!built) {
        report_failure(context, *session, generation, built.error(), true);
        return;
    }
    MainWindow& window = *context.window;
    if (generation == session->generation) {
        window.set_settings_saving(false);
        close_dialog(window);
    }
    use_new_client(context, std::move(*built));
    show_direct_toast(context.window, "Settings saved. Connecting...", {.has_undo = false}, saved_toast_time,
                      context.toast_timer);
    // A token stored before the first save had no configuration to look its
    // guild up for; the new client needs one to find anybody.
    if (config.discord_bot_secret_ref && !config.discord_guild_id) {
        if (auto token = session->services.secrets->get_secret(*config.discord_bot_secret_ref)) {
            look_up_guild(context, session, *config.discord_bot_secret_ref, *token);
        }
    }
}

void finish_save(DashboardContext& context, const std::shared_ptr<SettingsSession>& session,
                 std::uint64_t generation, const SaveInput& input, SaveChecks checks) {
    if (!usable_window(context.window) || generation != session->generation) return;
    MainWindow& window = *context.window;
    const SecretStore& secrets = *session->services.secrets;
    if (!checks.node_id) {
        window.set_settings_message(checks.node_id.error());
        window.set_settings_saving(false);
        return;
    }
    // A token Discord does not take is never stored: the one before keeps working.
    if (checks.discord && !*checks.discord) {
        log_parts("[settings] Discord token not taken: ", checks.discord->error().text);
        window.set_settings_message(discord_token_message(checks.discord->error()));
        window.set_settings_saving(false);
        return;
    }
    if (input.token) {
        if (!checks.shopify) {
            window.set_settings_message(checks.shopify.error());
            window.set_settings_saving(false);
            return;
        }
        if (auto stored = secrets.set_secret(shopify_reference, *input.token); !stored) {
            window.set_settings_message("Failed to save token: " + stored.error().display_text());
            window.set_settings_saving(false);
            return;
        }
        window.set_shopify_token_input("");
    }
    if (input.discord_token) {
        if (auto stored = secrets.set_secret(discord_reference, *input.discord_token); !stored) {
            window.set_settings_message("Failed to store Discord token: " + stored.error().display_text());
            window.set_settings_saving(false);
            return;
        }
        window.set_discord_token_configured(true);
        window.set_discord_token_input("");
    }

    const auto before = load_config();
    AppConfig config{
        .shopify_store_slug = input.slug,
        .shopify_secret_ref = shopify_reference,
        .github_project_node_id = *checks.node_id,
        .github_project_url = input.url,
        .discord_bot_secret_ref = before ? before->discord_bot_secret_ref : std::nullopt,
        .discord_guild_id = before ? before->discord_guild_id : std::nullopt,
    };
    // A token stored while there was no file to name it in (the first run)
    // is named now; a configuration without its reference never uses it.
    if (secrets.get_secret(discord_reference)) config.discord_bot_secret_ref = discord_reference;
    if (auto saved = save_config(config); !saved) {
        window.set_settings_message("Failed to save config: " + saved.error());
        window.set_settings_saving(false);
        return;
    }
    build_client_in_background(context, session, config,
                               [session, generation, config](DashboardContext& ui_context, BuiltClient built) {
                                   finish_save_build(ui_context, session, generation, config, std::move(built));
                               });
}

// A dialog cancelled or opened anew since the check began has let go of the
// typed token: Discord's answer then stores nothing.
void finish_save_discord_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session,
                               std::uint64_t generation, const std::string& token,
                               const std::expected<std::vector<DiscordGuild>, DiscordTokenError>& checked) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (!checked) {
        log_parts("[settings] Discord token not taken: ", checked.error().text);
        // The dialog closes its token box on "Save Token": a refused token
        // left behind unseen would go out again with "Save Settings".
        if (window.get_discord_token_input() == token) window.set_discord_token_input("");
        report_failure(context, *session, generation, discord_token_message(checked.error()), false);
        return;
    }
    if (generation != session->generation) return;
    if (auto stored = session->services.secrets->set_secret(discord_reference, token); !stored) {
        window.set_settings_message("Failed to store Discord token: " + stored.error().display_text());
        return;
    }
    window.set_discord_token_configured(true);
    window.set_discord_token_input("");

    auto config = load_config();
    if (!config) return;
    config->discord_bot_secret_ref = discord_reference;
    if (auto saved = save_config(*config); !saved) {
        log_parts("Failed to save config after Discord token store: ", saved.error());
    }
    take_discord_settings(context, *config);
    if (config->discord_guild_id) return;
    // The check's answer is the bot's guild list already.
    record_guild(context, discord_reference, *checked);
}

SettingsServices with_defaults(SettingsServices services) {
    if (!services.secrets) services.secrets = std::make_shared<const SecretStore>();
    if (!services.build_client) {
        services.build_client = [secrets = services.secrets](const AppConfig& config,
                                                             SyncResultReceiver receiver) -> BuiltClient {
            LiveClientOptions options;
            options.sync.build_clients = [secrets](const AppConfig& c, const GhRunnerOptions& gh) {
                return build_sync_clients(c, *secrets, gh);
            };
            auto live = LiveClient::create(config, std::move(receiver), std::move(options));
            if (!live) return std::unexpected(live.error());
            // As at start-up: the avatar cache follows the avatars branch of
            // a configuration with a Discord bot. A cache left as it was is no
            // reason to refuse the new settings.
            if (config.discord_bot_secret_ref) {
                if (auto started = (*live)->start_avatar_sync(); !started) {
                    log_parts("[settings] Avatar sync not started: ", started.error());
                }
            }
            return CurrentClient{*live, (*live)->store(), config};
        };
    }
    return services;
}

}  // namespace

void handle_open_settings(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    ++session.generation;
    if (const auto config = load_config()) {
        window.set_settings_store_slug(config->shopify_store_slug);
        // A node id is accepted unchanged by the save, so showing it works too.
        window.set_settings_project_url(config->github_project_url.value_or(config->github_project_node_id));
    }
    window.set_shopify_token_configured(session.services.secrets->get_secret(shopify_reference).has_value());
    window.set_shopify_token_editing(false);
    window.set_shopify_token_input("");
    window.set_settings_saving(false);
    window.set_settings_message("");
    window.set_settings_open(true);
}

void handle_save_settings(DashboardContext& context, const std::shared_ptr<SettingsSession>& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (window.get_settings_saving()) return;

    SaveInput input{window.get_settings_store_slug(), window.get_settings_project_url(), std::nullopt, std::nullopt};
    if (input.slug.empty() || input.url.empty()) {
        window.set_settings_message("All fields are required");
        return;
    }
    // Every sync would fail on a slug that names no shop host, and a typed
    // token would only hear "Connection error": refused before any request.
    if (auto valid = validate_store_slug(input.slug); !valid) {
        window.set_settings_message(valid.error());
        return;
    }
    // A token typed while a stored one is shown as configured is ignored.
    std::string typed = window.get_shopify_token_input();
    if (!typed.empty() && (window.get_shopify_token_editing() || !window.get_shopify_token_configured())) {
        input.token = std::move(typed);
    }
    if (std::string discord = window.get_discord_token_input(); !discord.empty()) input.discord_token = std::move(discord);

    window.set_settings_saving(true);
    const std::uint64_t generation = ++session->generation;
    start_job(context, JobKind::SettingsCheck, [link = job_link(context), session, generation, input = std::move(input),
               locate = session->services.locate_gh, probe = session->services.shopify,
               discord = session->services.discord]() mutable {
        SaveChecks checks{parse_project_url(input.url, locate), {}, std::nullopt};
        if (checks.node_id && input.token) checks.shopify = test_shopify_connection(input.slug, *input.token, probe);
        if (checks.node_id && input.discord_token) checks.discord = check_bot_token(*input.discord_token, discord);
        post_to_ui(link, [session, generation, input = std::move(input),
                          checks = std::move(checks)](DashboardContext& ui_context) mutable {
            finish_save(ui_context, session, generation, input, std::move(checks));
        });
    });
}

void handle_cancel_settings(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    ++session.generation;
    window.set_shopify_token_editing(false);
    window.set_shopify_token_input("");
    window.set_settings_saving(false);
    close_dialog(window);
}

void handle_clear_shopify_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (auto deleted = session->services.secrets->delete_secret(shopify_reference); !deleted) {
        // The token is still stored: the row keeps saying so.
        window.set_settings_message("Failed to clear token: " + deleted.error().display_text());
        return;
    }
    window.set_shopify_token_configured(false);
    window.set_shopify_token_editing(false);
    window.set_shopify_token_input("");
    auto config = load_config();
    if (!config) return;
    build_client_in_background(context, session, std::move(*config),
                               [session, generation = session->generation](DashboardContext& ui_context,
                                                                           BuiltClient built) {
                                   if (!usable_window(ui_context.window)) return;
                                   if (!built) {
                                       report_failure(ui_context, *session, generation, built.error(), false);
                                       return;
                                   }
                                   use_new_client(ui_context, std::move(*built));
                               });
}

void handle_save_discord_token(DashboardContext& context, const std::shared_ptr<SettingsSession>& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    const std::string token = window.get_discord_token_input();
    if (token.empty()) return;
    window.set_settings_message("");
    // Discord is asked first, on a job; the keyring and the file change only
    // for a token it takes.
    start_job(context, JobKind::SettingsCheck, [link = job_link(context), session, generation = session->generation,
                                                token, endpoints = session->services.discord] {
        auto checked = check_bot_token(token, endpoints);
        post_to_ui(link, [session, generation, token, checked = std::move(checked)](DashboardContext& ui_context) {
            finish_save_discord_token(ui_context, session, generation, token, checked);
        });
    });
}

void handle_clear_discord_token(DashboardContext& context, SettingsSession& session) {
    if (!usable_window(context.window)) return;
    MainWindow& window = *context.window;
    if (auto deleted = session.services.secrets->delete_secret(discord_reference); !deleted) {
        window.set_settings_message("Failed to clear token: " + deleted.error().display_text());
        return;
    }
    window.set_discord_token_configured(false);
    auto config = load_config();
    if (!config) return;
    config->discord_bot_secret_ref.reset();
    if (auto saved = save_config(*config); !saved) {
        log_parts("Failed to save config after Discord token clear: ", saved.error());
    }
    take_discord_settings(context, *config);
}

void register_settings_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                SettingsServices services) {
    auto session = std::make_shared<SettingsSession>();
    session->services = with_defaults(std::move(services));
    window.on_open_settings([context, session] { handle_open_settings(*context, *session); });
    window.on_save_settings([context, session] { handle_save_settings(*context, session); });
    window.on_cancel_settings([context, session] { handle_cancel_settings(*context, *session); });
    window.on_clear_shopify_token([context, session] { handle_clear_shopify_token(*context, session); });
    window.on_save_discord_token([context, session] { handle_save_discord_token(*context, session); });
    window.on_clear_discord_token([context, session] { handle_clear_discord_token(*context, *session); });
}

}  // namespace parvelo
