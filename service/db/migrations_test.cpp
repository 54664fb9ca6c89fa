// Opening parvelo.db: the PRAGMAs, the seven migrations, the history checks and the open errors.
#include "service/db/migrations.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <set>

#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing::RawDb;

// Index i holds the name of version i + 1. The name is hashed into the checksum, so an entry here
// changes only together with a new migration, never for an existing one.
const std::vector<std::string> kNames{"initial_schema",    "add_recipient_columns", "add_avatar_hash",
                                      "products_schema_fix", "card_product_refs",     "card_issue_and_note_sync",
                                      "note_posting_state", "card_issue_creation_state"};

// Gives each test its own temporary folder. The database at path_ does not exist until build_older
// or SqliteStore::open creates it.
class OpenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so the tests can use dir_
        // and path_ without checking them.
        auto dir = platform::PrivateTempDir::create();
        ASSERT_TRUE(dir.has_value()) << dir.error();
        dir_.emplace(std::move(*dir));
        path_ = dir_->path() / "parvelo.db";
    }

    /** Builds a database that has only the first `count` migrations applied. */
    void build_older(std::size_t count) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        auto migrated = db::run_migrations(db, db::migration_list().first(count));
        // Closes before the assertion, because a failed ASSERT returns at once and would leave the
        // connection open. The error text is read after the close, so it must not depend on the
        // connection.
        sqlite3_close(db);
        ASSERT_TRUE(migrated) << migrated.error().debug_text();
    }

    // Column names in table order. The table name is pasted into the SQL, so pass only plain
    // literals; a table that does not exist gives an empty list.
    std::vector<std::string> columns(const RawDb& db, const std::string& table) {
        std::vector<std::string> names;
        for (const auto& row : db.rows("SELECT name FROM pragma_table_info('" + table + "')")) names.push_back(row[0]);
        return names;
    }

    std::optional<platform::PrivateTempDir> dir_;
    std::filesystem::path path_;
};

TEST(MigrationList, TextsAreTheFixedStoredForms) {
    // Sizes in bytes, not characters: each line end counts as two and the dash in V004 as three. A
    // changed number here means an applied text was edited, which breaks existing databases.
    const std::vector<std::size_t> lengths{2661, 580, 364, 389, 267, 556, 290, 362};
    const auto list = db::migration_list();
    // Fatal, because the loop below indexes kNames and lengths by position in this list.
    ASSERT_EQ(list.size(), 8u);
    std::set<std::uint64_t> checksums;
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(list[i].name);
        EXPECT_EQ(list[i].version, static_cast<int>(i + 1));
        EXPECT_EQ(list[i].name, kNames[i]);
        EXPECT_EQ(list[i].sql.size(), lengths[i]);
        EXPECT_TRUE(list[i].sql.ends_with("\r\n"));
        EXPECT_EQ(list[i].sql.find('\t'), std::string_view::npos);
        EXPECT_EQ(list[i].sql.find(" \r\n"), std::string_view::npos);
        // Every line feed is part of a CR LF pair.
        for (std::size_t at = list[i].sql.find('\n'); at != std::string_view::npos; at = list[i].sql.find('\n', at + 1)) {
            // Must stop the test: at position 0 the index at - 1 would wrap round to the largest
            // size_t.
            ASSERT_GT(at, 0u);
            EXPECT_EQ(list[i].sql[at - 1], '\r');
        }
        checksums.insert(db::migration_checksum(list[i]));
    }
    // The UTF-8 bytes of an em dash, spelled as escapes so that the match does not depend on how
    // this source file is encoded.
    EXPECT_NE(list[3].sql.find("NOT added \xe2\x80\x94 GitHub"), std::string_view::npos);
    // The set drops duplicates, so eight entries mean that no two migrations share a checksum.
    EXPECT_EQ(checksums.size(), 8u);
}

