/*
 * Shares one client among eight threads that edit and comment through a fake `gh`, then compares
 * what the fake recorded with what was sent. The record is read after the joins, when no call is
 * still running.
 */
#include "integrations/github/issues_client.h"

#include "integrations/github/testing/fake_gh.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace parvelo {
namespace {

// Bodies of one kind share one file name; calls in flight at the same time must
// still each hand `gh` exactly the body they wrote.
TEST(IssuesClientThreaded, ParallelCallsEachSendTheirOwnBody) {
    gh_testing::FakeGh fake;
    fake.reply_always("");
    const GhIssuesClient client{GhRunner(fake.gh_path())};
    constexpr int threads = 8;
    std::vector<std::thread> workers;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                const std::int64_t number = t + 1;
                // Each worker touches just its own slot of `failures`, so the counters need no
                // lock.
                if (!client.edit_issue_body(number, "body of " + std::to_string(number))) ++failures[t];
                if (!client.add_issue_comment(1, "comment " + std::to_string(number))) ++failures[t];
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures, std::vector<int>(threads, 0));

    const auto calls = fake.calls();
    // 8 threads * 3 rounds * 2 calls = 48 recorded calls.
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(threads * 3 * 2));
    std::map<std::string, int> comments;
    for (const auto& call : calls) {
        ASSERT_TRUE(call.body.has_value());
        if (call.args.at(1) == "edit") {
            EXPECT_EQ(*call.body, "body of " + call.args.at(2));
        } else {
            // Comments all go to issue 1, so the arguments can't tell which thread sent one;
            // counting equal bodies shows a swapped or lost text.
            ++comments[*call.body];
        }
        EXPECT_FALSE(std::filesystem::exists(call.args.back()));
    }
    std::map<std::string, int> expected;
    for (int t = 1; t <= threads; ++t) expected["comment " + std::to_string(t)] = 3;
    EXPECT_EQ(comments, expected);
}

}  // namespace
}  // namespace parvelo
