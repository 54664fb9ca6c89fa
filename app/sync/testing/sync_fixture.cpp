/*
 * Builds scripted replies for a fake `gh` and the database fixture that sync tests run on. Tests
 * register replies by command name, and both registering methods store them in one map and then
 * regenerate the complete rule list from it. Clients are pointed at the fake's executable, and the
 * calls it recorded can be read back afterwards with run-specific paths masked.
 */
#include "app/sync/testing/sync_fixture.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace parvelo::testing_support {
namespace {

using nlohmann::json;

/** The FakeGh match conditions of one named command. */
json match_of(const std::string& command) {
    if (command == "issue-create") return {{"prefix", {"issue", "create"}}};
    if (command == "issue-comment") return {{"prefix", {"issue", "comment"}}};
    if (command == "issue-list") return {{"prefix", {"issue", "list"}}};
    if (command == "issue-view") return {{"prefix", {"issue", "view"}}};
    if (command == "issue-edit-title") return {{"prefix", {"issue", "edit"}}, {"has", {"--title"}}};
    // An edit that changes title and body together counts as "issue-edit-title", because "--title"
    // alone separates the two.
    if (command == "issue-edit-body") return {{"prefix", {"issue", "edit"}}, {"lacks", {"--title"}}};
    if (command == "api-subissues") return {{"prefix", {"api"}}, {"has_substring", {"sub_issues"}}};
    if (command == "api-id") return {{"prefix", {"api"}}, {"lacks", {"sub_issues"}}};
    throw std::invalid_argument("SyncGh: unknown command " + command);
}

}  // namespace

void SyncGh::answer(const std::string& command, int exit_status, std::string out, std::string err,
                    std::optional<int> nth) {
    (void)match_of(command);  // an unknown name fails here, not as a puzzling exit 97 later
    Reply reply{exit_status, std::move(out), std::move(err)};
    if (nth) {
        commands_[command].nth[*nth] = std::move(reply);
    } else {
        // Sets only the fallback: replies already given for particular calls stay and still come
        // first.
        commands_[command].every = std::move(reply);
    }
    write_rules();
}

void SyncGh::answer_then_kill_caller(const std::string& command) {
    (void)match_of(command);
    // Also serves any gap below a numbered reply, so those calls kill the caller too.
    commands_[command].every = Reply{0, {}, {}, true};
    write_rules();
}

std::string issue_comments_json(const std::vector<std::string>& bodies) {
    // Starting from an explicit array makes an empty `bodies` print {"comments":[]} instead of
    // null.
    json comments = json::array();
    for (const auto& body : bodies) comments.push_back({{"author", {{"login", "someone"}}}, {"body", body}});
    return json{{"comments", comments}}.dump();
}

void SyncGh::write_rules() {
    // The first matching rule answers, and a rule with "times" only its first calls:
    // so calls 0..n of a command get one single-use rule each, then the rule for every call.
    json rules = json::array();
    for (const auto& [command, answers] : commands_) {
        const auto rule = [name = command](const std::optional<Reply>& reply) {
            json r = match_of(name);
            if (reply) {
                r["exit"] = reply->exit_status;
                r["stdout"] = reply->out;
                r["stderr"] = reply->err;
                if (reply->kill_caller) r["kill_caller"] = true;
            } else {
                r["exit"] = 97;
                r["stderr"] = "fake gh: no rule for " + name + "\n";
            }
            return r;
        };
        // The map is sorted, so its last key is the highest numbered call. With only nth = 2
        // given, `counted` is 3: calls 0 and 1 exit 97, call 2 gets its reply, and later calls
        // exit 97 again.
        const int counted = answers.nth.empty() ? 0 : answers.nth.rbegin()->first + 1;
        for (int i = 0; i < counted; ++i) {
            const auto it = answers.nth.find(i);
            json single = rule(it != answers.nth.end() ? std::optional<Reply>(it->second) : answers.every);
            single["times"] = 1;
            rules.push_back(std::move(single));
        }
        rules.push_back(rule(answers.every));
    }
    fake_.set_rules(rules);
}

std::shared_ptr<const GhIssuesClient> SyncGh::client() const {
    return std::make_shared<const GhIssuesClient>(GhRunner(fake_.gh_path().string()));
}

std::vector<std::vector<std::string>> SyncGh::arg_lists() const {
    std::vector<std::vector<std::string>> lists;
    for (auto& call : fake_.calls()) {
        // Comparing `i + 1` avoids unsigned wraparound on an empty list and leaves a trailing
        // "--body-file" without a value untouched.
        for (std::size_t i = 0; i + 1 < call.args.size(); ++i) {
            if (call.args[i] == "--body-file") call.args[i + 1] = "<body-file>";
        }
        lists.push_back(std::move(call.args));
    }
    return lists;
}

void SyncFixture::SetUp() {
    auto opened = SqliteStore::open(home_.root() / "parvelo.db");
    // A failed assertion returns from SetUp here, leaving `store_` null.
    ASSERT_TRUE(opened.has_value()) << opened.error().debug_text();
    store_ = *opened;
}

}  // namespace parvelo::testing_support
