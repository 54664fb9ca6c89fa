#pragma once
/** The local cache database `parvelo.db`: one SQLite connection behind one mutex.
 *
 * The data client opens one store and shares it (std::shared_ptr) with the UI
 * thread, the sync thread, the flusher and the job threads. Every operation
 * holds the store's mutex for its whole run, so operations never interleave on
 * the connection. Values are always bound as numbered parameters. Writes of
 * several statements (a card with its names and notes, a product with its
 * units) run in one transaction so that a failure leaves the old data whole.
 */
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "service/db/records.h"

struct sqlite3;

namespace parvelo {

/** What a batch write does with stored notes that an incoming card does not list. */
enum class NoteMerge {
    Replace,       ///< the card's notes replace the stored ones, as `save_card` does
    KeepUnlisted,  ///< stored notes stay; listed notes not stored yet are added
};

/** What a batch write does with the product names and references of a card already stored. */
enum class ProductMerge {
    Replace,    ///< the card's lists replace the stored ones, as `save_card` does
    KeepStored, ///< a stored card keeps its own; only a card not stored yet gets the listed ones
};

/** A recipient's profile text that the dashboard writes alone, after the user saved it. */
enum class RecipientText { discord_username, purpose, purpose_color, vision_rx_od, vision_rx_os };

/** One card of a batch write that could not be stored; the other cards of the batch are. */
struct CardWriteFailure {
    std::string card_id;
    StoreError error;
};

struct RecipientWriteFailure {
    std::string recipient_id;
    StoreError error;
};

class SqliteStore {
public:
    /** Opens (creating when missing) the database at `path`, sets the connection's
     *  PRAGMAs and applies every migration not yet recorded. */
    [[nodiscard]] static std::expected<std::shared_ptr<SqliteStore>, StoreError> open(
        const std::filesystem::path& path);

    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;
    ~SqliteStore();

    // Cards

    /** Writes the card whole (row, product names, notes); its issue number is left alone.
     *  A stored note the card still lists keeps its row and synced mark. */
    [[nodiscard]] std::expected<void, StoreError> save_card(const Card& card);
    /** `save_card` for each card, in order, in one transaction. A card that fails is
     *  left as it was and reported; the others are stored. The outer error means
     *  nothing of the batch was stored.
     *
     *  With `NoteMerge::KeepUnlisted` no stored note is deleted: a writer that
     *  built its cards from an earlier `load_cards` cannot drop a note that was
     *  inserted after its read. `ProductMerge::KeepStored` does the same for
     *  product names and references, which such a writer only carries over:
     *  a product list the window changed after the read stays as it is. */
    [[nodiscard]] std::expected<std::vector<CardWriteFailure>, StoreError> save_cards(
        std::span<const Card> cards, NoteMerge notes = NoteMerge::Replace,
        ProductMerge products = ProductMerge::Replace);
    /** All cards with product names and notes, ordered by card_id (byte order). */
    [[nodiscard]] std::expected<std::vector<Card>, StoreError> load_cards();
    /** The cards `load_cards` gives, in its order, handed to `visit` one at a
     *  time as each is read whole: a caller that keeps something smaller than
     *  a `Card` per card never holds every card at once. On an error the
     *  cards visited so far are all there is; the caller drops them to act
     *  as on a failed `load_cards`. `visit` runs under the store's lock and
     *  must not call the store. `on_count` is told the number of stored
     *  cards first, to size a list. */
    [[nodiscard]] std::expected<void, StoreError> for_each_card(const std::function<void(std::size_t)>& on_count,
                                                                const std::function<void(Card&&)>& visit);
    /** One card as `load_cards` gives it, or none when it is not stored. */
    /** The cards `for_each_card` gives, read by up to `parts` readers at
     *  once, each over its own run of card ids on its own connection and
     *  thread: `visit(part, card)` gets part `part`'s cards in order, and
     *  every card of a part comes before the next part's in `load_cards`.
     *  Parts run concurrently, so `visit` must keep each part's cards apart.
     *  The store's lock is held until every part is read, so no write of
     *  this program lands halfway. On an error the caller drops everything
     *  visited, as on a failed `load_cards`. */
    [[nodiscard]] std::expected<void, StoreError> for_each_card_in_parts(
        std::size_t parts, const std::function<void(std::size_t, Card&&)>& visit);
    /** `for_each_card_in_parts`, each part first given `recipients(part,
     *  list)`: the stored recipients whose ids fall in the part's run of
     *  card ids (a card's recipient has the card's id), by recipient_id,
     *  read on the part's own connection. When any part's recipients do
     *  not read, every part is given none, as a failed `list_recipients`
     *  gives none; the cards are read all the same. */
    [[nodiscard]] std::expected<void, StoreError> for_each_card_in_parts(
        std::size_t parts, const std::function<void(std::size_t, std::vector<Recipient>&&)>& recipients,
        const std::function<void(std::size_t, Card&&)>& visit);
    [[nodiscard]] std::expected<std::optional<Card>, StoreError> load_card(std::string_view card_id);
    /** Stores the card's issue number and drops its creation mark. */
    [[nodiscard]] std::expected<void, StoreError> set_card_issue_number(std::string_view card_id,
                                                                       std::int64_t issue_number);
    /** Records, before its issue is created, that the card's issue is being
     *  created; the mark stays until the number is stored. */
    [[nodiscard]] std::expected<void, StoreError> mark_card_issue_creating(std::string_view card_id,
                                                                          std::string_view started_at);
    /** Whether a creation of the card's issue was started and its number never stored. */
    [[nodiscard]] std::expected<bool, StoreError> card_issue_creation_started(std::string_view card_id);
    /** When the unfinished creation of the card's issue was started (its `started_at`); none without one. */
    [[nodiscard]] std::expected<std::optional<std::string>, StoreError> card_issue_creation_started_at(
        std::string_view card_id);
    /** The card's issue number alone; none when the card is not stored or has no issue. */
    [[nodiscard]] std::expected<std::optional<std::int64_t>, StoreError> card_issue_number(std::string_view card_id);

