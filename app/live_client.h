#pragma once
/** The data client of a configured program: the SQLite cache, the in-memory
 * entity store and the GitHub issues client, with the background machinery
 * that keeps them in line (the sync thread, the pending-edit flusher, and
 * one note post per saved note on the client's job runner).
 *
 * The object itself is used on the UI thread. Its shared parts (`store()`,
 * `sync_requested()`, `snapshots()`, `gh_issues()`) may be handed to other
 * threads. Only one client per database runs background threads: building a
 * new one asks the threads of the one before it to stop and returns at once
 * (the old pass ends at its next step, a `gh` run in flight is cut off within
 * a few seconds, and the new sync thread and flusher wait for the old ones).
 * `shutdown()` or the destructor stops and joins the client's own threads,
 * within a few seconds. Dropping a client that a newer one replaced waits for
 * nothing.
 */
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/data_client.h"
#include "app/sync/recipient_field_writes.h"
#include "app/sync/sync_pass.h"
#include "app/sync/sync_thread.h"
#include "integrations/github/gh_error.h"
#include "integrations/github/gh_runner.h"
#include "service/db/records.h"

namespace parvelo {

class SqliteStore;
class EntityStore;
class GhIssuesClient;
class PendingEditFlusher;
class PendingEditCountReporter;

/** What tests and the window may change about how a live client is built. */
struct LiveClientOptions {
    /** The sync thread's wait and its clients (see SyncThreadOptions). */
    SyncThreadOptions sync;
    /** The client's own issues client (note sync, flusher); `gh` from PATH by default.
     *  Its runs take the given options, which carry the client's stop flag. */
    std::function<std::expected<std::shared_ptr<const GhIssuesClient>, GhError>(const GhRunnerOptions&)> issues_client;
    /** Sleep of the flusher before each pass. */
    std::chrono::milliseconds flush_interval{std::chrono::seconds(60)};
    /** The database at `database_path()`, opened by the caller with
     *  `open_database`; the client opens it when null. */
    std::shared_ptr<SqliteStore> store;
};

/** roaming_app_data_dir() / "Parvelo" / "parvelo.db"; none when that folder is unknown. */
[[nodiscard]] std::optional<std::filesystem::path> database_path();

/** Why `parvelo.db` did not open. */
struct DatabaseOpenError {
    /** None when the folder is unknown. */
    std::optional<std::filesystem::path> path;
    /** None when the folder is unknown. */
    std::optional<StoreError> error;

    /** "Could not resolve %APPDATA% for database path" or "Failed to open
     *  SQLite database: {}" with the store's debug text. */
    [[nodiscard]] std::string text() const;
};

/** Opens (creating when missing) the database at `database_path()`, its
 *  folder made first. Nothing else is done to the file. */
[[nodiscard]] std::expected<std::shared_ptr<SqliteStore>, DatabaseOpenError> open_database();

class LiveClient final : public DataClient {
public:
    /** Opens the database, starts the sync thread and (with `gh`) the flusher.
     *  Errors, which start-up treats as fatal: "Could not resolve %APPDATA% for
     *  database path", "Failed to open SQLite database: {}", "failed to spawn
     *  thread", "Failed to spawn flusher thread". */
    [[nodiscard]] static std::expected<std::shared_ptr<LiveClient>, std::string> create(
        AppConfig config, SyncResultReceiver receiver, LiveClientOptions options = {});

    ~LiveClient() override;
    LiveClient(const LiveClient&) = delete;
    LiveClient& operator=(const LiveClient&) = delete;

