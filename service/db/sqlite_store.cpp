#include "service/db/sqlite_store.h"

#include <sqlite3.h>

#include "common/fatal/exit_fatal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "service/db/migrations.h"
#include "service/db/statement.h"

namespace parvelo {

using db::RowReader;
using db::Statement;

namespace {

// No SQLITE_OPEN_URI: the path comes from the environment (XDG folders), and a
// path that happens to start with "file:" must stay a plain file name rather
// than a URI whose query could switch the database to memory or read-only.
// (SQLite may be built to read URIs anyway, so open() also makes the path
// absolute.) No SQLite mutex either: the store's own mutex guards the connection.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

constexpr const char* kConnectionPragmas =
    "PRAGMA journal_mode = WAL;\n"
    "             PRAGMA foreign_keys = ON;\n"
    "             PRAGMA synchronous = NORMAL;";

constexpr int kBusyTimeoutMs = 5000;

// Unless told otherwise, SQLite counts every allocation of every connection
// under one lock of its own, for memory figures nothing here reads; the
// start-up read's connections, allocating side by side, would take turns at
// that lock most of the way. The setting is taken only before the library
// starts, so it is made before the first connection opens; refused later
// (another part of the process started SQLite first), the counting stays,
// which only costs time.
void configure_sqlite_once() {
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

// Both card upserts write the same columns; only one also replaces the
// stored product references.
constexpr std::string_view kUpsertCardKeepProducts = R"(INSERT INTO cards (
                card_id, recipient_id, shopify_order_id, shopify_customer_id,
                recipient_name, email, shipment_status, shipment_status_date,
                partial_data, is_unassigned, unassigned_customer_name, last_updated_at,
                product_refs_json
            ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)
            ON CONFLICT(card_id) DO UPDATE SET
                recipient_id = excluded.recipient_id,
                shopify_order_id = excluded.shopify_order_id,
                shopify_customer_id = excluded.shopify_customer_id,
                recipient_name = excluded.recipient_name,
                email = excluded.email,
                shipment_status = excluded.shipment_status,
                shipment_status_date = excluded.shipment_status_date,
                partial_data = excluded.partial_data,
                is_unassigned = excluded.is_unassigned,
                unassigned_customer_name = excluded.unassigned_customer_name,
                last_updated_at = excluded.last_updated_at)";
const std::string kUpsertCard =
    std::string(kUpsertCardKeepProducts) + ",\n                product_refs_json = excluded.product_refs_json";
// The columns a card write sets, in the order of the upsert's parameters, and the row's rowid.
const std::string kSelectStoredRows = R"(SELECT card_id, recipient_id, shopify_order_id, shopify_customer_id,
                    recipient_name, email, shipment_status, shipment_status_date,
                    partial_data, is_unassigned, unassigned_customer_name, last_updated_at,
                    product_refs_json, rowid
             FROM cards)";
const std::string kSelectOneStoredRow = kSelectStoredRows + "\n             WHERE card_id = ?1";
// A card that a pass found as stored but for its update time: every pass
// gives every card a new one, so this is most of what a pass writes.
constexpr std::string_view kUpdateCardTime = "UPDATE cards SET last_updated_at = ?2 WHERE card_id = ?1";
constexpr std::string_view kUpdateCardTimeByRowid = "UPDATE cards SET last_updated_at = ?2 WHERE rowid = ?1";
constexpr std::string_view kInsertCardName =
    "INSERT INTO card_product_names (card_id, position, name) VALUES (?1, ?2, ?3)";
constexpr std::string_view kInsertNote = "INSERT INTO notes (card_id, note_date, content) VALUES (?1, ?2, ?3)";

// Both card reads give the columns in the order read_cards maps them.
constexpr std::string_view kSelectCardColumns = R"(SELECT card_id, recipient_id, shopify_order_id, shopify_customer_id,
                    recipient_name, email, shipment_status, shipment_status_date,
                    partial_data, is_unassigned, unassigned_customer_name, last_updated_at,
                    product_refs_json, github_issue_number
             FROM cards)";
constexpr std::string_view kCountCards = "SELECT COUNT(*) FROM cards";
// Without an index on card_id SQLite sorts these itself; its sorter keeps to
// a bounded memory, where a read of every child row into the program's own
// memory would hold them all at once beside the cards being built.
constexpr std::string_view kSelectAllCardNames = "SELECT card_id, name FROM card_product_names";
constexpr std::string_view kSelectAllNotes = "SELECT card_id, note_date, content FROM notes";

// A stored row the upsert would leave as it is is not written at all: every
// pass lists every recipient again, and most of them have not changed.
constexpr std::string_view kUpsertRecipient = R"(INSERT INTO recipients (
                recipient_id, github_item_id, discord_username, discord_user_id,
                purpose, purpose_color, vision_rx_od, vision_rx_os,
                product_names, product_shopify_urls, avatar_hash, avatar_gh_sha
            ) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)
            ON CONFLICT(recipient_id) DO UPDATE SET
                github_item_id = excluded.github_item_id,
                discord_username = excluded.discord_username,
                discord_user_id = COALESCE(excluded.discord_user_id, recipients.discord_user_id),
                purpose = excluded.purpose,
                purpose_color = excluded.purpose_color,
                vision_rx_od = excluded.vision_rx_od,
                vision_rx_os = excluded.vision_rx_os,
                product_names = excluded.product_names,
                product_shopify_urls = excluded.product_shopify_urls,
                avatar_hash = COALESCE(excluded.avatar_hash, recipients.avatar_hash),
                avatar_gh_sha = COALESCE(excluded.avatar_gh_sha, recipients.avatar_gh_sha)
            WHERE recipients.github_item_id IS NOT excluded.github_item_id
               OR recipients.discord_username IS NOT excluded.discord_username
               OR recipients.discord_user_id IS NOT COALESCE(excluded.discord_user_id, recipients.discord_user_id)
               OR recipients.purpose IS NOT excluded.purpose
               OR recipients.purpose_color IS NOT excluded.purpose_color
               OR recipients.vision_rx_od IS NOT excluded.vision_rx_od
               OR recipients.vision_rx_os IS NOT excluded.vision_rx_os
               OR recipients.product_names IS NOT excluded.product_names
               OR recipients.product_shopify_urls IS NOT excluded.product_shopify_urls
               OR recipients.avatar_hash IS NOT COALESCE(excluded.avatar_hash, recipients.avatar_hash)
               OR recipients.avatar_gh_sha IS NOT COALESCE(excluded.avatar_gh_sha, recipients.avatar_gh_sha))";
constexpr std::string_view kGetRecipient = R"(SELECT recipient_id, github_item_id, discord_username, discord_user_id,
                    purpose, purpose_color, vision_rx_od, vision_rx_os,
                    product_names, product_shopify_urls, avatar_hash, avatar_gh_sha
             FROM recipients WHERE recipient_id = ?1)";
constexpr std::string_view kSelectRecipientColumns = R"(SELECT recipient_id, github_item_id, discord_username, discord_user_id,
                    purpose, purpose_color, vision_rx_od, vision_rx_os,
                    product_names, product_shopify_urls, avatar_hash, avatar_gh_sha
             FROM recipients)";
const std::string kListRecipients = std::string(kSelectRecipientColumns) + " ORDER BY recipient_id";
constexpr std::string_view kCountRecipients = "SELECT COUNT(*) FROM recipients";

constexpr std::string_view kUpsertProduct =
    R"(INSERT OR REPLACE INTO products (product_id, name, image_url, shopify_product_url, is_serializable, github_issue_number)
             VALUES (?1, ?2, ?3, ?4, 1, ?5))";
constexpr std::string_view kGetProduct = R"(SELECT product_id, name, image_url, shopify_product_url, github_issue_number
                 FROM products WHERE product_id = ?1)";
// product_id breaks ties between equal names so the list does not reshuffle between reads.
constexpr std::string_view kListProducts = R"(SELECT product_id, name, image_url, shopify_product_url, github_issue_number
             FROM products ORDER BY name, product_id)";
constexpr std::string_view kUpsertSerialInstance =
    R"(INSERT OR REPLACE INTO serial_instances (serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number)
             VALUES (?1, ?2, ?3, ?4, ?5, ?6))";
constexpr std::string_view kListSerialInstances =
    R"(SELECT serial_id, product_id, state, assigned_card_id, assigned_at, github_issue_number
             FROM serial_instances WHERE product_id = ?1 ORDER BY serial_id)";

// The note sync marks the last unsynced note of a card (by date) as posted;
// rowid keeps same-day notes in the order they were written, so "last" is the
// newest one rather than whichever SQLite happens to return last.
constexpr std::string_view kListUnsyncedNotes =
    "SELECT rowid, note_date, content FROM notes WHERE card_id = ?1 AND synced_at IS NULL "
    "ORDER BY note_date ASC, rowid ASC";

constexpr std::string_view kEnqueuePendingEdit =
    R"(INSERT INTO pending_edits (entity_type, entity_id, edit_type, payload, created_at, retry_count)
             VALUES (?1, ?2, ?3, ?4, ?5, 0))";
constexpr std::string_view kDeleteSameKindPendingEdits =
    "DELETE FROM pending_edits WHERE entity_type = ?1 AND entity_id = ?2 AND edit_type = ?3";
// created_at has whole seconds only; the AUTOINCREMENT id keeps edits of the
// same second in queue order, so an older card body never overwrites a newer one.
constexpr std::string_view kListPendingEdits =
    R"(SELECT id, entity_type, entity_id, edit_type, payload, created_at, retry_count, last_attempted_at
             FROM pending_edits ORDER BY created_at ASC, id ASC)";

template <typename Bind>
std::expected<void, StoreError> execute(sqlite3* connection, std::string_view sql, Bind&& bind) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    bind(*statement);
    return statement->run();
}

/** Steps `statement` to its end, handing each row to `each`; a failed step, or
 *  a value `each` could not read, ends the read with its error. */
template <typename Each>
std::expected<void, StoreError> for_each_row(Statement& statement, Each&& each) {
    while (true) {
        auto stepped = statement.step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) return {};
        RowReader row(statement);
        each(row);
        if (row.error) return std::unexpected(std::move(*row.error));
    }
}

/** Every row of a query, mapped; the first failing value fails the whole read.
 *  `expected_rows` only sizes the list up front: growing a list of large
 *  records moves every one of them at each step. */
