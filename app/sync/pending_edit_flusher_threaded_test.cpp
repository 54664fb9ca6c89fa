/*
 * Runs the flusher on its real thread and checks that it flushes on its interval, stops quickly
 * and ends when destroyed. The tests wait with `eventually` instead of fixed sleeps, since they
 * cannot know when a pass runs. They find the thread by its name in the process's thread list.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/sync/pending_edit_flusher.h"
#include "app/testing/eventually.h"
#include "app/sync/testing/sync_fixture.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

using namespace std::chrono_literals;

/** The names of this process's threads, as the OS keeps them. */
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    // Linux lists one directory per thread here. A thread can end between the listing and the
    // read, which just adds an empty name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

using testing_support::eventually;

class FlusherThread : public testing_support::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        if (HasFatalFailure()) return;
        gh_.answer("issue-edit-title", 0);
    }

    std::size_t queued() {
        auto edits = store_->list_pending_edits();
        // A failed read gives 999, which matches none of the sizes the tests expect, so it cannot
        // pass for an empty queue.
        return edits ? edits->size() : 999;
    }
};

TEST_F(FlusherThread, PushesTheQueueOnItsIntervalUnderItsName) {
    PendingEditFlusher flusher(store_, gh_.client(), 50ms);
    ASSERT_TRUE(flusher.start().has_value());
    EXPECT_TRUE(flusher.running());
    EXPECT_TRUE(eventually([] {
        const auto names = thread_names();
        // The OS keeps 15 characters of a thread name, so "pending-edit-flusher" appears cut to
        // this.
        return std::find(names.begin(), names.end(), "pending-edit-fl") != names.end();
    }));

    // Edits queued while the thread runs are taken on one of its next passes.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store_
                        ->enqueue_pending_edit("card", "c" + std::to_string(i), "UpdateCardTitle",
                                               R"({"issue_number":)" + std::to_string(i + 1) + R"(,"title":"t"})")
                        .has_value());
    }
    EXPECT_TRUE(eventually([&] { return queued() == 0; }));
    flusher.stop();
    EXPECT_FALSE(flusher.running());
    EXPECT_EQ(gh_.calls().size(), 3u);
}

TEST_F(FlusherThread, StopsPromptlyInTheMiddleOfItsMinute) {
    // Uses the default interval of 60 seconds, so the stop comes while the thread sleeps before
    // its first pass.
    PendingEditFlusher flusher(store_, gh_.client());
    ASSERT_TRUE(flusher.start().has_value());
    ASSERT_TRUE(store_->enqueue_pending_edit("card", "c", "UpdateCardTitle", R"({"issue_number":1,"title":"t"})"));
    // The thread has named itself, so it runs its own loop when the stop comes.
    ASSERT_TRUE(eventually([] {
        const auto names = thread_names();
        return std::find(names.begin(), names.end(), "pending-edit-fl") != names.end();
    }));

    const auto before = std::chrono::steady_clock::now();
    flusher.stop();
    // Far below the 60 second interval, so a stop that waited for the sleep to end would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
    EXPECT_EQ(queued(), 1u) << "the first pass comes a minute after the start";
    EXPECT_EQ(flusher.passes_run(), 0u);
    EXPECT_TRUE(gh_.calls().empty());

    flusher.stop();  // a second stop is harmless
    ASSERT_TRUE(flusher.start().has_value()) << "a stopped flusher can be started again";
    flusher.stop();
}

TEST_F(FlusherThread, DestroyingARunningFlusherStopsIt) {
    auto flusher = std::make_unique<PendingEditFlusher>(store_, gh_.client(), 20ms);
    ASSERT_TRUE(flusher->start().has_value());
    ASSERT_TRUE(eventually([&] { return flusher->passes_run() >= 2; })) << "the flusher is destroyed between passes";
    flusher.reset();
    // Polled because the thread's entry in `/proc` can outlast the join for a moment.
    EXPECT_TRUE(eventually([] {
        const auto names = thread_names();
        return std::find(names.begin(), names.end(), "pending-edit-fl") == names.end();
    }));
}

}  // namespace
}  // namespace parvelo
