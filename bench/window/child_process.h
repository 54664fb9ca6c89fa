#pragma once
// Each timed start runs in a fresh process of the bench itself, so that no
// start finds the caches, threads or heap an earlier one left behind.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace parvelo::bench {

struct ChildRun {
    std::string output;  // all it wrote to stdout
    rusage usage{};
};

// Runs this program with `--child` and `args` in the environment `env`, and
// waits for it to end; `die` is called if it cannot start or does not exit 0.
inline ChildRun spawn_self(std::vector<std::string> args, char* const* env, void (&die)(const std::string&)) {
    int out[2];
    if (pipe(out) != 0) die("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    args.insert(args.begin(), {self, "--child"});
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), env) != 0) die("cannot start the child");
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (wait4(pid, &status, 0, &run.usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        die("the child failed:\n" + run.output);
    }
    return run;
}

}  // namespace parvelo::bench