template <typename T, typename Bind, typename Map>
std::expected<std::vector<T>, StoreError> query(sqlite3* connection, std::string_view sql, Bind&& bind,
                                                Map&& map, std::size_t expected_rows = 0) {
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    bind(*statement);
    std::vector<T> rows;
    rows.reserve(expected_rows);
    auto read = for_each_row(*statement, [&](RowReader& row) {
        T mapped = map(row);
        if (!row.error) rows.push_back(std::move(mapped));
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return rows;
}

constexpr auto kNoBinds = [](Statement&) {};

Recipient read_recipient(RowReader& row) {
    Recipient recipient;
    recipient.recipient_id = row.text(0);
    recipient.github_item_id = row.optional_text(1);
    recipient.discord_username = row.optional_text(2);
    recipient.discord_user_id = row.optional_text(3);
    recipient.purpose = row.optional_text(4);
    recipient.purpose_color = row.optional_text(5);
    recipient.vision_rx_od = row.optional_text(6);
    recipient.vision_rx_os = row.optional_text(7);
    recipient.product_names = row.text_or(8, "");
    recipient.product_shopify_urls = row.text_or(9, "");
    recipient.avatar_hash = row.optional_text(10);
    recipient.avatar_gh_sha = row.optional_text(11);
    return recipient;
}

Product read_product(RowReader& row) {
    Product product;
    product.product_id = row.text(0);
    product.name = row.text(1);
    product.image_url = row.optional_text(2);
    product.shopify_product_url = row.optional_text(3);
    product.github_issue_number = row.optional_int64(4);
    return product;
}

/** Rolls back whatever is still open after a failed statement; SQLite ends some transactions by itself. */
void roll_back(sqlite3* connection) {
    if (sqlite3_get_autocommit(connection) == 0) (void)db::execute_batch(connection, "ROLLBACK");
}

/** Runs `body` in one write transaction: all of it is committed, or none. */
template <typename Body>
auto in_transaction(sqlite3* connection, Body&& body) -> decltype(body()) {
    // IMMEDIATE takes the write lock up front, so the busy time-out covers
    // waiting for another connection instead of failing halfway through.
    if (auto begun = db::execute_batch(connection, "BEGIN IMMEDIATE"); !begun) {
        return std::unexpected(std::move(begun.error()));
    }
    auto result = body();
    if (!result) {
        roll_back(connection);
        return result;
    }
    if (auto committed = db::execute_batch(connection, "COMMIT"); !committed) {
        roll_back(connection);
        return std::unexpected(std::move(committed.error()));
    }
    return result;
}

/** Runs `body`'s reads as one read transaction: every statement in it sees
 *  the store as it was at the first, so a write another connection commits
 *  meanwhile never shows in one read and not in the next. */
template <typename Body>
auto in_read_transaction(sqlite3* connection, Body&& body) -> decltype(body()) {
    if (auto begun = db::execute_batch(connection, "BEGIN"); !begun) return std::unexpected(std::move(begun.error()));
    auto result = body();
    if (auto ended = db::execute_batch(connection, "COMMIT"); !ended) {
        roll_back(connection);
        if (result) return std::unexpected(std::move(ended.error()));
    }
    return result;
}

/** Copies of texts that stay at one address until the arena goes; far fewer allocations than one string each. */
class TextArena {
public:
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        if (text.size() > kChunk / 4) {
            large_.push_back(std::make_unique<char[]>(text.size()));
            std::memcpy(large_.back().get(), text.data(), text.size());
            return {large_.back().get(), text.size()};
        }
        if (chunks_.empty() || used_ + text.size() > kChunk) {
            chunks_.push_back(std::make_unique<char[]>(kChunk));
            used_ = 0;
        }
        char* at = chunks_.back().get() + used_;
        std::memcpy(at, text.data(), text.size());
        used_ += text.size();
        return {at, text.size()};
    }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::vector<std::unique_ptr<char[]>> large_;
    std::size_t used_ = 0;
};

/** Writes cards with the rules of save_card, inside the caller's transaction.
 *
 * `card_product_names` and `notes` have no index on card_id, so any statement
 * that looks a card's rows up by card_id reads the whole table. The writer
 * therefore reads the child rows of all the cards it will write once, keeps
 * them in memory while it writes, and changes single rows by rowid. Names and
 * notes a card already has are left untouched. Each statement is prepared on
 * first use and reused for the next card.
 *
 * Most of what a pass writes is stored already, so the read is the cost: a
 * stored text equal to the card's own is kept as a view of the card rather
 * than copied, and a pass gives its cards mostly in the order their rows were
 * inserted, so each group of rows is tried against the next card's id before
 * the id is looked up.
 */
class CardWriter {
public:
    CardWriter(sqlite3* connection, std::span<const Card> cards, NoteMerge merge = NoteMerge::Replace,
               ProductMerge products = ProductMerge::Replace)
        : connection_(connection), cards_(cards), merge_(merge), products_(products) {
        index_cards();
    }

    std::expected<void, StoreError> read_stored_children() {
        // Few cards: let SQLite filter. Many: one pass over each table.
        const bool by_card = stored_.size() <= kFilteredReadLimit;
        auto names = Statement::prepare(
            connection_, by_card ? "SELECT card_id, rowid, position, name FROM card_product_names WHERE card_id = ?1"
                                 : "SELECT card_id, rowid, position, name FROM card_product_names");
        if (!names) return std::unexpected(std::move(names.error()));
        auto notes = Statement::prepare(
            connection_, by_card ? "SELECT card_id, rowid, note_date, content FROM notes WHERE card_id = ?1"
                                 : "SELECT card_id, rowid, note_date, content FROM notes");
        if (!notes) return std::unexpected(std::move(notes.error()));

        // Child rows come mostly grouped by card and in batch order: most rows
        // are of the last card found or of the one after it.
        std::uint32_t last = kNoSlot;
        const auto slot_of_id = [&](std::string_view card_id) -> std::uint32_t {
            if (last != kNoSlot && same_bytes(id_of(last), card_id)) return last;
            const std::uint32_t next = last == kNoSlot ? 0 : last + 1;
            if (next < stored_.size() && same_bytes(id_of(next), card_id)) return last = next;
            const std::uint32_t found = find(card_id);
            if (found != kNoSlot) last = found;
            return found;
        };
        const auto slot_of_row = [&](sqlite3_stmt* statement, RowReader& row) -> std::uint32_t {
            // A text of the same bytes as a batch id that is valid UTF-8 needs no check of its own.
            if (sqlite3_column_type(statement, 0) == SQLITE_TEXT) {
                const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 0));
                const std::uint32_t slot = slot_of_id(std::string_view(bytes == nullptr ? "" : bytes, size));
                if (slot != kNoSlot && valid_ids_[slot]) return slot;
            }
            // Any other value is of no card of the batch, but one that is no valid text still fails the read.
            static_cast<void>(row.text_view(0));
            return kNoSlot;
        };
        auto read_rows = [&](Statement& statement, auto&& add) -> std::expected<void, StoreError> {
            auto read = for_each_row(statement, [&](RowReader& row) {
                if (const std::uint32_t slot = slot_of_row(statement.handle(), row); slot != kNoSlot) {
                    add(statement, row, slot);
                }
            });
            if (!read) return read;
            statement.reset();
            return {};
        };
        auto add_name = [this](Statement&, RowReader& row, std::uint32_t slot) {
            const std::vector<std::string>& listed = card_of(slot).product_names;
            const std::int64_t rowid = row.int64(1);
            const std::int64_t position = row.int64(2);
            const bool listed_there = position >= 0 && static_cast<std::uint64_t>(position) < listed.size();
            const std::string* expected = listed_there ? &listed[static_cast<std::size_t>(position)] : nullptr;
            std::pmr::vector<StoredName>& stored = stored_[slot].names;
            if (stored.empty()) stored.reserve(std::max<std::size_t>(listed.size(), 1));
            stored.push_back({rowid, position, kept(row.text_view(3), expected)});
        };
        auto add_note = [this](Statement&, RowReader& row, std::uint32_t slot) {
            const std::vector<Note>& listed = card_of(slot).notes;
            std::pmr::vector<StoredNote>& stored = stored_[slot].notes;
            // Stored notes come by rowid, which is mostly the order the card lists them.
            const Note* expected = stored.size() < listed.size() ? &listed[stored.size()] : nullptr;
            const std::int64_t rowid = row.int64(1);
            const std::string_view date = kept(row.text_view(2), expected ? &expected->note_date : nullptr);
            const std::string_view content = kept(row.text_view(3), expected ? &expected->content : nullptr);
            if (stored.empty()) stored.reserve(std::max<std::size_t>(listed.size(), 1));
            stored.push_back({rowid, date, content});
        };
        auto rows = Statement::prepare(connection_, by_card ? kSelectOneStoredRow : kSelectStoredRows);
        if (!rows) return std::unexpected(std::move(rows.error()));
        auto add_row = [this](Statement& statement, RowReader& row, std::uint32_t slot) {
            Children& children = stored_[slot];
            children.row_exists = true;
            children.rowid = row.int64(13);
            children.row = read_stored_row(statement.handle(), card_of(slot));
        };
        if (by_card) {
            for (std::uint32_t slot = 0; slot < stored_.size(); ++slot) {
                const std::string_view card_id = id_of(slot);
                rows->bind_text(1, card_id);
                if (auto read = read_rows(*rows, add_row); !read) return read;
                names->bind_text(1, card_id);
                if (auto read = read_rows(*names, add_name); !read) return read;
                notes->bind_text(1, card_id);
                if (auto read = read_rows(*notes, add_note); !read) return read;
            }
        } else {
            if (auto read = read_rows(*rows, add_row); !read) return read;
            last = kNoSlot;
            if (auto read = read_rows(*names, add_name); !read) return read;
            last = kNoSlot;
            if (auto read = read_rows(*notes, add_note); !read) return read;
        }
        // The order load_cards gives: names by position, notes by id. A table
        // read gives both in rowid order already, mostly the wanted one.
        const auto by_position = [](const StoredName& a, const StoredName& b) { return a.position < b.position; };
        const auto by_rowid = [](const StoredNote& a, const StoredNote& b) { return a.rowid < b.rowid; };
        for (Children& children : stored_) {
            if (!std::is_sorted(children.names.begin(), children.names.end(), by_position)) {
                std::stable_sort(children.names.begin(), children.names.end(), by_position);
            }
            if (!std::is_sorted(children.notes.begin(), children.notes.end(), by_rowid)) {
                std::sort(children.notes.begin(), children.notes.end(), by_rowid);
            }
        }
        return {};
    }

    /** True when writing the batch's card `index` would change nothing: its
     *  row holds these values and its names and notes stay. */
    [[nodiscard]] bool unchanged(std::size_t index) const {
        const Card& card = cards_[index];
        const Children& stored = stored_[slot_of_[index]];
        return stored.row && same_row(*stored.row, card, keeps_products(stored)) && children_unchanged(card, stored);
    }

    /** True when writing the batch's card `index` changes only its row: same
     *  names, and no note pair to insert or delete. */
    [[nodiscard]] bool children_unchanged(std::size_t index) const {
        return children_unchanged(cards_[index], stored_[slot_of_[index]]);
    }

    /** Writes the batch's card `index`; on failure the rows kept in memory stay as they were. */
    std::expected<void, StoreError> write(std::size_t index) {
        const Card& card = cards_[index];
        Children& stored = stored_[slot_of_[index]];
        const bool keep_products = keeps_products(stored);
        const bool row_existed = stored.row_exists;
        if (!stored.row || !same_row(*stored.row, card, keep_products, RowTime::Ignored)) {
            if (auto done = upsert_row(card, keep_products); !done) return done;
        } else if (stored.row->last_updated_at != card.last_updated_at) {
            if (auto done = update_time(card, stored.rowid); !done) return done;
        }

        // Names and notes that stay need no statement and keep their rows as read.
        if (!children_unchanged(card, stored)) {
            std::optional<std::pmr::vector<StoredName>> names;
            if (!keep_products) {
                auto written = write_names(card, stored.names);
                if (!written) return std::unexpected(std::move(written.error()));
                names = std::move(*written);
            }
            auto notes = write_notes(card, stored.notes);
            if (!notes) return std::unexpected(std::move(notes.error()));
            if (names) stored.names = std::move(*names);
            stored.notes = std::move(*notes);
        }
        stored.row_exists = true;
        // An upsert keeps the rowid of a row it updates; the rowid of one it inserts is not known here.
        if (!row_existed) stored.rowid.reset();
        stored.row = row_of(card, keep_products && stored.row ? stored.row->product_refs_json : std::nullopt);
        return {};
    }

    /** Queues the batch's card `index` when it differs from its stored row
     *  in the update time alone, to be written with others in one statement;
     *  the rows kept in memory take the new time at once. */
    [[nodiscard]] bool queue_time(std::size_t index) {
        const Card& card = cards_[index];
        Children& stored = stored_[slot_of_[index]];
        const bool only_time = !stored.time_queued && stored.rowid && stored.row &&
                               stored.row->last_updated_at != card.last_updated_at &&
                               same_row(*stored.row, card, keeps_products(stored), RowTime::Ignored) &&
                               children_unchanged(card, stored);
        if (!only_time) return false;
        queued_times_.push_back({index, stored.row->last_updated_at});
        stored.time_queued = true;
        stored.row->last_updated_at = card.last_updated_at;
        return true;
    }

    /** True when the id of the batch's card `index` has a queued time. */
    [[nodiscard]] bool time_queued(std::size_t index) const { return stored_[slot_of_[index]].time_queued; }

    [[nodiscard]] bool time_queue_full() const { return queued_times_.size() == kQueuedTimes; }

    /** Writes the queued times. On failure the rows kept in memory take their
     *  times of before again, and take_unwritten_times gives the cards. */
    std::expected<void, StoreError> write_queued_times() {
        if (queued_times_.empty()) return {};
        auto done = [&]() -> std::expected<void, StoreError> {
            Statement* update = get(update_times_, update_times_sql());
            if (update == nullptr) return fail();
            int parameter = 1;
            for (const QueuedTime& queued : queued_times_) {
                update->bind_int64(parameter++, *stored_[slot_of_[queued.index]].rowid);
                update->bind_optional_int64(parameter++, cards_[queued.index].last_updated_at);
            }
            // The pairs left unbound are NULL, which matches no row.
            return update->run();
        }();
        if (done) {
            for (const QueuedTime& queued : queued_times_) stored_[slot_of_[queued.index]].time_queued = false;
            queued_times_.clear();
            return {};
        }
        for (const QueuedTime& queued : queued_times_) {
            Children& stored = stored_[slot_of_[queued.index]];
            stored.row->last_updated_at = queued.stored_time;
            stored.time_queued = false;
        }
        unwritten_ = std::move(queued_times_);
        queued_times_.clear();
        return done;
    }

    /** The cards of the queued times that failed to be written, in batch order. */
    [[nodiscard]] std::vector<std::size_t> take_unwritten_times() {
        std::vector<std::size_t> cards;
        cards.reserve(unwritten_.size());
        for (const QueuedTime& queued : unwritten_) cards.push_back(queued.index);
        unwritten_.clear();
        return cards;
    }