TEST(MigrationList, ChecksumIsFnv1aOfVersionNameAndText) {
    // FNV-1a 64 of "1\nx\ny", worked out independently of the implementation.
    std::uint64_t expected = 14695981039346656037ULL;
    // Takes the bytes 31 0A 78 0A 79 (hex) in turn. FNV-1a does the XOR before the multiplication;
    // the other order is FNV-1 and gives another value. The product wraps modulo 2^64, which
    // unsigned arithmetic guarantees.
    for (const unsigned char c : std::string("1\nx\ny")) {
        expected ^= c;
        expected *= 1099511628211ULL;
    }
    EXPECT_EQ(db::migration_checksum({1, "x", "y"}), expected);
    EXPECT_NE(db::migration_checksum({1, "x", "y"}), db::migration_checksum({2, "x", "y"}));
    // A line end added to the text is enough to change the checksum.
    EXPECT_NE(db::migration_checksum({1, "x", "y"}), db::migration_checksum({1, "x", "y\r\n"}));
}

TEST_F(OpenTest, NewFileGetsTheWholeSchemaInWalMode) {
    auto store = SqliteStore::open(path_);
    ASSERT_TRUE(store) << store.error().debug_text();
    RawDb db(path_);
    EXPECT_EQ(db.value("PRAGMA journal_mode"), "wal");

    std::vector<std::string> tables;
    for (const auto& row : db.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        tables.push_back(row[0]);
    }
    // SQLite itself creates sqlite_sequence as soon as a table uses AUTOINCREMENT, so it belongs
    // in the list although no migration has to name it.
    EXPECT_EQ(tables, (std::vector<std::string>{"archive_records", "card_issue_creations", "card_product_names",
                                                "cards", "notes",
                                                "pending_edits", "products", "recipients", "schema_history",
                                                "serial_instances", "sqlite_sequence"}));
    // Leaves out the indexes SQLite makes by itself for PRIMARY KEY and UNIQUE constraints; the
    // schema defines no index, view or trigger of its own.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('index', 'view', 'trigger') "
                       "AND name NOT LIKE 'sqlite_autoindex_%'"),
              "0");
    // ALTER TABLE ADD COLUMN appends at the end, so a later migration that adds a column to cards
    // changes this expectation.
    EXPECT_EQ(columns(db, "cards").back(), "github_issue_number");
    EXPECT_EQ(columns(db, "recipients"),
              (std::vector<std::string>{"recipient_id", "github_item_id", "shopify_customer_id", "discord_username",
                                        "discord_user_id", "version", "purpose", "purpose_color", "vision_rx_od",
                                        "vision_rx_os", "product_names", "product_shopify_urls", "avatar_hash",
                                        "avatar_gh_sha"}));
    EXPECT_EQ(columns(db, "notes"),
              (std::vector<std::string>{"id", "card_id", "note_date", "content", "synced_at", "posting_started_at"}));
    EXPECT_EQ(columns(db, "pending_edits"),
              (std::vector<std::string>{"id", "entity_type", "entity_id", "edit_type", "payload", "created_at",
                                        "retry_count", "last_attempted_at"}));

    const auto history = db.rows("SELECT version, name, checksum, applied_on FROM schema_history ORDER BY version");
    ASSERT_EQ(history.size(), 8u);
    for (std::size_t i = 0; i < history.size(); ++i) {
        EXPECT_EQ(history[i][0], std::to_string(i + 1));
        EXPECT_EQ(history[i][1], kNames[i]);
        // Compared as decimal text: an unsigned 64-bit checksum can exceed the largest signed
        // integer SQLite stores.
        EXPECT_EQ(history[i][2], std::to_string(db::migration_checksum(db::migration_list()[i])));
        // Ten characters of date, the T, eight of time and the Z make 20, so fractions of a second
        // or a numeric offset would fail here.
        EXPECT_EQ(history[i][3].size(), 20u) << history[i][3];  // 2026-03-07T09:05:00Z
        EXPECT_EQ(history[i][3].back(), 'Z');
    }
}

TEST_F(OpenTest, ReopeningAppliesNothing) {
    // The returned store is a temporary that is destroyed with this statement, so the database is
    // closed before the rows are marked.
    ASSERT_TRUE(SqliteStore::open(path_));
    {
        RawDb db(path_);
        // Overwrites the times with a marker. A row written again by the second open would carry a
        // real time, and the count of marked rows would fall below 8.
        db.exec("UPDATE schema_history SET applied_on = 'first open'");
    }
    auto again = SqliteStore::open(path_);
    ASSERT_TRUE(again) << again.error().debug_text();
    RawDb db(path_);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM schema_history WHERE applied_on = 'first open'"), "8");
}

