/*
 * Renders a StoreError as text in two forms: a plain message for display, and a record-like debug
 * form that names the kind and its fields. Both choose by `kind` and print only the fields that
 * matter for it. In the debug form, messages and column names pass through `quoted`, and primary
 * result codes are shown by name. The database case builds its debug text on the display text, so
 * a change to the latter shows up in both.
 */
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "service/db/records.h"

namespace parvelo {

namespace {

// Primary result codes by name, for debug texts that can be searched for.
const char* result_code_name(int code) {
    // Expects a primary code, such as the masked one `database_error` stores. An extended code
    // like 2067 matches no case and gives SQLITE_UNKNOWN, while its primary code 19 gives
    // SQLITE_CONSTRAINT.
    switch (code) {
        case SQLITE_OK: return "SQLITE_OK";
        case SQLITE_ERROR: return "SQLITE_ERROR";
        case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
        case SQLITE_PERM: return "SQLITE_PERM";
        case SQLITE_ABORT: return "SQLITE_ABORT";
        case SQLITE_BUSY: return "SQLITE_BUSY";
        case SQLITE_LOCKED: return "SQLITE_LOCKED";
        case SQLITE_NOMEM: return "SQLITE_NOMEM";
        case SQLITE_READONLY: return "SQLITE_READONLY";
        case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
        case SQLITE_IOERR: return "SQLITE_IOERR";
        case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
        case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
        case SQLITE_FULL: return "SQLITE_FULL";
        case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
        case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
        case SQLITE_EMPTY: return "SQLITE_EMPTY";
        case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
        case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
        case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
        case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
        case SQLITE_MISUSE: return "SQLITE_MISUSE";
        case SQLITE_NOLFS: return "SQLITE_NOLFS";
        case SQLITE_AUTH: return "SQLITE_AUTH";
        case SQLITE_FORMAT: return "SQLITE_FORMAT";
        case SQLITE_RANGE: return "SQLITE_RANGE";
        case SQLITE_NOTADB: return "SQLITE_NOTADB";
        case SQLITE_NOTICE: return "SQLITE_NOTICE";
        case SQLITE_WARNING: return "SQLITE_WARNING";
        case SQLITE_ROW: return "SQLITE_ROW";
        case SQLITE_DONE: return "SQLITE_DONE";
        default: return "SQLITE_UNKNOWN";
    }
}

// Double-quoted, with the escapes a log reader expects for quotes, backslashes
// and control characters, so one error stays on one diagnostic line.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Walks the full length of the string, so a zero byte in the middle is escaped rather than
    // ending the text.
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\0': out += "\\0"; break;
            default:
                // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character
                // would be negative there, count as below 0x20 and be escaped. With it they are
                // copied unchanged.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    // The longest result is six characters, for 0x7f: a backslash and then u{7f}.
                    // With the terminator that fits easily.
                    char buffer[16];
                    std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string StoreError::display_text() const {
    switch (kind) {
        case StoreErrorKind::Database:
            // An error built without a message still gets SQLite's generic text, taken from the
            // extended code when one is set and from the primary code otherwise.
            return message.empty() ? std::string(sqlite3_errstr(extended_code != 0 ? extended_code : code)) : message;
        case StoreErrorKind::ColumnType:
            // The index is the one passed to the reader, which SQLite counts from 0, whereas bind
            // parameters count from 1.
            return "Invalid column type " + found_type + " at index: " + std::to_string(column_index) +
                   ", name: " + column_name;
        case StoreErrorKind::IntegerOutOfRange:
            return "Integer " + std::to_string(value) + " out of range at index " + std::to_string(column_index);
        case StoreErrorKind::InvalidUtf8:
            // The message already names the parameter or column and the byte, so the index fields
            // are not printed again.
            return "Invalid UTF-8: " + message;
        case StoreErrorKind::InvalidPath:
            return "Invalid database path: " + message;
        case StoreErrorKind::Migration:
            return "Migration failed: " + message;
    }
    // Reached only when `kind` matches none of the cases; the bare message is then the best text
    // available.
    return message;
}

std::string StoreError::debug_text() const {
    switch (kind) {
        case StoreErrorKind::Database:
            // Takes the message from `display_text`, so the fallback for an empty message applies
            // here too.
            return std::string("SqliteFailure { code: ") + result_code_name(code) +
                   ", extended_code: " + std::to_string(extended_code) + ", message: " + quoted(display_text()) +
                   " }";
        case StoreErrorKind::ColumnType:
            // The type goes unquoted because `type_name` supplies it from a fixed set of plain
            // words; the column name comes from the query and may hold anything.
            return "InvalidColumnType { index: " + std::to_string(column_index) + ", name: " +
                   quoted(column_name) + ", type: " + found_type + " }";
        case StoreErrorKind::IntegerOutOfRange:
            return "IntegralValueOutOfRange { index: " + std::to_string(column_index) +
                   ", value: " + std::to_string(value) + " }";
        case StoreErrorKind::InvalidUtf8:
            return "Utf8Error { message: " + quoted(message) + " }";
        case StoreErrorKind::InvalidPath:
            return "InvalidPath { message: " + quoted(message) + " }";
        case StoreErrorKind::Migration:
            // A nonzero code means that a SQLite result is attached to the failed migration, and
            // both codes are printed. With 0 they are left out, since the name would read
            // SQLITE_OK inside an error.
            if (code != 0) {
                return std::string("MigrationError { message: ") + quoted(message) +
                       ", code: " + result_code_name(code) + ", extended_code: " + std::to_string(extended_code) +
                       " }";
            }
            return "MigrationError { message: " + quoted(message) + " }";
    }
    return quoted(message);
}

}  // namespace parvelo
