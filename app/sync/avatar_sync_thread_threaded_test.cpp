// The avatar-sync pass against the fake gh (exact arguments): which recipients
// it fetches, what it writes to the cache and the store, what it skips, and
// that the thread stops with its client, cutting off a slow `gh` run.
#include "app/sync/avatar_sync_thread.h"

#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "integrations/github/branch_stores.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/db/sqlite_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <sstream>

namespace parvelo {
namespace {

using gh_testing::FakeGh;
using nlohmann::json;
using testing_support::TempHome;
using Args = std::vector<std::string>;

constexpr const char* kRepo = "repos/Kestrova/ulvane-outgoing/";

// The fake matches arguments exactly, so this must equal the path the client builds: id "11" ends
// in contents/avatars/11.png?ref=recipient-avatars.
std::string read_path(const std::string& id) {
    return std::string(kRepo) + "contents/avatars/" + id + ".png?ref=recipient-avatars";
}

// The bytes travel as base64 inside the JSON, so "PNG-11" must be decoded by the client before it
// reaches the cache file.
json file_reply(const std::string& bytes, const std::string& sha) {
    const std::vector<unsigned char> raw(bytes.begin(), bytes.end());
    return {{"content", base64_encode(raw)}, {"sha", sha}};
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each test gets its own home directory, database and fake gh. The fake's directory goes to the
// front of PATH, so a client made with default options runs it and not an installed gh.
class AvatarSync : public ::testing::Test {
protected:
    void SetUp() override {
        home_.prepend_path(gh_.bin_dir());
        auto opened = SqliteStore::open(home_.root() / "parvelo.db");
        ASSERT_TRUE(opened.has_value());
        store_ = *opened;
    }
    // A failed assertion here ends only this helper, and the calling test goes on.
    void add(const std::string& key, std::optional<std::string> user_id) {
        ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = key, .discord_user_id = std::move(user_id)}));
    }
    [[nodiscard]] std::filesystem::path cache(const std::string& id) const {
        return home_.parvelo_dir() / "avatars" / (id + ".png");
    }
    // Captures standard error for the whole process while the action runs, so lines from a worker
    // thread are included. Calls must not be nested, as GoogleTest allows one capture at a time.
    template <typename Action>
    std::string quietly(Action action) {
        ::testing::internal::CaptureStderr();
        action();
        return ::testing::internal::GetCapturedStderr();
    }

    // Members are destroyed in reverse order, so the fixture drops its store handle before the
    // home that holds the database file.
    TempHome home_;
    FakeGh gh_;
    std::shared_ptr<SqliteStore> store_;
};

