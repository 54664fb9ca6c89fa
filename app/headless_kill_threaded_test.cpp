// The headless program killed with SIGKILL at seeded random moments of its
// passes (creating card issues, posting notes) and flusher turns, and started
// again on the same home, against a fake GitHub whose search lags far behind
// (a new issue never shows in `gh issue list` within the test) and a loopback
// shop. After every run: at most one issue per card, the card's stored issue
// is that one, every note at most once on its issue and in the order saved,
// every posted note there, and the database whole. At the end, with one run
// left to finish: every note exactly once, the queue empty.
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "headless_test_program.h"  // generated: PARVELO_HEADLESS_TEST_PROGRAM
#include "integrations/github/issue_bodies.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/github/testing/project_responses.h"
#include "integrations/http/testing/loopback_server.h"
#include "service/db/pending_edit_kind.h"
#include "service/db/sqlite_store.h"

extern char** environ;

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int card_count = 4;
constexpr int killed_runs = 56;
const std::string repo = "Kestrova/ulvane-outgoing";

std::string card_name(int index) { return "r" + std::to_string(index); }

json project_items() {
    json nodes = json::array();
    for (int i = 0; i < card_count; ++i) {
        nodes.push_back({{"id", "PVTI_" + card_name(i)},
                         {"fieldValues", {{"nodes", {{{"field", {{"name", "Title"}}}, {"text", card_name(i)}}}}}}});
    }
    return {{"data",
             {{"node", {{"items", {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", nodes}}}}}}}};
}

json gh_rules() {
    return json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first: 100"}}, {"stdout", project_items().dump()}},
        {{"prefix", {"api", "graphql"}}, {"stdout", gh_testing::purpose_fields().dump()}},
        {{"prefix", {"issue", "list"}}, {"has", {"pv-product"}}, {"stdout", "[]"}},
        {{"prefix", {"api"}}, {"has_substring", {"/sub_issues"}}, {"stdout", "[]"}},
    });
}

/** One note the test saved, in the order saved. */
struct SavedNote {
    std::string card_id;
    std::string content;
    std::int64_t rowid = 0;
};

class HeadlessKill : public ::testing::Test {
protected:
    void SetUp() override {
        home.prepend_path(fake_gh.bin_dir());
        home.set_env("no_proxy", "127.0.0.1");
        home.set_env("NO_PROXY", "127.0.0.1");
        home.set_env("PARVELO_TEST_SHOP_URL", shop.base_url());
        home.set_env("PARVELO_TEST_FLUSH_MS", "150");
        fake_gh.set_rules(gh_rules());
        // The search never catches up within the test; a write takes a moment each way.
        fake_gh.set_world({{"repo", repo},
                           {"next_number", 100},
                           {"list_lag_ms", 600'000},
                           {"delay_ms", 15},
                           {"issues", json::array()}});
        shop.on_get("/admin/api/2024-01/orders.json", testing::CannedResponse{}.with_body(R"({"orders":[]})"));
        std::filesystem::create_directories(home.parvelo_dir());
        std::ofstream(home.parvelo_dir() / "config.toml")
            << "shopify_store_slug = \"kestrova\"\n"
               "shopify_secret_ref = \"wincred:shopify/token\"\n"
               "github_project_node_id = \"PVT_kill\"\n";
        auto store = open_store();
        for (int i = 0; i < card_count; ++i) {
            Card card;
            card.card_id = card_name(i);
            card.recipient_name = card_name(i);
            ASSERT_TRUE(store->save_card(card));
        }
    }

    std::shared_ptr<SqliteStore> open_store() {
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        EXPECT_TRUE(store) << store.error().debug_text();
        return store ? std::move(*store) : nullptr;
    }

    // A note saved as the window saves it: stored, and (as a save whose post
    // failed, or one made while `gh` was missing) sometimes queued.
    void save_note(SqliteStore& store, int card, bool queue) {
        const std::string id = card_name(card);
        const std::string content = id + " note " + std::to_string(notes.size());
        auto rowid = store.insert_note(id, Note{"2026-01-01", content});
        ASSERT_TRUE(rowid) << rowid.error().debug_text();
        if (queue) {
            const auto payload = write_save_note_edit(
                {.card_id = id, .content = content, .issue_number = std::nullopt, .note_rowid = *rowid});
            ASSERT_TRUE(store.enqueue_pending_edit("card", id, "SaveNote", payload));
        }
        notes.push_back({id, content, *rowid});
    }

    pid_t start_program() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (home.root() / "program.log").string();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::string program = PARVELO_HEADLESS_TEST_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0);
        return pid;
    }

    /** Sends the signal and gives the program's wait status. */
    static int end_program(pid_t pid, int signal_number) {
        ::kill(pid, signal_number);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return status;
    }

    // Every open "pv-card" issue of the fake GitHub, by the card its body names.
    std::map<std::string, std::vector<json>> card_issues() const {
        std::map<std::string, std::vector<json>> out;
        const json world = fake_gh.world();
        for (const auto& issue : world["issues"]) {
            if (issue["state"] != "open") continue;
            const auto body = parse_issue_body(issue["body"].get<std::string>());
            if (!body || !body->is_object() || !body->contains("card_id")) continue;
            out[(*body)["card_id"].get<std::string>()].push_back(issue);
        }
        return out;
    }

    // The invariants that hold after every run; `finished`: also that every
    // note is on its issue and nothing is left queued.
    void check(const std::string& when, bool finished) {
        auto store = open_store();
        ASSERT_TRUE(store);
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2((home.parvelo_dir() / "parvelo.db").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok") << when;
        sqlite3_finalize(statement);
        sqlite3_close(raw);

        const auto issues = card_issues();
        for (int i = 0; i < card_count; ++i) {
            const std::string id = card_name(i);
            const auto found = issues.find(id);
            const std::size_t open = found == issues.end() ? 0 : found->second.size();
            EXPECT_LE(open, 1u) << when << ": " << id << " has " << open << " open issues";
            auto stored = store->card_issue_number(id);
            ASSERT_TRUE(stored) << stored.error().debug_text();
            if (*stored) {
                ASSERT_EQ(open, 1u) << when << ": " << id << " stores #" << **stored << " but GitHub has " << open;
                EXPECT_EQ(found->second[0]["number"].get<std::int64_t>(), **stored) << when << ": " << id;
            }
            if (finished) {
                EXPECT_TRUE(stored->has_value()) << when << ": " << id << " has no issue";
            }

            auto unsynced_list = store->list_unsynced_notes(id);
            ASSERT_TRUE(unsynced_list);
            std::vector<std::int64_t> unsynced;
            for (const auto& note : *unsynced_list) unsynced.push_back(note.rowid);
            std::vector<std::string> comments;
            if (open == 1) {
                for (const auto& text : found->second[0]["comments"]) comments.push_back(text.get<std::string>());
            }
            // The card's notes in the order saved, and where each is on the issue.
            std::size_t last_position = 0;
            bool any_before = false;
            for (const auto& note : notes) {
                if (note.card_id != id) continue;
                const auto body = note_comment_body(note.content);
                const auto copies = std::count(comments.begin(), comments.end(), body);
                EXPECT_LE(copies, 1) << when << ": \"" << note.content << "\" posted " << copies << " times";
                const bool synced = std::find(unsynced.begin(), unsynced.end(), note.rowid) == unsynced.end();
                if (synced || finished) {
                    EXPECT_EQ(copies, 1) << when << ": \"" << note.content << "\" is " << (synced ? "marked posted" : "unposted")
                                         << " and not on #"
                                         << (open == 1 ? found->second[0]["number"].get<std::int64_t>() : 0);
                }
                if (copies == 0) continue;
                const auto position = static_cast<std::size_t>(
                    std::find(comments.begin(), comments.end(), body) - comments.begin());
                EXPECT_TRUE(!any_before || position > last_position)
                    << when << ": \"" << note.content << "\" reached the issue before an older note";
                last_position = position;
                any_before = true;
            }
        }
        if (finished) {
            auto edits = store->list_pending_edits();
            ASSERT_TRUE(edits);
            EXPECT_TRUE(edits->empty()) << when << ": " << edits->size() << " edits left in the queue";
        }
    }

    // Whether the program has nothing left to do: every card has its issue,
    // every note is posted and the queue is empty.
    bool all_done() {
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        if (!store) return false;
        auto edits = (*store)->list_pending_edits();
        if (!edits || !edits->empty()) return false;
        for (int i = 0; i < card_count; ++i) {
            auto number = (*store)->card_issue_number(card_name(i));
            auto unsynced = (*store)->list_unsynced_notes(card_name(i));
            if (!number || !*number || !unsynced || !unsynced->empty()) return false;
        }
        return true;
    }

    std::string program_log() const {
        std::ifstream in(home.root() / "program.log");
        std::stringstream text;
        text << in.rdbuf();
        const auto all = text.str();
        return all.size() > 6000 ? all.substr(all.size() - 6000) : all;
    }

    testing_support::TempHome home;
    gh_testing::FakeGh fake_gh;
    testing::LoopbackServer shop;
    std::vector<SavedNote> notes;
};

TEST_F(HeadlessKill, KilledAtAnyMomentLeavesOneIssuePerCardAndEveryNoteOnceInOrder) {
    const auto seed = static_cast<std::uint32_t>(std::random_device{}());
    std::mt19937 random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::cout << "[kill test] seed " << seed << std::endl;
    {
        auto store = open_store();
        ASSERT_TRUE(store);
        for (int i = 0; i < card_count; ++i) save_note(*store, i, false);
    }

    for (int run = 0; run < killed_runs; ++run) {
        {
            // Between runs the user saves notes: some while the card has no issue
            // yet, some queued as a save whose post failed.
            auto store = open_store();
            ASSERT_TRUE(store);
            const int new_notes = std::uniform_int_distribution<int>(0, 2)(random);
            for (int n = 0; n < new_notes; ++n) {
                save_note(*store, std::uniform_int_distribution<int>(0, card_count - 1)(random),
                          std::uniform_int_distribution<int>(0, 1)(random) == 1);
            }
        }
        // The kill comes once the program has started its k-th `gh` run: in the
        // pass, its creates and comments, or a flusher turn after it.
        const auto calls_before = fake_gh.calls().size();
        const auto k = std::uniform_int_distribution<std::size_t>(1, 14)(random);
        const auto offset = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random));
        std::filesystem::remove(home.root() / "program.log");
        const pid_t pid = start_program();
        ASSERT_GT(pid, 0);
        // A run with less to do than k runs of `gh` is killed once it has gone quiet.
        (void)testing_support::eventually([&] { return fake_gh.calls().size() >= calls_before + k; }, 1500ms);
        // Not a wait for anything: where in (or after) the k-th run the kill lands,
        // before, during or after its write reaches GitHub.
        std::this_thread::sleep_for(offset);
        (void)end_program(pid, SIGKILL);
        check("after kill " + std::to_string(run + 1) + " (at gh run " + std::to_string(k) + ")", false);
        if (HasFailure()) {
            ADD_FAILURE() << "program log:\n" << program_log();
            return;
        }
    }

    // One run left to finish its work. It takes its stop signal only once it
    // has started (it says so in its log).
    std::filesystem::remove(home.root() / "program.log");
    const pid_t pid = start_program();
    ASSERT_GT(pid, 0);
    const bool started = testing_support::eventually(
        [&] { return program_log().find("[headless] ") != std::string::npos; }, 60s);
    const bool done = started && testing_support::eventually([&] { return all_done(); }, 60s);
    const int status = end_program(pid, SIGTERM);
    EXPECT_TRUE(done) << "the last run never finished";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the last run did not stop cleanly: " << status;
    check("at the end", true);
    if (HasFailure()) ADD_FAILURE() << "program log:\n" << program_log();
}

}  // namespace
}  // namespace parvelo