TEST_F(OpenTest, SchemaDefaultsAndForeignKeysHold) {
    auto store = SqliteStore::open(path_);
    ASSERT_TRUE(store);
    RawDb db(path_);
    db.exec("INSERT INTO products (product_id, name) VALUES ('p', 'P')");
    db.exec("INSERT INTO serial_instances (serial_id, product_id) VALUES ('s', 'p')");
    EXPECT_EQ(db.value("SELECT is_serializable FROM products"), "0");
    EXPECT_EQ(db.value("SELECT state FROM serial_instances"), "Created");
    // Foreign keys are the store connection's setting: a card naming no recipient is refused there.
    Card card;
    // The recipients table is empty, so any recipient_id breaks the foreign key.
    card.card_id = "c";
    card.recipient_id = "nobody";
    auto saved = (*store)->save_card(card);
    ASSERT_FALSE(saved);
    // The primary code says only that some constraint failed; the extended code shows that it was
    // the foreign key.
    EXPECT_EQ(saved.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
}

// The parameter is the number of migrations already applied before the store opens the file; 0
// stands for an empty migration list.
class UpgradeTest : public OpenTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(UpgradeTest, OlderDatabaseGetsTheRemainingMigrationsInOrder) {
    const std::size_t applied = GetParam();
    build_older(applied);
    // With no migration applied there are no tables to fill.
    if (applied >= 1) {
        RawDb db(path_);
        db.exec("INSERT INTO cards (card_id) VALUES ('old')");
        // Names only columns that V001 already has, since the same insert runs from every starting
        // version of 1 or more.
        db.exec("INSERT INTO pending_edits (entity_type, entity_id, edit_type, payload, created_at) "
                "VALUES ('card', 'old', 'SaveNote', '{}', '2025-01-01T00:00:00Z')");
        db.exec("UPDATE schema_history SET applied_on = 'before'");
    }

    auto store = SqliteStore::open(path_);
    ASSERT_TRUE(store) << store.error().debug_text();

    RawDb db(path_);
    const auto history = db.rows("SELECT version, applied_on FROM schema_history ORDER BY version");
    ASSERT_EQ(history.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(history[i][0], std::to_string(i + 1));
        // With applied = 3, rows 0 to 2 must still say "before" and rows 3 to 7 must carry new
        // times: old rows are kept and only the missing versions are added.
        EXPECT_EQ(history[i][1] == "before", i < applied) << "version " << i + 1;
    }
    // Later versions were applied after the earlier ones: their times never run backwards.
    for (std::size_t i = applied + 1; i < 8; ++i) EXPECT_LE(history[i - 1][1], history[i][1]);
    if (applied >= 1) {
        // The row inserted before the upgrade must have received the defaults of the columns added
        // later. IFNULL turns a null into text that can be compared.
        EXPECT_EQ(db.rows("SELECT product_refs_json, IFNULL(github_issue_number, 'NULL') FROM cards"),
                  (std::vector<std::vector<std::string>>{{"[]", "NULL"}}));
        EXPECT_EQ(db.value("SELECT retry_count FROM pending_edits"), "0");
        // Read through the store as well, to show that a null in an upgraded row arrives as an
        // empty optional.
        auto edits = (*store)->list_pending_edits();
        ASSERT_TRUE(edits) << edits.error().debug_text();
        EXPECT_EQ(edits->at(0).last_attempted_at, std::nullopt);
    }
    auto cards = (*store)->load_cards();
    ASSERT_TRUE(cards) << cards.error().debug_text();
}

INSTANTIATE_TEST_SUITE_P(FromEachVersion, UpgradeTest, ::testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u),
                         [](const auto& test) { return "from_v" + std::to_string(test.param); });

struct HistoryCase {
    const char* name;
    const char* tamper;
    const char* says;  // part of the error message
};

