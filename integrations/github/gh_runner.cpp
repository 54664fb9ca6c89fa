#include "integrations/github/gh_runner.h"

#include "platform/tempfiles/private_temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace parvelo {

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text(int code) { return std::strerror(code); }

GhRunFailure exec_failure(int code) { return {GhRunFailure::Kind::Exec, errno_text(code)}; }

std::string describe_limit(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare name is sought in the absolute folders of PATH only: an empty or
// relative entry would mean the current folder, which is never searched.
std::optional<std::string> resolve_program(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path_env = std::getenv("PATH");
    const std::string search = path_env != nullptr ? path_env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= search.size()) {
        const std::size_t end = std::min(search.find(':', start), search.size());
        const std::string folder = search.substr(start, end - start);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = folder;
            if (candidate.back() != '/') candidate += '/';
            candidate += program;
            if (is_executable_file(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct SpawnResources {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool actions_ready = false;
    bool attr_ready = false;
    SpawnResources() = default;
    SpawnResources(const SpawnResources&) = delete;
    SpawnResources& operator=(const SpawnResources&) = delete;
    ~SpawnResources() {
        if (actions_ready) posix_spawn_file_actions_destroy(&actions);
        if (attr_ready) posix_spawnattr_destroy(&attr);
    }
};

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

void kill_child(pid_t pid) {
    // The child leads its own process group, so helpers it started go too.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

int reap(pid_t pid) {
    int wait_status = 0;
    while (::waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status_of(wait_status);
}

}  // namespace

std::string GhRunFailure::text() const {
    switch (kind) {
        case Kind::BodyFileWrite: return cause;
        case Kind::Exec: return "gh exec failed: " + cause;
        case Kind::TimedOut: return "gh timed out after " + cause;
        case Kind::Stopped: return "gh run stopped: " + cause;
    }
    return cause;
}

std::expected<GhRunResult, GhRunFailure> run_program(const std::string& program,
                                                     const std::vector<std::string>& args,
                                                     std::chrono::milliseconds timeout, GhStop stop) {
    const auto stop_requested = [&stop] { return stop.flag != nullptr && stop.flag->load(); };
    const auto stopped = [] { return GhRunFailure{GhRunFailure::Kind::Stopped, std::string(gh_stopped_cause)}; };
    if (stop_requested()) return std::unexpected(stopped());
    const std::optional<std::string> resolved = resolve_program(program);
    if (!resolved) return std::unexpected(exec_failure(ENOENT));

    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(exec_failure(errno));
    Fd out_read(out_pipe[0]);
    Fd out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) return std::unexpected(exec_failure(errno));
    Fd err_read(err_pipe[0]);
    Fd err_write(err_pipe[1]);

    SpawnResources spawn;
    if (int rc = posix_spawn_file_actions_init(&spawn.actions); rc != 0) return std::unexpected(exec_failure(rc));
    spawn.actions_ready = true;
    if (int rc = posix_spawnattr_init(&spawn.attr); rc != 0) return std::unexpected(exec_failure(rc));
    spawn.attr_ready = true;

    int rc = posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&spawn.actions, out_write.get(), STDOUT_FILENO);
    if (rc == 0) rc = posix_spawn_file_actions_adddup2(&spawn.actions, err_write.get(), STDERR_FILENO);
    // Descriptors the program opened without close-on-exec stay out of the child.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&spawn.actions, STDERR_FILENO + 1);
    // The child starts with no blocked and no ignored signals, whatever this
    // thread inherited, and in a group of its own so a hang can be killed whole.
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    sigset_t default_signals;
    sigfillset(&default_signals);
    sigdelset(&default_signals, SIGKILL);
    sigdelset(&default_signals, SIGSTOP);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&spawn.attr, &empty_mask);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&spawn.attr, &default_signals);
    if (rc == 0) rc = posix_spawnattr_setpgroup(&spawn.attr, 0);
    if (rc == 0) {
        rc = posix_spawnattr_setflags(&spawn.attr, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                                      POSIX_SPAWN_SETPGROUP));
    }
    if (rc != 0) return std::unexpected(exec_failure(rc));

    std::vector<std::string> argv_storage;
    argv_storage.reserve(args.size() + 1);
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_storage.size() + 1);
    for (std::string& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    rc = posix_spawn(&pid, resolved->c_str(), &spawn.actions, &spawn.attr, argv.data(), environ);
    if (rc != 0) return std::unexpected(exec_failure(rc));
    out_write.reset();
    err_write.reset();

    const Clock::time_point deadline = Clock::now() + timeout;
    const auto remaining_ms = [&]() -> int {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return 0;
        return static_cast<int>(std::min<long long>(left, 60'000));
    };
    // With a stop flag the waits stay short, so a stop is seen within a tenth
    // of a second; from then on the run has `stop.grace` left.
    constexpr int stop_check_ms = 100;
    std::optional<Clock::time_point> stop_deadline;
    const auto cut_off = [&]() -> bool {
        if (!stop_deadline && stop_requested()) stop_deadline = Clock::now() + stop.grace;
        return stop_deadline && Clock::now() >= *stop_deadline;
    };
    const auto wait_ms = [&]() -> int {
        const int left = remaining_ms();
        return stop.flag != nullptr ? std::min(left, stop_check_ms) : left;
    };

    GhRunResult result;
    bool out_open = true;
    bool err_open = true;
    char buffer[16384];
    while (out_open || err_open) {
        pollfd fds[2];
        nfds_t count = 0;
        int out_index = -1;
        int err_index = -1;
        if (out_open) {
            out_index = static_cast<int>(count);
            fds[count++] = {out_read.get(), POLLIN, 0};
        }
        if (err_open) {
            err_index = static_cast<int>(count);
            fds[count++] = {err_read.get(), POLLIN, 0};
        }
        if (cut_off()) {
            kill_child(pid);
            reap(pid);
            return std::unexpected(stopped());
        }
        const int wait = wait_ms();
        if (remaining_ms() == 0) {
            kill_child(pid);
            reap(pid);
            return std::unexpected(GhRunFailure{GhRunFailure::Kind::TimedOut, describe_limit(timeout)});
        }
        const int ready = ::poll(fds, count, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            kill_child(pid);
            reap(pid);
            return std::unexpected(exec_failure(code));
        }
        if (ready == 0) continue;
        const auto drain = [&](int index, const Fd& fd, std::string& sink, bool& open) {
            if (index < 0 || fds[index].revents == 0) return;
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                sink.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                open = false;
            }
        };
        drain(out_index, out_read, result.stdout_bytes, out_open);
        drain(err_index, err_read, result.stderr_bytes, err_open);
    }

    // Both outputs are closed; the child may still linger, so the limit holds here too.
    for (;;) {
        int wait_status = 0;
        const pid_t done = ::waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) {
            result.exit_status = status_of(wait_status);
            return result;
        }
        if (done < 0 && errno != EINTR) {
            const int code = errno;
            return std::unexpected(exec_failure(code));
        }
        if (cut_off()) {
            kill_child(pid);
            reap(pid);
            return std::unexpected(stopped());
        }
        if (remaining_ms() == 0) {
            kill_child(pid);
            reap(pid);
            return std::unexpected(GhRunFailure{GhRunFailure::Kind::TimedOut, describe_limit(timeout)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

GhRunner::GhRunner(std::string gh_path, GhRunnerOptions options)
    : gh_path_(std::move(gh_path)), options_(std::move(options)) {}

std::expected<GhRunResult, GhRunFailure> GhRunner::run(const std::vector<std::string>& args) const {
    return run_program(gh_path_, args, options_.timeout, GhStop{options_.stop.get(), options_.stop_grace});
}

std::expected<GhRunResult, GhRunFailure> GhRunner::run_with_body_file(const std::vector<std::string>& args,
                                                                      const GhBodyFile& body) const {
    // A fresh private folder per call keeps the fixed file names of calls in
    // flight at the same time apart; the folder goes when `folder` does.
    auto folder = options_.temp_parent ? platform::PrivateTempDir::create_in(*options_.temp_parent)
                                       : platform::PrivateTempDir::create();
    if (!folder) return std::unexpected(GhRunFailure{GhRunFailure::Kind::BodyFileWrite, folder.error()});
    auto file = folder->write_file(body.file_name, body.contents);
    if (!file) return std::unexpected(GhRunFailure{GhRunFailure::Kind::BodyFileWrite, file.error()});
    std::vector<std::string> full_args = args;
    for (std::string& arg : full_args) {
        if (arg == gh_body_file_placeholder) arg = file->string();
    }
    return run(full_args);
}

std::optional<std::string> locate_gh(GhRunnerOptions options) {
    // Whoever looks for the tool must not wait long for it: start-up looks
    // before the window is shown, and a thread that looks after its owner
    // stopped must end with it.
    const auto limit = std::min(options.timeout, gh_probe_limit);
    const auto probe = run_program("gh", {"--version"}, limit, GhStop{options.stop.get(), options.stop_grace});
    // Started is enough: a "--version" that fails or hangs still proves the tool is there.
    if (probe || probe.error().kind == GhRunFailure::Kind::TimedOut) return std::string("gh");
    return std::nullopt;
}

}  // namespace parvelo
