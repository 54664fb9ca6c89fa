#pragma once
// Shared helpers of the store tests: a database in a private temporary folder,
// and a second, bare connection for arranging rows the store API would refuse.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/tempfiles/private_temp_dir.h"
#include "service/db/sqlite_store.h"

namespace parvelo::testing {

/** A bare connection without the store's PRAGMAs (so foreign keys are not enforced). */
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(db_, 5000);
    }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    ~RawDb() { sqlite3_close(db_); }

    sqlite3* get() const { return db_; }

    /** Runs SQL and fails the test when it fails. */
    void exec(const std::string& sql) const {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << "SQL failed: " << sql << ": " << (message ? message : "");
        }
        sqlite3_free(message);
    }

    /** Every row of a query, each column as text ("NULL" for NULL). */
    std::vector<std::vector<std::string>> rows(const std::string& sql) const {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "prepare failed: " << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
            }
            out.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return out;
    }

    /** The single value of a one-row, one-column query. */
    std::string value(const std::string& sql) const {
        const auto result = rows(sql);
        if (result.size() != 1 || result.front().size() != 1) {
            ADD_FAILURE() << "expected one value from: " << sql;
            return {};
        }
        return result.front().front();
    }

private:
    sqlite3* db_ = nullptr;
};

/** A fresh, migrated store in its own temporary folder. */
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = platform::PrivateTempDir::create();
        ASSERT_TRUE(dir.has_value()) << dir.error();
        dir_.emplace(std::move(*dir));
        path_ = dir_->path() / "parvelo.db";
        auto store = SqliteStore::open(path_);
        ASSERT_TRUE(store.has_value()) << store.error().debug_text();
        store_ = std::move(*store);
    }

    RawDb raw() const { return RawDb(path_); }

    std::optional<platform::PrivateTempDir> dir_;
    std::filesystem::path path_;
    std::shared_ptr<SqliteStore> store_;
};

inline Card make_card(std::string id) {
    Card card;
    card.card_id = std::move(id);
    return card;
}

}  // namespace parvelo::testing
