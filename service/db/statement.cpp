/*
 * Turns SQL text into SQLite statements that are bound, stepped and read, and hands failures back
 * as StoreError values instead of result codes. Control runs from `prepare` through the binds to
 * `step`; a row it announces is read by a RowReader on the same handle. A failed bind is parked in
 * the statement and surfaces at `step`, a failed read is parked in the reader, and `reset` ends
 * the round. Text crosses in either direction only after the same UTF-8 check.
 */
#include "service/db/statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace parvelo::db {

StoreError database_error(sqlite3* connection, int rc) {
    StoreError error;
    error.kind = StoreErrorKind::Database;
    // The low byte of a result code is its primary code: 2067 (SQLITE_CONSTRAINT_UNIQUE) gives 19
    // (SQLITE_CONSTRAINT).
    error.code = rc & 0xff;
    error.extended_code = rc;
    if (connection != nullptr) {
        // The connection's own code is the extended one when extended codes are on;
        // trust it only when it agrees with the failure we were handed.
        const int extended = sqlite3_extended_errcode(connection);
        if ((extended & 0xff) == error.code) {
            error.extended_code = extended;
            // Copied here because SQLite owns this text and may overwrite it on the next call.
            error.message = sqlite3_errmsg(connection);
        }
    }
    // Covers a null connection and one whose last error is a different one: the generic text for
    // `rc` is used.
    if (error.message.empty()) error.message = sqlite3_errstr(rc);
    return error;
}

// Returns the index where the bad sequence starts, not the byte inside it that fails: for 61 E2 82
// the cut-off sequence gives 1.
std::optional<std::size_t> find_invalid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Most texts are ASCII: skip eight such bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            // memcpy allows any alignment. The mask tests the top bit of all eight bytes at once,
            // so byte order does not matter.
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ULL) != 0) break;
            i += 8;
        }
        // Needed when the skip consumed everything, as with 16 ASCII bytes; `bytes[i]` would then
        // be past the end.
        if (i >= size) break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // These bounds apply to the second byte only, which is where the special leads differ. ED
        // A0 80 would encode the surrogate U+D800 and fails because A0 is above 9F.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            // Stray continuation bytes (80 to BF), C0 and C1, and F5 upwards can never start a
            // sequence.
            return i;
        }
        // Must come before the reads below, which rely on the whole sequence being in range.
        if (i + length > size) return i;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return i;
        }
        i += length;
    }
    return std::nullopt;
}

// Stops at the first failing statement; effects of earlier ones are not undone here, so a batch
// that must be atomic needs its own transaction.
std::expected<void, StoreError> execute_batch(sqlite3* connection, const char* sql) {
    // sqlite3_exec prepares and steps each statement of the text once, ignoring
    // any rows (the journal-mode PRAGMA answers with the new mode).
    char* message = nullptr;
    const int rc = sqlite3_exec(connection, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) return {};
    StoreError error = database_error(connection, rc);
    // This text belongs to the failed batch, so it replaces the connection's, and it has to be
    // released with sqlite3_free.
    if (message != nullptr) {
        error.message = message;
        sqlite3_free(message);
    }
    return std::unexpected(std::move(error));
}

std::expected<Statement, StoreError> Statement::prepare(sqlite3* connection, std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite leaves the handle null after a failed prepare, and finalizing null does nothing,
        // so the connection still holds the error read next.
        sqlite3_finalize(statement);
        return std::unexpected(database_error(connection, rc));
    }
    return Statement(connection, statement);
}

// Leaves the source with a null handle, so only one of the two objects finalizes the statement.
Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      statement_(std::exchange(other.statement_, nullptr)),
      bind_error_(std::move(other.bind_error_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(statement_);
        connection_ = other.connection_;
        statement_ = std::exchange(other.statement_, nullptr);
        bind_error_ = std::move(other.bind_error_);
    }
    return *this;
}

// Must run before the connection is closed: sqlite3_close refuses while statements are still open.
Statement::~Statement() { sqlite3_finalize(statement_); }

// Keeps the first failure only, and builds the error at once, while the connection's message still
// describes this bind.
void Statement::keep_bind_error(int rc) {
    if (rc != SQLITE_OK && !bind_error_) bind_error_ = database_error(connection_, rc);
}

void Statement::bind_text(int index, std::string_view value) {
    if (const auto bad = find_invalid_utf8(value)) {
        if (!bind_error_) {
            StoreError error;
            error.kind = StoreErrorKind::InvalidUtf8;
            error.message = "parameter ?" + std::to_string(index) + " is not valid UTF-8 at byte " +
                            std::to_string(*bad);
            bind_error_ = std::move(error);
        }
        // The parameter stays as it was; the kept error stops `step` from running the statement
        // with it.
        return;
    }
    // SQLITE_STATIC: no copy; the caller keeps the text alive until the step (see the header).
    keep_bind_error(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_STATIC,
                                        SQLITE_UTF8));
}

