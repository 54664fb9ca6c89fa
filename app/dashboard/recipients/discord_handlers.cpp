/*
 * Takes a Discord user name edited in the panel and carries it to the card, the recipient's
 * Project item, SQLite and the avatars branch. The handler on the UI thread changes the card at
 * once and starts a job holding what it needs. The job looks the name up, writes it, then records
 * or clears the user behind it. A refused look-up or a failed write ends the job before the next
 * stage. Outcomes are posted back to the UI thread, where the apply functions check the window and
 * find the card again by its id before touching either.
 */
#include "app/dashboard/recipients/discord_handlers.h"

#include "common/log/log_line.h"
#include "app/dashboard/recipients/project_write_back.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/cards/card_confirmation.h"
#include "app/dashboard/recipients/recipient_saves.h"
#include "app/dashboard/status_toast.h"
#include "app/sync/recipient_field_writes.h"
#include "app/ui/main_window.h"
#include "common/fatal/programming_error.h"
#include "integrations/discord/avatar_cache.h"
#include "integrations/github/branch_stores.h"
#include "integrations/github/gh_cli_client.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace parvelo {
namespace {

// Shown in the error style although the name was saved, because the id and picture beside it have
// been cleared.
constexpr const char* unchecked_text =
    "Discord username saved without its Discord user: no Discord bot is set in Settings to look it up.";

// The static is built on the first call, even when services brings its own keyring, and lives
// until the program ends. The reference returned for an injected keyring is good only while that
// services object still holds it.
const SecretStore& secrets_of(const DiscordServices& services) {
    static const SecretStore desktop;
    return services.secrets ? *services.secrets : desktop;
}

}  // namespace

// The target wants a shared_ptr while callers pass a reference. Aliasing an empty shared_ptr gives
// a pointer to the store with no ownership, so destroying the target does not delete the store. A
// copy of that pointer kept beyond this call would not keep the store alive.
std::expected<void, std::string> write_recipient_project_text(SqliteStore& store, const AppConfig& config,
                                                             const std::string& recipient_key,
                                                             const std::string& field, const std::string& value) {
    // The target only borrows the store for this call.
    const ProjectWriteTarget target{std::shared_ptr<SqliteStore>(std::shared_ptr<SqliteStore>(), &store), config,
                                    gh_project_client_maker()};
    return write_project_text_field(target, recipient_key, field, value);
}

// Every step up to the SQLite update ends the upload when it fails, and nothing already done is
// undone. If SQLite refuses the sha, the branch already holds the new picture while the row keeps
// its former sha. The Project write comes last and is only logged on failure, so it cannot turn a
// stored picture into an error.
std::expected<void, std::string> upload_avatar_to_branch(SqliteStore& store, const AppConfig& config,
                                                        const std::string& discord_user_id,
                                                        const std::filesystem::path& cached_file,
                                                        const std::string& recipient_key,
                                                        const ProjectTextWriter& write_text) {
    // Checked again here because the function can be called without going through the look-up, and
    // the id names the file on the branch. An id such as "12/34" stops before any client is
    // created.
    if (!is_discord_id(discord_user_id)) return std::unexpected(std::string("Discord user id is not all digits"));
    auto branch = AvatarBranchClient::create();
    if (!branch) return std::unexpected(branch.error());
    if (auto ensured = branch->ensure_avatar_branch(); !ensured) return std::unexpected(ensured.error());
    // Binary mode matters on Windows, where text mode would turn each CR LF pair into LF; the PNG
    // signature itself contains such a pair.
    std::ifstream in(cached_file, std::ios::binary);
    if (!in) return std::unexpected("Read cached avatar: cannot open " + cached_file.string());
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("Read cached avatar: read failed for " + cached_file.string());
    // The upload takes the sha of the avatar already on the branch, so it is asked for first. A
    // failed query ends the upload instead of passing for "no file there yet".
    auto previous = branch->get_avatar_sha(discord_user_id);
    if (!previous) return std::unexpected(previous.error());
    auto sha = branch->upload_avatar(discord_user_id, bytes, *previous);
    if (!sha) return std::unexpected(sha.error());
    if (auto stored = store.set_recipient_avatar_gh_sha(recipient_key, *sha); !stored) {
        return std::unexpected("SQLite update avatar_gh_sha: " + stored.error().display_text());
    }
    if (auto written = write_text(store, config, recipient_key, "avatar_gh_sha", *sha); !written) {
        log_parts("[discord] GH write-back avatar_gh_sha failed (non-fatal): ", written.error());
    }
    return {};
}

