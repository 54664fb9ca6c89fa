#include "app/live_client.h"

#include <iostream>
#include <map>
#include <system_error>
#include <utility>

#include "app/card_products.h"
#include "app/pending_edit_count.h"
#include "app/sync/avatar_sync_thread.h"
#include "app/sync/card_issue_sync.h"
#include "app/sync/card_snapshots.h"
#include "common/log/log_line.h"
#include "app/sync/pending_edit_flusher.h"
#include "common/fatal/exit_fatal.h"
#include "integrations/github/issues_client.h"
#include "platform/folders/app_folders.h"
#include "service/db/sqlite_store.h"
#include "service/entities/entity_store.h"

namespace parvelo {

struct LiveClient::Background {
    std::mutex mutex;
    std::shared_ptr<SyncThread> sync;
    std::shared_ptr<PendingEditFlusher> flusher;
    std::shared_ptr<AvatarSyncThread> avatars;
    /** A newer client of the same database took over; its sync thread and its
     *  flusher wait for this one's, so dropping this client need not. */
    bool superseded = false;
    /** The job runner of the client that took over, where this client's
     *  stopper runs when it is dropped. */
    std::weak_ptr<JobRunner> successor_jobs;

    /** Asks the sync thread and the flusher to end; returns at once. Their `gh`
     *  runs in flight are cut off within a few seconds. */
    void begin_stop() {
        std::lock_guard lock(mutex);
        if (sync) sync->request_stop();
        if (flusher) flusher->request_stop();
        if (avatars) avatars->request_stop();
    }

    void stop() {
        std::shared_ptr<SyncThread> thread;
        std::shared_ptr<PendingEditFlusher> pusher;
        std::shared_ptr<AvatarSyncThread> avatar_pass;
        {
            std::lock_guard lock(mutex);
            thread = sync;
            pusher = flusher;
            avatar_pass = avatars;
        }
        // All are asked first, so their in-flight runs are cut off together.
        if (thread) thread->request_stop();
        if (pusher) pusher->request_stop();
        if (avatar_pass) avatar_pass->request_stop();
        if (avatar_pass) avatar_pass->stop();
        if (pusher) pusher->stop();
        if (thread) thread->stop();
    }
};

namespace {

// The newest client's background per database file: a new client stops the
// threads of the one before it, so one database never has two sync threads
// or two flushers, however the caller orders building and dropping clients.
std::mutex registry_mutex;
std::map<std::string, std::weak_ptr<LiveClient::Background>>& registry() {
    static std::map<std::string, std::weak_ptr<LiveClient::Background>> map;
    return map;
}

std::shared_ptr<LiveClient::Background> take_over(const std::filesystem::path& database,
                                                  const std::shared_ptr<LiveClient::Background>& successor) {
    std::lock_guard lock(registry_mutex);
    auto& map = registry();
    for (auto it = map.begin(); it != map.end();) {
        it = it->second.expired() ? map.erase(it) : std::next(it);
    }
    std::shared_ptr<LiveClient::Background> previous;
    if (auto it = map.find(database.string()); it != map.end()) previous = it->second.lock();
    map[database.string()] = successor;
    return previous;
}

}  // namespace

std::optional<std::filesystem::path> database_path() {
    auto root = platform::roaming_app_data_dir();
    if (!root) return std::nullopt;
    return *root / "Parvelo" / "parvelo.db";
}

LiveClient::LiveClient(AppConfig config, std::filesystem::path database_file, std::shared_ptr<SqliteStore> store)
    : config_(std::move(config)),
      database_file_(std::move(database_file)),
      store_(std::move(store)),
      entities_(std::make_shared<EntityStore>()),
      background_(std::make_shared<Background>()) {}

std::string DatabaseOpenError::text() const {
    if (!path || !error) return "Could not resolve %APPDATA% for database path";
    return "Failed to open SQLite database: " + error->debug_text();
}

std::expected<std::shared_ptr<SqliteStore>, DatabaseOpenError> open_database() {
    const auto path = database_path();
    if (!path) return std::unexpected(DatabaseOpenError{});
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);  // a failure shows in the open
    auto store = SqliteStore::open(*path);
    if (!store) return std::unexpected(DatabaseOpenError{*path, std::move(store.error())});
    return std::move(*store);
}