    /** Rows this store's connection has inserted, updated or deleted since it
     *  was opened: what a write cost, for tests and benchmarks. */
    [[nodiscard]] std::int64_t total_changes();

    // Recipients

    /** Inserts or replaces; an absent discord_user_id, avatar_hash or avatar_gh_sha keeps the stored one.
     *  A row it would leave as it is, it does not write. */
    [[nodiscard]] std::expected<void, StoreError> upsert_recipient(const Recipient& recipient);
    /** `upsert_recipient` of each, in one transaction. A recipient whose row
     *  cannot be written is listed with its error and the others are kept;
     *  an error that ends the transaction keeps none of them and is returned. */
    [[nodiscard]] std::expected<std::vector<RecipientWriteFailure>, StoreError> upsert_recipients(
        std::span<const Recipient> recipients);
    [[nodiscard]] std::expected<std::optional<Recipient>, StoreError> get_recipient(std::string_view recipient_id);
    /** Ordered by recipient_id. */
    [[nodiscard]] std::expected<std::vector<Recipient>, StoreError> list_recipients();
    [[nodiscard]] std::expected<void, StoreError> set_recipient_avatar_hash(std::string_view recipient_id,
                                                                           std::optional<std::string_view> avatar_hash);
    [[nodiscard]] std::expected<void, StoreError> set_recipient_avatar_gh_sha(
        std::string_view recipient_id, std::optional<std::string_view> blob_sha);
    [[nodiscard]] std::expected<void, StoreError> set_recipient_discord_user_id(
        std::string_view recipient_id, std::optional<std::string_view> discord_user_id);
    /** Sets one profile text of the recipient; a recipient that is not stored is left so. */
    [[nodiscard]] std::expected<void, StoreError> set_recipient_text(std::string_view recipient_id,
                                                                    RecipientText column,
                                                                    std::optional<std::string_view> value);

    // Products and serial instances

