#pragma once
/** What the sync tests share: the project's fake `gh` answering by command, and
 * a fixture with a fresh home, an open parvelo.db and such a `gh`.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/testing/temp_home.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/db/pending_edit_kind.h"
#include "service/db/sqlite_store.h"

namespace parvelo::testing_support {

/**
 * `gh_testing::FakeGh` with its rules named by the commands the sync code runs:
 * "issue-create", "issue-comment", "issue-edit-body", "issue-edit-title" (an edit
 * with "--title"), "issue-list", "issue-view" (an issue's comments), "api-id" (the
 * database id) and "api-subissues".
 * A command without an answer exits 97, so an unexpected call fails loudly.
 * Give the answers before the calls: changing them restarts the call counts.
 */
class SyncGh {
public:
    /** Every call of `command` answers so; with `nth`, only its nth call (from 0). */
    void answer(const std::string& command, int exit_status, std::string out = {}, std::string err = {},
                std::optional<int> nth = std::nullopt);
    /** Every call of `command` succeeds, then kills the process that ran it (a crash right after the call). */
    void answer_then_kill_caller(const std::string& command);

    [[nodiscard]] std::shared_ptr<const GhIssuesClient> client() const;
    [[nodiscard]] std::vector<gh_testing::FakeGhCall> calls() const { return fake_.calls(); }
    /** The argument lists, with the body file's path (new on every run) as "<body-file>". */
    [[nodiscard]] std::vector<std::vector<std::string>> arg_lists() const;

private:
    struct Reply {
        int exit_status = 0;
        std::string out;
        std::string err;
        bool kill_caller = false;
    };
    struct Command {
        std::optional<Reply> every;
        std::map<int, Reply> nth;
    };

    void write_rules();

    gh_testing::FakeGh fake_;
    std::map<std::string, Command> commands_;
};

/** A fresh home with parvelo.db open in it (`store_`) and a `gh` with no answers yet (`gh_`).
 * A fixture that adds to SetUp calls this one first and stops on HasFatalFailure(). */
class SyncFixture : public ::testing::Test {
protected:
    void SetUp() override;

    TempHome home_;
    std::shared_ptr<SqliteStore> store_;
    SyncGh gh_;
};

/** `gh issue view --json comments` printing these comment bodies. */
[[nodiscard]] std::string issue_comments_json(const std::vector<std::string>& bodies);

/** The "SaveNote" payload the data client queues for this note. */
inline std::string save_note_payload(const std::string& card_id, const std::string& content,
                                     std::optional<std::int64_t> note_rowid, std::optional<std::int64_t> issue_number) {
    return write_save_note_edit(
        {.card_id = card_id, .content = content, .issue_number = issue_number, .note_rowid = note_rowid});
}

}  // namespace parvelo::testing_support
