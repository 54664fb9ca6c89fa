/*
 * Checks how gh is run as a child process and how it is found on PATH. Most tests script a fake gh
 * with rules, run it through GhRunner and compare the result or failure with the calls the fake
 * logged; that log tells a run that failed from one that did not start. Others hand a real program
 * to run_program directly. PATH and the working directory belong to the whole process, so the
 * LocateGh tests change them only for their own length.
 */
#include "integrations/github/gh_runner.h"

#include "app/testing/eventually.h"
#include "integrations/github/testing/fake_gh.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <thread>

namespace parvelo {
namespace {

GhRunnerOptions with_timeout(std::chrono::milliseconds limit) {
    GhRunnerOptions options;
    options.timeout = limit;
    return options;
}

GhRunnerOptions with_temp(std::filesystem::path folder) {
    GhRunnerOptions options;
    options.temp_parent = std::move(folder);
    return options;
}

using nlohmann::json;
using gh_testing::FakeGh;

// An exit status of 3 is still a value and not a failure: the runner reports what the program did
// and leaves the judgement to its caller. The arguments hold an empty string, a line feed, quotes
// and shell syntax, so the comparison would fail if a shell split or expanded them on the way.
TEST(GhRunner, HandsEveryArgumentOverUnchangedAndCapturesBothOutputs) {
    FakeGh fake;
    fake.set_rules(json::array({{{"stdout", "out"}, {"stderr", "err"}, {"exit", 3}}}));
    const std::vector<std::string> args = {"issue", "create", "--title", "a \"quoted\" \\ title\nline two",
                                           "",      "-leading", "$(touch x) `y` ; | *", "\t tab"};
    const auto run = GhRunner(fake.gh_path()).run(args);
    ASSERT_TRUE(run.has_value()) << run.error().text();
    EXPECT_EQ(run->exit_status, 3);
    EXPECT_EQ(run->stdout_bytes, "out");
    EXPECT_EQ(run->stderr_bytes, "err");
    ASSERT_EQ(fake.calls().size(), 1U);
    EXPECT_EQ(fake.calls()[0].args, args);
}

// Each stream carries 1024 x 1024 bytes, far more than a pipe usually holds. A runner that read
// standard output to its end first would wait for ever on a fake blocked in its error output; the
// 30 s limit turns such a stall into a failed test.
TEST(GhRunner, DrainsLargeOutputsOnBothPipesWithoutStalling) {
    FakeGh fake;
    // The fake writes 1 MiB of error output before any standard output.
    fake.set_rules(json::array({{{"stdout", std::string(1024, 'o')},
                                 {"stdout_repeat", 1024},
                                 {"stderr", std::string(1024, 'e')},
                                 {"stderr_repeat", 1024}}}));
    const auto run = GhRunner(fake.gh_path(), with_timeout(std::chrono::seconds(30))).run({"api"});
    ASSERT_TRUE(run.has_value()) << run.error().text();
    EXPECT_EQ(run->stdout_bytes.size(), 1024U * 1024U);
    EXPECT_EQ(run->stderr_bytes.size(), 1024U * 1024U);
}

// cat copies its input until end of file, so a clean exit with no output shows that the child
// meets end of file at once instead of waiting on the input of the test process.
TEST(GhRunner, StandardInputIsEmpty) {
    const auto run = run_program("/bin/cat", {}, std::chrono::seconds(10));
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_status, 0);
    EXPECT_EQ(run->stdout_bytes, "");
}

// The bound of 10 s lies between the 300 ms limit and the 20 s sleep: a slow machine still passes,
// while a runner that waits for the sleep to end does not.
TEST(GhRunner, HangingRunIsKilledAtItsLimit) {
    FakeGh fake;
    fake.set_rules(json::array({{{"sleep_ms", 20000}}}));
    const auto started = std::chrono::steady_clock::now();
    const auto run = GhRunner(fake.gh_path(), with_timeout(std::chrono::milliseconds(300))).run({"api"});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, GhRunFailure::Kind::TimedOut);
    EXPECT_EQ(run.error().text(), "gh timed out after 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// A stop ends a run in flight after its grace time, helpers in its group
// included, and keeps a run asked for after it from starting at all.
TEST(GhRunner, StopCutsARunOffAfterItsGraceAndStartsNoneAfter) {
    FakeGh fake;
    fake.set_rules(json::array({{{"sleep_ms", 60000}}}));
    // The flag is shared between the runner's options and the stopper thread, so a store in the
    // thread is seen by the run in flight.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    GhRunnerOptions options;
    options.stop = stop;
    options.stop_grace = std::chrono::milliseconds(300);
    const GhRunner runner(fake.gh_path(), options);

    const auto started = std::chrono::steady_clock::now();
    // The stop comes while the run is in flight (the fake logs its call before
    // it sleeps), and no sooner than 200 ms after the start.
    std::thread stopper([stop, &fake, started] {
        // The deadline lets the thread finish even when the fake logs no call, so the join below
        // cannot hang on it.
        const auto deadline = started + std::chrono::seconds(20);
        while (fake.calls().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_until(started + std::chrono::milliseconds(200));
        stop->store(true);
    });
    const auto cut = runner.run({"api", "graphql"});
    const auto took = std::chrono::steady_clock::now() - started;
    // Joined before the first ASSERT, because a failing ASSERT returns from the test and
    // destroying a thread that is still joinable ends the process.
    stopper.join();
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().kind, GhRunFailure::Kind::Stopped);
    EXPECT_EQ(cut.error().text(), "gh run stopped: the program is stopping");
    // The stop comes at 200 ms at the earliest and the grace time adds 300 ms, which gives the
    // lower bound of 500 ms.
    EXPECT_GE(took, std::chrono::milliseconds(500)) << "the run in flight got its grace time";
    EXPECT_LT(took, std::chrono::seconds(5));

    const auto after = runner.run({"issue", "list"});
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error().kind, GhRunFailure::Kind::Stopped);
    EXPECT_EQ(fake.calls().size(), 1U) << "no run starts once stopped";
}

TEST(GhRunner, MissingProgramIsAnExecFailure) {
    const auto run = GhRunner("/nonexistent/gh").run({"api"});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, GhRunFailure::Kind::Exec);
    EXPECT_EQ(run.error().text(), "gh exec failed: No such file or directory");
}