// Each case damages the history of a database at version 3 with one SQL statement, then expects
// the open to be refused with a message naming the problem.
class BadHistoryTest : public OpenTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(BadHistoryTest, OpenFailsAndChangesNothing) {
    // Stops at three so that later migrations are still due. The refusal must come before any of
    // them runs.
    build_older(3);
    {
        RawDb db(path_);
        db.exec(GetParam().tamper);
    }
    std::vector<std::vector<std::string>> before;
    {
        RawDb db(path_);
        // Taken after the tampering, so the comparison below covers only what the failed open
        // might have changed.
        before = db.rows("SELECT * FROM schema_history ORDER BY version");
    }
    auto store = SqliteStore::open(path_);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind, StoreErrorKind::Migration);
    EXPECT_NE(store.error().display_text().find(GetParam().says), std::string::npos)
        << store.error().display_text();
    RawDb db(path_);
    EXPECT_EQ(db.rows("SELECT * FROM schema_history ORDER BY version"), before);
    // The history alone would not show a schema change made without a history row, so the table is
    // looked at too.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM pragma_table_info('products') WHERE name = 'github_issue_number'"),
              "0");
}

// The renamed case expects the recorded name in the message, while the gap case expects the name
// from the migration list, as no row for version 2 is left to read it from.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHistoryTest,
    ::testing::Values(
        HistoryCase{"unknown_version_9",
                    "INSERT INTO schema_history VALUES (9, 'future', '2030-01-01T00:00:00Z', '1')",
                    "version 9"},
        HistoryCase{"changed_checksum_of_v2", "UPDATE schema_history SET checksum = '12345' WHERE version = 2",
                    "checksum"},
        HistoryCase{"changed_name_of_v3", "UPDATE schema_history SET name = 'renamed' WHERE version = 3",
                    "V003__renamed"},
        HistoryCase{"gap_before_the_highest", "DELETE FROM schema_history WHERE version = 2",
                    "V002__add_recipient_columns is missing"}),
    [](const auto& test) { return std::string(test.param.name); });

// Only a history past every migration this program knows comes from a newer
// program; the window then names that schema's version.
TEST_F(OpenTest, ANewerSchemaGivesItsVersionAndAnUnknownOlderOneNone) {
    struct Case {
        const char* tamper;
        // Expected value in the error: the highest recorded version if it lies past the known
        // ones, otherwise 0.
        std::int64_t newer;
    };
    const auto known = db::migration_list().size();
    // The first case records both 40 and 41 and expects 41, the highest. The second adds version
    // 0, which is unknown but not newer.
    const std::vector<Case> cases{
        {"INSERT INTO schema_history VALUES (40, 'future', '2030-01-01T00:00:00Z', '1'),"
         " (41, 'more', '2030-01-02T00:00:00Z', '1')",
         41},
        {"INSERT INTO schema_history VALUES (0, 'before', '2030-01-01T00:00:00Z', '1')", 0},
    };
    for (const auto& c : cases) {
        // Each round starts from a new file. This relies on the store and RawDb of the previous
        // round having closed at the end of their scopes; in the first round there is nothing to
        // remove.
        std::filesystem::remove(path_);
        build_older(known);
        {
            RawDb db(path_);
            db.exec(c.tamper);
        }
        auto store = SqliteStore::open(path_);
        ASSERT_FALSE(store) << c.tamper;
        EXPECT_EQ(store.error().kind, StoreErrorKind::Migration) << c.tamper;
        EXPECT_EQ(store.error().value, c.newer) << c.tamper;
    }
}

TEST_F(OpenTest, FailingMigrationIsRolledBackAndEarlierOnesStay) {
    build_older(1);
    {
        // The last statement of V002 will collide with this column, after the
        // first five have run inside the migration's transaction.
        RawDb db(path_);
        db.exec("ALTER TABLE recipients ADD COLUMN product_shopify_urls TEXT");
    }
    auto store = SqliteStore::open(path_);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind, StoreErrorKind::Migration);
    // SQLite reports a duplicate column with its general error code, so the message checks below
    // are what identify the cause.
    EXPECT_EQ(store.error().code, SQLITE_ERROR);
    EXPECT_NE(store.error().display_text().find("V002__add_recipient_columns"), std::string::npos);
    EXPECT_NE(store.error().display_text().find("duplicate column name"), std::string::npos);

    RawDb db(path_);
    EXPECT_EQ(db.value("SELECT group_concat(version) FROM schema_history"), "1");
    // SQLite rolls back ALTER TABLE like any other change; without the rollback, columns added by
    // the earlier statements of V002 would remain.
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM pragma_table_info('recipients') WHERE name = 'purpose'"), "0");
}