private:
    static constexpr std::size_t kFilteredReadLimit = 8;
    static constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
    // Update times written by one statement: a statement for each would cost
    // about half as much again as the rows it changes.
    static constexpr std::size_t kQueuedTimes = 100;

    struct QueuedTime {
        std::size_t index;                       // of the card in the batch
        std::optional<std::int64_t> stored_time;  // the time the rows kept in memory had
    };

    static std::string update_times_sql() {
        std::string sql = "UPDATE cards SET last_updated_at = times.column2 FROM (VALUES ";
        for (std::size_t i = 0; i < kQueuedTimes; ++i) {
            if (i > 0) sql += ", ";
            sql += "(?" + std::to_string(2 * i + 1) + ", ?" + std::to_string(2 * i + 2) + ")";
        }
        return sql + ") AS times WHERE cards.rowid = times.column1";
    }

    // The texts view the arena (rows read before writing) or the batch's own cards (rows written since).
    struct StoredName {
        std::int64_t rowid;
        std::int64_t position;
        std::string_view name;
    };
    struct StoredNote {
        std::int64_t rowid;
        std::string_view note_date;
        std::string_view content;
    };
    // The written columns of a stored card row; a value of a type the
    // store never writes there leaves the whole row unknown, so it is written.
    struct StoredRow {
        std::array<std::optional<std::string_view>, 7> texts;  // recipient_id .. shipment_status_date
        std::int64_t partial_data = 0;
        std::int64_t is_unassigned = 0;
        std::optional<std::string_view> unassigned_customer_name;
        std::optional<std::int64_t> last_updated_at;
        std::optional<std::string_view> product_refs_json;
    };
    // The lists take their memory from the writer's pool: an allocation for
    // each card and list would cost about as much as reading its rows.
    struct Children {
        explicit Children(std::pmr::memory_resource* pool) : names(pool), notes(pool) {}
        std::pmr::vector<StoredName> names;
        std::pmr::vector<StoredNote> notes;
        bool row_exists = false;
        std::optional<StoredRow> row;
        std::optional<std::int64_t> rowid;  // of the card row, while it is known
        bool time_queued = false;
    };

    // Each distinct id of the batch gets one slot, numbered in the order the
    // ids first appear; an open-addressing table of slots finds an id's slot.
    void index_cards() {
        std::size_t capacity = 16;
        while (capacity < cards_.size() * 2) capacity *= 2;
        table_.assign(capacity, kNoSlot);
        slot_of_.reserve(cards_.size());
        for (std::size_t index = 0; index < cards_.size(); ++index) {
            const std::string_view card_id = cards_[index].card_id;
            const std::size_t hash = std::hash<std::string_view>{}(card_id);
            std::uint32_t& entry = table_[probe(card_id, hash)];
            if (entry == kNoSlot) {
                entry = static_cast<std::uint32_t>(first_card_.size());
                first_card_.push_back(index);
                slot_hashes_.push_back(hash);
                valid_ids_.push_back(!db::find_invalid_utf8(card_id));
            }
            slot_of_.push_back(entry);
        }
        stored_.reserve(first_card_.size());
        for (std::size_t slot = 0; slot < first_card_.size(); ++slot) stored_.emplace_back(&pool_);
    }

    // The table position that holds `card_id`'s slot, or the empty one where it would go.
    [[nodiscard]] std::size_t probe(std::string_view card_id, std::size_t hash) const {
        const std::size_t mask = table_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = table_[at];
            if (slot == kNoSlot || (slot_hashes_[slot] == hash && same_bytes(id_of(slot), card_id))) return at;
        }
    }

    [[nodiscard]] std::uint32_t find(std::string_view card_id) const {
        return table_[probe(card_id, std::hash<std::string_view>{}(card_id))];
    }

    [[nodiscard]] const Card& card_of(std::uint32_t slot) const { return cards_[first_card_[slot]]; }
    [[nodiscard]] std::string_view id_of(std::uint32_t slot) const { return card_of(slot).card_id; }

    // Views of the batch's own texts and of the kept copies compare by address first.
    static bool same_bytes(std::string_view a, std::string_view b) {
        return a.size() == b.size() && (a.data() == b.data() || a == b);
    }

    // A stored text equal to what the card gives is viewed in the card, which outlives the writer.
    std::string_view kept(std::string_view text, const std::string* expected) {
        if (expected != nullptr && same_bytes(*expected, text)) return *expected;
        return arena_.keep(text);
    }

    std::expected<void, StoreError> upsert_row(const Card& card, bool keep_products) {
        Statement* upsert = keep_products ? get(upsert_keep_products_, kUpsertCardKeepProducts) : get(upsert_, kUpsertCard);
        if (upsert == nullptr) return fail();
        upsert->bind_text(1, card.card_id);
        upsert->bind_optional_text(2, card.recipient_id);
        upsert->bind_optional_text(3, card.shopify_order_id);
        upsert->bind_optional_text(4, card.shopify_customer_id);
        upsert->bind_optional_text(5, card.recipient_name);
        upsert->bind_optional_text(6, card.email);
        upsert->bind_optional_text(7, card.shipment_status);
        upsert->bind_optional_text(8, card.shipment_status_date);
        upsert->bind_bool(9, card.partial_data);
        upsert->bind_bool(10, card.is_unassigned);
        upsert->bind_optional_text(11, card.unassigned_customer_name);
        upsert->bind_optional_int64(12, card.last_updated_at);
        upsert->bind_text(13, card.product_refs_json);
        return upsert->run();
    }

    // By rowid when the read gave it: no look-up of the id in the table's index.
    std::expected<void, StoreError> update_time(const Card& card, std::optional<std::int64_t> rowid) {
        if (rowid) {
            Statement* update = get(update_time_by_rowid_, kUpdateCardTimeByRowid);
            if (update == nullptr) return fail();
            update->bind_int64(1, *rowid);
            update->bind_optional_int64(2, card.last_updated_at);
            return update->run();
        }
        Statement* update = get(update_time_, kUpdateCardTime);
        if (update == nullptr) return fail();
        update->bind_text(1, card.card_id);
        update->bind_optional_int64(2, card.last_updated_at);
        return update->run();
    }

    static std::array<const std::optional<std::string>*, 7> row_texts(const Card& card) {
        return {&card.recipient_id,   &card.shopify_order_id, &card.shopify_customer_id,
                &card.recipient_name, &card.email,            &card.shipment_status,
                &card.shipment_status_date};
    }

    static bool same_text(const std::optional<std::string_view>& stored, const std::optional<std::string>& value) {
        return stored.has_value() == value.has_value() && (!stored || same_bytes(*stored, *value));
    }

    enum class RowTime { Compared, Ignored };

    static bool same_row(const StoredRow& stored, const Card& card, bool keep_products,
                         RowTime time = RowTime::Compared) {
        const auto texts = row_texts(card);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (!same_text(stored.texts[i], *texts[i])) return false;
        }
        return stored.partial_data == (card.partial_data ? 1 : 0) &&
               stored.is_unassigned == (card.is_unassigned ? 1 : 0) &&
               same_text(stored.unassigned_customer_name, card.unassigned_customer_name) &&
               (time == RowTime::Ignored || stored.last_updated_at == card.last_updated_at) &&
               (keep_products ||
                (stored.product_refs_json && same_bytes(*stored.product_refs_json, card.product_refs_json)));
    }

    // The row as the card writes it; its texts view the batch's own card.
    static StoredRow row_of(const Card& card, std::optional<std::string_view> kept_product_refs) {
        StoredRow row;
        const auto texts = row_texts(card);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (*texts[i]) row.texts[i] = std::string_view(**texts[i]);
        }
        row.partial_data = card.partial_data ? 1 : 0;
        row.is_unassigned = card.is_unassigned ? 1 : 0;
        if (card.unassigned_customer_name) row.unassigned_customer_name = *card.unassigned_customer_name;
        row.last_updated_at = card.last_updated_at;
        row.product_refs_json = kept_product_refs ? kept_product_refs : std::string_view(card.product_refs_json);
        return row;
    }

    // Columns 1 to 12 of kSelectStoredRows; `card` is the batch's card of the row's id.
    std::optional<StoredRow> read_stored_row(sqlite3_stmt* statement, const Card& card) {
        bool known = true;
        const auto text_at = [&](int column, const std::string* expected) -> std::optional<std::string_view> {
            const int type = sqlite3_column_type(statement, column);
            if (type == SQLITE_NULL) return std::nullopt;
            if (type != SQLITE_TEXT) {
                known = false;
                return std::nullopt;
            }
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            return kept(std::string_view(bytes == nullptr ? "" : bytes, size), expected);
        };
        const auto integer_at = [&](int column) -> std::optional<std::int64_t> {
            const int type = sqlite3_column_type(statement, column);
            if (type == SQLITE_NULL) return std::nullopt;
            if (type != SQLITE_INTEGER) {
                known = false;
                return std::nullopt;
            }
            return sqlite3_column_int64(statement, column);
        };
        const auto expected_of = [](const std::optional<std::string>& text) { return text ? &*text : nullptr; };
        StoredRow row;
        const auto texts = row_texts(card);
        for (std::size_t i = 0; i < row.texts.size(); ++i) {
            row.texts[i] = text_at(static_cast<int>(i) + 1, expected_of(*texts[i]));
        }
        const auto partial = integer_at(8);
        const auto unassigned = integer_at(9);
        row.unassigned_customer_name = text_at(10, expected_of(card.unassigned_customer_name));
        row.last_updated_at = integer_at(11);
        row.product_refs_json = text_at(12, &card.product_refs_json);
        if (!known || !partial || !unassigned) return std::nullopt;
        row.partial_data = *partial;
        row.is_unassigned = *unassigned;
        return row;
    }

    [[nodiscard]] bool children_unchanged(const Card& card, const Children& stored) const {
        const bool same_names =
            keeps_products(stored) ||
            std::equal(stored.names.begin(), stored.names.end(), card.product_names.begin(), card.product_names.end(),
                       [](const StoredName& a, const std::string& b) { return same_bytes(a.name, b); });
        if (!same_names) return false;
        // The usual case, the stored notes in the card's own order, needs no sorting.
        if (std::equal(stored.notes.begin(), stored.notes.end(), card.notes.begin(), card.notes.end(),
                       [](const StoredNote& a, const Note& b) {
                           return same_bytes(a.note_date, b.note_date) && same_bytes(a.content, b.content);
                       })) {
            return true;
        }
        using Pair = std::pair<std::string_view, std::string_view>;
        std::vector<Pair> listed;
        listed.reserve(card.notes.size());
        for (const auto& note : card.notes) listed.emplace_back(note.note_date, note.content);
        std::vector<Pair> kept;
        kept.reserve(stored.notes.size());
        for (const auto& note : stored.notes) kept.emplace_back(note.note_date, note.content);
        for (auto* pairs : {&listed, &kept}) {
            std::sort(pairs->begin(), pairs->end());
            pairs->erase(std::unique(pairs->begin(), pairs->end()), pairs->end());
        }
        if (merge_ == NoteMerge::KeepUnlisted) {
            return std::includes(kept.begin(), kept.end(), listed.begin(), listed.end());
        }
        return listed == kept;
    }

    [[nodiscard]] bool keeps_products(const Children& stored) const {
        return products_ == ProductMerge::KeepStored && stored.row_exists;
    }

    std::expected<void, StoreError> fail() { return std::unexpected(std::move(*prepare_error_)); }

    std::expected<void, StoreError> delete_row(std::optional<Statement>& slot, std::string_view sql,
                                               std::int64_t rowid) {
        Statement* remove = get(slot, sql);
        if (remove == nullptr) return fail();
        remove->bind_int64(1, rowid);
        return remove->run();
    }

    /** The card's names replace the stored ones unless they are the same list. */
    std::expected<std::pmr::vector<StoredName>, StoreError> write_names(const Card& card,
                                                                        const std::pmr::vector<StoredName>& stored) {
        const bool same = std::equal(stored.begin(), stored.end(), card.product_names.begin(),
                                     card.product_names.end(),
                                     [](const StoredName& a, const std::string& b) { return a.name == b; });
        if (same) return stored;
        for (const auto& name : stored) {
            if (auto done = delete_row(delete_name_, "DELETE FROM card_product_names WHERE rowid = ?1", name.rowid);
                !done) {
                return std::unexpected(std::move(done.error()));
            }
        }
        std::pmr::vector<StoredName> written(&pool_);
        written.reserve(card.product_names.size());
        std::int64_t position = 0;
        for (const auto& name : card.product_names) {
            Statement* insert = get(insert_name_, kInsertCardName);
            if (insert == nullptr) return std::unexpected(std::move(*prepare_error_));
            insert->bind_text(1, card.card_id);
            insert->bind_int64(2, position);
            insert->bind_text(3, name);
            if (auto done = insert->run(); !done) return std::unexpected(std::move(done.error()));
            written.push_back({sqlite3_last_insert_rowid(connection_), position, name});
            ++position;
        }
        return written;
    }

    // A note is its (date, text) pair: stored pairs the card still lists keep
    // their rows and synced marks; every row of a pair it no longer lists is
    // deleted (kept too when merging), and listed pairs not stored yet are
    // inserted (a pair listed twice and stored nowhere, twice).
    std::expected<std::pmr::vector<StoredNote>, StoreError> write_notes(const Card& card,
                                                                        const std::pmr::vector<StoredNote>& stored) {
        using Pair = std::pair<std::string_view, std::string_view>;
        std::vector<Pair> listed;
        listed.reserve(card.notes.size());
        for (const auto& note : card.notes) listed.emplace_back(note.note_date, note.content);
        std::sort(listed.begin(), listed.end());
        std::vector<Pair> stored_pairs;
        stored_pairs.reserve(stored.size());
        for (const auto& note : stored) stored_pairs.emplace_back(note.note_date, note.content);
        std::sort(stored_pairs.begin(), stored_pairs.end());

        std::pmr::vector<StoredNote> written(&pool_);
        written.reserve(card.notes.size());
        for (const auto& note : stored) {
            if (merge_ == NoteMerge::KeepUnlisted ||
                std::binary_search(listed.begin(), listed.end(), Pair(note.note_date, note.content))) {
                written.push_back(note);
                continue;
            }
            if (auto done = delete_row(delete_note_, "DELETE FROM notes WHERE rowid = ?1", note.rowid); !done) {
                return std::unexpected(std::move(done.error()));
            }
        }
        for (const auto& note : card.notes) {
            if (std::binary_search(stored_pairs.begin(), stored_pairs.end(), Pair(note.note_date, note.content))) {
                continue;
            }
            Statement* insert = get(insert_note_, kInsertNote);
            if (insert == nullptr) return std::unexpected(std::move(*prepare_error_));
            insert->bind_text(1, card.card_id);
            insert->bind_text(2, note.note_date);
            insert->bind_text(3, note.content);
            if (auto done = insert->run(); !done) return std::unexpected(std::move(done.error()));
            written.push_back({sqlite3_last_insert_rowid(connection_), note.note_date, note.content});
        }
        return written;
    }

    Statement* get(std::optional<Statement>& slot, std::string_view sql) {
        if (!slot) {
            auto prepared = Statement::prepare(connection_, sql);
            if (!prepared) {
                prepare_error_ = std::move(prepared.error());
                return nullptr;
            }
            slot.emplace(std::move(*prepared));
        }
        return &*slot;
    }

    sqlite3* connection_;
    std::span<const Card> cards_;
    NoteMerge merge_;
    ProductMerge products_;
    TextArena arena_;
    std::pmr::monotonic_buffer_resource pool_;  // before stored_, whose lists it holds
    std::vector<std::uint32_t> table_;        // slots by id hash; kNoSlot where empty
    std::vector<std::size_t> slot_hashes_;    // by slot
    std::vector<std::size_t> first_card_;     // by slot: the first card of the batch with the slot's id
    std::vector<bool> valid_ids_;             // by slot: the id is valid UTF-8
    std::vector<std::uint32_t> slot_of_;      // by card of the batch
    std::vector<Children> stored_;            // by slot
    std::optional<Statement> upsert_;
    std::optional<Statement> upsert_keep_products_;
    std::optional<Statement> update_time_;
    std::optional<Statement> update_time_by_rowid_;
    std::optional<Statement> update_times_;
    std::vector<QueuedTime> queued_times_;  // in batch order, one at most for each id
    std::vector<QueuedTime> unwritten_;
    std::optional<Statement> delete_name_;
    std::optional<Statement> insert_name_;
    std::optional<Statement> delete_note_;
    std::optional<Statement> insert_note_;
    std::optional<StoreError> prepare_error_;
};