void Statement::bind_optional_text(int index, std::optional<std::string_view> value) {
    if (value) {
        bind_text(index, *value);
    } else {
        keep_bind_error(sqlite3_bind_null(statement_, index));
    }
}

void Statement::bind_int64(int index, std::int64_t value) {
    keep_bind_error(sqlite3_bind_int64(statement_, index, value));
}

void Statement::bind_optional_int64(int index, std::optional<std::int64_t> value) {
    if (value) {
        bind_int64(index, *value);
    } else {
        keep_bind_error(sqlite3_bind_null(statement_, index));
    }
}

// SQLite has no boolean type, so 0 and 1 are stored as INTEGER, which `RowReader::boolean` reads
// back.
void Statement::bind_bool(int index, bool value) { bind_int64(index, value ? 1 : 0); }

std::expected<bool, StoreError> Statement::step() {
    // Returns a copy and keeps the original, so further steps fail the same way until `reset`.
    if (bind_error_) return std::unexpected(*bind_error_);
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // With sqlite3_prepare_v2 the step's code is the real one, and the
    // connection's message describes it until the next call.
    return std::unexpected(database_error(connection_, rc));
}

std::expected<void, StoreError> Statement::run() {
    while (true) {
        auto stepped = step();
        if (!stepped) {
            // The error already owns its message, so resetting cannot disturb it. Without this a
            // failed statement would stay active and reject new binds.
            reset();
            return std::unexpected(std::move(stepped.error()));
        }
        if (!*stepped) break;
    }
    reset();
    return {};
}

// sqlite3_reset keeps the bindings, so they are cleared separately; this also drops pointers to
// texts that were bound without a copy. The result of sqlite3_reset only repeats a failure that
// `step` has already returned.
void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    bind_error_.reset();
}

namespace {

const char* type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "INTEGER";
        case SQLITE_FLOAT: return "REAL";
        case SQLITE_TEXT: return "TEXT";
        case SQLITE_BLOB: return "BLOB";
        default: return "NULL";
    }
}

}  // namespace

void RowReader::type_error(int column, int found) {
    if (error) return;
    StoreError e;
    e.kind = StoreErrorKind::ColumnType;
    e.column_index = column;
    const char* name = sqlite3_column_name(statement_, column);
    e.column_name = name != nullptr ? name : "";
    e.found_type = type_name(found);
    error = std::move(e);
}

// Checks the stored type before any value is fetched, because SQLite would otherwise convert
// silently: the TEXT 'abc' read as an integer would give 0.
bool RowReader::expect_type(int column, int wanted) {
    const int found = sqlite3_column_type(statement_, column);
    if (found == wanted) return true;
    type_error(column, found);
    return false;
}

std::string_view RowReader::text_view(int column) {
    if (error || !expect_type(column, SQLITE_TEXT)) return {};
    // Fetch the text before its size, so that the byte count refers to the UTF-8 form. Using the
    // count also keeps embedded zero bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    const std::string_view value(data != nullptr ? data : "", data != nullptr ? size : 0);
    if (const auto bad = find_invalid_utf8(value)) {
        StoreError e;
        e.kind = StoreErrorKind::InvalidUtf8;
        e.column_index = column;
        const char* name = sqlite3_column_name(statement_, column);
        e.column_name = name != nullptr ? name : "";
        e.message = "column " + e.column_name + " is not valid UTF-8 at byte " + std::to_string(*bad);
        error = std::move(e);
        return {};
    }
    return value;
}

std::string RowReader::text(int column) { return std::string(text_view(column)); }

// After an earlier failure this gives an empty string, not `when_null`.
std::string RowReader::text_or(int column, std::string_view when_null) {
    if (!error && sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::string(when_null);
    return text(column);
}

// No value means NULL or an earlier failure, and a wrong type gives an empty string; only `error`
// tells these apart.
std::optional<std::string> RowReader::optional_text(int column) {
    if (error || sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return text(column);
}

// A 0 may be a stored value or a failure, so check `error` before using it.
std::int64_t RowReader::int64(int column) {
    if (error || !expect_type(column, SQLITE_INTEGER)) return 0;
    return sqlite3_column_int64(statement_, column);
}

std::optional<std::int64_t> RowReader::optional_int64(int column) {
    if (error || sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    return int64(column);
}

std::int32_t RowReader::int32(int column) {
    const std::int64_t value = int64(column);
    if (error) return 0;
    // Compared in 64 bits before narrowing: 2147483648 is reported with its value instead of
    // wrapping to a negative number.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        StoreError e;
        e.kind = StoreErrorKind::IntegerOutOfRange;
        e.column_index = column;
        e.value = value;
        error = std::move(e);
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

bool RowReader::boolean(int column) { return int32(column) != 0; }

}  // namespace parvelo::db