// An empty result means "do not refuse": the job then saves the name unchecked. Every other kind
// gives a text, and the job stops on it without writing.
std::optional<std::string> discord_refusal_text(const DiscordLookupError& error) {
    switch (error.kind) {
        case DiscordLookupFailure::no_bot: return std::nullopt;
        case DiscordLookupFailure::keyring:
            return "Could not save the Discord username: the Discord bot token could not be read from the keyring.";
        case DiscordLookupFailure::unanswered:
            return "Could not save the Discord username: Discord did not answer.";
        case DiscordLookupFailure::unknown_user:
            return "Could not save the Discord username: nobody in the Discord server has that name.";
        case DiscordLookupFailure::bad_answer:
            return "Could not save the Discord username: Discord's answer could not be used.";
    }
    (void)expect_rule(false, "a Discord look-up failure without words");
    // Reached only by a value outside the five enumerators, since each case returns. A kind added
    // to the enum needs its own case, or it ends up here with the words for an unanswered request.
    return "Could not save the Discord username: Discord did not answer.";
}

// The configuration is tested before the keyring and the keyring before the network, so a missing
// setting costs neither a keyring read nor a request. The order also decides the kind reported:
// with neither a guild nor a readable token the answer is no_bot, which lets the name be saved,
// not keyring, which refuses it.
std::expected<DiscordMember, DiscordLookupError> find_discord_member(const AppConfig& config,
                                                                    const DiscordServices& services,
                                                                    const std::string& username) {
    using enum DiscordLookupFailure;
    if (!config.discord_bot_secret_ref) return std::unexpected(DiscordLookupError{no_bot, "No Discord bot token configured"});
    if (!config.discord_guild_id) return std::unexpected(DiscordLookupError{no_bot, "No Discord guild ID configured"});
    auto token = secrets_of(services).get_secret(*config.discord_bot_secret_ref);
    if (!token) return std::unexpected(DiscordLookupError{keyring, "WCM read error: " + token.error().debug_text()});
    auto found = search_guild_members(*token, *config.discord_guild_id, username, services.endpoints);
    if (!found) return std::unexpected(DiscordLookupError{unanswered, "Guild search failed: " + found.error()});
    // The result has two layers: the expected fails when the search itself failed, and the
    // optional inside is empty when the search worked but matched nobody. Hence the two tests, and
    // the double dereference below.
    if (!*found) {
        return std::unexpected(DiscordLookupError{unknown_user, "Discord user '" + username + "' not found in guild"});
    }
    DiscordMember member = std::move(**found);
    // The id names the cache file and the branch path and goes into image
    // URLs; anything but digits from the peer is refused before any of that.
    if (!is_discord_id(member.user_id)) {
        return std::unexpected(DiscordLookupError{bad_answer, "Discord returned a user id that is not all digits"});
    }
    // An empty hash becomes "no custom avatar" before the hexadecimal check, so it is not judged
    // as a malformed one. record_discord_member tests only whether the optional holds a value, so
    // an empty string let through would be stored and fetched as a real hash.
    if (member.avatar_hash && member.avatar_hash->empty()) member.avatar_hash.reset();
    if (member.avatar_hash && !is_avatar_hash(*member.avatar_hash)) {
        return std::unexpected(
            DiscordLookupError{bad_answer, "Discord returned an avatar hash that is not hexadecimal"});
    }
    return member;
}

