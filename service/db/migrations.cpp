/*
 * Brings a database up to the schema this program expects and refuses one whose recorded history
 * does not match. The migration list holds the SQL texts, and schema_history holds the version,
 * name and checksum of each applied one. run_migrations reads that history, compares it with the
 * list it was given, and only then applies what is missing in version order. Each migration and
 * its history row share one transaction, so a failure leaves the earlier ones in place and the
 * next run resumes there.
 */
#include "service/db/migrations.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "service/db/sqlite_store.h"
#include "service/db/statement.h"

namespace parvelo::db {

namespace {

// The stored texts, one source line per SQL line, each ending in CR LF. The
// recorded checksums cover every byte, comments included.

// V001__initial_schema
constexpr char kV001[] =
    "-- V001: Initial schema for Parvelo SQLite database.\r\n"
    "-- Covers all DATA-FLOW.md entities.\r\n"
    "-- Note: github_profile_url is intentionally absent (RULE-01).\r\n"
    "-- Shipment fields are on cards, not recipients (RULE-02).\r\n"
    "-- item_summary and latest_note scalars are absent (RULE-07, RULE-08).\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS recipients (\r\n"
    "    recipient_id        TEXT PRIMARY KEY,\r\n"
    "    github_item_id      TEXT,\r\n"
    "    shopify_customer_id TEXT,\r\n"
    "    discord_username    TEXT,\r\n"
    "    discord_user_id     TEXT,\r\n"
    "    version             INTEGER NOT NULL DEFAULT 1\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS cards (\r\n"
    "    card_id                  TEXT PRIMARY KEY,\r\n"
    "    recipient_id             TEXT REFERENCES recipients(recipient_id),\r\n"
    "    shopify_order_id         TEXT,\r\n"
    "    shopify_customer_id      TEXT,\r\n"
    "    recipient_name           TEXT,\r\n"
    "    email                    TEXT,\r\n"
    "    shipment_status          TEXT,\r\n"
    "    shipment_status_date     TEXT,\r\n"
    "    partial_data             INTEGER NOT NULL DEFAULT 0,\r\n"
    "    is_unassigned            INTEGER NOT NULL DEFAULT 0,\r\n"
    "    unassigned_customer_name TEXT,\r\n"
    "    last_updated_at          INTEGER\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS card_product_names (\r\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    card_id     TEXT NOT NULL REFERENCES cards(card_id) ON DELETE CASCADE,\r\n"
    "    position    INTEGER NOT NULL,\r\n"
    "    name        TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS notes (\r\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    card_id     TEXT NOT NULL REFERENCES cards(card_id) ON DELETE CASCADE,\r\n"
    "    note_date   TEXT NOT NULL,\r\n"
    "    content     TEXT NOT NULL\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS products (\r\n"
    "    product_id          TEXT PRIMARY KEY,\r\n"
    "    name                TEXT NOT NULL,\r\n"
    "    image_url           TEXT,\r\n"
    "    shopify_product_url TEXT,\r\n"
    "    is_serializable     INTEGER NOT NULL DEFAULT 0,\r\n"
    "    github_issue_id     TEXT\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS serial_instances (\r\n"
    "    serial_id        TEXT NOT NULL,\r\n"
    "    product_id       TEXT NOT NULL REFERENCES products(product_id),\r\n"
    "    state            TEXT NOT NULL DEFAULT 'Created',\r\n"
    "    assigned_card_id TEXT REFERENCES cards(card_id),\r\n"
    "    assigned_at      TEXT,\r\n"
    "    PRIMARY KEY (serial_id, product_id)\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS archive_records (\r\n"
    "    card_id       TEXT PRIMARY KEY REFERENCES cards(card_id),\r\n"
    "    archive_state INTEGER NOT NULL DEFAULT 0,\r\n"
    "    archived_at   TEXT\r\n"
    ");\r\n"
    "\r\n"
    "CREATE TABLE IF NOT EXISTS pending_edits (\r\n"
    "    id          INTEGER PRIMARY KEY AUTOINCREMENT,\r\n"
    "    entity_type TEXT NOT NULL,\r\n"
    "    entity_id   TEXT NOT NULL,\r\n"
    "    edit_type   TEXT NOT NULL,\r\n"
    "    payload     TEXT NOT NULL,\r\n"
    "    created_at  TEXT NOT NULL\r\n"
    ");\r\n"
    ;

// V002__add_recipient_columns
constexpr char kV002[] =
    "-- V002: Add new GH Project columns to recipients table.\r\n"
    "-- Phase 16: Purpose, Vision Rx OD/OS, product parallel-arrays.\r\n"
    "-- Note: purpose_color is derived/display field stored for persistence convenience.\r\n"
    "ALTER TABLE recipients ADD COLUMN purpose              TEXT;\r\n"
    "ALTER TABLE recipients ADD COLUMN purpose_color        TEXT;\r\n"
    "ALTER TABLE recipients ADD COLUMN vision_rx_od         TEXT;\r\n"
    "ALTER TABLE recipients ADD COLUMN vision_rx_os         TEXT;\r\n"
    "ALTER TABLE recipients ADD COLUMN product_names        TEXT;\r\n"
    "ALTER TABLE recipients ADD COLUMN product_shopify_urls TEXT;\r\n"
    ;

// V003__add_avatar_hash
constexpr char kV003[] =
    "-- V003: Add avatar_hash and avatar_gh_sha to recipients for Discord avatar caching.\r\n"
    "-- Phase 16.1: Discord avatar two-tier caching (GitHub branch durable store + local disk cache).\r\n"
    "-- Note: discord_username and discord_user_id already exist from V001.\r\n"
    "ALTER TABLE recipients ADD COLUMN avatar_hash TEXT;\r\n"
    "ALTER TABLE recipients ADD COLUMN avatar_gh_sha TEXT;\r\n"
    ;

// V004__products_schema_fix
constexpr char kV004[] =
    "-- V004: Reconcile products and serial_instances tables with DATA-FLOW.md Layer 3/4.\r\n"
    "-- Adds github_issue_number (INTEGER) for GH Issue sync tracking.\r\n"
    "-- NOTE: unit_refs_json and parent_ref are NOT added \xe2\x80\x94"
    " GitHub Subissues handle parent/child linking.\r\n"
    "ALTER TABLE products ADD COLUMN github_issue_number INTEGER;\r\n"
    "ALTER TABLE serial_instances ADD COLUMN github_issue_number INTEGER;\r\n"
    ;

// V005__card_product_refs
constexpr char kV005[] =
    "-- V005: Add structured product_refs to cards table.\r\n"
    "-- product_refs_json stores JSON array of {product_id, serial_id} objects.\r\n"
    "-- Replaces freeform product_names for product assignment (PROD-03).\r\n"
    "ALTER TABLE cards ADD COLUMN product_refs_json TEXT DEFAULT '[]';\r\n"
    ;

// V006__card_issue_and_note_sync
constexpr char kV006[] =
    "-- V006: Add card cloud storage and note sync columns.\r\n"
    "-- Adds github_issue_number to cards for pv-card GH Issue tracking.\r\n"
    "-- Adds synced_at to notes for write-back sync state (design for future bidirectional sync).\r\n"
    "-- Adds retry_count and last_attempted_at to pending_edits for PendingEditFlusher backoff.\r\n"
    "ALTER TABLE cards ADD COLUMN github_issue_number INTEGER;\r\n"
    "ALTER TABLE notes ADD COLUMN synced_at TEXT;\r\n"
    "ALTER TABLE pending_edits ADD COLUMN retry_count INTEGER NOT NULL DEFAULT 0;\r\n"
    "ALTER TABLE pending_edits ADD COLUMN last_attempted_at TEXT;\r\n"
    ;

// V007__note_posting_state
constexpr char kV007[] =
    "-- V007: Record that a note's comment is being posted.\r\n"
    "-- posting_started_at is set before the comment is sent; a note that has it but no synced_at\r\n"
    "-- may already be on its issue, so its comments are read before it is posted again.\r\n"
    "ALTER TABLE notes ADD COLUMN posting_started_at TEXT;\r\n"
    ;

// V008__card_issue_creation_state
constexpr char kV008[] =
    "-- V008: Record that a card's issue is being created.\r\n"
    "-- A row is written before `gh issue create` runs and goes when the issue's number is stored;\r\n"
    "-- a card that still has one may already have its issue, so the open issues are read first.\r\n"
    "CREATE TABLE IF NOT EXISTS card_issue_creations (\r\n"
    "    card_id    TEXT PRIMARY KEY,\r\n"
    "    started_at TEXT NOT NULL\r\n"
    ");\r\n"
    ;

// Add new entries with a higher version than the rest: a database that has already recorded
// version 8 refuses a new one numbered below it. Entries that may have been applied must keep
// their name and text, since both are compared with the history. The array size has to grow with
// the list; one set too large would add value-initialised entries that the runner takes for
// migrations.
constexpr std::array<Migration, 8> kMigrations{{
    {1, "initial_schema", kV001},
    {2, "add_recipient_columns", kV002},
    {3, "add_avatar_hash", kV003},
    {4, "products_schema_fix", kV004},
    {5, "card_product_refs", kV005},
    {6, "card_issue_and_note_sync", kV006},
    {7, "note_posting_state", kV007},
    {8, "card_issue_creation_state", kV008},
}};

// One row of schema_history. The checksum stays in its stored decimal form and is compared as
// text.
struct Recorded {
    int version = 0;
    std::string name;
    std::string checksum;
};

// For refusals the runner decides on itself, where no SQLite call failed and there are no codes to
// pass on.
StoreError migration_error(std::string message) {
    StoreError error;
    error.kind = StoreErrorKind::Migration;
    error.message = std::move(message);
    return error;
}

// A failed SQL step of the runner keeps SQLite's codes and says which migration it was.
StoreError migration_error(const StoreError& cause, const std::string& context) {
    StoreError error = cause;
    error.kind = StoreErrorKind::Migration;
    error.message = context + ": " + cause.display_text();
    return error;
}

// Builds the name used in messages: version 3 with add_avatar_hash gives
// \"V003__add_avatar_hash\". Versions above 999 just become wider; the longest int needs 14
// characters and the NUL, which fits in 16.
std::string label(int version, std::string_view name) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "V%03d__", version);
    return prefix + std::string(name);
}