StoreError path_error(std::string message) {
    StoreError error;
    error.kind = StoreErrorKind::InvalidPath;
    error.message = std::move(message);
    return error;
}

std::int64_t now_unix_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string format_utc_timestamp(std::int64_t unix_seconds) {
    if (unix_seconds < 0) unix_seconds = 0;
    const std::int64_t days = unix_seconds / 86400;
    const std::int64_t seconds_of_day = unix_seconds % 86400;
    // Civil-from-days over 400-year eras that start on 1 March of year 0, so
    // the leap day falls at the end of each era's year.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t day_of_era = z - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
    const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(seconds_of_day / 3600), static_cast<long long>(seconds_of_day % 3600 / 60),
                  static_cast<long long>(seconds_of_day % 60));
    return buffer;
}

template <typename F>
auto SqliteStore::locked(F&& operation) {
    std::lock_guard lock(mutex_);
    try {
        return operation(connection_);
    } catch (...) {
        // Only allocation can throw in here. Unwinding would leave the
        // connection mid-operation (an open transaction, a half-read list) for
        // the next caller, so the process stops instead of using it again.
        exit_fatal("[store] fatal: a store operation failed while holding the store lock");
    }
}

SqliteStore::SqliteStore(sqlite3* connection) : connection_(connection) {}

SqliteStore::~SqliteStore() { sqlite3_close_v2(connection_); }

std::expected<std::shared_ptr<SqliteStore>, StoreError> SqliteStore::open(const std::filesystem::path& path) {
    const std::string& name = path.native();
    if (name.find('\0') != std::string::npos) return std::unexpected(path_error("the path contains a NUL character"));
    if (db::find_invalid_utf8(name)) return std::unexpected(path_error("the path is not valid UTF-8"));
    if (name.empty()) return std::unexpected(path_error("the path is empty"));

    std::error_code absolute_error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, absolute_error);
    if (absolute_error) {
        return std::unexpected(path_error("cannot make the path absolute: " + absolute_error.message()));
    }

    configure_sqlite_once();
    sqlite3* connection = nullptr;
    const int rc = sqlite3_open_v2(absolute.c_str(), &connection, kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
        StoreError error = db::database_error(connection, rc);
        if ((rc & 0xff) == SQLITE_CANTOPEN) error.message += ": " + name;
        sqlite3_close_v2(connection);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(connection, 1);
    sqlite3_busy_timeout(connection, kBusyTimeoutMs);

    auto fail = [connection](StoreError error) {
        sqlite3_close_v2(connection);
        return std::unexpected(std::move(error));
    };
    if (auto set = db::execute_batch(connection, kConnectionPragmas); !set) return fail(std::move(set.error()));
    if (auto migrated = db::run_migrations(connection, db::migration_list()); !migrated) {
        return fail(std::move(migrated.error()));
    }
    return std::shared_ptr<SqliteStore>(new SqliteStore(connection));
}

// Cards

std::expected<void, StoreError> SqliteStore::save_card(const Card& card) {
    return locked([&](sqlite3* connection) {
        // One transaction, so a failure halfway never leaves the card without
        // the product names or notes it had: the next sync pass rebuilds cards
        // from what is stored.
        return in_transaction(connection, [&]() -> std::expected<void, StoreError> {
            CardWriter writer(connection, std::span<const Card>(&card, 1));
            if (auto read = writer.read_stored_children(); !read) return read;
            if (writer.unchanged(0)) return {};
            return writer.write(0);
        });
    });
}

std::expected<std::vector<CardWriteFailure>, StoreError> SqliteStore::save_cards(std::span<const Card> cards,
                                                                              NoteMerge notes,
                                                                              ProductMerge products) {
    return locked([&](sqlite3* connection) -> std::expected<std::vector<CardWriteFailure>, StoreError> {
        return in_transaction(connection, [&]() -> std::expected<std::vector<CardWriteFailure>, StoreError> {
            std::vector<CardWriteFailure> failures;
            auto savepoint = Statement::prepare(connection, "SAVEPOINT card_write");
            if (!savepoint) return std::unexpected(std::move(savepoint.error()));
            auto release = Statement::prepare(connection, "RELEASE card_write");
            if (!release) return std::unexpected(std::move(release.error()));
            auto undo = Statement::prepare(connection, "ROLLBACK TO card_write");
            if (!undo) return std::unexpected(std::move(undo.error()));

            CardWriter writer(connection, cards, notes, products);
            if (auto read = writer.read_stored_children(); !read) return std::unexpected(std::move(read.error()));
            // An error here ends the batch; a card's own failure is kept in `failures`.
            const auto write_one = [&](std::size_t index) -> std::expected<void, StoreError> {
                // An unchanged card costs the comparison: a pass that rewrites
                // every card would otherwise write every row of the table.
                if (writer.unchanged(index)) return {};
                // A card whose names and notes stay needs one statement, which
                // SQLite undoes by itself when it fails; the others get a savepoint.
                const bool guarded = !writer.children_unchanged(index);
                if (guarded) {
                    if (auto done = savepoint->run(); !done) return std::unexpected(std::move(done.error()));
                }
                auto written = writer.write(index);
                if (!written) {
                    // Some failures (disk full, I/O) end the whole transaction;
                    // then nothing of the batch is kept and the caller is told so.
                    if (sqlite3_get_autocommit(connection) != 0) return std::unexpected(std::move(written.error()));
                    if (guarded) {
                        if (auto undone = undo->run(); !undone) return std::unexpected(std::move(undone.error()));
                    }
                    failures.push_back({cards[index].card_id, std::move(written.error())});
                }
                if (guarded) {
                    if (auto done = release->run(); !done) return std::unexpected(std::move(done.error()));
                }
                return {};
            };
            // Queued update times go before any other statement, so the rows
            // change in batch order. When their statement fails (SQLite undoes
            // it), the cards are written one by one, as any other card, to
            // find which of them fails.
            const auto write_queued = [&]() -> std::expected<void, StoreError> {
                auto written = writer.write_queued_times();
                if (written) return {};
                if (sqlite3_get_autocommit(connection) != 0) return std::unexpected(std::move(written.error()));
                for (const std::size_t index : writer.take_unwritten_times()) {
                    if (auto done = write_one(index); !done) return done;
                }
                return {};
            };
            for (std::size_t index = 0; index < cards.size(); ++index) {
                // A repeated id is compared with its earlier card as written.
                if (writer.time_queued(index)) {
                    if (auto done = write_queued(); !done) return std::unexpected(std::move(done.error()));
                }
                if (writer.queue_time(index)) {
                    if (!writer.time_queue_full()) continue;
                    if (auto done = write_queued(); !done) return std::unexpected(std::move(done.error()));
                    continue;
                }
                if (writer.unchanged(index)) continue;
                if (auto done = write_queued(); !done) return std::unexpected(std::move(done.error()));
                if (auto done = write_one(index); !done) return std::unexpected(std::move(done.error()));
            }
            if (auto done = write_queued(); !done) return std::unexpected(std::move(done.error()));
            return failures;
        });
    });
}

