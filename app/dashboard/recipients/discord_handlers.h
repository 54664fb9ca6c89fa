#pragma once
/** Saving a recipient's Discord user name from the recipient detail panel,
 *  and what the job behind it does: a name is first looked up in the
 *  configured guild, then goes to the recipient's Project item, and then the
 *  user's id and avatar are recorded in SQLite and the Project, and the avatar
 *  lands in the local cache and the avatars branch.
 *
 *  A name and the user id beside it never disagree: a name Discord does not
 *  know (or cannot be asked about) is refused with a toast and nothing is
 *  written; an empty name, or a name saved while no Discord bot is set to
 *  look it up, clears the id, the avatar hash, its blob sha and the picture.
 *
 *  The job carries the card id and writes nothing for a card that is gone.
 *  "Saved" is shown on the card only once the name reached the Project; a
 *  failed write or a refusal shows its toast and puts the card's name on
 *  record back, so the panel keeps showing the user's text as not yet saved.
 *  A Discord user id is used in a URL, a file name or a branch path only
 *  when it is all digits. */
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

/** Why a name could not be looked up. `no_bot`: no bot token or guild is
 *  configured, so nobody can be asked; the others refuse the name. */
enum class DiscordLookupFailure { no_bot, keyring, unanswered, unknown_user, bad_answer };

struct DiscordLookupError {
    DiscordLookupFailure kind = DiscordLookupFailure::unanswered;
    /** The log's text: "No Discord bot token configured", "No Discord guild
     *  ID configured", "WCM read error: {}", "Guild search failed: {}",
     *  "Discord user '{}' not found in guild", "Discord returned a user id
     *  that is not all digits", "Discord returned an avatar hash that is not
     *  hexadecimal". */
    std::string text;
};

/** The toast of a refused name, in the window's words ("Could not save the
 *  Discord username: Discord did not answer."); none for `no_bot`. */
[[nodiscard]] std::optional<std::string> discord_refusal_text(const DiscordLookupError& error);

/** Who a saved name names on the card: the user's id (empty: nobody) and
 *  the cached picture, none without one. */
struct DiscordIdentity {
    std::string user_id;
    std::optional<std::filesystem::path> avatar_file;
};

/** The guild member called `username` (ignoring letter case), its id all
 *  digits and its avatar hash hexadecimal; asks Discord, stores nothing. */
[[nodiscard]] std::expected<DiscordMember, DiscordLookupError> find_discord_member(const AppConfig& config,
                                                                                  const DiscordServices& services,
                                                                                  const std::string& username);

/** Records `member` as the recipient's user: id and avatar hash in SQLite and
 *  the Project, the avatar in the cache and the branch (a picture that cannot
 *  be fetched is logged and leaves none); the avatar's blob sha is cleared
 *  when the user has no custom avatar. Gives the cached avatar's path; an
 *  error only when SQLite refuses. */
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> record_discord_member(
    SqliteStore& store, const AppConfig& config, const DiscordServices& services, const std::string& recipient_key,
    const DiscordMember& member, const ProjectTextWriter& write_text);

/** Clears the recipient's user id, avatar hash and avatar blob sha in SQLite
 *  and the Project (a Project write that fails is logged). */
[[nodiscard]] std::expected<void, std::string> clear_discord_identity(SqliteStore& store, const AppConfig& config,
                                                                     const std::string& recipient_key,
                                                                     const ProjectTextWriter& write_text);

/** The name into the recipient's row and Project item; none when it reached
 *  the Project, else the failure's text. */
[[nodiscard]] std::optional<std::string> write_discord_username(const DiscordUsernameJob& job);

/** The thread body: the look-up (a refusal is posted and ends the job), the
 *  write, whose outcome is posted for the card at once ("Saved" does not wait
 *  for the avatar), then the user's id and avatar recorded or cleared, posted
 *  too. */
void discord_username_job(const DiscordUsernameJob& job, const JobLink& link);

/** `find_discord_member`, then `record_discord_member`; the first failure's text. */
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, std::string> resolve_discord_user(
    SqliteStore& store, const AppConfig& config, const DiscordServices& services, const std::string& recipient_key,
    const std::string& username, const ProjectTextWriter& write_text);

/** Stores the cached avatar as "avatars/{id}.png" in the avatars branch and records its blob sha. */
[[nodiscard]] std::expected<void, std::string> upload_avatar_to_branch(SqliteStore& store, const AppConfig& config,
                                                                      const std::string& discord_user_id,
                                                                      const std::filesystem::path& cached_file,
                                                                      const std::string& recipient_key,
                                                                      const ProjectTextWriter& write_text);

/** On the UI thread: a name refused before anything was written: the name
 *  on record back on the card and in the panel, and `text` as the toast;
 *  nothing for a card that is gone. */
void apply_discord_refusal(DashboardContext& context, const DiscordUsernameJob& job, const std::string& text);

/** On the UI thread: the write's outcome for the card `card_id`, "Saved" or
 *  the name on record put back with the failure's toast; nothing for a card
 *  that is gone. */
void apply_discord_write(DashboardContext& context, const DiscordUsernameJob& job,
                         const std::optional<std::string>& write_error);

/** On the UI thread: the user id and picture the saved name names on every
 *  entry of the card, or, when they could not be recorded, the toast that
 *  says so; nothing for a card that is gone. */
void apply_discord_identity(DashboardContext& context, const DiscordUsernameJob& job,
                            const std::expected<DiscordIdentity, std::string>& identity);

/** The `save_discord_username` callback. */
void handle_save_discord_username(DashboardContext& context, int card_index, const std::string& username,
                                  const DiscordServices& services, const ProjectTextWriter& write_text);

void register_discord_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                               DiscordServices services = {}, ProjectTextWriter write_text = write_recipient_project_text);

}  // namespace parvelo