std::expected<std::shared_ptr<LiveClient>, std::string> LiveClient::create(AppConfig config,
                                                                           SyncResultReceiver receiver,
                                                                           LiveClientOptions options) {
    const auto path = database_path();
    if (!path) return std::unexpected(DatabaseOpenError{}.text());
    std::shared_ptr<SqliteStore> store = std::move(options.store);
    if (!store) {
        auto opened = open_database();
        if (!opened) return std::unexpected(opened.error().text());
        store = std::move(*opened);
    }

    std::shared_ptr<LiveClient> client(new LiveClient(std::move(config), *path, std::move(store)));
    Background& background = *client->background_;
    client->pending_count_ = std::make_shared<const PendingEditCountReporter>(
        client->store_, receiver.post_to_ui, receiver.on_pending_edit_count);
    // A pass queues the edits of the cards it changed and the notes whose
    // posting never finished: the count follows each pass.
    options.sync.run_pass = [run = std::move(options.sync.run_pass), counter = client->pending_count_](
                                const SyncPassInputs& inputs, SyncSnapshotHolder& holder) {
        auto result = run(inputs, holder);
        counter->report();
        return result;
    };

    const auto previous = take_over(*path, client->background_);
    std::shared_ptr<SyncThread> previous_sync;
    std::shared_ptr<PendingEditFlusher> previous_flusher;
    if (previous) {
        previous->begin_stop();
        std::lock_guard lock(previous->mutex);
        previous->superseded = true;
        previous_sync = previous->sync;
        previous_flusher = previous->flusher;
    }

    options.sync.recipient_writes = client->recipient_writes_;
    auto sync = std::make_shared<SyncThread>(client->config_, client->store_, client->snapshots_,
                                             client->sync_requested_, std::move(receiver), std::move(options.sync));
    {
        std::lock_guard lock(background.mutex);
        background.sync = sync;
    }
    // The client's jobs stop with its sync thread: one stop flag for the client.
    client->jobs_ = std::make_shared<JobRunner>(sync->stop_flag());
    if (previous) {
        std::lock_guard lock(previous->mutex);
        previous->successor_jobs = client->jobs_;
    }
    if (auto started = sync->start(std::move(previous_sync)); !started) return std::unexpected(started.error());

    if (!options.issues_client) {
        options.issues_client =
            [](const GhRunnerOptions& gh) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
            auto made = GhIssuesClient::create(gh);
            if (!made) return std::unexpected(made.error());
            return std::make_shared<const GhIssuesClient>(std::move(*made));
        };
    }
    // The flusher and the note syncs stop with the sync thread: one flag for the client.
    GhRunnerOptions gh;
    gh.stop = sync->stop_flag();
    client->gh_options_ = gh;
    auto issues = options.issues_client(gh);
    if (issues) {
        client->gh_issues_ = std::move(*issues);
    } else {
        log_line("[LiveClient] GhIssuesClient not available (product sync disabled): " + issues.error().display());
    }

    {
        const auto legacy = path->parent_path() / "pending_edits.json";
        std::error_code ec;
        if (std::filesystem::symlink_status(legacy, ec).type() != std::filesystem::file_type::not_found && !ec) {
            std::filesystem::remove(legacy, ec);
            log_line("[startup] Removed legacy pending_edits.json");
        }
    }

    if (client->gh_issues_) {
        auto flusher = std::make_shared<PendingEditFlusher>(
            client->store_, client->gh_issues_, options.flush_interval,
            [counter = client->pending_count_] { counter->report(); });
        if (auto started = flusher->start(std::move(previous_flusher)); !started) {
            return std::unexpected(std::string("Failed to spawn flusher thread"));
        }
        std::lock_guard lock(background.mutex);
        background.flusher = std::move(flusher);
    }
    return client;
}

