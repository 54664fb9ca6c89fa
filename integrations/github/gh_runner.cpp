#include "integrations/github/gh_runner.h"

#include "platform/tempfiles/private_temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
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


/** What the forked child needs, all made before the fork. */
struct ChildSetup {
    const char* path = nullptr;
    char** argv = nullptr;
    int out = -1;
    int err = -1;
    int report = -1;  ///< close-on-exec: carries errno when the exec fails
    pid_t parent = 0;
};

[[noreturn]] void child_failed(int report) {
    const int code = errno;
    (void)!::write(report, &code, sizeof code);
    ::_exit(127);
}

// Runs in the forked child of a threaded program: system calls only, no
// allocation, no locks.
[[noreturn]] void run_child(const ChildSetup& setup) {
    // A `gh` that outlived a killed program would still make its issue or
    // comment, and nothing would record it: the child dies with this program.
    // The kernel sends the signal when the forking thread ends, which is never
    // before it has reaped the child, so only the program's death sends it.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) child_failed(setup.report);
    // The program died before the line above took hold: nothing would send the signal now.
    if (::getppid() != setup.parent) ::_exit(127);
    // In a group of its own, so a hang can be killed whole, with no blocked
    // and no ignored signals, whatever this thread had.
    (void)::setpgid(0, 0);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
        (void)::sigaction(signal_number, &default_action, nullptr);
    }
    sigset_t empty_mask;
    sigemptyset(&empty_mask);
    (void)::sigprocmask(SIG_SETMASK, &empty_mask, nullptr);

    const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_in < 0) child_failed(setup.report);
    if (::dup2(null_in, STDIN_FILENO) < 0) child_failed(setup.report);
    if (::dup2(setup.out, STDOUT_FILENO) < 0) child_failed(setup.report);
    if (::dup2(setup.err, STDERR_FILENO) < 0) child_failed(setup.report);
    // Descriptors the program opened without close-on-exec stay out of the
    // child; the report pipe closes with the exec.
    const auto report = static_cast<unsigned>(setup.report);
    if (report > STDERR_FILENO + 1) (void)::close_range(STDERR_FILENO + 1, report - 1, 0);
    (void)::close_range(report + 1, ~0U, 0);
    ::execve(setup.path, setup.argv, environ);
    child_failed(setup.report);
}

/** The child's errno when its exec failed, else 0 (the pipe closed by the exec). */
int read_exec_error(int fd) {
    int code = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &code, sizeof code);
        if (n < 0 && errno == EINTR) continue;
        if (n == static_cast<ssize_t>(sizeof code)) return code == 0 ? ENOEXEC : code;
        return 0;
    }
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

    // Everything the child needs is made before the fork: between fork and
    // exec a child of a threaded program may only make system calls.
    std::vector<std::string> argv_storage;
    argv_storage.reserve(args.size() + 1);
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_storage.size() + 1);
    for (std::string& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; a successful exec closes it.
    int exec_pipe[2] = {-1, -1};
    if (::pipe2(exec_pipe, O_CLOEXEC) != 0) return std::unexpected(exec_failure(errno));
    Fd exec_read(exec_pipe[0]);
    Fd exec_write(exec_pipe[1]);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return std::unexpected(exec_failure(errno));
    if (pid == 0) {
        run_child(ChildSetup{.path = resolved->c_str(),
                             .argv = argv.data(),
                             .out = out_write.get(),
                             .err = err_write.get(),
                             .report = exec_write.get(),
                             .parent = parent});
    }
    // Set from both sides, so a kill of the group never misses a child that
    // has not reached its own call yet.
    (void)::setpgid(pid, pid);
    exec_write.reset();
    if (const int exec_error = read_exec_error(exec_read.get()); exec_error != 0) {
        reap(pid);
        return std::unexpected(exec_failure(exec_error));
    }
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
