#pragma once
/** The dashboard's one door to its data.
 *
 * The window's handlers list the cards through it, ask it for a sync pass,
 * edit catalogue entries and save notes. `LiveClient` implements it over the
 * SQLite cache, the in-memory entity store and the GitHub issues client, and
 * owns the sync thread and the pending-edit flusher; `NoopClient` is the
 * offline stand-in used when there is no configuration. A caller cannot tell
 * the two apart except by their results.
 *
 * The data client itself is used on the UI thread only. Its shared parts
 * (store, wake-up flag, the lists of the last pass in `SyncSnapshotHolder`)
 * are what background threads and the controller's jobs hold. Every client
 * owns the job runner its background work runs on (`jobs()`), which stops
 * and joins with the client.
 */
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/card_snapshot.h"
#include "app/connection_status.h"
#include "app/job_runner.h"
#include "service/entities/entity_store.h"  // CatalogItem, RecipientDetail

namespace parvelo {

class RecipientFieldWrites;

/** The sync thread's wake-up flag. Handlers only ever set it to true. */
using SyncFlag = std::shared_ptr<std::atomic<bool>>;

/** Where the outcome of every sync pass goes.
 *
 * `post_to_ui` runs on the sync thread: it must hand the closure to the UI
 * thread's event loop (or drop it when there is none) and never run it in
 * place on the sync thread. The closure calls `on_sync_complete` with the
 * cards, read back from the store as the listing is walked, and a
 * `connection_status` value, on the UI thread. The headless program uses its own small event loop
 * here; the window puts its posting helper and its receiver in their place.
 */
struct SyncResultReceiver {
    std::function<void(std::function<void()>)> post_to_ui;
    std::function<void(CardListing, std::int32_t)> on_sync_complete;
    /** Optional, run on the sync thread: turns a result (the cards read back
     *  from the store, each handed over as it is read, the status, and the
     *  store slug of the client's configuration) into the UI-thread work that
     *  applies it, so that the UI thread only swaps the result in. The work runs only when nothing was
     *  written to the store since the snapshots were read; otherwise the
     *  result is read again and goes to `on_sync_complete`, so an edit made in
     *  the window meanwhile is not shown undone. Without it every result goes
     *  to `on_sync_complete`. */
    std::function<std::function<void()>(CardListing, std::int32_t, const std::string&)> prepare_on_sync_thread{};
    /** Optional, on the UI thread: the status of a pass that stored nothing
     *  (it failed before writing any card); nothing else is posted for it,
     *  as the cards the window shows are still what the store holds. Without
     *  it such a pass is delivered like any other. */
    std::function<void(std::int32_t)> on_sync_status{};
    /** Optional, on the UI thread: how many edits wait in the queue (due,
     *  waiting for a retry or given up), after every pass, every flusher turn
     *  and every edit the client queues. Counts arrive in the order they were
     *  taken, so the last one is the queue as it is. */
    std::function<void(std::int64_t)> on_pending_edit_count{};
};

/** Why a catalogue or note write was not made. Callers act on `kind` (a
 *  version conflict, an entry that is gone, a client that is offline);
 *  `text` is what the window shows and the log prints, as the client's
 *  store or stand-in gave it. */
struct EditError {
    enum class Kind {
        NotFound,
        /** Another version of the entry was stored than the one read. */
        Conflict,
        /** The client has no store to write to (`NoopClient`). */
        Offline,
        /** Any other failure of the store. */
        Failed,
    };

    Kind kind = Kind::Failed;
    std::string text;

    friend bool operator==(const EditError&, const EditError&) = default;
};

/** The entity store's error as a data client gives it: the same kind, and
 *  the store's diagnostic form (`debug_text`) as the text. */
[[nodiscard]] inline EditError edit_error_of(const EntityStoreError& error) {
    const auto kind = [&error] {
        switch (error.kind) {
            case EntityStoreErrorKind::NotFound: return EditError::Kind::NotFound;
            case EntityStoreErrorKind::Conflict: return EditError::Kind::Conflict;
            case EntityStoreErrorKind::Unavailable: break;
        }
        return EditError::Kind::Failed;
    }();
    return EditError{.kind = kind, .text = error.debug_text()};
}

/** The operations of the dashboard's data access.
 *  Errors are plain texts, except the catalogue and note writes', whose
 *  callers act on the kind (`EditError`). */
class DataClient {
public:
    virtual ~DataClient() = default;