LiveClient::~LiveClient() {
    bool superseded = false;
    {
        std::lock_guard lock(background_->mutex);
        superseded = background_->superseded;
    }
    if (superseded) {
        // Dropping a replaced client on the UI thread must not wait for its last
        // pass or push: the successor's sync thread and flusher hold the old ones
        // and join them. A note post still running ends under the stop flag,
        // queueing its note when its post is cut off.
        background_->begin_stop();
        std::shared_ptr<JobRunner> successor;
        {
            std::lock_guard lock(background_->mutex);
            successor = background_->successor_jobs.lock();
        }
        // The last references to the old threads may be this client's own (a
        // successor without `gh` has no flusher to hold the old one), and its
        // note posts may still be cut off mid-post: both are joined off the UI
        // thread, on the successor's runner, which joins the stopper in turn.
        std::function<void()> stopping = [background = std::move(background_), jobs = std::move(jobs_)] {
            jobs->stop();
            background->stop();
        };
        if (successor && successor->start(JobKind::Stopper, stopping)) return;
        // A successor already stopped has nothing left to run them on; the
        // stop flag bounds the wait here.
        stopping();
        return;
    }
    shutdown();
}

std::expected<void, std::string> LiveClient::start_avatar_sync(GhRunnerOptions gh) {
    {
        // The pass under way copies every missing avatar already; replacing
        // it would wait for it here.
        std::lock_guard lock(background_->mutex);
        if (background_->avatars && !background_->avatars->finished()) return {};
    }
    auto avatars = std::make_shared<AvatarSyncThread>(store_, std::move(gh));
    if (auto started = avatars->start(); !started) return started;
    std::lock_guard lock(background_->mutex);
    background_->avatars = std::move(avatars);
    return {};
}

bool LiveClient::avatar_sync_finished() const {
    std::lock_guard lock(background_->mutex);
    return !background_->avatars || background_->avatars->finished();
}

void LiveClient::shutdown() {
    // Asked together, so the jobs' `gh` runs are cut off with the threads' runs.
    background_->begin_stop();
    jobs_->stop();
    background_->stop();
}

std::uint64_t LiveClient::sync_passes_run() const {
    std::lock_guard lock(background_->mutex);
    return background_->sync ? background_->sync->passes_run() : 0;
}

bool LiveClient::flusher_running() const {
    std::lock_guard lock(background_->mutex);
    return background_->flusher && background_->flusher->running();
}

std::vector<CardSnapshot> LiveClient::list_cards() const { return list_card_snapshots(*store_, *snapshots_); }

void LiveClient::for_each_card_in_parts(std::size_t parts,
                                        const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                        const std::function<void()>& drop) const {
    for_each_card_snapshot_in_parts(*store_, *snapshots_, parts, visit, drop);
}

std::optional<CardSnapshot> LiveClient::card(const std::string& card_id) const {
    return card_snapshot(*store_, *snapshots_, card_id);
}

std::expected<void, std::string> LiveClient::request_sync() {
    sync_requested_->store(true);
    return {};
}

std::expected<void, std::string> LiveClient::request_resync() {
    sync_requested_->store(true);
    return {};
}

std::expected<std::string, EditError> LiveClient::create_item(const std::string& card_id,
                                                              const std::string& name,
                                                              const std::optional<std::string>& image_url,
                                                              const std::optional<std::string>& code) {
    return entities_->create_item(card_id, name, image_url, code);
}

std::expected<void, EditError> LiveClient::deactivate_item(const std::string& item_id) {
    if (auto done = entities_->deactivate_item(item_id); !done) return std::unexpected(edit_error_of(done.error()));
    return {};
}

std::expected<void, EditError> LiveClient::update_item_field(const std::string& item_id, const std::string& value) {
    if (auto done = entities_->update_item_field(item_id, value); !done) {
        return std::unexpected(edit_error_of(done.error()));
    }
    return {};
}