struct OpenErrorCase {
    const char* name;
    // Prepares the folder and returns the path to open. It is a function because the parameters
    // are built before any test has its temporary folder.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> arrange;
    StoreErrorKind kind;
    int code;  // primary SQLite code, 0 for none
};

class OpenErrorTest : public OpenTest, public ::testing::WithParamInterface<OpenErrorCase> {};

TEST_P(OpenErrorTest, GivesAClearError) {
    const std::filesystem::path path = GetParam().arrange(dir_->path());
    auto store = SqliteStore::open(path);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().kind, GetParam().kind) << store.error().debug_text();
    EXPECT_EQ(store.error().code, GetParam().code) << store.error().debug_text();
    EXPECT_FALSE(store.error().display_text().empty());
    // For a file that cannot be opened, the message must end with the path so that the user can
    // see which one was meant.
    if (GetParam().code == SQLITE_CANTOPEN) {
        EXPECT_TRUE(store.error().display_text().ends_with(": " + path.string())) << store.error().display_text();
    }
}

// The three InvalidPath cases expect code 0, as no SQLite error is involved. The NUL case gives
// its literal an explicit length of 4, since a plain C string would end before the NUL; the byte
// FF never occurs in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenErrorTest,
    ::testing::Values(
        OpenErrorCase{"missing_folder", [](const auto& dir) { return dir / "no" / "such" / "parvelo.db"; },
                      StoreErrorKind::Database, SQLITE_CANTOPEN},
        OpenErrorCase{"path_is_a_folder",
                      [](const auto& dir) {
                          std::filesystem::create_directory(dir / "folder.db");
                          return dir / "folder.db";
                      },
                      StoreErrorKind::Database, SQLITE_CANTOPEN},
        OpenErrorCase{"not_a_database",
                      [](const auto& dir) {
                          // The temporary stream closes at the end of the statement, so the bytes
                          // are written before the open. The file must have content: SQLite takes
                          // an empty file for a new database.
                          std::ofstream(dir / "junk.db") << std::string(8192, 'x');
                          return dir / "junk.db";
                      },
                      StoreErrorKind::Database, SQLITE_NOTADB},
        OpenErrorCase{"nul_in_path",
                      [](const auto& dir) { return std::filesystem::path(dir.string() + std::string("/a\0b", 4)); },
                      StoreErrorKind::InvalidPath, 0},
        OpenErrorCase{"path_not_utf8", [](const auto& dir) { return dir / "bad\xff.db"; },
                      StoreErrorKind::InvalidPath, 0},
        OpenErrorCase{"empty_path", [](const auto&) { return std::filesystem::path(); },
                      StoreErrorKind::InvalidPath, 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(OpenTest, InvalidPathTouchesNoFile) {
    ASSERT_FALSE(SqliteStore::open(dir_->path() / "bad\xff.db"));
    // Opening a missing file would normally create it, so an empty folder shows that the path was
    // refused first.
    EXPECT_TRUE(std::filesystem::is_empty(dir_->path()));
}

TEST_F(OpenTest, FileNameIsNeverReadAsUri) {
    // A relative "file:" name with a query would otherwise open a memory database.
    const auto previous = std::filesystem::current_path();
    // The working directory belongs to the whole process. It is set back before the assertions,
    // since a failed ASSERT would return and leave later tests in this folder.
    std::filesystem::current_path(dir_->path());
    auto store = SqliteStore::open("file:x.db?mode=memory");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(store) << store.error().debug_text();
    // A file with the whole string as its literal name shows that neither the "file:" prefix nor
    // the query was interpreted.
    EXPECT_TRUE(std::filesystem::exists(dir_->path() / "file:x.db?mode=memory"));
}

}  // namespace
}  // namespace parvelo
