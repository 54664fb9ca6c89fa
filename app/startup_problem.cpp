/*
 * Turns the errors of start-up into sentences for the user. `database_problem_text` puts the path
 * first, then the cause and remedy chosen by `cause_of`, then the promise that the file is
 * unchanged; `config_problem_text` builds its text in one piece. Nothing here opens or touches a
 * file.
 */
#include "app/startup_problem.h"

#include <sqlite3.h>

#include "service/db/migrations.h"

namespace parvelo {
namespace {

// Starts with a space because it is joined directly to the full stop of the cause.
constexpr std::string_view kept_as_it_is =
    " Parvelo has not changed the file; until it opens, nothing is saved or synced.";

// The kind is looked at before the SQLite code, since migration and path errors are told apart by
// kind. A migration error with a positive `value` names the newer schema version; any other value
// means a history that does not match.
std::string cause_of(const std::filesystem::path& path, const StoreError& error) {
    const std::string said = error.display_text();
    if (error.kind == StoreErrorKind::Migration && error.value > 0) {
        // The number of migrations is given as the highest version this program reads, which holds
        // while they are numbered from 1 without gaps.
        return "It was written by a newer version of Parvelo (database schema version " + std::to_string(error.value) +
               "; this version reads up to " + std::to_string(db::migration_list().size()) +
               "). Start that newer version, or move the file aside to start this one with an empty cache.";
    }
    if (error.kind == StoreErrorKind::Migration) {
        return "Its schema history does not match this version of Parvelo (" + said +
               "). Start the version that wrote it, or move the file aside to start with an empty cache.";
    }
    if (error.kind == StoreErrorKind::InvalidPath) {
        return "Its path cannot be used (" + said + "). Set XDG_CONFIG_HOME to a plain folder and start Parvelo again.";
    }
    // The low byte is SQLite's primary code, so extended codes fall into the same cases:
    // SQLITE_IOERR_SHMOPEN is 4618, and 4618 & 0xff is 10, SQLITE_IOERR.
    switch (error.code & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return "The file is damaged or is not a Parvelo database (" + said +
                   "). Restore it from a backup, or move it aside and start Parvelo again: the cards come back "
                   "from GitHub and Shopify, but edits and notes not yet on GitHub are only in this file.";
        case SQLITE_FULL:
            return "The disk is full (" + said + "). Free some space on it and start Parvelo again.";
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "Parvelo may not create or write files in " + path.parent_path().string() + " (" + said +
                   "). Make that folder and the file writable for you, and start Parvelo again.";
        case SQLITE_IOERR:
            return "The disk could not be read or written (" + said +
                   "). Check the disk and its free space, and start Parvelo again.";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "Another program holds it locked (" + said + "). Close that program and start Parvelo again.";
        default:
            return "SQLite says: " + said + ". Start Parvelo again; should it fail again, move the file aside.";
    }
}

}  // namespace

std::string config_problem_text(const ConfigReadError& error) {
    return "The settings file could not be read: " + error.where_and_why() +
           ". Parvelo has left it as it is. Correct it and start Parvelo again, or enter the settings again: "
           "Save Settings keeps a copy of the old file as " + error.path.filename().string() +
           ".bad before it writes a new one.";
}

std::string database_problem_text(const DatabaseOpenError& error) {
    // Both parts are needed for the full text. Without them there is no file to name, so the
    // promise about it is left out too.
    if (!error.path || !error.error) {
        return "The local database could not be opened: the folder for Parvelo's files is unknown. Set HOME or "
               "XDG_CONFIG_HOME and start Parvelo again.";
    }
    return "The local database could not be opened: " + error.path->string() + ". " +
           cause_of(*error.path, *error.error) + std::string(kept_as_it_is);
}

}  // namespace parvelo