std::vector<CatalogItem> LiveClient::search_items(const std::string& query) const {
    return entities_->search_items(query);
}

std::optional<RecipientDetail> LiveClient::recipient_detail(const std::string& recipient_key) const {
    auto detail = entities_->recipient_detail(recipient_key);
    if (!detail) return std::nullopt;
    return RecipientDetail{
        .recipient_key = std::move(detail->recipient_key),
        .item_names = std::move(detail->item_names),
        .current_card_item_names = std::move(detail->current_card_item_names),
        .current_card_id = std::move(detail->current_card_id),
        .current_card_status = std::move(detail->current_card_status),
    };
}

std::expected<void, std::string> LiveClient::set_card_products(const std::string& card_id,
                                                               const std::vector<std::string>& product_names,
                                                               const std::vector<ProductRef>& product_refs) {
    auto stored = store_card_products(*store_, card_id, product_names, product_refs);
    // The flusher pushes the queued issue update at its next turn; waking the
    // sync thread is not needed for that.
    pending_count_->report();
    return stored;
}

std::expected<std::string, std::string> LiveClient::assign_card_recipient(const std::string& card_id,
                                                                          const std::string& recipient_key) {
    auto snapshot = snapshots_->unassigned_snapshot(card_id);
    if (!snapshot) return std::unexpected("Card '" + card_id + "' is not an unassigned card");
    auto recipient = store_->get_recipient(recipient_key);
    if (!recipient) return std::unexpected("SQLite read error: " + recipient.error().debug_text());
    if (!*recipient) return std::unexpected("Recipient '" + recipient_key + "' not found in SQLite");

    // The card is stored under the recipient's key, the id every assigned
    // card has; the order's fields come along, as a sync pass that matched
    // the order would have written them.
    snapshot->card_id = recipient_key;
    snapshot->recipient_name = recipient_key;
    snapshot->is_unassigned = false;
    snapshot->unassigned_customer_name.reset();
    Card card = card_from_snapshot(*snapshot);
    card.recipient_id = recipient_key;
    const std::vector<Card> cards{std::move(card)};
    auto saved = store_->save_cards(cards, NoteMerge::KeepUnlisted, ProductMerge::KeepStored);
    if (!saved) return std::unexpected("SQLite write error: " + saved.error().debug_text());
    if (!saved->empty()) return std::unexpected("SQLite write error: " + saved->front().error.debug_text());
    // Until the next pass, the stored card is the only form of this order.
    snapshots_->drop_unassigned(card_id);
    return recipient_key;
}

std::expected<void, EditError> LiveClient::add_note(const std::string& card_id, const std::string& content) {
    const Note note{.note_date = today_utc_date(), .content = content};
    auto inserted = store_->insert_note(card_id, note);
    if (!inserted) {
        return std::unexpected(EditError{.kind = EditError::Kind::Failed,
                                         .text = "SQLite note write error: " + inserted.error().debug_text()});
    }
    // The note's own row, so that exactly this note is marked synced later,
    // even when the card has another unsynced note with the same date and text.
    const std::optional<std::int64_t> rowid = *inserted;

    if (!gh_issues_) {
        // Without `gh` nothing would ever post the note; queue it so that the
        // flusher of a later client with `gh` does.
        if (auto queued = queue_save_note(*store_, card_id, content, rowid, std::nullopt); !queued) {
            log_line("[note-sync] Failed to queue note for " + card_id + ": " + queued.error());
        }
        pending_count_->report();
        return {};
    }

    NoteSyncJob job{.card_id = card_id, .content = content, .note_rowid = rowid, .store = store_, .issues = gh_issues_};
    // A post the stopped runner refuses stays unsynced in the store; the
    // flusher's look for unfinished note posts finds it at the next start.
    // A post that fails queues its note: the count follows the post.
    (void)jobs_->start(JobKind::NotePost, [job = std::move(job), counter = pending_count_] {
        note_sync(job);
        counter->report();
    });
    return {};
}

}  // namespace parvelo