namespace {

// Every card, or only `only` when it is given, with their names and notes.
Card read_card_row(RowReader& row) {
    Card card;
    card.card_id = row.text(0);
    card.recipient_id = row.optional_text(1);
    card.shopify_order_id = row.optional_text(2);
    card.shopify_customer_id = row.optional_text(3);
    card.recipient_name = row.optional_text(4);
    card.email = row.optional_text(5);
    card.shipment_status = row.optional_text(6);
    card.shipment_status_date = row.optional_text(7);
    card.partial_data = row.boolean(8);
    card.is_unassigned = row.boolean(9);
    card.unassigned_customer_name = row.optional_text(10);
    card.last_updated_at = row.optional_int64(11);
    card.product_refs_json = row.text_or(12, "[]");
    card.github_issue_number = row.optional_int64(13);
    return card;
}

/** A run of card ids, `from` included and `to` not; an absent end is open.
 *  With `only`, the one card of that id. */
struct CardRange {
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::optional<std::string_view> only;
};

/** `select` limited to the card ids of `range`, then `order`: only fixed
 *  texts go into the statement, the ids are bound (bind_range). */
std::string in_range(std::string_view select, const CardRange& range, std::string_view order) {
    std::string sql(select);
    if (range.only) {
        sql += " WHERE card_id = ?1";
    } else if (range.from && range.to) {
        sql += " WHERE card_id >= ?1 AND card_id < ?2";
    } else if (range.from) {
        sql += " WHERE card_id >= ?1";
    } else if (range.to) {
        sql += " WHERE card_id < ?2";
    }
    sql += ' ';
    sql += order;
    return sql;
}

void bind_range(Statement& statement, const CardRange& range) {
    if (range.only) statement.bind_text(1, *range.only);
    if (range.from) statement.bind_text(1, *range.from);
    if (range.to) statement.bind_text(2, *range.to);
}

std::size_t count_cards(sqlite3* connection, std::expected<void, StoreError>& failed) {
    const auto count = query<std::int64_t>(connection, kCountCards, kNoBinds,
                                           [](RowReader& row) { return row.int64(0); });
    if (!count) {
        failed = std::unexpected(count.error());
        return 0;
    }
    return count->empty() ? std::size_t{0} : static_cast<std::size_t>(std::max<std::int64_t>(0, count->front()));
}

/** The cards of `range` in card_id order, each joined with its names and
 *  notes by stepping the three reads side by side, all three ordered by
 *  card_id in byte order: one card is in memory at a time. A child row whose
 *  card is not stored is skipped. */
std::expected<void, StoreError> stream_cards(sqlite3* connection, const CardRange& range,
                                             const std::function<void(Card&&)>& visit) {
    auto cards = Statement::prepare(connection, in_range(kSelectCardColumns, range, "ORDER BY card_id"));
    if (!cards) return std::unexpected(std::move(cards.error()));
    auto names = Statement::prepare(connection, in_range(kSelectAllCardNames, range, "ORDER BY card_id, position"));
    if (!names) return std::unexpected(std::move(names.error()));
    auto notes = Statement::prepare(connection, in_range(kSelectAllNotes, range, "ORDER BY card_id, id"));
    if (!notes) return std::unexpected(std::move(notes.error()));
    for (Statement* statement : {&*cards, &*names, &*notes}) bind_range(*statement, range);

    // A child read's current row, kept until the card it belongs to is reached.
    struct ChildRead {
        Statement& statement;
        bool at_row = false;
        bool done = false;
        std::expected<void, StoreError> advance() {
            auto stepped = statement.step();
            if (!stepped) return std::unexpected(std::move(stepped.error()));
            at_row = *stepped;
            done = !*stepped;
            return {};
        }
    };
    // Hands `add` every row of `child` that belongs to `card_id`, first
    // passing rows of cards that sort before it (and are not stored).
    const auto take_children = [](ChildRead& child, std::string_view card_id,
                                  auto&& add) -> std::expected<void, StoreError> {
        while (true) {
            if (!child.at_row && !child.done) {
                if (auto advanced = child.advance(); !advanced) return advanced;
            }
            if (child.done) return {};
            RowReader row(child.statement);
            const std::string_view child_card = row.text_view(0);
            if (row.error) return std::unexpected(std::move(*row.error));
            if (child_card > card_id) return {};
            if (child_card == card_id) add(row);
            if (row.error) return std::unexpected(std::move(*row.error));
            child.at_row = false;
        }
    };
    ChildRead name_rows{*names};
    ChildRead note_rows{*notes};
    while (true) {
        auto stepped = cards->step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) return {};
        RowReader row(*cards);
        Card card = read_card_row(row);
        if (row.error) return std::unexpected(std::move(*row.error));
        if (auto read = take_children(name_rows, card.card_id,
                                      [&](RowReader& child) { card.product_names.push_back(child.text(1)); });
            !read) {
            return read;
        }
        if (auto read = take_children(note_rows, card.card_id, [&](RowReader& child) {
                Note note{child.text(1), child.text(2)};
                card.notes.push_back(std::move(note));
            });
            !read) {
            return read;
        }
        visit(std::move(card));
    }
}

/** Every stored card in card_id order, or the one card `only`. A child row
 *  whose card is not stored is skipped. */
std::expected<std::vector<Card>, StoreError> read_cards(sqlite3* connection, std::optional<std::string_view> only) {
    std::vector<Card> cards;
    if (!only) {
        std::expected<void, StoreError> counted;
        const auto expected_rows = count_cards(connection, counted);
        if (!counted) return std::unexpected(std::move(counted.error()));
        cards.reserve(expected_rows);
    }
    if (auto read = stream_cards(connection, CardRange{.from = std::nullopt, .to = std::nullopt, .only = only},
                                 [&cards](Card&& card) { cards.push_back(std::move(card)); });
        !read) {
        return std::unexpected(std::move(read.error()));
    }
    return cards;
}

}  // namespace

std::expected<std::vector<Card>, StoreError> SqliteStore::load_cards() {
    return locked([&](sqlite3* connection) {
        return in_read_transaction(connection, [&] { return read_cards(connection, std::nullopt); });
    });
}

std::expected<void, StoreError> SqliteStore::for_each_card(const std::function<void(std::size_t)>& on_count,
                                                           const std::function<void(Card&&)>& visit) {
    return locked([&](sqlite3* connection) -> std::expected<void, StoreError> {
        return in_read_transaction(connection, [&]() -> std::expected<void, StoreError> {
            std::expected<void, StoreError> counted;
            const auto count = count_cards(connection, counted);
            if (!counted) return counted;
            on_count(count);
            return stream_cards(connection, CardRange{}, visit);
        });
    });
}

namespace {

// Below this many cards a part costs more to start than it saves.
constexpr std::size_t kMinCardsPerPart = 2'000;

/** The card ids that start parts 1..parts-1 of `count` cards in card_id order. */
std::expected<std::vector<std::string>, StoreError> part_starts(sqlite3* connection, std::size_t count,
                                                               std::size_t parts) {
    auto at = Statement::prepare(connection, "SELECT card_id FROM cards ORDER BY card_id LIMIT 1 OFFSET ?1");
    if (!at) return std::unexpected(std::move(at.error()));
    std::vector<std::string> starts;
    for (std::size_t part = 1; part < parts; ++part) {
        at->reset();
        at->bind_int64(1, static_cast<std::int64_t>(part * count / parts));
        std::optional<std::string> id;
        if (auto read = for_each_row(*at, [&](RowReader& row) { id = row.text(0); }); !read) {
            return std::unexpected(std::move(read.error()));
        }
        // Fewer cards than counted (another program deleted some): the parts
        // found so far cover every card.
        if (!id) break;
        if (!starts.empty() && *id == starts.back()) continue;
        starts.push_back(std::move(*id));
    }
    return starts;
}

/** A connection that only reads the store's file, for one part of a read. */
std::expected<sqlite3*, StoreError> open_reader(const char* file) {
    configure_sqlite_once();
    sqlite3* reader = nullptr;
    const int rc = sqlite3_open_v2(file, &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        StoreError error = db::database_error(reader, rc);
        sqlite3_close_v2(reader);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(reader, 1);
    sqlite3_busy_timeout(reader, kBusyTimeoutMs);
    // A part's connection reads its share of the cards once, beside the
    // cards it builds: its pages are not read again, so a page cache larger
    // than the tree's upper levels, on each of up to twelve connections,
    // would only add megabytes to start-up's peak. Should the pragma fail,
    // the default size reads the same rows.
    (void)sqlite3_exec(reader, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
    return reader;
}

/** One child table as the parted read scans it: its card id first, then
 *  the texts a card takes (the ordered reads' columns, at the same places,
 *  so a text that does not read fails alike), then for names the position. */
struct ChildTable {
    std::string_view table;
    std::string_view select;
    int texts;
    bool positioned;
};
constexpr ChildTable kNameTable{"card_product_names", "SELECT card_id, name, position FROM card_product_names", 1,
                                true};
constexpr ChildTable kNoteTable{"notes", "SELECT card_id, note_date, content FROM notes", 2, false};

/** Child rows of one table that one reader found for one part, in rowid
 *  order. A row's texts lie one after another in `texts`, its card id first:
 *  one buffer where a string each would be three allocations a row. */
struct ChildRows {
    struct Row {
        std::size_t at = 0;
        std::uint32_t card_size = 0;
        std::array<std::uint32_t, 2> text_sizes{};
        // What of the row did not read, as an index into `errors`. A card id
        // fails the read once the row is reached in card id order, as the
        // ordered read reaches it; another text only once the row's card is
        // found stored, so a bad row of a card not stored stays skipped.
        std::int32_t error = -1;
        bool card_id_failed = false;
        // A card id that is a blob, which SQLite sorts after every text.
        bool after_texts = false;
        std::int64_t position = 0;
    };
    std::string texts;
    std::vector<Row> rows;
    std::vector<StoreError> errors;

    [[nodiscard]] std::string_view card_id(const Row& row) const { return {texts.data() + row.at, row.card_size}; }
    [[nodiscard]] std::string_view text(const Row& row, int index) const {
        std::size_t at = row.at + row.card_size;
        for (int i = 0; i < index; ++i) at += row.text_sizes[static_cast<std::size_t>(i)];
        return {texts.data() + at, row.text_sizes[static_cast<std::size_t>(index)]};
    }
};

/** Keeps the statement's current row in the rows `choose(card_id,
 *  after_texts)` gives. A card id that is a number or NULL fails at once:
 *  SQLite sorts it before every text, where the ordered read reaches it
 *  first. One that is a blob or not UTF-8 is kept with its error, under its
 *  bytes, where SQLite sorts it. A position that is not an integer sets
 *  `unpositioned`, since only SQLite orders such values as SQLite does. */
template <typename Choose>
std::expected<void, StoreError> keep_child_row(Statement& statement, const ChildTable& table, Choose&& choose,
                                               bool& unpositioned) {
    RowReader row(statement);
    std::string_view card_id = row.text_view(0);
    ChildRows::Row kept;
    std::optional<StoreError> card_id_error;
    if (row.error) {
        const int type = sqlite3_column_type(statement.handle(), 0);
        if (type != SQLITE_TEXT && type != SQLITE_BLOB) return std::unexpected(std::move(*row.error));
        card_id_error = std::move(row.error);
        row.error.reset();
        kept.after_texts = type == SQLITE_BLOB;
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.handle(), 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement.handle(), 0));
        card_id = bytes != nullptr ? std::string_view(bytes, size) : std::string_view();
    }
    ChildRows& into = choose(card_id, kept.after_texts);
    kept.at = into.texts.size();
    kept.card_size = static_cast<std::uint32_t>(card_id.size());
    into.texts.append(card_id);
    if (card_id_error) {
        kept.card_id_failed = true;
        kept.error = static_cast<std::int32_t>(into.errors.size());
        into.errors.push_back(std::move(*card_id_error));
        into.rows.push_back(kept);
        return {};
    }
    for (int i = 0; i < table.texts; ++i) {
        const std::string_view text = row.text_view(1 + i);
        if (row.error) {
            kept.error = static_cast<std::int32_t>(into.errors.size());
            into.errors.push_back(std::move(*row.error));
            break;
        }
        kept.text_sizes[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(text.size());
        into.texts.append(text);
    }
    if (table.positioned) {
        RowReader position(statement);
        kept.position = position.int64(1 + table.texts);
        if (position.error) unpositioned = true;
    }
    into.rows.push_back(kept);
    return {};
}

/** A run of rowids, `from` included and `to` not; an absent end is open. */
struct RowidRun {
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
};

/** `runs` runs of about as many rowids each that together hold every row
 *  of `table`: the first and the last are open, so a row is in one run
 *  whatever rowids a reader's snapshot holds. */
std::expected<std::vector<RowidRun>, StoreError> rowid_runs(sqlite3* connection, std::string_view table,
                                                           std::size_t runs) {
    // Each bound on its own: SQLite finds a lone min() or max() of the
    // rowid at one end of the table, where both in one query scan it.
    const std::string sql = "SELECT (SELECT min(rowid) FROM " + std::string(table) + "), (SELECT max(rowid) FROM " +
                            std::string(table) + ")";
    const auto bounds = query<std::pair<std::int64_t, std::int64_t>>(connection, sql, kNoBinds, [](RowReader& row) {
        return std::pair{row.optional_int64(0).value_or(0), row.optional_int64(1).value_or(0)};
    });
    if (!bounds) return std::unexpected(bounds.error());
    const auto [low, high] = bounds->empty() ? std::pair<std::int64_t, std::int64_t>{0, 0} : bounds->front();
    // In unsigned arithmetic: any two rowids are less than 2^64 apart.
    const std::uint64_t step = (static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low)) / runs;
    std::vector<RowidRun> split(runs);
    for (std::size_t i = 1; i < runs; ++i) {
        const auto start = static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + step * i);
        split[i - 1].to = start;
        split[i].from = start;
    }
    return split;
}