// Loads the whole history before anything is compared. Errors are returned as they come, and
// run_migrations adds the context.
std::expected<std::vector<Recorded>, StoreError> read_history(sqlite3* connection) {
    auto statement = Statement::prepare(
        connection, "SELECT version, name, checksum FROM schema_history ORDER BY version ASC");
    if (!statement) return std::unexpected(statement.error());
    std::vector<Recorded> recorded;
    while (true) {
        // step has two levels: an error, or a flag that says whether there is a row. A false flag
        // is the normal end of the result.
        auto row = statement->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        RowReader reader(*statement);
        Recorded entry;
        entry.version = reader.int32(0);
        // A NULL name becomes an empty text, which then fails the name comparison instead of the
        // read.
        entry.name = reader.text_or(1, "");
        // Written by us as text; read it as text whatever another writer left.
        const auto* checksum = sqlite3_column_text(statement->handle(), 2);
        // SQLite's pointer is valid only until the statement moves on, so the text is copied into
        // the entry now. A NULL checksum becomes empty and can never equal a decimal number, so
        // such a row is refused later.
        entry.checksum = checksum != nullptr ? reinterpret_cast<const char*>(checksum) : "";
        // The reader collects a failed conversion instead of returning it, so it is checked once
        // per row, before the entry is used.
        if (reader.error) return std::unexpected(*reader.error);
        recorded.push_back(std::move(entry));
    }
    return recorded;
}

