#pragma once
/** A prepared SQLite statement owned for one store operation, with checked binds and reads.
 *
 * Used only inside service/db. Binds never fail on their own: the first bind
 * problem (a text that is not UTF-8, a value SQLite refuses) is kept and
 * returned by the next `step`, so an operation checks once per statement.
 * Column reads follow the same pattern through `RowReader`: the first value
 * that does not convert is kept and the operation fails with it.
 */
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "service/db/records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace parvelo::db {

/** The database error for result `rc` of the last call on `connection` (which may be null). */
[[nodiscard]] StoreError database_error(sqlite3* connection, int rc);

/** Index of the first byte that breaks UTF-8 (overlong forms, surrogates, > U+10FFFF included), or none. */
[[nodiscard]] std::optional<std::size_t> find_invalid_utf8(std::string_view text);

/** Runs SQL without parameters or rows of interest (PRAGMA batches, BEGIN/COMMIT). */
[[nodiscard]] std::expected<void, StoreError> execute_batch(sqlite3* connection, const char* sql);

class Statement {
public:
    [[nodiscard]] static std::expected<Statement, StoreError> prepare(sqlite3* connection, std::string_view sql);

    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    /** The text is not copied: it must stay alive and unchanged until the statement
     *  is stepped and reset (every caller binds and runs in one scope). */
    void bind_text(int index, std::string_view value);
    /** An absent value binds NULL. */
    void bind_optional_text(int index, std::optional<std::string_view> value);
    void bind_int64(int index, std::int64_t value);
    /** An absent value binds NULL. */
    void bind_optional_int64(int index, std::optional<std::int64_t> value);
    void bind_bool(int index, bool value);

    /** One step: a row (true) or done (false); a bind problem of before is returned here. */
    [[nodiscard]] std::expected<bool, StoreError> step();
    /** Steps a writing statement to its end, then makes it ready for new binds. */
    [[nodiscard]] std::expected<void, StoreError> run();
    /** Makes the statement ready to be bound and stepped again. */
    void reset();

    [[nodiscard]] sqlite3_stmt* handle() const { return statement_; }

private:
    Statement(sqlite3* connection, sqlite3_stmt* statement) : connection_(connection), statement_(statement) {}
    void keep_bind_error(int rc);

    sqlite3* connection_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    std::optional<StoreError> bind_error_;
};

/** Converts the columns of the current row; the first failure is kept in `error`. */
class RowReader {
public:
    explicit RowReader(const Statement& statement) : statement_(statement.handle()) {}

    [[nodiscard]] std::string text(int column);
    /** NULL gives `when_null` instead of a type error. */
    [[nodiscard]] std::string text_or(int column, std::string_view when_null);
    [[nodiscard]] std::optional<std::string> optional_text(int column);
    [[nodiscard]] std::int64_t int64(int column);
    [[nodiscard]] std::optional<std::int64_t> optional_int64(int column);
    [[nodiscard]] std::int32_t int32(int column);
    /** An INTEGER within the 32-bit range; any value but 0 is true. */
    [[nodiscard]] bool boolean(int column);

    /** Reads a text column without copying; valid until the next step. Fails like `text`. */
    [[nodiscard]] std::string_view text_view(int column);

    std::optional<StoreError> error;

private:
    [[nodiscard]] bool expect_type(int column, int wanted);
    void type_error(int column, int found);

    sqlite3_stmt* statement_;
};

}  // namespace parvelo::db
