/*
 * Fills gaps in the local avatar cache by walking the stored recipients one at a time, and can run
 * that walk on a background thread. The thread object passes its store and options to a lambda,
 * and control goes down through the thread body and client creation to the loop. Owner and worker
 * share two atomic flags: one asks the pass to end, the other reports that it has. A failed
 * download or cache write is logged and costs only that recipient.
 */
#include "app/sync/avatar_sync_thread.h"

#include "common/log/log_line.h"
#include "integrations/discord/avatar_cache.h"
#include "integrations/discord/discord_client.h"
#include "integrations/github/branch_stores.h"
#include "service/db/sqlite_store.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace parvelo {

void sync_avatars_from_branch(SqliteStore& store, const AvatarBranchClient& branch, const StopFlag& stop) {
    auto recipients = store.list_recipients();
    if (!recipients) {
        log_parts("Cannot list recipients for avatar sync: ", recipients.error().display_text());
        return;
    }
    for (const auto& recipient : *recipients) {
        if (stop_requested(stop)) return;
        if (!recipient.discord_user_id || recipient.discord_user_id->empty()) continue;
        const std::string& user_id = *recipient.discord_user_id;
        if (!is_discord_id(user_id)) {
            log_parts("Skipping avatar sync for recipient '", recipient.recipient_id, "': stored Discord user id is not all digits");
            continue;
        }
        const auto cache_file = avatar_cache_path(user_id);
        std::error_code ignored;
        // The error_code overload reports a failed lookup without throwing; an exception that left
        // the thread body would terminate the process.
        if (!cache_file || std::filesystem::exists(*cache_file, ignored)) continue;
        auto downloaded = branch.download_avatar(user_id);
        if (!downloaded) {
            // A run cut off by a stop comes back as an error too; this check keeps it out of the
            // log.
            if (stop_requested(stop)) return;
            log_parts("Branch avatar download failed for ", user_id, ": ", downloaded.error());
            continue;
        }
        if (!*downloaded) continue;
        const auto& file = **downloaded;
        // The write comes first, so a failed one leaves the recipient's stored sha as it was.
        auto written = write_avatar_to_cache(user_id, std::string(file.bytes.begin(), file.bytes.end()));
        if (!written) {
            log_parts("Failed to write avatar cache for ", user_id, ": ", written.error());
            continue;
        }
        (void)store.set_recipient_avatar_gh_sha(recipient.recipient_id, file.sha);
    }
}

void sync_avatars_from_branch(SqliteStore& store, const GhRunnerOptions& gh) {
    auto branch = AvatarBranchClient::create(gh);
    if (!branch) {
        log_parts("Cannot sync avatars from branch (gh CLI not found): ", branch.error());
        return;
    }
    sync_avatars_from_branch(store, *branch, gh.stop);
}

void avatar_sync_thread(std::shared_ptr<SqliteStore> store, GhRunnerOptions gh) {
    if (store) sync_avatars_from_branch(*store, gh);
    store.reset();
}

AvatarSyncThread::AvatarSyncThread(std::shared_ptr<SqliteStore> store, GhRunnerOptions gh)
    : store_(std::move(store)), gh_(std::move(gh)) {
    gh_.stop = stop_;
}

// Joining matters here because destroying a joinable std::thread terminates the process.
AvatarSyncThread::~AvatarSyncThread() { stop(); }

std::expected<void, std::string> AvatarSyncThread::start() {
    if (thread_.joinable()) return {};
    // Cleared before the spawn: a very short pass could otherwise set true first and have it
    // overwritten.
    finished_->store(false);
    try {
        // The thread holds its own handles: the store is released when its pass ends.
        thread_ = std::thread([store = store_, gh = gh_, finished = finished_]() mutable {
            avatar_sync_thread(std::move(store), std::move(gh));
            finished->store(true);
        });
    } catch (const std::system_error&) {
        finished_->store(true);
        return std::unexpected(std::string("failed to spawn thread"));
    }
    store_.reset();
    return {};
}

void AvatarSyncThread::request_stop() { stop_->store(true); }

void AvatarSyncThread::stop() {
    request_stop();
    if (thread_.joinable()) thread_.join();
}

bool AvatarSyncThread::finished() const { return finished_->load(); }

}  // namespace parvelo
