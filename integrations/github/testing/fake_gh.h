#pragma once
/** A fake `gh` for tests: records every call and answers from rules.
 *
 * Each `FakeGh` has a private folder holding a wrapper script named "gh" (which
 * runs the fake program with this instance's log and rules), the rules file and
 * the call log. Hand `gh_path()` to a `GhRunner`, or put `bin_dir()` first on
 * PATH (`ScopedPathPrepend`) for code that finds `gh` itself. Instances share
 * nothing, so tests may run several at once and from several threads.
 *
 * A rule is a JSON object. Match conditions (all optional, all must hold):
 *   "args": [...]           the whole argument list
 *   "prefix": [...]         the first arguments
 *   "has": [...]            each is exactly one of the arguments
 *   "has_substring": [...]  each occurs inside some argument
 *   "lacks": [...]          none occurs inside any argument
 *   "times": n              the rule answers only its first n matching calls
 * Reply (all optional): "stdout" / "stderr" (text), "stdout_hex" / "stderr_hex"
 * (bytes), "stdout_file" / "stderr_file" (a file, relative to the rules folder
 * unless absolute), "stdout_repeat" / "stderr_repeat" (times), "exit" (status,
 * default 0), "sleep_ms" (delay before replying), "kill_caller" (true: after replying,
 * SIGKILL the process that ran `gh`, as a crash would). Error output is written first.
 * The first matching rule answers. Without one, "--version" exits 0 and anything
 * else exits 97 with "fake gh: no rule matched".
 *
 * A call no rule answers is served by the world, when `set_world` gave one: a
 * GitHub repository kept in "world.json" beside the rules, changed whole or not
 * at all under the log's lock. It answers "issue create" (the next number),
 * "issue comment", "issue edit" (--title, --body-file), "issue view --json
 * comments", "issue list --label" (GitHub's search: an issue shows there only
 * "list_lag_ms" after it was made) and the REST listing "api --paginate
 * repos/R/issues?labels=L..." (every open issue at once, newest first, as the
 * `--jq` of `list_open_issues_since` shapes it). A write waits "delay_ms" before
 * and again after it changes the world, as a request and its answer take time.
 * World: {"repo", "next_number", "list_lag_ms", "delay_ms", "issues": [{"number",
 * "title", "body", "labels", "state", "created_ms", "comments": [texts]}]}.
 *
 * Log format, per call: "call", one "arg <text>" line per argument, a "body <text>"
 * line with the contents of the file after "--body-file" / "--input" (read before
 * the program deletes it), then "end"; texts escape "\\" "\n" "\r" as \\ \n \r.
 */
#include "common/testing/scoped_env.h"
#include "platform/tempfiles/private_temp_dir.h"

#include "fake_gh_binary.h"  // generated: PARVELO_FAKE_GH_BINARY

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace parvelo::gh_testing {

struct FakeGhCall {
    std::vector<std::string> args;
    std::optional<std::string> body;

    friend bool operator==(const FakeGhCall&, const FakeGhCall&) = default;
};

class FakeGh {
public:
    FakeGh() : folder_(make_folder()) {
        std::filesystem::create_directory(bin_dir());
        write_text(rules_path(), "[]");
        const std::string wrapper = "#!/bin/sh\nFAKE_GH_LOG=" + quoted(log_path().string()) +
                                    " FAKE_GH_RULES=" + quoted(rules_path().string()) + " exec " +
                                    quoted(PARVELO_FAKE_GH_BINARY) + " \"$@\"\n";
        write_text(gh_path(), wrapper);
        ::chmod(gh_path().c_str(), 0700);
    }

    /** The folder holding only "gh": put it first on PATH. */
    [[nodiscard]] std::filesystem::path bin_dir() const { return folder_.path() / "bin"; }
    /** The wrapper's full path: hand it to a `GhRunner`. */
    [[nodiscard]] std::filesystem::path gh_path() const { return bin_dir() / "gh"; }
    [[nodiscard]] std::filesystem::path rules_path() const { return folder_.path() / "rules.json"; }
    [[nodiscard]] std::filesystem::path log_path() const { return folder_.path() / "calls.log"; }

    /** Replaces all rules (a JSON array) and forgets how often each answered. */
    void set_rules(const nlohmann::json& rules) {
        write_text(rules_path(), rules.dump());
        std::filesystem::remove(rules_path().string() + ".state");
    }
    /** One rule answering every call. */
    void reply_always(std::string stdout_text, int exit_status = 0, std::string stderr_text = {}) {
        set_rules(nlohmann::json::array(
            {{{"stdout", std::move(stdout_text)}, {"stderr", std::move(stderr_text)}, {"exit", exit_status}}}));
    }

    /** Gives the fake a GitHub repository of its own (see above). */
    void set_world(const nlohmann::json& world) { write_text(folder_.path() / "world.json", world.dump()); }
    /** The world as the calls so far left it. */
    [[nodiscard]] nlohmann::json world() const {
        std::ifstream in(folder_.path() / "world.json");
        return nlohmann::json::parse(in);
    }

    [[nodiscard]] std::vector<FakeGhCall> calls() const {
        std::vector<FakeGhCall> out;
        std::ifstream in(log_path());
        std::string line;
        while (std::getline(in, line)) {
            if (line == "call") {
                out.emplace_back();
            } else if (line.starts_with("arg ") && !out.empty()) {
                out.back().args.push_back(unescape(line.substr(4)));
            } else if (line.starts_with("body ") && !out.empty()) {
                out.back().body = unescape(line.substr(5));
            }
        }
        return out;
    }
    /** The argument lists of `calls()`, each through `normalized_args`. */
    [[nodiscard]] std::vector<std::vector<std::string>> normalized_arg_lists() const;
    void clear_calls() const { std::filesystem::remove(log_path()); }

private:
    static platform::PrivateTempDir make_folder() {
        auto folder = platform::PrivateTempDir::create();
        if (!folder) throw std::runtime_error(folder.error());
        return std::move(*folder);
    }
    static void write_text(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            if (c == '\'') {
                out += "'\\''";
            } else {
                out += c;
            }
        }
        return out + "'";
    }
    static std::string unescape(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                const char next = text[++i];
                out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    platform::PrivateTempDir folder_;
};

/** The arguments with each per-run temporary file (a body file, a download) as
 * "<file:NAME>": their folders change on every run, their names do not. */
[[nodiscard]] inline std::vector<std::string> normalized_args(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const std::string& a : args) {
        const std::filesystem::path p(a);
        out.push_back(p.is_absolute() && a.find("/parvelo-") != std::string::npos
                          ? "<file:" + p.filename().string() + ">"
                          : a);
    }
    return out;
}

inline std::vector<std::vector<std::string>> FakeGh::normalized_arg_lists() const {
    std::vector<std::vector<std::string>> out;
    for (const FakeGhCall& call : calls()) out.push_back(normalized_args(call.args));
    return out;
}

using testing_support::ScopedEnv;

/** Puts a folder first on PATH for the life of the object. */
class ScopedPathPrepend {
public:
    explicit ScopedPathPrepend(const std::filesystem::path& folder) : env_("PATH", joined(folder)) {}

private:
    static std::string joined(const std::filesystem::path& folder) {
        const char* old = std::getenv("PATH");
        return old != nullptr ? folder.string() + ":" + old : folder.string();
    }
    ScopedEnv env_;
};

}  // namespace parvelo::gh_testing