TEST_F(AvatarSync, FetchesOnlyMissingAvatarsOfValidIds) {
    add("Ada", "11");          // missing from the cache, in the branch
    add("Bea", "22");          // already cached
    add("Cy", std::nullopt);   // no Discord user
    add("Dan", "../etc/x");    // not an id
    add("Eve", "33");          // not in the branch
    add("Fay", "44");          // the branch answers with an error
    std::filesystem::create_directories(cache("22").parent_path());
    std::ofstream(cache("22")) << "kept";
    gh_.set_rules(json::array({
        {{"args", {"api", read_path("11")}}, {"stdout", file_reply("PNG-11", "sha-11").dump()}},
        {{"args", {"api", read_path("33")}}, {"exit", 1}, {"stderr", "gh: Not Found (HTTP 404)"}},
        {{"args", {"api", read_path("44")}}, {"exit", 1}, {"stderr", "HTTP 500: boom"}},
    }));

    const std::string log = quietly([&] { sync_avatars_from_branch(*store_); });

    // The exact list shows the order as well as the skips: one --version run, then 11, 33 and 44.
    // Bea, Cy and Dan cause no call at all.
    EXPECT_EQ(gh_.normalized_arg_lists(),
              (std::vector<Args>{{"--version"}, {"api", read_path("11")}, {"api", read_path("33")},
                                 {"api", read_path("44")}}));
    EXPECT_EQ(slurp(cache("11")), "PNG-11");
    EXPECT_EQ(slurp(cache("22")), "kept");
    EXPECT_FALSE(std::filesystem::exists(cache("33")));
    EXPECT_EQ((*store_->get_recipient("Ada"))->avatar_gh_sha, "sha-11");
    // A sha is recorded only after a download, so a file that was already cached leaves it unset.
    EXPECT_EQ((*store_->get_recipient("Bea"))->avatar_gh_sha, std::nullopt);
    EXPECT_NE(log.find("Branch avatar download failed for 44: gh api error: HTTP 500: boom"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Skipping avatar sync for recipient 'Dan'"), std::string::npos) << log;
    // A 404 means the branch has no such avatar, which the pass skips silently, unlike the HTTP
    // 500 for 44.
    EXPECT_EQ(log.find("33"), std::string::npos) << log;
}

TEST_F(AvatarSync, WithoutGhLogsAndLeavesTheCache) {
    add("Ada", "11");
    // With PATH naming only a directory that was never created, even the fake gh is out of reach
    // and client creation fails before the loop.
    home_.set_env("PATH", (home_.root() / "nothing").string());
    const std::string log = quietly([&] { sync_avatars_from_branch(*store_); });
    EXPECT_NE(log.find("Cannot sync avatars from branch (gh CLI not found): "), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(cache("11")));
}

TEST_F(AvatarSync, ThreadRunsOnePassAndStopsWithItsOwner) {
    add("Ada", "11");
    add("Bea", "22");
    gh_.set_rules(json::array({{{"args", {"api", read_path("11")}}, {"stdout", file_reply("A", "s").dump()}},
                               {{"args", {"api", read_path("22")}}, {"stdout", file_reply("B", "t").dump()}}}));
    {
        AvatarSyncThread thread(store_);
        ASSERT_TRUE(thread.start());
        // The flag starts out true, but start() clears it before spawning, so this waits for the
        // real pass. Leaving the scope earlier would stop the pass before both files were written.
        ASSERT_TRUE(testing_support::eventually([&] { return thread.finished(); }));
    }
    EXPECT_EQ(slurp(cache("11")), "A");
    EXPECT_EQ(slurp(cache("22")), "B");

    // A slow branch: stopping cuts the run in flight off and ends the pass
    // before the next recipient.
    std::filesystem::remove_all(cache("11").parent_path());
    // The count awaited below must start from zero, without the calls of the first pass.
    gh_.clear_calls();
    gh_.set_rules(json::array({{{"args", {"api", read_path("11")}}, {"sleep_ms", 30000},
                                {"stdout", file_reply("A", "s").dump()}},
                               {{"args", {"api", read_path("22")}}, {"stdout", file_reply("B", "t").dump()}}}));
    GhRunnerOptions gh;
    // A grace of 100 ms stays far below the 5 second limit checked after the stop.
    gh.stop_grace = std::chrono::milliseconds(100);
    AvatarSyncThread slow(store_, gh);
    ASSERT_TRUE(slow.start());
    // The first call is --version and the second is the fetch for 11, so at two calls the pass is
    // inside the 30 second sleep. Stopping sooner could end it before any download was there to
    // cut off.
    ASSERT_TRUE(testing_support::eventually([&] { return gh_.calls().size() >= 2; }));
    const auto before = std::chrono::steady_clock::now();
    quietly([&] { slow.stop(); });
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // No polling is needed: stop() joins the worker, which sets the flag as its last step.
    EXPECT_TRUE(slow.finished());
    EXPECT_FALSE(std::filesystem::exists(cache("11")));
    EXPECT_FALSE(std::filesystem::exists(cache("22")));
    // The rule for 22 would answer at once, so its absence from the calls shows that the pass
    // ended and did not merely run out of time.
    for (const auto& args : gh_.normalized_arg_lists()) EXPECT_NE(args, (Args{"api", read_path("22")}));
}

}  // namespace
}  // namespace parvelo