/** `select` limited to the rowids of `run`, bound: a range of the table's own key, read in rowid order. */
std::expected<Statement, StoreError> prepare_in_run(sqlite3* connection, std::string_view select, const RowidRun& run) {
    std::string sql(select);
    if (run.from && run.to) {
        sql += " WHERE rowid >= ?1 AND rowid < ?2";
    } else if (run.from) {
        sql += " WHERE rowid >= ?1";
    } else if (run.to) {
        sql += " WHERE rowid < ?2";
    }
    auto statement = Statement::prepare(connection, sql);
    if (!statement) return statement;
    if (run.from) statement->bind_int64(1, *run.from);
    if (run.to) statement->bind_int64(2, *run.to);
    return statement;
}

/** The part whose run of card ids holds `card_id` (`starts` as part_starts gives them). */
std::size_t part_of(std::string_view card_id, const std::vector<std::string>& starts) {
    return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), card_id) - starts.begin());
}

/** The rows of `table` in `run`, each kept for the part its card id falls
 *  in (`starts` as part_starts gives them). */
std::expected<void, StoreError> scan_child_rows(sqlite3* connection, const ChildTable& table, const RowidRun& run,
                                                const std::vector<std::string>& starts,
                                                std::vector<ChildRows>& by_part, bool& unpositioned) {
    auto rows = prepare_in_run(connection, table.select, run);
    if (!rows) return std::unexpected(std::move(rows.error()));
    while (true) {
        auto stepped = rows->step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) return {};
        const auto choose = [&](std::string_view card_id, bool after_texts) -> ChildRows& {
            return by_part[after_texts ? starts.size() : part_of(card_id, starts)];
        };
        if (auto kept = keep_child_row(*rows, table, choose, unpositioned); !kept) return kept;
    }
}

/** The rows of `table` whose cards are in `range`, ordered by SQLite as
 *  the ordered read orders them. */
std::expected<ChildRows, StoreError> ordered_child_rows(sqlite3* connection, const ChildTable& table,
                                                        const CardRange& range) {
    auto rows = Statement::prepare(connection, in_range(table.select, range, "ORDER BY card_id, position, id"));
    if (!rows) return std::unexpected(std::move(rows.error()));
    bind_range(*rows, range);
    ChildRows kept;
    bool unpositioned = false;
    while (true) {
        auto stepped = rows->step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) return kept;
        const auto choose = [&kept](std::string_view, bool) -> ChildRows& { return kept; };
        if (auto read = keep_child_row(*rows, table, choose, unpositioned); !read) return std::unexpected(read.error());
    }
}

/** One part's child rows of one table in the order the ordered read gives
 *  them, walked once beside the part's cards. */
class ChildCursor {
public:
    /** The pieces, taken in their order (rowid order, as the readers' runs
     *  are), sorted by card id and, for names, position: a stable sort, so
     *  rows alike in both stay in rowid order, as SQLite's sort leaves them. */
    static ChildCursor sorted(std::vector<const ChildRows*> pieces, bool positioned) {
        ChildCursor cursor;
        for (const ChildRows* piece : pieces) {
            for (const auto& row : piece->rows) cursor.refs_.push_back({piece->card_id(row), piece, &row});
        }
        std::stable_sort(cursor.refs_.begin(), cursor.refs_.end(), [positioned](const Ref& a, const Ref& b) {
            if (a.row->after_texts != b.row->after_texts) return b.row->after_texts;
            if (const auto order = a.card_id.compare(b.card_id); order != 0) return order < 0;
            return positioned && a.row->position < b.row->position;
        });
        return cursor;
    }

    /** Hands `add` every row of `card_id`, first passing rows of cards that
     *  sort before it (and are not stored); the row after them is looked
     *  at, as the ordered read looks at it. */
    template <typename Add>
    std::expected<void, StoreError> take(std::string_view card_id, Add&& add) {
        for (; next_ < refs_.size(); ++next_) {
            const Ref& ref = refs_[next_];
            if (ref.row->card_id_failed) return error_of(ref);
            const auto order = ref.card_id.compare(card_id);
            if (order > 0) return {};
            if (order < 0) continue;
            if (ref.row->error >= 0) return error_of(ref);
            add(*ref.rows, *ref.row);
        }
        return {};
    }

    /** The rows after the part's last card, which the ordered read reaches
     *  on its way to the next part's first card: a card id among them that
     *  does not read fails it. */
    [[nodiscard]] std::expected<void, StoreError> pass_the_rest() {
        for (; next_ < refs_.size(); ++next_) {
            if (refs_[next_].row->card_id_failed) return error_of(refs_[next_]);
        }
        return {};
    }

private:
    struct Ref {
        std::string_view card_id;
        const ChildRows* rows;
        const ChildRows::Row* row;
    };
    static std::unexpected<StoreError> error_of(const Ref& ref) {
        return std::unexpected(ref.rows->errors[static_cast<std::size_t>(ref.row->error)]);
    }

    std::vector<Ref> refs_;
    std::size_t next_ = 0;
};

/** The cards of `range` in card_id order, each with its names and notes
 *  from the cursors, as `stream_cards` gives them. */
std::expected<void, StoreError> join_part(sqlite3* connection, const CardRange& range, ChildCursor& names,
                                          ChildCursor& notes, const std::function<void(Card&&)>& visit) {
    auto cards = Statement::prepare(connection, in_range(kSelectCardColumns, range, "ORDER BY card_id"));
    if (!cards) return std::unexpected(std::move(cards.error()));
    bind_range(*cards, range);
    while (true) {
        auto stepped = cards->step();
        if (!stepped) return std::unexpected(std::move(stepped.error()));
        if (!*stepped) {
            // The last part ends where the ordered read ends; any other
            // part's rows are all reached before the next part's cards.
            if (!range.to) return {};
            if (auto passed = names.pass_the_rest(); !passed) return passed;
            return notes.pass_the_rest();
        }
        RowReader row(*cards);
        Card card = read_card_row(row);
        if (row.error) return std::unexpected(std::move(*row.error));
        if (auto read = names.take(card.card_id, [&](const ChildRows& rows, const ChildRows::Row& name) {
                card.product_names.emplace_back(rows.text(name, 0));
            });
            !read) {
            return read;
        }
        if (auto read = notes.take(card.card_id, [&](const ChildRows& rows, const ChildRows::Row& note) {
                card.notes.push_back(Note{std::string(rows.text(note, 0)), std::string(rows.text(note, 1))});
            });
            !read) {
            return read;
        }
        visit(std::move(card));
    }
}

/** The recipients of `run`, each kept for the part whose run of card ids
 *  holds its id (a card's recipient has the card's id). */
std::expected<void, StoreError> scan_recipients(sqlite3* connection, const RowidRun& run,
                                                const std::vector<std::string>& starts,
                                                std::vector<std::vector<Recipient>>& by_part) {
    auto rows = prepare_in_run(connection, kSelectRecipientColumns, run);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return for_each_row(*rows, [&](RowReader& row) {
        Recipient recipient = read_recipient(row);
        if (!row.error) by_part[part_of(recipient.recipient_id, starts)].push_back(std::move(recipient));
    });
}

using PartRecipients = std::function<void(std::size_t, std::vector<Recipient>&&)>;

/** Where every part waits for every part's scan of the child rows before
 *  it joins its own. A part that stops before its scan is done leaves the
 *  gate failed, so no part waits for it and none joins rows it lacks. */
class ScanGate {
public:
    explicit ScanGate(std::size_t parts) : latch_(static_cast<std::ptrdiff_t>(parts)) {}

    /** A part's place at the gate: arrives once, or leaves when it goes. */
    class Place {
    public:
        explicit Place(ScanGate& gate) : gate_(gate) {}
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place() {
            if (!arrived_) {
                gate_.failed_ = true;
                gate_.latch_.count_down();
            }
        }
        /** Waits for every part; true when every part's scan succeeded. */
        [[nodiscard]] bool arrive(bool scanned) {
            arrived_ = true;
            if (!scanned) gate_.failed_ = true;
            gate_.latch_.arrive_and_wait();
            return !gate_.failed_;
        }

    private:
        ScanGate& gate_;
        bool arrived_ = false;
    };

private:
    std::latch latch_;
    std::atomic<bool> failed_{false};
};

/** The body of `for_each_card_in_parts`, inside the store's lock and a read
 *  transaction. Each part first scans its share of the rowids of the names,
 *  the notes and (when asked) the recipients, keeping each row for the part
 *  its card id falls in: the child tables have no index on the card id, so
 *  a read of one part's rows by card id would scan them whole in every
 *  part. Then each part reads its cards and joins them with its rows from
 *  every part's scan. The rows held meanwhile are a few words and their
 *  texts each, and a part's go once its cards are read. */