// Each value goes to SQLite first and then to the Project. A SQLite refusal returns at once and
// leaves the values before it recorded; a Project failure is logged and the work goes on. The
// inner optional is empty both for a user without an avatar and for one whose avatar could not be
// fetched.
std::expected<std::optional<std::filesystem::path>, std::string> record_discord_member(
    SqliteStore& store, const AppConfig& config, const DiscordServices& services, const std::string& recipient_key,
    const DiscordMember& member, const ProjectTextWriter& write_text) {
    if (!is_discord_id(member.user_id)) return std::unexpected(std::string("Discord user id is not all digits"));
    if (auto stored = store.set_recipient_discord_user_id(recipient_key, member.user_id); !stored) {
        return std::unexpected("SQLite update discord_user_id: " + stored.error().display_text());
    }
    if (auto written = write_text(store, config, recipient_key, "discord_user_id", member.user_id); !written) {
        log_parts("[discord] GH write-back discord_user_id failed (non-fatal): ", written.error());
    }
    if (!member.avatar_hash) {
        // The blob of the user before is no picture of this one.
        if (auto cleared = store.set_recipient_avatar_hash(recipient_key, std::nullopt); !cleared) {
            return std::unexpected("SQLite update avatar_hash: " + cleared.error().display_text());
        }
        if (auto cleared = store.set_recipient_avatar_gh_sha(recipient_key, std::nullopt); !cleared) {
            return std::unexpected("SQLite update avatar_gh_sha: " + cleared.error().display_text());
        }
        // A sync reads them back from the Project: they are cleared there too.
        for (const char* field : {"avatar_hash", "avatar_gh_sha"}) {
            if (auto written = write_text(store, config, recipient_key, field, ""); !written) {
                log_parts("[discord] GH write-back ", field, " failed (non-fatal): ", written.error());
            }
        }
        // An empty optional inside a successful result: having no picture is not a failure, and
        // the caller still records the user's id on the card.
        return std::optional<std::filesystem::path>{};
    }
    const std::string& hash = *member.avatar_hash;
    if (auto stored = store.set_recipient_avatar_hash(recipient_key, hash); !stored) {
        return std::unexpected("SQLite update avatar_hash: " + stored.error().display_text());
    }
    if (auto written = write_text(store, config, recipient_key, "avatar_hash", hash); !written) {
        log_parts("[discord] GH write-back avatar_hash failed (non-fatal): ", written.error());
    }
    // The hash is already recorded by now. A failed fetch therefore keeps the id and hash, skips
    // the upload, and gives the card no picture.
    auto cached = fetch_avatar_to_cache(member.user_id, hash, services.endpoints);
    if (!cached) {
        log_parts("[discord] Avatar fetch failed (non-fatal): ", cached.error());
        return std::optional<std::filesystem::path>{};
    }
    // The card needs only the cached file, so a failed upload is logged and the path is still
    // returned below.
    if (auto uploaded = upload_avatar_to_branch(store, config, member.user_id, *cached, recipient_key, write_text);
        !uploaded) {
        log_parts("Avatar branch upload failed (non-fatal): ", uploaded.error());
    }
    return std::optional<std::filesystem::path>{*cached};
}

// All three SQLite values are cleared before the first Project write, so a SQLite refusal leaves
// the Project untouched, though values cleared before it stay cleared. SQLite takes nullopt for
// "none", while the Project's text fields take an empty string.
std::expected<void, std::string> clear_discord_identity(SqliteStore& store, const AppConfig& config,
                                                       const std::string& recipient_key,
                                                       const ProjectTextWriter& write_text) {
    if (auto cleared = store.set_recipient_discord_user_id(recipient_key, std::nullopt); !cleared) {
        return std::unexpected("SQLite update discord_user_id: " + cleared.error().display_text());
    }
    if (auto cleared = store.set_recipient_avatar_hash(recipient_key, std::nullopt); !cleared) {
        return std::unexpected("SQLite update avatar_hash: " + cleared.error().display_text());
    }
    if (auto cleared = store.set_recipient_avatar_gh_sha(recipient_key, std::nullopt); !cleared) {
        return std::unexpected("SQLite update avatar_gh_sha: " + cleared.error().display_text());
    }
    // A sync reads these back from the Project: they go there too.
    for (const char* field : {"discord_user_id", "avatar_hash", "avatar_gh_sha"}) {
        if (auto written = write_text(store, config, recipient_key, field, ""); !written) {
            log_parts("[discord] GH write-back ", field, " failed (non-fatal): ", written.error());
        }
    }
    return {};
}

// Only the error's text survives here, not its kind, so a missing bot or guild is a plain failure.
// discord_username_job calls the two steps itself because it needs the kind to tell that case from
// a refusal.
std::expected<std::optional<std::filesystem::path>, std::string> resolve_discord_user(
    SqliteStore& store, const AppConfig& config, const DiscordServices& services, const std::string& recipient_key,
    const std::string& username, const ProjectTextWriter& write_text) {
    auto member = find_discord_member(config, services, username);
    if (!member) return std::unexpected(std::move(member.error().text));
    return record_discord_member(store, config, services, recipient_key, *member, write_text);
}

// The sense of the result is turned round on the way out: an empty optional means success, and a
// value is the error text that apply_discord_write acts on.
std::optional<std::string> write_discord_username(const DiscordUsernameJob& job) {
    log_parts("[discord] Writing username '", job.username, "' to GH for recipient '", job.recipient_key, "'");
    // Kept as a callable so that save can be handed the Project write together with the store and
    // the new name. Without field_writes the same callable is run directly.
    const auto write_project = [&] {
        return job.write_text(*job.store, job.config, job.recipient_key, "discord_username", job.username);
    };
    const auto written = job.field_writes
                             ? job.field_writes->save(*job.store, job.recipient_key, RecipientField::discord_username,
                                                      {job.username, std::nullopt}, write_project)
                             : write_project();
    if (!written) {
        log_parts("[discord] GH write-back FAILED: ", written.error());
        return written.error();
    }
    log_parts("[discord] GH write-back succeeded");
    return std::nullopt;
}

