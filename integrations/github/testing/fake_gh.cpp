// A stand-in for the `gh` tool in tests: it records every argument list and
// answers from rules, so tests can check exactly what the program runs.
//
// Environment:
//   FAKE_GH_LOG    file every call is appended to (see fake_gh.h for the format)
//   FAKE_GH_RULES  JSON array of rules; the first rule that matches answers
// Without a matching rule, "--version" prints a version and exits 0; anything
// else exits 97 with "fake gh: no rule matched" on standard error.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

// Keeps each logged text on one line. The backslash is escaped too, so that a real newline
// (written as backslash, n) stays distinct from a backslash followed by n in the text (written as
// two backslashes, n).
std::string escape_line(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

// None means the file could not be opened; an empty file gives an empty string. Callers rely on
// the difference to choose their own fallback.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

// One write to a pipe may take only part of the data, so this goes on from where the last one
// stopped. A write interrupted by a signal is retried; after another error the rest is dropped
// silently.
void write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

/** Holds an exclusive lock on "<log>.lock" so parallel calls keep their records whole. */
class LogLock {
public:
    // Blocks until the current holder lets go. The lock file is separate from the log, so a test
    // may delete the log without disturbing the lock. If the file cannot be opened, the call goes
    // on without a lock.
    explicit LogLock(const std::string& log) {
        fd_ = ::open((log + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    // A copy would close the same descriptor a second time.
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;
    ~LogLock() {
        // Closing the descriptor also releases the lock, and the system does the same when the
        // process dies.
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

// Reads two digits per byte, so "4a0a" gives "J" and a newline. This lets a JSON rule hold bytes
// that are not valid text. A leftover single digit at the end is ignored.
std::string from_hex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

bool has_arg(const std::vector<std::string>& args, const std::string& wanted) {
    for (const std::string& a : args) {
        if (a == wanted) return true;
    }
    return false;
}

bool has_substring(const std::vector<std::string>& args, const std::string& wanted) {
    for (const std::string& a : args) {
        if (a.find(wanted) != std::string::npos) return true;
    }
    return false;
}

// A missing key or a value that is not an array gives an empty list, which `matches` treats as no
// condition. An element that is not a string throws and ends in `main` with status 98.
std::vector<std::string> strings_of(const json& rule, const char* key) {
    std::vector<std::string> out;
    if (const auto it = rule.find(key); it != rule.end() && it->is_array()) {
        for (const json& s : *it) out.push_back(s.get<std::string>());
    }
    return out;
}

bool matches(const json& rule, const std::vector<std::string>& args) {
    // Checked for presence first, because an empty "args" list is a real condition: it matches
    // only a call without arguments.
    if (rule.contains("args") && strings_of(rule, "args") != args) return false;
    const std::vector<std::string> prefix = strings_of(rule, "prefix");
    // A call shorter than the prefix cannot match, and the check keeps the indexing below in
    // range.
    if (prefix.size() > args.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (prefix[i] != args[i]) return false;
    }
    for (const std::string& wanted : strings_of(rule, "has")) {
        if (!has_arg(args, wanted)) return false;
    }
    for (const std::string& wanted : strings_of(rule, "lacks")) {
        // Looks inside arguments, unlike "has", which needs a whole argument: lacking "label" also
        // rules out "--label".
        if (has_substring(args, wanted)) return false;
    }
    for (const std::string& wanted : strings_of(rule, "has_substring")) {
        if (!has_substring(args, wanted)) return false;
    }
    return true;
}

// The plain key wins over "_hex", and that over "_file". A fixture that cannot be read does not
// fail the call; its path becomes part of the reply, so the test's own comparison shows what is
// absent.
std::string text_of(const json& rule, const std::string& key, const std::filesystem::path& rules_dir) {
    if (const auto it = rule.find(key); it != rule.end()) return it->get<std::string>();
    if (const auto it = rule.find(key + "_hex"); it != rule.end()) return from_hex(it->get<std::string>());
    if (const auto it = rule.find(key + "_file"); it != rule.end()) {
        std::filesystem::path file = it->get<std::string>();
        if (file.is_relative()) file = rules_dir / file;
        return read_file(file).value_or("fake gh: missing fixture " + file.string() + "\n");
    }
    return {};
}

// --- A stateful GitHub for the calls no rule answers (see fake_gh.h) ---

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Takes the argument after the first occurrence of the flag. A flag in last place has no value and
// gives none.
std::optional<std::string> arg_after(const std::vector<std::string>& args, const std::string& flag) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == flag) return args[i + 1];
    }
    return std::nullopt;
}

void sleep_ms(const json& world, const char* key) {
    std::this_thread::sleep_for(std::chrono::milliseconds(world.value(key, 0)));
}

// Written whole or not at all: a `gh` killed halfway leaves the world as it was.
void save_world(const std::filesystem::path& path, const json& world) {
    // The temporary file lies in the same folder, so the rename replaces the world in one step.
    // Its name is fixed, so callers must hold the log's lock, or two writers would share it.
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(temp, std::ios::trunc);
        out << world.dump();
    }
    std::filesystem::rename(temp, path);
}

json issue_row(const json& issue) {
    return {{"number", issue["number"]}, {"title", issue["title"]}, {"body", issue["body"]},
            {"url", "https://github.com/" + issue["repo"].get<std::string>() + "/issues/" +
                        std::to_string(issue["number"].get<std::int64_t>())}};
}

bool has_label(const json& issue, const std::string& label) {
    for (const json& l : issue["labels"]) {
        if (l.get<std::string>() == label) return true;
    }
    return false;
}

// Compares as text, so an argument that is no number simply finds nothing. The pointer leads into
// `world`: changes made through it are kept once `save_world` writes that same object.
json* find_issue(json& world, const std::string& number_text) {
    for (json& issue : world["issues"]) {
        if (std::to_string(issue["number"].get<std::int64_t>()) == number_text) return &issue;
    }
    return nullptr;
}

/** Serves one call from the world; none when the world has no answer for it. */
std::optional<int> serve_world(const std::vector<std::string>& args, const std::optional<std::string>& body,
                               const std::filesystem::path& path, const std::string& log) {
    if (args.size() < 2) return std::nullopt;
    const std::string& verb = args[0];
    const std::string& action = args[1];
    json snapshot;
    {
        // Reads the world early only to learn the delay. The lock is dropped before the wait, so
        // slow calls overlap as real requests would.
        const LogLock lock(log);
        snapshot = json::parse(read_file(path).value_or("{}"));
    }
    const bool writes = verb == "issue" && (action == "create" || action == "comment" || action == "edit");
    if (writes) sleep_ms(snapshot, "delay_ms");

    std::string out;
    {
        const LogLock lock(log);
        // Read again, since other calls may have changed the world during the wait. The lock now
        // stays held from this read to the save, so two creates cannot take the same number.
        json world = json::parse(read_file(path).value_or("{}"));
        const std::string repo = world.value("repo", "");
        if (verb == "issue" && action == "create") {
            // With "next_number" 7, the new issue gets 7, the world keeps 8, and the printed link
            // ends in "/issues/7".
            const std::int64_t number = world.value("next_number", 1);
            world["next_number"] = number + 1;
            json labels = json::array();
            if (auto label = arg_after(args, "--label")) labels.push_back(*label);
            world["issues"].push_back({{"number", number},
                                       {"repo", repo},
                                       {"title", arg_after(args, "--title").value_or("")},
                                       {"body", body.value_or("")},
                                       {"labels", labels},
                                       {"state", "open"},
                                       {"created_ms", now_ms()},
                                       {"comments", json::array()}});
            save_world(path, world);
            out = "https://github.com/" + repo + "/issues/" + std::to_string(number) + "\n";
        } else if (verb == "issue" && action == "list") {
            // GitHub's search: a new issue shows only after the lag.
            const auto label = arg_after(args, "--label").value_or("");
            // Starts as an array, so that no match prints "[]" and not "null".
            json rows = json::array();
            for (const json& issue : world["issues"]) {
                if (issue["state"] != "open" || !has_label(issue, label)) continue;
                // With a lag of 500, an issue made 200 ms ago is left out, though the REST listing
                // below already shows it.
                if (now_ms() - issue["created_ms"].get<std::int64_t>() < world.value("list_lag_ms", 0)) continue;
                rows.push_back(issue_row(issue));
            }
            out = rows.dump();
        } else if (verb == "api" && action == "--paginate" && args.size() > 2 &&
                   args[2].starts_with("repos/" + repo + "/issues?labels=")) {
            // The REST listing: every open issue at once, newest first, shaped as `--jq` asks.
            const auto from = args[2].find("labels=") + 7;
            // "issues?labels=bot&state=open" gives "bot". Without a "&" the length is huge, and
            // `substr` cuts it off at the end of the text.
            const auto label = args[2].substr(from, args[2].find('&', from) - from);
            json rows = json::array();
            // New issues are appended, so walking backwards gives the newest first.
            for (auto it = world["issues"].rbegin(); it != world["issues"].rend(); ++it) {
                if ((*it)["state"] == "open" && has_label(*it, label)) rows.push_back(issue_row(*it));
            }
            out = rows.dump();
        } else if (verb == "issue" && (action == "comment" || action == "view" || action == "edit") &&
                   args.size() > 2) {
            json* issue = find_issue(world, args[2]);
            if (issue == nullptr) {
                write_all(STDERR_FILENO, "GraphQL: Could not resolve to an issue (repository.issue)\n");
                // Leaves at once, without the second delay; the lock is released on the way out.
                return 1;
            }
            if (action == "comment") {
                (*issue)["comments"].push_back(body.value_or(""));
                save_world(path, world);
                // Counted after the new text was added, so the first comment ends in
                // "#issuecomment-1".
                out = "https://github.com/" + repo + "/issues/" + args[2] + "#issuecomment-" +
                      std::to_string((*issue)["comments"].size()) + "\n";
            } else if (action == "view") {
                json comments = json::array();
                for (const json& text : (*issue)["comments"]) comments.push_back({{"body", text}});
                out = json{{"comments", comments}}.dump();
            } else {
                // Only the parts named in the call change; an edit prints nothing.
                if (auto title = arg_after(args, "--title")) (*issue)["title"] = *title;
                if (body) (*issue)["body"] = *body;
                save_world(path, world);
            }
        } else {
            // No answer here sends `run` on to its replies for unmatched calls.
            return std::nullopt;
        }
    }
    // The change is already saved and the lock released, so other calls can see it before this
    // caller gets its answer.
    if (writes) sleep_ms(snapshot, "delay_ms");
    write_all(STDOUT_FILENO, out);
    return 0;
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const char* log_env = std::getenv("FAKE_GH_LOG");
    const char* rules_env = std::getenv("FAKE_GH_RULES");

    std::optional<std::string> body;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        // An unreadable file counts as an empty body, which is still logged, unlike a call without
        // a body. If several such flags are given, the last one wins.
        if (args[i] == "--body-file" || args[i] == "--input") body = read_file(args[i + 1]).value_or("");
    }

    // Optional so that it can be released before the end of the function. It covers both the log
    // record and the rule counts, so the order of calls in the log is also the order in which they
    // used up the rules.
    std::optional<LogLock> lock;
    if (log_env != nullptr) {
        lock.emplace(log_env);
        // The record is built whole first: the call "issue list" becomes the lines "call", "arg
        // issue", "arg list" and "end".
        std::string record = "call\n";
        for (const std::string& a : args) record += "arg " + escape_line(a) + "\n";
        if (body) record += "body " + escape_line(*body) + "\n";
        record += "end\n";
        const int fd = ::open(log_env, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            write_all(fd, record);
            ::close(fd);
        }
    }

    json rules = json::array();
    std::filesystem::path rules_dir;
    std::string state_path;
    if (rules_env != nullptr) {
        rules_dir = std::filesystem::path(rules_env).parent_path();
        // Each call is a new process, so the counts of used rules live in a file beside the rules.
        // `FakeGh::set_rules` deletes it, because the counts are keyed by a rule's position and
        // would otherwise apply to the new rules.
        state_path = std::string(rules_env) + ".state";
        if (auto text = read_file(rules_env)) rules = json::parse(*text);
    }
    json state = json::object();
    if (!state_path.empty()) {
        // Empty text is skipped because parsing it would throw; the counts then start from zero.
        if (auto text = read_file(state_path); text && !text->empty()) state = json::parse(*text);
    }

    // Points into `rules`, which must stay unchanged until the reply is written.
    const json* chosen = nullptr;
    for (std::size_t i = 0; i < rules.size() && chosen == nullptr; ++i) {
        const json& rule = rules[i];
        if (!matches(rule, args)) continue;
        const std::string key = std::to_string(i);
        const int used = state.value(key, 0);
        // A used-up rule lets the search go on. With two rules that match the same call and
        // "times" 1 on the first, call one gets the first rule's answer and call two the second's.
        // Only the chosen rule's count goes up.
        if (rule.contains("times") && used >= rule["times"].get<int>()) continue;
        state[key] = used + 1;
        chosen = &rule;
    }
    if (chosen != nullptr && !state_path.empty()) {
        // Saved before the lock is released, so that parallel calls cannot both take a rule's last
        // turn.
        std::ofstream(state_path, std::ios::trunc) << state.dump();
    }
    // Must come before `serve_world`, which opens the lock file again: the system treats that as a
    // different holder, so this process would wait for itself forever. It also keeps a rule's
    // delay from holding up other calls.
    lock.reset();

    // The world needs the log's path as well, since its lock guards the world file.
    if (chosen == nullptr && !rules_dir.empty() && log_env != nullptr &&
        std::filesystem::exists(rules_dir / "world.json")) {
        if (auto served = serve_world(args, body, rules_dir / "world.json", log_env)) return *served;
    }
    if (chosen == nullptr) {
        if (args.size() == 1 && args[0] == "--version") {
            write_all(STDOUT_FILENO, "gh version 2.0.0-fake\n");
            return 0;
        }
        write_all(STDERR_FILENO, "fake gh: no rule matched\n");
        return 97;
    }
    if (const auto it = chosen->find("sleep_ms"); it != chosen->end()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(it->get<int>()));
    }
    // Error output first: a reader that drains only standard output first would stall here.
    const auto repeated = [&](const std::string& key) {
        // Fetches the text once and joins it as often as asked: "ab" with a repeat of 3 gives
        // "ababab", and 0 gives nothing. This makes large output possible from a short rule.
        const std::string piece = text_of(*chosen, key, rules_dir);
        std::string all;
        for (int n = chosen->value(key + "_repeat", 1); n > 0; --n) all += piece;
        return all;
    };
    write_all(STDERR_FILENO, repeated("stderr"));
    write_all(STDOUT_FILENO, repeated("stdout"));
    // The caller dies with the call done but its answer unread, as in a crash.
    if (chosen->value("kill_caller", false)) ::kill(::getppid(), SIGKILL);
    return chosen->value("exit", 0);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Unreadable JSON, a wrong value type or a failed file operation arrives here as an
        // exception. Status 98 keeps that apart from 97, where the rules were fine but none
        // matched.
        return run(argc, argv);
    } catch (const std::exception& e) {
        write_all(STDERR_FILENO, std::string("fake gh: bad rules: ") + e.what() + "\n");
        return 98;
    }
}