std::expected<void, StoreError> read_in_parts(sqlite3* connection, std::size_t parts, const PartRecipients* recipients,
                                              const std::function<void(std::size_t, Card&&)>& visit) {
    std::expected<void, StoreError> counted;
    const auto count = count_cards(connection, counted);
    if (!counted) return counted;
    // A store with no file of its own (a temporary one) has no second
    // connection to read it through.
    const char* file = sqlite3_db_filename(connection, "main");
    if (file == nullptr || *file == '\0') parts = 1;
    parts = std::clamp<std::size_t>(count / kMinCardsPerPart, 1, std::max<std::size_t>(parts, 1));
    auto starts = part_starts(connection, count, parts);
    if (!starts) return std::unexpected(std::move(starts.error()));
    std::vector<CardRange> ranges(starts->size() + 1);
    for (std::size_t i = 0; i < starts->size(); ++i) {
        ranges[i].to = (*starts)[i];
        ranges[i + 1].from = (*starts)[i];
    }
    if (ranges.size() == 1) {
        if (recipients) {
            auto listed = query<Recipient>(connection, kListRecipients, kNoBinds, read_recipient);
            (*recipients)(0, listed ? std::move(*listed) : std::vector<Recipient>{});
        }
        return stream_cards(connection, ranges[0], [&](Card&& card) { visit(0, std::move(card)); });
    }
    parts = ranges.size();
    auto name_runs = rowid_runs(connection, kNameTable.table, parts);
    if (!name_runs) return std::unexpected(std::move(name_runs.error()));
    auto note_runs = rowid_runs(connection, kNoteTable.table, parts);
    if (!note_runs) return std::unexpected(std::move(note_runs.error()));
    std::vector<RowidRun> recipient_runs(parts);
    if (recipients) {
        auto runs = rowid_runs(connection, "recipients", parts);
        if (!runs) return std::unexpected(std::move(runs.error()));
        recipient_runs = std::move(*runs);
    }

    // [scanned by][for part], each written by its scanning part only and
    // read, once the gate is passed, by the part it is for only.
    std::vector<std::vector<ChildRows>> names(parts, std::vector<ChildRows>(parts));
    std::vector<std::vector<ChildRows>> notes(parts, std::vector<ChildRows>(parts));
    // One flag per part (not a vector<bool>): each is written by its part.
    std::vector<char> unpositioned(parts, 0);
    std::vector<std::vector<std::vector<Recipient>>> found_recipients(parts, std::vector<std::vector<Recipient>>(parts));
    std::vector<char> recipients_failed(parts, 0);
    ScanGate gate(parts);
    const auto read_part = [&](sqlite3* reader, std::size_t part, ScanGate::Place& place) {
        bool names_unpositioned = false;
        bool ignored = false;
        auto scanned = scan_child_rows(reader, kNameTable, (*name_runs)[part], *starts, names[part],
                                       names_unpositioned);
        if (scanned) scanned = scan_child_rows(reader, kNoteTable, (*note_runs)[part], *starts, notes[part], ignored);
        unpositioned[part] = names_unpositioned ? 1 : 0;
        if (scanned && recipients) {
            auto& found = found_recipients[part];
            if (!scan_recipients(reader, recipient_runs[part], *starts, found)) {
                recipients_failed[part] = 1;
                for (auto& list : found) list.clear();
            }
        }
        if (!place.arrive(scanned.has_value())) return scanned;
        if (recipients) {
            // As a failed list of every recipient gives none: no part's
            // cards find a recipient when any part's did not read.
            std::vector<Recipient> listed;
            if (std::ranges::none_of(recipients_failed, [](char flag) { return flag != 0; })) {
                // Their addresses are sorted, then each is moved once: a
                // recipient is a dozen texts, too large to move about in a sort.
                std::vector<Recipient*> order;
                for (auto& found : found_recipients) {
                    for (auto& recipient : found[part]) order.push_back(&recipient);
                }
                std::ranges::sort(order, {}, [](const Recipient* recipient) -> const std::string& {
                    return recipient->recipient_id;
                });
                listed.reserve(order.size());
                for (Recipient* recipient : order) listed.push_back(std::move(*recipient));
                for (auto& found : found_recipients) found[part] = {};
            }
            (*recipients)(part, std::move(listed));
        }
        std::vector<const ChildRows*> name_pieces;
        std::vector<const ChildRows*> note_pieces;
        for (std::size_t from = 0; from < parts; ++from) {
            name_pieces.push_back(&names[from][part]);
            note_pieces.push_back(&notes[from][part]);
        }
        // A position that is not an integer anywhere: SQLite orders this
        // part's names again, from the table.
        std::optional<ChildRows> ordered_names;
        if (std::ranges::any_of(unpositioned, [](char flag) { return flag != 0; })) {
            auto ordered = ordered_child_rows(reader, kNameTable, ranges[part]);
            if (!ordered) return std::expected<void, StoreError>(std::unexpected(std::move(ordered.error())));
            ordered_names = std::move(*ordered);
        }
        auto name_cursor = ordered_names ? ChildCursor::sorted({&*ordered_names}, false)
                                         : ChildCursor::sorted(std::move(name_pieces), true);
        auto note_cursor = ChildCursor::sorted(std::move(note_pieces), false);
        auto joined = join_part(reader, ranges[part], name_cursor, note_cursor,
                                [&](Card&& card) { visit(part, std::move(card)); });
        // This part's rows go as soon as its cards are read: a peak of child
        // rows of every part at once lasts only for the slowest part.
        for (std::size_t from = 0; from < parts; ++from) {
            names[from][part] = ChildRows{};
            notes[from][part] = ChildRows{};
        }
        return joined;
    };
    // Part 0 is read here, on the store's own connection; the others each
    // on a thread with a connection of its own.
    std::vector<std::expected<void, StoreError>> results(parts);
    std::vector<std::thread> readers;
    readers.reserve(parts - 1);
    for (std::size_t part = 1; part < parts; ++part) {
        readers.emplace_back([&, part] {
            try {
                ScanGate::Place place(gate);
                auto reader = open_reader(file);
                if (!reader) {
                    results[part] = std::unexpected(std::move(reader.error()));
                    return;
                }
                results[part] = in_read_transaction(*reader, [&] { return read_part(*reader, part, place); });
                sqlite3_close_v2(*reader);
            } catch (...) {
                exit_fatal("[store] fatal: a part of a card read failed");
            }
        });
    }
    {
        ScanGate::Place place(gate);
        results[0] = read_part(connection, 0, place);
    }
    for (auto& reader : readers) reader.join();
    for (auto& result : results) {
        if (!result) return result;
    }
    return std::expected<void, StoreError>{};
}

}  // namespace

std::expected<void, StoreError> SqliteStore::for_each_card_in_parts(
    std::size_t parts, const std::function<void(std::size_t, Card&&)>& visit) {
    return locked([&](sqlite3* connection) {
        return in_read_transaction(connection, [&] { return read_in_parts(connection, parts, nullptr, visit); });
    });
}

std::expected<void, StoreError> SqliteStore::for_each_card_in_parts(
    std::size_t parts, const std::function<void(std::size_t, std::vector<Recipient>&&)>& recipients,
    const std::function<void(std::size_t, Card&&)>& visit) {
    return locked([&](sqlite3* connection) {
        return in_read_transaction(connection, [&] { return read_in_parts(connection, parts, &recipients, visit); });
    });
}

std::expected<std::optional<Card>, StoreError> SqliteStore::load_card(std::string_view card_id) {
    return locked([&](sqlite3* connection) -> std::expected<std::optional<Card>, StoreError> {
        auto cards = in_read_transaction(connection, [&] { return read_cards(connection, card_id); });
        if (!cards) return std::unexpected(std::move(cards.error()));
        if (cards->empty()) return std::optional<Card>{};
        return std::optional<Card>{std::move(cards->front())};
    });
}

std::expected<void, StoreError> SqliteStore::set_card_issue_number(std::string_view card_id,
                                                                  std::int64_t issue_number) {
    return locked([&](sqlite3* connection) -> std::expected<void, StoreError> {
        if (auto set = execute(connection, "UPDATE cards SET github_issue_number = ?1 WHERE card_id = ?2",
                               [&](Statement& s) {
                                   s.bind_int64(1, issue_number);
                                   s.bind_text(2, card_id);
                               });
            !set) {
            return set;
        }
        // A mark left behind only costs a look at the open issues next time.
        return execute(connection, "DELETE FROM card_issue_creations WHERE card_id = ?1",
                       [&](Statement& s) { s.bind_text(1, card_id); });
    });
}

std::expected<void, StoreError> SqliteStore::mark_card_issue_creating(std::string_view card_id,
                                                                     std::string_view started_at) {
    return locked([&](sqlite3* connection) {
        return execute(connection,
                       "INSERT INTO card_issue_creations (card_id, started_at) VALUES (?1, ?2) "
                       "ON CONFLICT(card_id) DO NOTHING",
                       [&](Statement& s) {
                           s.bind_text(1, card_id);
                           s.bind_text(2, started_at);
                       });
    });
}

std::int64_t SqliteStore::total_changes() {
    return locked([](sqlite3* connection) { return static_cast<std::int64_t>(sqlite3_total_changes64(connection)); });
}

std::expected<bool, StoreError> SqliteStore::card_issue_creation_started(std::string_view card_id) {
    return locked([&](sqlite3* connection) -> std::expected<bool, StoreError> {
        auto rows = query<bool>(
            connection, "SELECT 1 FROM card_issue_creations WHERE card_id = ?1",
            [&](Statement& s) { s.bind_text(1, card_id); }, [](RowReader&) { return true; });
        if (!rows) return std::unexpected(std::move(rows.error()));
        return !rows->empty();
    });
}

std::expected<std::optional<std::string>, StoreError> SqliteStore::card_issue_creation_started_at(
    std::string_view card_id) {
    return locked([&](sqlite3* connection) -> std::expected<std::optional<std::string>, StoreError> {
        auto rows = query<std::string>(
            connection, "SELECT started_at FROM card_issue_creations WHERE card_id = ?1",
            [&](Statement& s) { s.bind_text(1, card_id); }, [](RowReader& row) { return row.text(0); });
        if (!rows) return std::unexpected(std::move(rows.error()));
        if (rows->empty()) return std::nullopt;
        return std::move(rows->front());
    });
}

std::expected<std::optional<std::int64_t>, StoreError> SqliteStore::card_issue_number(std::string_view card_id) {
    return locked([&](sqlite3* connection) -> std::expected<std::optional<std::int64_t>, StoreError> {
        auto rows = query<std::int64_t>(
            connection, "SELECT github_issue_number FROM cards WHERE card_id = ?1 AND github_issue_number IS NOT NULL",
            [&](Statement& s) { s.bind_text(1, card_id); }, [](RowReader& row) { return row.int64(0); });
        if (!rows) return std::unexpected(std::move(rows.error()));
        if (rows->empty()) return std::nullopt;
        return rows->front();
    });
}

// Recipients

namespace {

void bind_recipient(Statement& s, const Recipient& recipient) {
    s.bind_text(1, recipient.recipient_id);
    s.bind_optional_text(2, recipient.github_item_id);
    s.bind_optional_text(3, recipient.discord_username);
    s.bind_optional_text(4, recipient.discord_user_id);
    s.bind_optional_text(5, recipient.purpose);
    s.bind_optional_text(6, recipient.purpose_color);
    s.bind_optional_text(7, recipient.vision_rx_od);
    s.bind_optional_text(8, recipient.vision_rx_os);
    s.bind_text(9, recipient.product_names);
    s.bind_text(10, recipient.product_shopify_urls);
    s.bind_optional_text(11, recipient.avatar_hash);
    s.bind_optional_text(12, recipient.avatar_gh_sha);
}

}  // namespace

std::expected<void, StoreError> SqliteStore::upsert_recipient(const Recipient& recipient) {
    return locked([&](sqlite3* connection) {
        return execute(connection, kUpsertRecipient, [&](Statement& s) { bind_recipient(s, recipient); });
    });
}

std::expected<std::vector<RecipientWriteFailure>, StoreError> SqliteStore::upsert_recipients(
    std::span<const Recipient> recipients) {
    if (recipients.empty()) return std::vector<RecipientWriteFailure>{};
    return locked([&](sqlite3* connection) -> std::expected<std::vector<RecipientWriteFailure>, StoreError> {
        // One commit for the whole list: a commit each cost a pass over
        // 10,000 recipients half a second.
        return in_transaction(connection, [&]() -> std::expected<std::vector<RecipientWriteFailure>, StoreError> {
            auto upsert = Statement::prepare(connection, kUpsertRecipient);
            if (!upsert) return std::unexpected(std::move(upsert.error()));
            std::vector<RecipientWriteFailure> failures;
            for (const auto& recipient : recipients) {
                bind_recipient(*upsert, recipient);
                auto written = upsert->run();
                if (written) continue;
                // SQLite undoes a failed statement by itself, so the others
                // stay; some failures (disk full, I/O) end the transaction,
                // and then nothing of the list is kept and the caller is told so.
                if (sqlite3_get_autocommit(connection) != 0) return std::unexpected(std::move(written.error()));
                failures.push_back({recipient.recipient_id, std::move(written.error())});
            }
            return failures;
        });
    });
}

std::expected<std::optional<Recipient>, StoreError> SqliteStore::get_recipient(std::string_view recipient_id) {
    return locked([&](sqlite3* connection) -> std::expected<std::optional<Recipient>, StoreError> {
        auto rows = query<Recipient>(
            connection, kGetRecipient, [&](Statement& s) { s.bind_text(1, recipient_id); }, read_recipient);
        if (!rows) return std::unexpected(std::move(rows.error()));
        if (rows->empty()) return std::nullopt;
        return std::move(rows->front());
    });
}

std::expected<std::vector<Recipient>, StoreError> SqliteStore::list_recipients() {
    return locked([&](sqlite3* connection) {
        // Counted in the same read, so the list is made at its size once:
        // grown as read, every recipient (half a kilobyte) was moved again
        // at each growth, on the thread every start-up read waits for.
        return in_read_transaction(connection, [&]() -> std::expected<std::vector<Recipient>, StoreError> {
            const auto count = query<std::int64_t>(connection, kCountRecipients, kNoBinds,
                                                   [](RowReader& row) { return row.int64(0); });
            if (!count) return std::unexpected(count.error());
            const auto expected_rows =
                count->empty() ? std::size_t{0} : static_cast<std::size_t>(std::max<std::int64_t>(0, count->front()));
            return query<Recipient>(connection, kListRecipients, kNoBinds, read_recipient, expected_rows);
        });
    });
}

namespace {

std::expected<void, StoreError> set_recipient_column(sqlite3* connection, std::string_view sql,
                                                     std::string_view recipient_id,
                                                     std::optional<std::string_view> value) {
    return execute(connection, sql, [&](Statement& s) {
        s.bind_optional_text(1, value);
        s.bind_text(2, recipient_id);
    });
}

}  // namespace

std::expected<void, StoreError> SqliteStore::set_recipient_avatar_hash(std::string_view recipient_id,
                                                                      std::optional<std::string_view> avatar_hash) {
    return locked([&](sqlite3* connection) {
        return set_recipient_column(connection, "UPDATE recipients SET avatar_hash = ?1 WHERE recipient_id = ?2",
                                    recipient_id, avatar_hash);
    });
}