// Runs off the UI thread and touches the dashboard only inside the posted lambdas. A refusal or a
// failed write posts once, a completed write twice. Saving "ada" over "bob" looks up "ada", writes
// it, posts the write, then records the member and posts the identity. Saving an empty name skips
// the look-up, writes the empty text and clears the identity.
void discord_username_job(const DiscordUsernameJob& job, const JobLink& link) {
    // The results need only texts; the store and the configuration stay here.
    DiscordUsernameJob texts{job.username, job.recipient_key, job.card_id, job.previous_username, nullptr, {}, {}, {},
                             nullptr};
    // Nobody is looked up for an empty name; a name is, before anything of it is written.
    std::optional<DiscordMember> member;
    // Set only when no bot or guild is configured. The name is then written with no member found,
    // so it takes the clearing branch below, and the user is told afterwards.
    bool unchecked = false;
    if (!job.username.empty()) {
        log_parts("[discord] Resolving user '", job.username, "' via guild '",
                  job.config.discord_guild_id.value_or("NONE"), "'...");
        auto found = find_discord_member(job.config, job.services, job.username);
        if (found) {
            member = std::move(*found);
        } else {
            log_parts("Discord resolution failed: ", found.error().text);
            auto refusal = discord_refusal_text(found.error());
            if (refusal) {
                // Moving texts is fine here because the job returns straight after. The post of
                // the write's outcome further down has to copy it, since the identity post uses it
                // again.
                post_to_ui(link, [texts = std::move(texts), refusal = std::move(*refusal)](DashboardContext& context) {
                    apply_discord_refusal(context, texts, refusal);
                });
                return;
            }
            unchecked = true;
        }
    }
    auto write_error = write_discord_username(job);
    post_to_ui(link, [texts, write_error](DashboardContext& context) { apply_discord_write(context, texts, write_error); });
    // Recording the user after a failed write would put the new user's id beside the old name.
    if (write_error) return;

    // Starts out as a success holding an empty identity, so both branches below must assign it; an
    // error left unassigned would read as "nobody" and clear the card.
    std::expected<DiscordIdentity, std::string> identity;
    if (member) {
        auto recorded = record_discord_member(*job.store, job.config, job.services, job.recipient_key, *member,
                                              job.write_text);
        if (recorded) {
            if (!*recorded) log_parts("Discord user '", job.username, "' has no custom avatar");
            identity = DiscordIdentity{member->user_id, std::move(*recorded)};
        } else {
            identity = std::unexpected(std::move(recorded.error()));
        }
    } else {
        // No user to name: the one before must not stay beside this name.
        auto cleared = clear_discord_identity(*job.store, job.config, job.recipient_key, job.write_text);
        if (cleared) {
            // An empty id and no file make apply_discord_identity blank both the id and the
            // picture on the card.
            identity = DiscordIdentity{};
        } else {
            identity = std::unexpected(std::move(cleared.error()));
        }
    }
    if (!identity) log_parts("[discord] Recording the Discord user failed: ", identity.error());
    post_to_ui(link, [texts = std::move(texts), identity = std::move(identity), unchecked](DashboardContext& context) {
        apply_discord_identity(context, texts, identity);
        // The notice is held back when clearing failed, because apply_discord_identity has then
        // shown its own toast. Window and card are tested again since that function returns
        // silently when either is gone.
        if (unchecked && identity && usable_window(context.window) && find_card(context, texts.card_id) != nullptr) {
            show_status_toast(context.window, unchecked_text, {.is_error = true}, context.toast_timer);
        }
    });
}

// The name on record back on the card, unless a later save has changed it since.
void put_back_name(DashboardContext& context, const DiscordUsernameJob& job) {
    const auto put_back = edit_cards(context, job.card_id, [&](CardData& card) {
        // Suppose "ada" is saved over "bob", and "cyd" is typed before the first save fails. The
        // card now shows "cyd", not "ada", so it is left alone; had it still shown "ada", it would
        // go back to "bob".
        if (card.discord_username != job.username) return;
        card.discord_username = job.previous_username;
        card.contact_label = contact_label(job.previous_username);
    });
    if (put_back > 0) apply_filters(context);
    // Done even when no entry was changed; the attempted name and the one on record are both
    // passed for the panel field.
    reopen_panel_field(context, job.card_id, panel_discord_username, job.username, job.previous_username);
}

