#pragma once
/** Saving a recipient's Discord user name from the recipient detail panel,
 *  and what the job behind it does: the name goes to the recipient's Project
 *  item, the user is looked up in the configured guild, the user's id and
 *  avatar are recorded in SQLite and the Project, and the avatar lands in the
 *  local cache and the avatars branch.
 *
 *  The job carries the card id and writes nothing for a card that is gone.
 *  "Saved" is shown on the card only once the name reached the Project; a
 *  failed write shows its text and puts the card's name on record back, so
 *  the panel keeps showing the user's text as not yet saved. A Discord user
 *  id is used in a URL, a file name or a branch path only when it is all
 *  digits. */
#include "app/config.h"
#include "app/dashboard/background_job.h"
#include "app/dashboard/dashboard_context.h"
#include "integrations/discord/discord_client.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace parvelo {

class MainWindow;
class RecipientFieldWrites;
class SecretStore;
class SqliteStore;

/** Where the Discord work reaches its peers; tests give loopback hosts and an in-memory keyring. */
struct DiscordServices {
    /** The keyring the bot token is read from; the desktop keyring when null. */
    std::shared_ptr<const SecretStore> secrets;
    DiscordEndpoints endpoints;
};

/** Sets one text field of the recipient's Project item, found through SQLite. */
using ProjectTextWriter = std::function<std::expected<void, std::string>(
    SqliteStore& store, const AppConfig& config, const std::string& recipient_key, const std::string& field,
    const std::string& value)>;

/** The Project write the jobs use: the recipient's `github_item_id` from SQLite,
 *  the field's id from the Project, then the field's new text, each through `gh`. */
[[nodiscard]] std::expected<void, std::string> write_recipient_project_text(SqliteStore& store,
                                                                           const AppConfig& config,
                                                                           const std::string& recipient_key,
                                                                           const std::string& field,
                                                                           const std::string& value);

/** What one save of a Discord user name hands its job. */
struct DiscordUsernameJob {
    std::string username;
    std::string recipient_key;
    std::string card_id;
    /** The card's user name before the save, put back when the write fails. */
    std::string previous_username;
    std::shared_ptr<SqliteStore> store;
    AppConfig config;
    DiscordServices services;
    ProjectTextWriter write_text = write_recipient_project_text;
    /** Where the saved name is held newer than older sync passes; none without a sync thread. */
    std::shared_ptr<RecipientFieldWrites> field_writes = nullptr;
};

/** What the job found out, applied on the UI thread by `apply_discord_result`. */
struct DiscordUsernameOutcome {
    /** Empty when the name reached the Project, else the failure's text. */
    std::optional<std::string> write_error;
    /** The cached avatar file, none when the user has no custom avatar, or the resolution's failure. */
    std::expected<std::optional<std::filesystem::path>, std::string> resolved;
};

/** The job's first step: the name into the recipient's row and Project
 *  item; none when it reached the Project, else the failure's text. */
[[nodiscard]] std::optional<std::string> write_discord_username(const DiscordUsernameJob& job);

/** The job's second step, after the write whatever its outcome: the user looked up and recorded. */
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> resolve_discord_username(
    const DiscordUsernameJob& job);

/** The job's work, on its own thread; posts nothing. */
[[nodiscard]] DiscordUsernameOutcome run_discord_username_job(const DiscordUsernameJob& job);

/** The thread body: the write, whose outcome is posted for the card at once
 *  ("Saved" does not wait for the avatar), then the resolution, posted too. */
void discord_username_job(const DiscordUsernameJob& job, const JobLink& link);

/** Finds the user in the configured guild and records id, avatar hash, avatar file and blob sha;
 *  gives the cached avatar's path, none without a custom avatar, or the first failure's text. */
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> resolve_discord_user(
    SqliteStore& store, const AppConfig& config, const DiscordServices& services, const std::string& recipient_key,
    const std::string& username, const ProjectTextWriter& write_text);

/** Stores the cached avatar as "avatars/{id}.png" in the avatars branch and records its blob sha. */
[[nodiscard]] std::expected<void, std::string> upload_avatar_to_branch(SqliteStore& store, const AppConfig& config,
                                                                      const std::string& discord_user_id,
                                                                      const std::filesystem::path& cached_file,
                                                                      const std::string& recipient_key,
                                                                      const ProjectTextWriter& write_text);

/** On the UI thread: the write's outcome for the card `card_id`, "Saved" or
 *  the name on record put back with the failure's toast; nothing for a card
 *  that is gone. */
void apply_discord_write(DashboardContext& context, const DiscordUsernameJob& job,
                         const std::optional<std::string>& write_error);

/** On the UI thread: the resolution's outcome, the avatar on the card or the
 *  resolution toast (not over a failed write's toast); nothing for a card that is gone. */
void apply_discord_resolution(DashboardContext& context, const DiscordUsernameJob& job, bool write_failed,
                              const std::expected<std::optional<std::filesystem::path>, std::string>& resolved);

/** Both, as the job's two posts apply them. */
void apply_discord_result(DashboardContext& context, const DiscordUsernameJob& job,
                          const DiscordUsernameOutcome& outcome);

/** On the UI thread: the freshly cached avatar on every entry of the card. */
void apply_card_avatar(DashboardContext& context, const std::string& card_id, const std::filesystem::path& file);

/** The `save_discord_username` callback. */
void handle_save_discord_username(DashboardContext& context, int card_index, const std::string& username,
                                  const DiscordServices& services, const ProjectTextWriter& write_text);

void register_discord_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                               DiscordServices services = {}, ProjectTextWriter write_text = write_recipient_project_text);

}  // namespace parvelo