// Runs one migration and records it in the same transaction. Without that, a crash between the two
// could leave a changed schema with no record, and the next run would repeat statements such as
// ADD COLUMN, which fail the second time.
std::expected<void, StoreError> apply(sqlite3* connection, const Migration& migration) {
    const std::string context = "migration " + label(migration.version, migration.name);
    // IMMEDIATE asks for the write lock at once, so a database that another connection is writing
    // to is refused before any schema statement runs. A failure here returns directly because no
    // transaction was opened.
    if (auto begun = execute_batch(connection, "BEGIN IMMEDIATE"); !begun) {
        return std::unexpected(migration_error(begun.error(), context));
    }
    // The common way out once the transaction is open: roll back if needed, then wrap the cause.
    // The result of the rollback is dropped so that the first error is the one reported.
    auto fail = [&](const StoreError& cause) {
        // A failed statement may already have ended the transaction.
        if (sqlite3_get_autocommit(connection) == 0) (void)execute_batch(connection, "ROLLBACK");
        return std::unexpected(migration_error(cause, context));
    };

    const std::string sql(migration.sql);  // sqlite3_exec needs the terminating NUL
    // The text holds several statements. If one of them fails, the earlier ones have already run,
    // and fail undoes them through the transaction.
    if (auto done = execute_batch(connection, sql.c_str()); !done) return fail(done.error());

    auto insert = Statement::prepare(
        connection, "INSERT INTO schema_history (version, name, applied_on, checksum) VALUES (?1, ?2, ?3, ?4)");
    if (!insert) return fail(insert.error());
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string applied_on = format_utc_timestamp(now);
    // Kept as decimal text because the hash uses all 64 unsigned bits: values can reach
    // 18446744073709551615, beyond SQLite's signed integers. run_migrations must format the hash
    // the same way to compare it.
    const std::string checksum = std::to_string(migration_checksum(migration));
    insert->bind_int64(1, migration.version);
    insert->bind_text(2, migration.name);
    insert->bind_text(3, applied_on);
    insert->bind_text(4, checksum);
    if (auto done = insert->run(); !done) return fail(done.error());

    // COMMIT can fail and leave the transaction open, for example while another connection still
    // reads; fail then rolls it back.
    if (auto committed = execute_batch(connection, "COMMIT"); !committed) return fail(committed.error());
    return {};
}

}  // namespace