void apply_discord_refusal(DashboardContext& context, const DiscordUsernameJob& job, const std::string& text) {
    // The post may arrive after the window has closed, so the window is tested before the card is
    // looked up or a toast is shown.
    if (!usable_window(context.window)) return;
    if (find_card(context, job.card_id) == nullptr) return;
    put_back_name(context, job);
    show_status_toast(context.window, text, {.is_error = true}, context.toast_timer);
}

void apply_discord_write(DashboardContext& context, const DiscordUsernameJob& job,
                         const std::optional<std::string>& write_error) {
    if (!usable_window(context.window)) return;
    if (find_card(context, job.card_id) == nullptr) return;  // the card went meanwhile
    if (!write_error) {
        // Confirmed before a sync is requested, so "Saved" depends only on the write and not on
        // the pass that follows.
        confirm_card_saved(context, job.card_id);
        // A pass that begins now reads the name back from the Project.
        if (const auto client = context.current_client()->client) (void)client->request_sync();
        return;
    }
    put_back_name(context, job);
    // The job has logged the peer's own text.
    show_status_toast(context.window,
                      failure_toast_text("save the Discord username", failure_reason_of(*write_error)),
                      {.is_error = true}, context.toast_timer);
}

// An error leaves the card's saved name, id and picture as they are and shows only a toast. The
// reason is fixed as the local database because the job's recording and clearing steps log Project
// failures instead of returning them, and find_discord_member has already checked the id.
void apply_discord_identity(DashboardContext& context, const DiscordUsernameJob& job,
                            const std::expected<DiscordIdentity, std::string>& identity) {
    if (!usable_window(context.window)) return;
    if (find_card(context, job.card_id) == nullptr) return;
    if (!identity) {
        show_status_toast(context.window, failure_toast_text("record the Discord user", FailureReason::local_database),
                          {.is_error = true}, context.toast_timer);
        return;
    }
    // A file that does not decode leaves the card without a picture.
    const UiImage picture = identity->avatar_file ? ui_image_from_file(identity->avatar_file->string()) : UiImage{};
    // Both values are set together, so a user without a picture also removes the picture of the
    // one before.
    const auto edited = edit_cards(context, job.card_id, [&](CardData& card) {
        card.discord_user_id = identity->user_id;
        card.avatar = picture;
    });
    if (edited > 0) apply_filters(context);
}

// The card is changed before anything is written, and the job's later posts confirm the change or
// take it back. Until the identity post arrives, the card shows the new name beside the former
// user's id and picture.
void handle_save_discord_username(DashboardContext& context, int card_index, const std::string& username,
                                  const DiscordServices& services, const ProjectTextWriter& write_text) {
    if (!usable_window(context.window)) return;
    const auto row = row_at(*context.window, card_index);
    if (!row) return;
    // Nothing reaches Discord, the avatar branch or the Project for a card without a recipient.
    if (refuse_without_recipient(context, *row, panel_discord_username, username, row->discord_username)) return;
    edit_cards(context, row->card_id, [&](CardData& card) {
        card.discord_username = username;
        card.contact_label = contact_label(username);
    });
    apply_filters(context);
    const auto current = context.current_client();
    if (!current->store || !current->config) return;  // the offline client keeps the change in the window
    // The fields are filled by position, here and for texts in discord_username_job, so reordering
    // or inserting a field in DiscordUsernameJob means changing both lists. The configuration is
    // copied and the store's ownership shared, so the job does not depend on the current client
    // staying the same.
    DiscordUsernameJob job{username,
                           recipient_key_of(*row),
                           row->card_id,
                           row->discord_username,
                           current->store,
                           *current->config,
                           services,
                           write_text,
                           current->client ? current->client->recipient_field_writes() : nullptr};
    // The link is taken here on the UI thread, and the job is moved into the callable, so nothing
    // in it refers to this function's locals once it returns.
    start_job(context, JobKind::DiscordUsernameWrite, [job = std::move(job), link = job_link(context)] { discord_username_job(job, link); });
}

// The callback owns its services and writer and shares the context, which therefore lives at least
// as long as the window keeps the callback.
void register_discord_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                               DiscordServices services, ProjectTextWriter write_text) {
    window.on_save_discord_username(
        [c = context, services = std::move(services), write_text = std::move(write_text)](
            int index, const std::string& username) { handle_save_discord_username(*c, index, username, services, write_text); });
}

}  // namespace parvelo