// The text must reach the fake byte for byte, carriage return and backslash included, and nothing
// of it may stay on disk after the run.
TEST(GhRunner, BodyFileHoldsTheTextDuringTheRunAndIsGoneAfter) {
    FakeGh fake;
    auto parent = platform::PrivateTempDir::create();
    ASSERT_TRUE(parent.has_value());
    const GhRunner runner(fake.gh_path(), with_temp(parent->path()));
    const auto run = runner.run_with_body_file({"issue", "edit", "--body-file", std::string(gh_body_file_placeholder)},
                                               {"par-velo-issue-body.txt", "line\r\nnext \\ \"q\""});
    ASSERT_TRUE(run.has_value());
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].body, "line\r\nnext \\ \"q\"");
    // Index 3 is where the placeholder stood, so a real path here shows that the runner put the
    // file's path in its place. The file lies one folder below the given parent, hence the two
    // parent_path steps, and that folder has to be gone as well for the parent to be empty.
    const std::filesystem::path used = calls[0].args.at(3);
    EXPECT_EQ(used.filename(), "par-velo-issue-body.txt");
    EXPECT_EQ(used.parent_path().parent_path(), parent->path());
    EXPECT_FALSE(std::filesystem::exists(used));
    EXPECT_TRUE(std::filesystem::is_empty(parent->path()));
}

TEST(GhRunner, UnwritableTempFolderFailsBeforeGhStarts) {
    // Permission bits do not hold root back, so the write would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    FakeGh fake;
    auto parent = platform::PrivateTempDir::create();
    ASSERT_TRUE(parent.has_value());
    ::chmod(parent->path().c_str(), 0500);
    // With mode 0500 the folder can be read and entered, but no entry can be made in it. The mode
    // goes back to 0700 before the first ASSERT, so an early return does not leave a locked folder
    // behind.
    const GhRunner runner(fake.gh_path(), with_temp(parent->path()));
    const auto run = runner.run_with_body_file({"--body-file", std::string(gh_body_file_placeholder)}, {"f.txt", "x"});
    ::chmod(parent->path().c_str(), 0700);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, GhRunFailure::Kind::BodyFileWrite);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(GhRunner, MissingTempFolderFailsBeforeGhStarts) {
    FakeGh fake;
    const GhRunner runner(fake.gh_path(), with_temp(std::filesystem::path("/nonexistent/parvelo-tmp")));
    const auto run = runner.run_with_body_file({"--body-file", std::string(gh_body_file_placeholder)}, {"f.txt", "x"});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, GhRunFailure::Kind::BodyFileWrite);
    EXPECT_TRUE(fake.calls().empty());
}