    /** Stored cards joined with their recipients (unassigned ones left out),
     *  then the unassigned cards of the last successful pass. Never fails. */
    [[nodiscard]] virtual std::vector<CardSnapshot> list_cards() const = 0;
    /** The cards `list_cards` lists, in its order, in up to `parts`
     *  consecutive parts built at once: `visit(part, snapshot)` runs on each
     *  part's own thread, in order within the part. When a read fails
     *  halfway, `drop()` is called once every part ended: what was visited
     *  until then is to be forgotten, and what follows is the whole list, as
     *  `list_cards` gives it after a failed read. A client that reads its
     *  cards in one go hands them all over as part 0. */
    virtual void for_each_card_in_parts(std::size_t parts,
                                        const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                        const std::function<void()>& drop) const {
        (void)parts;
        (void)drop;
        for (auto& listed : list_cards()) visit(0, std::move(listed));
    }
    /** The card `card_id` as `list_cards` lists it; none when it lists no
     *  such card. A client that can read one card alone does, instead of
     *  listing every card. */
    [[nodiscard]] virtual std::optional<CardSnapshot> card(const std::string& card_id) const {
        for (auto& listed : list_cards()) {
            if (listed.card_id == card_id) return std::move(listed);
        }
        return std::nullopt;
    }

    /** Whether sync passes run at all, so that a requested one will come. */
    [[nodiscard]] virtual bool runs_sync_passes() const { return true; }
    /** Wakes the sync thread; returns at once. */
    [[nodiscard]] virtual std::expected<void, std::string> request_sync() = 0;
    [[nodiscard]] virtual std::expected<void, std::string> request_resync() = 0;

    /** A new catalogue entry for the card; gives the entry's id. */
    [[nodiscard]] virtual std::expected<std::string, EditError> create_item(
        const std::string& card_id, const std::string& name,
        const std::optional<std::string>& image_url, const std::optional<std::string>& code) = 0;
    [[nodiscard]] virtual std::expected<void, EditError> deactivate_item(const std::string& item_id) = 0;
    [[nodiscard]] virtual std::expected<void, EditError> update_item_field(const std::string& item_id,
                                                                           const std::string& value) = 0;

    /** Stores the note and, when GitHub is reachable, posts it in the background. */
    [[nodiscard]] virtual std::expected<void, EditError> add_note(const std::string& card_id,
                                                                  const std::string& content) = 0;

    /** Catalogue entries whose name contains the query, ignoring case. Never fails. */
    [[nodiscard]] virtual std::vector<CatalogItem> search_items(const std::string& query) const = 0;

    [[nodiscard]] virtual std::optional<RecipientDetail> recipient_detail(const std::string& recipient_key) const = 0;

    /** Stores the card's new product names and references and queues its
     *  issue update (`store_card_products`). */
    [[nodiscard]] virtual std::expected<void, std::string> set_card_products(
        const std::string& card_id, const std::vector<std::string>& product_names,
        const std::vector<ProductRef>& product_refs) = 0;
    /** The recipients of the last successful sync pass, in its order; empty
     *  before the first one. Never fails. */
    [[nodiscard]] virtual std::vector<RecipientOption> recipient_options() const = 0;

    /** Makes the unassigned card `card_id` the stored card of the recipient
     *  `recipient_key` and gives the card's stored id (the recipient key). A
     *  card the recipient already has keeps its products and notes and takes
     *  this card's order. Errors: "Card '{}' is not an unassigned card",
     *  "Recipient '{}' not found in SQLite", "SQLite read error: {}",
     *  "SQLite write error: {}". */
    [[nodiscard]] virtual std::expected<std::string, std::string> assign_card_recipient(
        const std::string& card_id, const std::string& recipient_key) = 0;

    /** Where the dashboard's recipient saves are recorded so that a sync
     *  pass older than a save does not undo it; none without a sync thread.
     *  Handed to job threads. */
    [[nodiscard]] virtual std::shared_ptr<RecipientFieldWrites> recipient_field_writes() const { return nullptr; }

    /** The runner of the work done in the background for this client: the
     *  dashboard's jobs and the client's own. Any thread may start work on
     *  it; it is stopped and joined when the client is (at the latest when
     *  it is destroyed). */
    [[nodiscard]] JobRunner& jobs() const { return *jobs_; }

protected:
    /** Shared so that a client a newer one replaced can hand its runner to
     *  the newer client's stopper instead of waiting for it. A client with
     *  a stop flag of its own makes its runner over that flag before any
     *  work starts. */
    std::shared_ptr<JobRunner> jobs_ = std::make_shared<JobRunner>();
};

}  // namespace parvelo
