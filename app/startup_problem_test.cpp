/*
 * Checks the sentences shown when the database does not open. Two helpers build store errors by
 * hand, so no database is made or damaged; each case is turned into text by
 * `database_problem_text` and compared at its start, its cause and its end.
 */
#include "app/startup_problem.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvelo {
namespace {

// Splits a SQLite code into its primary and extended parts: SQLITE_READONLY_DIRECTORY is 1544, so
// `code` becomes 8, SQLITE_READONLY, and `extended_code` stays 1544.
StoreError database_error(int code, std::string message) {
    StoreError error;
    error.kind = StoreErrorKind::Database;
    error.code = code & 0xff;
    error.extended_code = code;
    error.message = std::move(message);
    return error;
}

// A positive version means the file is from a newer program; 0 means the history differs in a way
// that names no version.
StoreError migration_error(std::int64_t newer_version) {
    StoreError error;
    error.kind = StoreErrorKind::Migration;
    error.message = "schema history does not match";
    error.value = newer_version;
    return error;
}

// `says` has to occur somewhere in the text, so it may stop before a part that varies. `name`
// becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
struct CauseCase {
    const char* name;
    StoreError error;
    std::string says;
};

class DatabaseProblemTest : public ::testing::TestWithParam<CauseCase> {};

// Each way the file fails to open gets what the user can do about it, the
// file's path first, and the promise that the file was left alone.
TEST_P(DatabaseProblemTest, SaysWhatFailedWhereAndWhatToDo) {
    // The path is only quoted in the text, so it need not exist. Its parent folder is what the
    // "may not create or write" cases name.
    const std::filesystem::path path = "/home/ada/.config/Parvelo/parvelo.db";
    const auto text = database_problem_text(DatabaseOpenError{path, GetParam().error});
    EXPECT_TRUE(text.starts_with("The local database could not be opened: /home/ada/.config/Parvelo/parvelo.db. "))
        << text;
    EXPECT_NE(text.find(GetParam().says), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" Parvelo has not changed the file; until it opens, nothing is saved or synced."))
        << text;
}

// Two rows use extended codes, to show that they get the text of their primary code. The text for
// a newer version stops after "reads up to ", so adding a migration does not break the test.
INSTANTIATE_TEST_SUITE_P(
    Causes, DatabaseProblemTest,
    ::testing::Values(
        CauseCase{"DiskFull", database_error(SQLITE_FULL, "database or disk is full"),
                  "The disk is full (database or disk is full). Free some space on it and start Parvelo again."},
        CauseCase{"ReadOnlyFolder", database_error(SQLITE_CANTOPEN, "unable to open database file"),
                  "Parvelo may not create or write files in /home/ada/.config/Parvelo (unable to open database "
                  "file). Make that folder and the file writable for you"},
        CauseCase{"ReadOnlyFile", database_error(SQLITE_READONLY_DIRECTORY, "attempt to write a readonly database"),
                  "Parvelo may not create or write files in /home/ada/.config/Parvelo"},
        CauseCase{"DiskFails", database_error(SQLITE_IOERR_SHMOPEN, "disk I/O error"),
                  "The disk could not be read or written (disk I/O error). Check the disk"},
        CauseCase{"Locked", database_error(SQLITE_BUSY, "database is locked"), "Another program holds it locked"},
        CauseCase{"Damaged", database_error(SQLITE_CORRUPT, "database disk image is malformed"),
                  "The file is damaged or is not a Parvelo database (database disk image is malformed). Restore it "
                  "from a backup, or move it aside"},
        CauseCase{"Other", database_error(SQLITE_ERROR, "no such table: cards"), "SQLite says: no such table: cards."},
        CauseCase{"NewerVersion", migration_error(9),
                  "It was written by a newer version of Parvelo (database schema version 9; this version reads up "
                  "to "},
        // A history that is not a newer one names no version it cannot know.
        CauseCase{"UnknownHistory", migration_error(0),
                  "Its schema history does not match this version of Parvelo"}),
    [](const ::testing::TestParamInfo<CauseCase>& param) { return std::string(param.param.name); });

// A default error has neither path nor cause, so the whole text can be compared.
TEST(DatabaseProblem, AnUnknownFolderSaysWhereToSetIt) {
    EXPECT_EQ(database_problem_text(DatabaseOpenError{}),
              "The local database could not be opened: the folder for Parvelo's files is unknown. Set HOME or "
              "XDG_CONFIG_HOME and start Parvelo again.");
}

}  // namespace
}  // namespace parvelo