    // DataClient
    [[nodiscard]] std::vector<CardSnapshot> list_cards() const override;
    void for_each_card_in_parts(std::size_t parts, const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                const std::function<void()>& drop) const override;
    [[nodiscard]] std::optional<CardSnapshot> card(const std::string& card_id) const override;
    [[nodiscard]] std::expected<void, std::string> request_sync() override;
    [[nodiscard]] std::expected<void, std::string> request_resync() override;
    [[nodiscard]] std::expected<std::string, EditError> create_item(
        const std::string& card_id, const std::string& name, const std::optional<std::string>& image_url,
        const std::optional<std::string>& code) override;
    [[nodiscard]] std::expected<void, EditError> deactivate_item(const std::string& item_id) override;
    [[nodiscard]] std::expected<void, EditError> update_item_field(const std::string& item_id,
                                                                   const std::string& value) override;
    [[nodiscard]] std::expected<void, EditError> add_note(const std::string& card_id,
                                                          const std::string& content) override;
    [[nodiscard]] std::vector<CatalogItem> search_items(const std::string& query) const override;
    [[nodiscard]] std::optional<RecipientDetail> recipient_detail(const std::string& recipient_key) const override;
    [[nodiscard]] std::expected<void, std::string> set_card_products(
        const std::string& card_id, const std::vector<std::string>& product_names,
        const std::vector<ProductRef>& product_refs) override;
    [[nodiscard]] std::vector<RecipientOption> recipient_options() const override {
        return snapshots_->recipient_options();
    }
    [[nodiscard]] std::expected<std::string, std::string> assign_card_recipient(
        const std::string& card_id, const std::string& recipient_key) override;
    [[nodiscard]] std::shared_ptr<RecipientFieldWrites> recipient_field_writes() const override {
        return recipient_writes_;
    }

    // The shared parts the controller and its jobs hold.
    [[nodiscard]] const AppConfig& config() const { return config_; }
    [[nodiscard]] const std::shared_ptr<SqliteStore>& store() const { return store_; }
    [[nodiscard]] const SyncFlag& sync_requested() const { return sync_requested_; }
    /** The unassigned snapshots and recipient options of the last successful pass. */
    [[nodiscard]] const std::shared_ptr<SyncSnapshotHolder>& snapshots() const { return snapshots_; }
    /** Absent when `gh` was not found. */
    [[nodiscard]] const std::shared_ptr<const GhIssuesClient>& gh_issues() const { return gh_issues_; }
    [[nodiscard]] const std::filesystem::path& database_file() const { return database_file_; }
    /** The run options of this client's `gh` users, with the client's stop flag:
     *  work done for the client elsewhere stops with it. */
    [[nodiscard]] const GhRunnerOptions& gh_options() const { return gh_options_; }

    /** Passes the sync thread has run (for the headless summary and tests). */
    [[nodiscard]] std::uint64_t sync_passes_run() const;
    /** Whether this client's flusher thread runs. */
    [[nodiscard]] bool flusher_running() const;

    /** Starts the avatar-sync thread's one pass over this client's store; it
     *  stops with the client's other threads. Nothing while a pass runs.
     *  "failed to spawn thread". */
    [[nodiscard]] std::expected<void, std::string> start_avatar_sync(GhRunnerOptions gh = {});
    /** The avatar-sync pass has ended, or none was started. */
    [[nodiscard]] bool avatar_sync_finished() const;

    /** Stops and joins the sync thread, the flusher, the avatar-sync thread and
     *  every worker of the job runner (note posts, the dashboard's jobs, the
     *  stoppers of replaced clients). Queued edits stay in the database. Safe
     *  to call twice. */
    void shutdown();

    /** The background threads of one client; public only for the registry that
     *  makes a new client stop its predecessor. */
    struct Background;

private:
    LiveClient(AppConfig config, std::filesystem::path database_file, std::shared_ptr<SqliteStore> store);

    AppConfig config_;
    std::filesystem::path database_file_;
    std::shared_ptr<SqliteStore> store_;
    std::shared_ptr<EntityStore> entities_;
    SyncFlag sync_requested_ = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<SyncSnapshotHolder> snapshots_ = std::make_shared<SyncSnapshotHolder>();
    std::shared_ptr<RecipientFieldWrites> recipient_writes_ = std::make_shared<RecipientFieldWrites>();
    std::shared_ptr<const GhIssuesClient> gh_issues_;
    /** Tells the window how many edits wait, after each queueing this client does. */
    std::shared_ptr<const PendingEditCountReporter> pending_count_;
    GhRunnerOptions gh_options_;
    std::shared_ptr<Background> background_;
};

}  // namespace parvelo
