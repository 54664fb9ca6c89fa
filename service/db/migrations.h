#pragma once
/** The numbered schema migrations of `parvelo.db` and the runner that applies them.
 *
 * Each applied migration is recorded in the table `schema_history` (version,
 * name, applied_on as RFC 3339 UTC, checksum). The checksum is the 64-bit
 * FNV-1a hash (offset basis 14695981039346656037, prime 1099511628211) of the
 * bytes: the version in decimal, a line feed, the name, a line feed and the
 * exact SQL text; it is stored as decimal text. The SQL texts are fixed byte
 * for byte (CR LF line ends): editing one that a database has applied makes
 * every later open of that database fail.
 */
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "service/db/records.h"

struct sqlite3;

namespace parvelo::db {

struct Migration {
    int version;            ///< 1 for "V001__..."
    std::string_view name;  ///< the part after "V001__", e.g. "initial_schema"
    std::string_view sql;
};

inline constexpr std::string_view kHistoryTable = "schema_history";

/** V001 to V007, in version order. */
[[nodiscard]] std::span<const Migration> migration_list();

[[nodiscard]] std::uint64_t migration_checksum(const Migration& migration);

/** Checks the recorded history against `migrations` and applies the missing ones,
 *  each in its own transaction. Passing a prefix of `migration_list()` builds an
 *  older schema (tests do). */
[[nodiscard]] std::expected<void, StoreError> run_migrations(sqlite3* connection,
                                                             std::span<const Migration> migrations);

}  // namespace parvelo::db
