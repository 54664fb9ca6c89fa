#pragma once
/** Runs the `gh` tool as a child process: what every GitHub client shares.
 *
 * `gh` gets its arguments as a list (never through a shell), standard input
 * from /dev/null, and both outputs are read whole at the same time so neither
 * pipe can stall the child. Long texts (issue bodies, comments, request bodies)
 * reach `gh` as files with fixed names inside a fresh private temporary folder
 * per call, so calls in flight at the same time never share a file. A run that
 * does not end within its time limit is killed and reported as failed. The
 * child is killed when the program dies (on Linux), so no `gh` started by a
 * program that was killed goes on to make an issue nobody records.
 */
#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** Exit status and the bytes of both outputs of one finished run. */
struct GhRunResult {
    int exit_status = 0;  ///< 128 + the signal number when the child was killed by a signal
    std::string stdout_bytes;
    std::string stderr_bytes;
};

/** Why a run produced no result. `text()` is the full description clients report. */
struct GhRunFailure {
    enum class Kind {
        BodyFileWrite,  ///< the body file could not be written; `gh` was not started
        Exec,           ///< the program could not be started (or its pipes failed)
        TimedOut,       ///< the program ran past its time limit and was killed
        Stopped,        ///< its owner stopped: the run was not started, or was killed after the grace time
    };
    Kind kind = Kind::Exec;
    std::string cause;  ///< the operating system's description, or the limit for TimedOut

    /** "gh exec failed: {}" / "gh timed out after {} s" / "gh run stopped: {}"; the bare
     * cause for BodyFileWrite (each client prefixes its own write text). */
    [[nodiscard]] std::string text() const;
};

/** A text handed to `gh` as a file; the file's path is put where `path_placeholder`
 * stands in the argument list. */
struct GhBodyFile {
    std::string file_name;  ///< a bare name such as "par-velo-issue-body.txt"
    std::string contents;
};

inline constexpr std::string_view gh_body_file_placeholder = "\x01gh-body-file\x01";

struct GhRunnerOptions {
    /** Generous: a listing of 1000 issues with bodies can take a while. */
    std::chrono::milliseconds timeout{std::chrono::seconds(120)};
    /** Folder the private per-call folders are made in; the platform temp folder when unset. */
    std::optional<std::filesystem::path> temp_parent;
    /** The owner's stop flag. Once it is set no run starts, and a run in flight gets
     * `stop_grace` more before its process group is killed; both end as `Stopped`,
     * which callers treat as "not done". */
    std::shared_ptr<const std::atomic<bool>> stop;
    std::chrono::milliseconds stop_grace{std::chrono::seconds(2)};
};

/** When and how a run gives way to its owner's stop. */
struct GhStop {
    const std::atomic<bool>* flag = nullptr;
    std::chrono::milliseconds grace{std::chrono::seconds(2)};
};

/** The text of `GhRunFailure::Stopped` runs. */
inline constexpr std::string_view gh_stopped_cause = "the program is stopping";

/** One `gh` program path with its run options; copied freely, never changes. */
class GhRunner {
public:
    explicit GhRunner(std::string gh_path, GhRunnerOptions options = {});

    [[nodiscard]] const std::string& gh_path() const { return gh_path_; }
    [[nodiscard]] const GhRunnerOptions& options() const { return options_; }

    /** Runs `gh` with exactly these arguments and waits for it. */
    [[nodiscard]] std::expected<GhRunResult, GhRunFailure> run(const std::vector<std::string>& args) const;

    /** Writes `body` into a fresh private folder, runs `gh` with `args` in which the
     * element equal to `gh_body_file_placeholder` is replaced by the file's full path,
     * then removes the file and its folder whatever the outcome. */
    [[nodiscard]] std::expected<GhRunResult, GhRunFailure> run_with_body_file(
        const std::vector<std::string>& args, const GhBodyFile& body) const;

private:
    std::string gh_path_;
    GhRunnerOptions options_;
};

/** How long `locate_gh` waits for "--version" to answer; one still running then counts as started. */
inline constexpr std::chrono::milliseconds gh_probe_limit{std::chrono::seconds(2)};

/** "gh" when a program of that name on the search path can be started with
 * "--version" (its exit status and output do not matter), else none. The
 * probe obeys the options' stop flag: a stop before or during it gives none. */
[[nodiscard]] std::optional<std::string> locate_gh(GhRunnerOptions options = {});

/** The text every client constructor fails with when `locate_gh` finds nothing. */
inline constexpr std::string_view gh_not_found_text =
    "gh CLI binary not found in PATH or C:/Program Files/GitHub CLI/gh.exe";

/** Runs any program the way `gh` is run (used by `GhRunner`; exposed for tests). */
[[nodiscard]] std::expected<GhRunResult, GhRunFailure> run_program(
    const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
    GhStop stop = {});


}  // namespace parvelo