std::expected<void, StoreError> SqliteStore::set_recipient_avatar_gh_sha(std::string_view recipient_id,
                                                                        std::optional<std::string_view> blob_sha) {
    return locked([&](sqlite3* connection) {
        return set_recipient_column(connection, "UPDATE recipients SET avatar_gh_sha = ?1 WHERE recipient_id = ?2",
                                    recipient_id, blob_sha);
    });
}

std::expected<void, StoreError> SqliteStore::set_recipient_discord_user_id(
    std::string_view recipient_id, std::optional<std::string_view> discord_user_id) {
    return locked([&](sqlite3* connection) {
        return set_recipient_column(connection,
                                    "UPDATE recipients SET discord_user_id = ?1 WHERE recipient_id = ?2",
                                    recipient_id, discord_user_id);
    });
}

std::expected<void, StoreError> SqliteStore::set_recipient_text(std::string_view recipient_id, RecipientText column,
                                                               std::optional<std::string_view> value) {
    // One fixed statement per column: the column is never built from a text.
    std::string_view sql;
    switch (column) {
        case RecipientText::discord_username:
            sql = "UPDATE recipients SET discord_username = ?1 WHERE recipient_id = ?2";
            break;
        case RecipientText::purpose:
            sql = "UPDATE recipients SET purpose = ?1 WHERE recipient_id = ?2";
            break;
        case RecipientText::purpose_color:
            sql = "UPDATE recipients SET purpose_color = ?1 WHERE recipient_id = ?2";
            break;
        case RecipientText::vision_rx_od:
            sql = "UPDATE recipients SET vision_rx_od = ?1 WHERE recipient_id = ?2";
            break;
        case RecipientText::vision_rx_os:
            sql = "UPDATE recipients SET vision_rx_os = ?1 WHERE recipient_id = ?2";
            break;
    }
    return locked([&](sqlite3* connection) { return set_recipient_column(connection, sql, recipient_id, value); });
}

// Products and serial instances

std::expected<void, StoreError> SqliteStore::upsert_product(const Product& product) {
    return locked([&](sqlite3* connection) {
        return execute(connection, kUpsertProduct, [&](Statement& s) {
            s.bind_text(1, product.product_id);
            s.bind_text(2, product.name);
            s.bind_optional_text(3, product.image_url);
            s.bind_optional_text(4, product.shopify_product_url);
            s.bind_optional_int64(5, product.github_issue_number);
        });
    });
}

std::expected<std::optional<Product>, StoreError> SqliteStore::get_product(std::string_view product_id) {
    return locked([&](sqlite3* connection) -> std::expected<std::optional<Product>, StoreError> {
        auto rows = query<Product>(
            connection, kGetProduct, [&](Statement& s) { s.bind_text(1, product_id); }, read_product);
        if (!rows) return std::unexpected(std::move(rows.error()));
        if (rows->empty()) return std::nullopt;
        return std::move(rows->front());
    });
}

std::expected<std::vector<Product>, StoreError> SqliteStore::list_products() {
    return locked([&](sqlite3* connection) {
        return query<Product>(connection, kListProducts, kNoBinds, read_product);
    });
}

std::expected<void, StoreError> SqliteStore::delete_product(std::string_view product_id) {
    return locked([&](sqlite3* connection) {
        // Units and product go together: deleting the units and then failing on
        // the product would lose the units of a product that is still listed.
        return in_transaction(connection, [&]() -> std::expected<void, StoreError> {
            auto bind = [&](Statement& s) { s.bind_text(1, product_id); };
            if (auto done = execute(connection, "DELETE FROM serial_instances WHERE product_id = ?1", bind); !done) {
                return done;
            }
            return execute(connection, "DELETE FROM products WHERE product_id = ?1", bind);
        });
    });
}

std::expected<void, StoreError> SqliteStore::upsert_serial_instance(const SerialInstance& unit) {
    return locked([&](sqlite3* connection) {
        return execute(connection, kUpsertSerialInstance, [&](Statement& s) {
            s.bind_text(1, unit.serial_id);
            s.bind_text(2, unit.product_id);
            s.bind_text(3, unit.state);
            s.bind_optional_text(4, unit.assigned_card_id);
            s.bind_optional_text(5, unit.assigned_at);
            s.bind_optional_int64(6, unit.github_issue_number);
        });
    });
}

std::expected<std::vector<SerialInstance>, StoreError> SqliteStore::list_serial_instances(
    std::string_view product_id) {
    return locked([&](sqlite3* connection) {
        return query<SerialInstance>(
            connection, kListSerialInstances, [&](Statement& s) { s.bind_text(1, product_id); },
            [](RowReader& row) {
                SerialInstance unit;
                unit.serial_id = row.text(0);
                unit.product_id = row.text(1);
                unit.state = row.text(2);
                unit.assigned_card_id = row.optional_text(3);
                unit.assigned_at = row.optional_text(4);
                unit.github_issue_number = row.optional_int64(5);
                return unit;
            });
    });
}

// Notes

std::expected<std::int64_t, StoreError> SqliteStore::insert_note(std::string_view card_id, const Note& note) {
    return locked([&](sqlite3* connection) -> std::expected<std::int64_t, StoreError> {
        auto inserted = execute(connection, kInsertNote, [&](Statement& s) {
            s.bind_text(1, card_id);
            s.bind_text(2, note.note_date);
            s.bind_text(3, note.content);
        });
        if (!inserted) return std::unexpected(std::move(inserted.error()));
        // Read under the same lock, so no other insert of this connection can come between.
        return sqlite3_last_insert_rowid(connection);
    });
}

std::expected<std::vector<UnsyncedNote>, StoreError> SqliteStore::list_unsynced_notes(std::string_view card_id) {
    return locked([&](sqlite3* connection) {
        return query<UnsyncedNote>(
            connection, kListUnsyncedNotes, [&](Statement& s) { s.bind_text(1, card_id); },
            [](RowReader& row) { return UnsyncedNote{row.int64(0), row.text(1), row.text(2)}; });
    });
}

std::expected<void, StoreError> SqliteStore::mark_note_synced(std::int64_t rowid, std::string_view synced_at) {
    return locked([&](sqlite3* connection) {
        return execute(connection, "UPDATE notes SET synced_at = ?1 WHERE rowid = ?2", [&](Statement& s) {
            s.bind_text(1, synced_at);
            s.bind_int64(2, rowid);
        });
    });
}

std::expected<void, StoreError> SqliteStore::mark_note_posting(std::int64_t rowid, std::string_view started_at) {
    return locked([&](sqlite3* connection) {
        return execute(connection, "UPDATE notes SET posting_started_at = ?1 WHERE rowid = ?2", [&](Statement& s) {
            s.bind_text(1, started_at);
            s.bind_int64(2, rowid);
        });
    });
}

std::expected<std::vector<NoteBeingPosted>, StoreError> SqliteStore::list_notes_being_posted() {
    return locked([&](sqlite3* connection) {
        return query<NoteBeingPosted>(
            connection,
            "SELECT card_id, rowid, content FROM notes WHERE synced_at IS NULL AND posting_started_at IS NOT NULL "
            "ORDER BY card_id, rowid",
            [](Statement&) {}, [](RowReader& row) { return NoteBeingPosted{row.text(0), row.int64(1), row.text(2)}; });
    });
}

std::expected<std::vector<NoteBeingPosted>, StoreError> SqliteStore::list_notes_to_post() {
    return locked([&](sqlite3* connection) {
        return query<NoteBeingPosted>(
            connection,
            "SELECT n.card_id, n.rowid, n.content FROM notes n LEFT JOIN cards c ON c.card_id = n.card_id "
            "WHERE n.synced_at IS NULL AND (c.github_issue_number IS NOT NULL OR n.posting_started_at IS NOT NULL) "
            "ORDER BY n.card_id, n.rowid",
            [](Statement&) {}, [](RowReader& row) { return NoteBeingPosted{row.text(0), row.int64(1), row.text(2)}; });
    });
}

std::expected<std::optional<NotePostState>, StoreError> SqliteStore::read_note_post_state(std::int64_t rowid) {
    return locked([&](sqlite3* connection) -> std::expected<std::optional<NotePostState>, StoreError> {
        auto rows = query<NotePostState>(
            connection,
            "SELECT n.synced_at IS NOT NULL, n.posting_started_at IS NOT NULL, "
            "(SELECT COUNT(*) FROM notes o WHERE o.card_id = n.card_id AND o.content = n.content "
            "AND o.synced_at IS NOT NULL AND o.rowid <> n.rowid) FROM notes n WHERE n.rowid = ?1",
            [&](Statement& s) { s.bind_int64(1, rowid); },
            [](RowReader& row) { return NotePostState{row.int64(0) != 0, row.int64(1) != 0, row.int64(2)}; });
        if (!rows) return std::unexpected(std::move(rows.error()));
        if (rows->empty()) return std::nullopt;
        return rows->front();
    });
}

// Pending edits

std::expected<void, StoreError> SqliteStore::enqueue_pending_edit(std::string_view entity_type,
                                                                 std::string_view entity_id,
                                                                 std::string_view edit_type,
                                                                 std::string_view payload) {
    const std::string created_at = format_utc_timestamp(now_unix_seconds());
    return locked([&](sqlite3* connection) {
        return execute(connection, kEnqueuePendingEdit, [&](Statement& s) {
            s.bind_text(1, entity_type);
            s.bind_text(2, entity_id);
            s.bind_text(3, edit_type);
            s.bind_text(4, payload);
            s.bind_text(5, created_at);
        });
    });
}

std::expected<std::int64_t, StoreError> SqliteStore::replace_pending_edit(std::string_view entity_type,
                                                                         std::string_view entity_id,
                                                                         std::string_view edit_type,
                                                                         std::string_view payload) {
    const std::string created_at = format_utc_timestamp(now_unix_seconds());
    return locked([&](sqlite3* connection) {
        // One transaction: another connection's flusher never sees the queue
        // with the older edit gone and the newer one not yet there, and a
        // second replacer cannot leave two edits of the same kind behind.
        return in_transaction(connection, [&]() -> std::expected<std::int64_t, StoreError> {
            auto removed = execute(connection, kDeleteSameKindPendingEdits, [&](Statement& s) {
                s.bind_text(1, entity_type);
                s.bind_text(2, entity_id);
                s.bind_text(3, edit_type);
            });
            if (!removed) return std::unexpected(std::move(removed.error()));
            auto queued = execute(connection, kEnqueuePendingEdit, [&](Statement& s) {
                s.bind_text(1, entity_type);
                s.bind_text(2, entity_id);
                s.bind_text(3, edit_type);
                s.bind_text(4, payload);
                s.bind_text(5, created_at);
            });
            if (!queued) return std::unexpected(std::move(queued.error()));
            return sqlite3_last_insert_rowid(connection);
        });
    });
}

std::expected<std::vector<PendingEdit>, StoreError> SqliteStore::list_pending_edits() {
    return locked([&](sqlite3* connection) {
        return query<PendingEdit>(connection, kListPendingEdits, kNoBinds, [](RowReader& row) {
            PendingEdit edit;
            edit.id = row.int64(0);
            edit.entity_type = row.text(1);
            edit.entity_id = row.text(2);
            edit.edit_type = row.text(3);
            edit.payload = row.text(4);
            edit.created_at = row.text(5);
            edit.retry_count = row.int32(6);
            edit.last_attempted_at = row.optional_text(7);
            return edit;
        });
    });
}

std::expected<std::int64_t, StoreError> SqliteStore::count_pending_edits() {
    return locked([&](sqlite3* connection) -> std::expected<std::int64_t, StoreError> {
        auto rows = query<std::int64_t>(connection, "SELECT COUNT(*) FROM pending_edits", kNoBinds,
                                        [](RowReader& row) { return row.int64(0); });
        if (!rows) return std::unexpected(std::move(rows.error()));
        return rows->empty() ? 0 : rows->front();
    });
}

std::expected<void, StoreError> SqliteStore::delete_pending_edit(std::int64_t id) {
    return locked([&](sqlite3* connection) {
        return execute(connection, "DELETE FROM pending_edits WHERE id = ?1",
                       [&](Statement& s) { s.bind_int64(1, id); });
    });
}

std::expected<void, StoreError> SqliteStore::record_pending_edit_attempt(std::int64_t id,
                                                                        std::string_view attempted_at) {
    return locked([&](sqlite3* connection) {
        return execute(connection,
                       "UPDATE pending_edits SET retry_count = retry_count + 1, last_attempted_at = ?1 WHERE id = ?2",
                       [&](Statement& s) {
                           s.bind_text(1, attempted_at);
                           s.bind_int64(2, id);
                       });
    });
}

}  // namespace parvelo