// Whether `pid` has ended: gone, or a zombie nobody reaps (the state after the name in /proc/PID/stat).
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The name stands in parentheses and may hold blanks or parentheses itself, so the search runs
    // from the end. In "12 (a) b) Z 1" the last parenthesis closes the name, and two characters on
    // stands the state "Z".
    const auto name_end = line.rfind(')');
    return name_end == std::string::npos || line.substr(name_end + 2, 1) == "Z";
}

TEST(GhRunner, ChildDiesWithAKilledProgram) {
    const auto folder = platform::PrivateTempDir::create();
    ASSERT_TRUE(folder) << folder.error();
    const auto pid_file = folder->path() / "child.pid";
    // A program running `gh` (here a long sleep that names its pid) is killed
    // as a crash or the user would; its child must not go on working.
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    // The forked copy leaves through _exit, so it runs no exit handlers and no further tests. The
    // shell writes its pid to a side file and renames it, so a reader cannot meet half a number;
    // exec then keeps that pid for the sleep.
    if (program == 0) {
        (void)run_program("/bin/sh", {"-c", "echo $$ > '" + pid_file.string() + ".tmp' && mv '" + pid_file.string() +
                                                ".tmp' '" + pid_file.string() + "' && exec sleep 60"},
                          std::chrono::seconds(60));
        ::_exit(0);
    }
    pid_t child = 0;
    ASSERT_TRUE(testing_support::eventually(
        [&] {
            std::ifstream in(pid_file);
            return static_cast<bool>(in >> child);
        },
        std::chrono::seconds(20)))
        << "the child never started";
    ::kill(program, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // The sleep is a grandchild of the test, so waitpid cannot wait for it and its state is polled
    // instead.
    const bool ended = testing_support::eventually([&] { return process_ended(child); }, std::chrono::seconds(10));
    // Cleans up after a failure, or the sleep would outlive the test.
    if (!ended) ::kill(child, SIGKILL);
    EXPECT_TRUE(ended) << "the child of a killed program lives on";
}

TEST(GhRunner, ProgramThatCannotBeStartedIsAnExecFailure) {
    const auto folder = platform::PrivateTempDir::create();
    ASSERT_TRUE(folder) << folder.error();
    const auto script = folder->path() / "not-runnable";
    // The temporary stream closes at the end of this statement. A file still open for writing
    // could fail to start with a different error than the one expected below.
    std::ofstream(script) << "no interpreter line";
    ::chmod(script.c_str(), 0700);
    const auto run = run_program(script.string(), {}, std::chrono::seconds(10));
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().kind, GhRunFailure::Kind::Exec);
    EXPECT_EQ(run.error().text(), "gh exec failed: " + std::string(std::strerror(ENOEXEC)));
}

// Exit status 2 from the version call does not rule gh out, and the one logged call shows that it
// was really started.
TEST(LocateGh, FindsGhOnThePathEvenWhenVersionFails) {
    FakeGh fake;
    fake.set_rules(json::array({{{"args", {"--version"}}, {"exit", 2}, {"stderr", "broken"}}}));
    gh_testing::ScopedEnv path("PATH", fake.bin_dir().string());
    EXPECT_EQ(locate_gh(), "gh");
    EXPECT_EQ(fake.calls().size(), 1U);
}

TEST(LocateGh, NoneWhenThePathHasNoGh) {
    gh_testing::ScopedEnv path("PATH", "/nonexistent");
    EXPECT_EQ(locate_gh(), std::nullopt);
}

TEST(LocateGh, CurrentFolderIsNotSearched) {
    FakeGh fake;
    // An empty PATH entry traditionally means the current folder, so ":.:" names it three times:
    // empty, dot, empty. The working directory then moves to where the fake gh lies, so a search
    // that honoured these entries would find it.
    gh_testing::ScopedEnv path("PATH", ":.:");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(fake.bin_dir());
    const auto found = locate_gh();
    std::filesystem::current_path(old);
    EXPECT_EQ(found, std::nullopt);
    EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
}  // namespace parvelo