// The span refers to a constant array with static lifetime, so callers may keep it for as long as
// the program runs.
std::span<const Migration> migration_list() { return kMigrations; }

// Computes a 64-bit FNV-1a hash over the version, the name and the SQL text. The results are
// stored in users' databases, so a change to the constants, the order of the parts or the
// separators would make each recorded migration look altered. The multiplication wraps modulo
// 2^64, which is well defined for unsigned integers.
std::uint64_t migration_checksum(const Migration& migration) {
    std::uint64_t hash = 14695981039346656037ULL;
    auto feed = [&hash](std::string_view bytes) {
        for (const char c : bytes) {
            // The cast stops a signed char from being sign-extended. A byte such as 0xe2 in V004's
            // comment would otherwise flip the upper 56 bits too, and the result would depend on
            // the platform's char type.
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
    };
    feed(std::to_string(migration.version));
    // The line feed keeps the parts apart: without it, version 1 with the name \"2x\" and version
    // 12 with the name \"x\" would both feed \"12x\".
    feed("\n");
    feed(migration.name);
    feed("\n");
    feed(migration.sql);
    return hash;
}

// Works in three phases: read the history, check it against the list, then apply what is missing.
// The list may come in any order, but its versions should be unique and start at 1 or higher,
// because 0 stands for \"nothing applied yet\". With everything recorded and matching, no
// migration runs.
std::expected<void, StoreError> run_migrations(sqlite3* connection, std::span<const Migration> migrations) {
    // Makes a new database look like one with an empty history, so the first run needs no path of
    // its own.
    if (auto created = execute_batch(connection,
                                     "CREATE TABLE IF NOT EXISTS schema_history(\n"
                                     "    version INT4 PRIMARY KEY,\n"
                                     "    name VARCHAR(255),\n"
                                     "    applied_on VARCHAR(255),\n"
                                     "    checksum VARCHAR(255))");
        !created) {
        return std::unexpected(migration_error(created.error(), "creating the migration history"));
    }
    auto history = read_history(connection);
    if (!history) return std::unexpected(migration_error(history.error(), "reading the migration history"));

    // Returns a pointer into the caller's span, or null for a version that is not in the list.
    auto listed = [&](int version) -> const Migration* {
        for (const auto& migration : migrations) {
            if (migration.version == version) return &migration;
        }
        return nullptr;
    };

    // Every check runs before anything is applied, so a history this program
    // does not understand is never changed.
    int highest_recorded = 0;
    int highest_known = 0;
    for (const auto& migration : migrations) highest_known = std::max(highest_known, migration.version);
    // Needs its own pass, because the loop below stops at the first unknown entry. With 8 as the
    // highest known version and 9 and 10 in the history, the error is raised at 9 but its value
    // must be 10.
    int highest_in_history = 0;
    for (const auto& entry : *history) highest_in_history = std::max(highest_in_history, entry.version);
    for (const auto& entry : *history) {
        const Migration* migration = listed(entry.version);
        if (migration == nullptr) {
            auto error = migration_error("the database has migration version " + std::to_string(entry.version) +
                                         " applied, which this program does not know");
            // A newer program wrote the file: the window names its schema
            // version, so the user knows which program reads it.
            if (highest_in_history > highest_known) error.value = highest_in_history;
            return std::unexpected(std::move(error));
        }
        // Checked before the checksum, which also covers the name, so that a renamed migration
        // gets the more precise message.
        if (entry.name != migration->name) {
            return std::unexpected(migration_error("applied migration " + label(entry.version, entry.name) +
                                                   " has a different name than " +
                                                   label(migration->version, migration->name)));
        }
        // One changed byte in an applied text is enough to end up here, and nothing is applied.
        if (entry.checksum != std::to_string(migration_checksum(*migration))) {
            return std::unexpected(migration_error("applied migration " + label(entry.version, entry.name) +
                                                   " has a different checksum than its text"));
        }
        // Reached only by entries that passed each check. It stays 0 for an empty history, so all
        // versions from 1 up then count as missing.
        highest_recorded = std::max(highest_recorded, entry.version);
    }
    auto recorded = [&](int version) {
        for (const auto& entry : *history) {
            if (entry.version == version) return true;
        }
        return false;
    };
    std::vector<const Migration*> missing;
    for (const auto& migration : migrations) {
        if (recorded(migration.version)) continue;
        // Refuses gaps, since a later migration may already have built on a schema without this
        // one. With 1 and 3 recorded and 2 in the list, 2 is not above 3 and the run stops; with 1
        // and 2 recorded, 3 is simply missing.
        if (migration.version <= highest_recorded) {
            return std::unexpected(migration_error("migration " + label(migration.version, migration.name) +
                                                   " is missing from the history but a later one is applied"));
        }
        // Only pointers are collected, so the caller's span stays untouched by the sort and must
        // remain valid until the last migration is applied.
        missing.push_back(&migration);
    }
    // Later texts alter tables that earlier ones create, so the version decides the order and not
    // the position in the list.
    std::sort(missing.begin(), missing.end(),
              [](const Migration* a, const Migration* b) { return a->version < b->version; });
    // Stops at the first failure. If version 7 fails, those up to 6 stay committed and the next
    // run starts again at 7.
    for (const Migration* migration : missing) {
        if (auto applied = apply(connection, *migration); !applied) return applied;
    }
    return {};
}

}  // namespace parvelo::db