    /** Replaces the whole row; its serial instances stay. */
    [[nodiscard]] std::expected<void, StoreError> upsert_product(const Product& product);
    [[nodiscard]] std::expected<std::optional<Product>, StoreError> get_product(std::string_view product_id);
    /** Ordered by name (byte order), then product_id. */
    [[nodiscard]] std::expected<std::vector<Product>, StoreError> list_products();
    /** Removes the product and its serial instances together, or nothing. */
    [[nodiscard]] std::expected<void, StoreError> delete_product(std::string_view product_id);
    [[nodiscard]] std::expected<void, StoreError> upsert_serial_instance(const SerialInstance& unit);
    /** The product's units ordered by serial_id (byte order). */
    [[nodiscard]] std::expected<std::vector<SerialInstance>, StoreError> list_serial_instances(
        std::string_view product_id);

    // Notes

    /** Adds a note to a stored card, not yet synced; gives the new note's rowid. */
    [[nodiscard]] std::expected<std::int64_t, StoreError> insert_note(std::string_view card_id, const Note& note);
    /** The card's notes never posted, by note_date, then insertion order. */
    [[nodiscard]] std::expected<std::vector<UnsyncedNote>, StoreError> list_unsynced_notes(std::string_view card_id);
    [[nodiscard]] std::expected<void, StoreError> mark_note_synced(std::int64_t rowid, std::string_view synced_at);
    /** Records, before its comment is sent, that the note is being posted; the mark stays. */
    [[nodiscard]] std::expected<void, StoreError> mark_note_posting(std::int64_t rowid, std::string_view started_at);
    /** Every unsynced note whose posting was recorded, by card and rowid. */
    [[nodiscard]] std::expected<std::vector<NoteBeingPosted>, StoreError> list_notes_being_posted();
    /** Every unsynced note that some route must still post: those of cards with an
     *  issue, and those whose posting was recorded; by card and rowid. */
    [[nodiscard]] std::expected<std::vector<NoteBeingPosted>, StoreError> list_notes_to_post();
    /** The note's posting state; none when no note has this rowid. */
    [[nodiscard]] std::expected<std::optional<NotePostState>, StoreError> read_note_post_state(std::int64_t rowid);

    // Pending edits

    /** Queues an edit with created_at = now (UTC "YYYY-MM-DDTHH:MM:SSZ") and retry_count 0. */
    [[nodiscard]] std::expected<void, StoreError> enqueue_pending_edit(std::string_view entity_type,
                                                                      std::string_view entity_id,
                                                                      std::string_view edit_type,
                                                                      std::string_view payload);
    /** Queues an edit as `enqueue_pending_edit` does and, in the same transaction,
     *  removes every queued edit with the same entity_type, entity_id and
     *  edit_type, so no other operation sees both or neither; gives the new id. */
    [[nodiscard]] std::expected<std::int64_t, StoreError> replace_pending_edit(std::string_view entity_type,
                                                                              std::string_view entity_id,
                                                                              std::string_view edit_type,
                                                                              std::string_view payload);
    /** Oldest first: by created_at, then queue order. */
    [[nodiscard]] std::expected<std::vector<PendingEdit>, StoreError> list_pending_edits();
    /** Every queued edit, due, waiting for a retry or given up: what the window's badge counts. */
    [[nodiscard]] std::expected<std::int64_t, StoreError> count_pending_edits();
    [[nodiscard]] std::expected<void, StoreError> delete_pending_edit(std::int64_t id);
    /** Raises retry_count by one and stores `attempted_at` (decimal Unix seconds) as the last attempt. */
    [[nodiscard]] std::expected<void, StoreError> record_pending_edit_attempt(std::int64_t id,
                                                                             std::string_view attempted_at);

private:
    explicit SqliteStore(sqlite3* connection);

    template <typename F>
    auto locked(F&& operation);

    std::mutex mutex_;
    sqlite3* connection_;
};

/** UTC "YYYY-MM-DDTHH:MM:SSZ" of a Unix time in whole seconds; times before 1970 give the epoch. */
[[nodiscard]] std::string format_utc_timestamp(std::int64_t unix_seconds);

}  // namespace parvelo
