// The job runner stops and joins every kind of job it runs, and refuses work
// once stopped.
#include "app/job_runner.h"

#include "app/testing/eventually.h"
#include "integrations/github/gh_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;

class EveryKind : public ::testing::TestWithParam<JobKind> {};

// A job that would sleep far past the stop: it ends only because it is told
// to, and the stop returns only once it has ended.
TEST_P(EveryKind, ShutdownTellsAJobSleepingPastItToStopAndJoinsItWithinTheGrace) {
    auto owner_stop = std::make_shared<std::atomic<bool>>(false);
    JobRunner runner(owner_stop);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto saw_stop = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(runner.start(GetParam(), [&runner, started, saw_stop, ended] {
        started->store(true);
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!runner.stop_requested() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(5ms);
        }
        saw_stop->store(runner.stop_requested());
        std::this_thread::sleep_for(50ms);  // still busy when the stop begins to wait
        ended->store(true);
    }));
    ASSERT_TRUE(eventually([&] { return started->load(); })) << "the job never started";
    EXPECT_EQ(runner.running(GetParam()), 1);

    const auto stopping = std::chrono::steady_clock::now();
    owner_stop->store(true);  // as the data client sets its flag at shutdown
    runner.stop();
    const auto took = std::chrono::steady_clock::now() - stopping;

    EXPECT_TRUE(saw_stop->load());
    EXPECT_TRUE(ended->load()) << "the stop returned before the job ended";
    EXPECT_LT(took, GhRunnerOptions{}.stop_grace);
    EXPECT_EQ(runner.running(), 0);
    EXPECT_EQ(runner.running(GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(JobRunner, EveryKind, ::testing::ValuesIn(all_job_kinds().begin(), all_job_kinds().end()),
                         [](const ::testing::TestParamInfo<JobKind>& kind) {
                             std::string name(job_kind_name(kind.param));
                             std::erase(name, '-');
                             return name;
                         });

TEST(JobRunner, StopWithoutAnOwnersFlagIsSeenByTheJob) {
    JobRunner runner;
    auto saw_stop = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(runner.start(JobKind::NotePost, [&runner, saw_stop] {
        const auto give_up = std::chrono::steady_clock::now() + 60s;
        while (!runner.stop_requested() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(5ms);
        }
        saw_stop->store(runner.stop_requested());
    }));
    runner.stop();
    EXPECT_TRUE(saw_stop->load());
}

TEST(JobRunner, WorkStartedAfterTheStopNeverRuns) {
    JobRunner runner;
    runner.stop();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    EXPECT_FALSE(runner.start(JobKind::ProductWrite, [ran] { ran->store(true); }));
    runner.stop();
    EXPECT_FALSE(ran->load());
    EXPECT_EQ(runner.running(), 0);
}

// A job holding the last share of its runner's owner stops the runner from
// its own worker; the stop must neither wait for that worker nor lose it.
TEST(JobRunner, AJobThatDropsTheLastShareOfItsRunnerDoesNotWaitForItself) {
    auto runner = std::make_shared<JobRunner>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    JobRunner& held = *runner;
    ASSERT_TRUE(held.start(JobKind::Stopper, [runner = std::move(runner), ended]() mutable {
        runner.reset();
        ended->store(true);
    }));
    EXPECT_TRUE(eventually([&] { return ended->load(); }, 10s)) << "the worker waited for itself";
}

// The worker that stopped its own runner cannot be joined by that stop; the
// program must still join it when it ends, not abort on a thread left
// joinable ("terminate called without an active exception").
TEST(JobRunnerDeathTest, AWorkerThatDroppedTheLastShareOfItsRunnerIsJoinedWhenTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto runner = std::make_shared<JobRunner>();
            auto handed_over = std::make_shared<std::atomic<bool>>(false);
            JobRunner& held = *runner;
            if (!held.start(JobKind::Stopper, [runner = std::move(runner), handed_over]() mutable {
                    runner.reset();
                    handed_over->store(true);
                })) {
                std::_Exit(2);
            }
            if (!eventually([&] { return handed_over->load(); }, 10s)) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace parvelo
