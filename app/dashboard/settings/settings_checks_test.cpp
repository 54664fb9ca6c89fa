#include "app/dashboard/settings/settings_checks.h"

#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace parvelo {
namespace {

using gh_testing::FakeGh;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::LoopbackTls;

const std::string found_acme = R"({"data":{"organization":{"projectV2":{"id":"PVT_acme3"}}}})";

// Builds the whole argument as gh receives it, "query=" included, so a changed blank in the
// production query text fails the comparison. The number is text, which lets a case state exactly
// the digits expected.
std::string org_query(const std::string& login, const std::string& number) {
    return "query={ organization(login: \"" + login + "\") { projectV2(number: " + number + ") { id } } }";
}

class ProjectUrl : public ::testing::Test {
protected:
    FakeGh gh_;
    // Makes a new runner for the fake's path on each call. It captures the fixture, so it may only
    // be used while the test object lives.
    GhLocator locate_ = [this] { return std::optional<GhRunner>(GhRunner(gh_.gh_path().string())); };
};

TEST_F(ProjectUrl, AcceptedFormsAskGhForTheOwnersProject) {
    struct Case {
        std::string url;
        std::vector<std::string> args;
    };
    // Each address is paired with the exact call it must lead to. "+3" has to arrive as 3, parts
    // after the number such as "/views/2" are dropped, and 4294967295 and 0 are the two ends of
    // the accepted range.
    const std::vector<Case> cases = {
        {"https://github.com/orgs/acme/projects/3", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/orgs/acme/projects/3///", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"  https://github.com/orgs/acme/projects/3/ \n", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/orgs/acme/projects/+3", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/orgs/acme/projects/4294967295", {"api", "graphql", "-f", org_query("acme", "4294967295")}},
        {"https://github.com/orgs/acme/projects/3/views/2", {"api", "graphql", "-f", org_query("acme", "3")}},
        // As the address bar gives it: the query and the fragment are no part of the path.
        {"https://github.com/orgs/acme/projects/3?pane=info", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/orgs/acme/projects/3/?pane=info&itemId=9", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/orgs/acme/projects/3/views/2?filterQuery=a%2Fb#top",
         {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/orgs/acme/projects/3#", {"api", "graphql", "-f", org_query("acme", "3")}},
        {"https://github.com/users/octo/projects/12?pane=info",
         {"api", "graphql", "-f", "query={ user(login: \"octo\") { projectV2(number: 12) { id } } }"}},
        {"https://github.com/orgs/a-c-1/projects/0", {"api", "graphql", "-f", org_query("a-c-1", "0")}},
        {"https://github.com/users/octo/projects/12",
         {"api", "graphql", "-f", "query={ user(login: \"octo\") { projectV2(number: 12) { id } } }"}},
    };
    for (const auto& c : cases) {
        // Without this the count of one below would hold only for the first address.
        gh_.clear_calls();
        // One answer carries an organization and a user with different ids, so the id that comes
        // back shows which of the two keys was followed.
        gh_.set_rules(nlohmann::json::array(
            {{{"prefix", {"api", "graphql"}},
              {"stdout", R"({"data":{"organization":{"projectV2":{"id":"PVT_o"}},"user":{"projectV2":{"id":"PVT_u"}}}})"}}}));
        const auto node = parse_project_url(c.url, locate_);
        ASSERT_TRUE(node.has_value()) << c.url << ": " << node.error();
        EXPECT_EQ(*node, c.url.find("/users/") != std::string::npos ? "PVT_u" : "PVT_o") << c.url;
        ASSERT_EQ(gh_.calls().size(), 1U) << c.url;
        EXPECT_EQ(gh_.calls()[0].args, c.args) << c.url;
    }
}

TEST_F(ProjectUrl, RejectedTextsNeverRunGh) {
    const std::string hint = "Enter a GitHub project URL like https://github.com/orgs/MyOrg/projects/1";
    // The expected text shows which check stopped the address. "orgs/acme/projects" lacks only its
    // number and is told so, while "users/octo/projects" is a format error because the user form
    // requires three parts. A number error quotes the text as typed, sign included, but without a
    // query such as "?pane=info".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", hint},
        {"   ", hint},
        {"http://github.com/orgs/acme/projects/3", hint},
        {"https://gitlab.com/orgs/acme/projects/3", hint},
        {"https://github.com/enterprises/acme/projects/3", hint},
        {"pvt_lowercase", hint},
        {"https://github.com/orgs/acme", "Invalid org project URL format"},
        {"https://github.com/orgs/acme/boards/3", "Invalid org project URL format"},
        {"https://github.com/orgs/acme/projects", "Invalid project number: ''"},
        {"https://github.com/orgs/acme/projects/", "Invalid project number: ''"},
        {"https://github.com/orgs/acme/projects?number=3", "Invalid project number: ''"},
        {"https://github.com/orgs/acme/projects/3x?pane=info", "Invalid project number: '3x'"},
        {"https://github.com/orgs/acme/projects/3a", "Invalid project number: '3a'"},
        {"https://github.com/orgs/acme/projects/-3", "Invalid project number: '-3'"},
        {"https://github.com/orgs/acme/projects/-0", "Invalid project number: '-0'"},
        {"https://github.com/orgs/acme/projects/+", "Invalid project number: '+'"},
        {"https://github.com/orgs/acme/projects/4294967296", "Invalid project number: '4294967296'"},
        {"https://github.com/users/octo/projects", "Invalid user project URL format"},
        {"https://github.com/users/octo", "Invalid user project URL format"},
        {"https://github.com/users/octo/projects/x", "Invalid project number: 'x'"},
        // Logins that could change the query text or are no GitHub login.
        {R"(https://github.com/orgs/a") { viewer { login } } #/projects/3)", "Invalid org project URL format"},
        {"https://github.com/orgs/ac me/projects/3", "Invalid org project URL format"},
        {"https://github.com/orgs/-acme/projects/3", "Invalid org project URL format"},
        {"https://github.com/orgs/acme-/projects/3", "Invalid org project URL format"},
        {"https://github.com/orgs/ac--me/projects/3", "Invalid org project URL format"},
        {"https://github.com/orgs//projects/3", "Invalid org project URL format"},
        {"https://github.com/orgs/" + std::string(40, 'a') + "/projects/3", "Invalid org project URL format"},
        {"https://github.com/users/o\\u0022/projects/3", "Invalid user project URL format"},
    };
    for (const auto& [url, message] : cases) {
        const auto node = parse_project_url(url, locate_);
        ASSERT_FALSE(node.has_value()) << url;
        EXPECT_EQ(node.error(), message) << url;
    }
    // Checked once after the loop: no call was cleared in between, so a single run of gh for one
    // of the addresses would show here.
    EXPECT_TRUE(gh_.calls().empty());
}

// The prefix alone is enough, since the text after it is not examined. A "?" or "#" stays in the
// id, unlike in an address.
TEST_F(ProjectUrl, NodeIdsComeBackUnchangedWithoutGh) {
    for (const std::string id : {"PVT_kwDOABCD", "PVT_", "PVT_ with blanks/", "PVT_a?b#c"}) {
        const auto node = parse_project_url(id, locate_);
        ASSERT_TRUE(node.has_value()) << id;
        // Trailing slashes are removed before the prefix decides the branch, so this one id loses
        // its slash while its inner blanks stay.
        EXPECT_EQ(*node, id == "PVT_ with blanks/" ? "PVT_ with blanks" : id);
    }
    EXPECT_TRUE(gh_.calls().empty());
}

// Tries both sides of the length limit, 39 and 40, with a character that is otherwise valid, so
// that length alone decides. Underscore and dot are refused although they are common in names
// elsewhere.
TEST_F(ProjectUrl, LoginsUpToThirtyNineCharactersAreAccepted) {
    EXPECT_TRUE(is_github_login(std::string(39, 'a')));
    EXPECT_FALSE(is_github_login(std::string(40, 'a')));
    EXPECT_TRUE(is_github_login("A1-b2"));
    EXPECT_FALSE(is_github_login("a_b"));
    EXPECT_FALSE(is_github_login("a.b"));
}

TEST_F(ProjectUrl, GhOutcomesBecomeTheDialogsMessages) {
    const std::string url = "https://github.com/orgs/acme/projects/3";
    struct Case {
        nlohmann::json rule;
        std::string message;
    };
    // The first three cases exit normally but hold no usable id: a null project, a missing owner
    // key, and an id that is a number. The last two fail by exit status; the error output is
    // trimmed, and with none the message ends after the colon.
    const std::vector<Case> cases = {
        {{{"stdout", R"({"data":{"organization":{"projectV2":null}}})"}},
         "Project not found. Check the URL and your gh CLI permissions."},
        {{{"stdout", R"({"data":{}})"}}, "Project not found. Check the URL and your gh CLI permissions."},
        {{{"stdout", R"({"data":{"organization":{"projectV2":{"id":7}}}})"}},
         "Project not found. Check the URL and your gh CLI permissions."},
        {{{"exit", 1}, {"stderr", "  HTTP 401: Bad credentials\n"}}, "gh CLI error: HTTP 401: Bad credentials"},
        {{{"exit", 4}}, "gh CLI error: "},
    };
    for (const auto& c : cases) {
        // Copied because the cases are const; the prefix is the same for all of them and is added
        // here.
        auto rule = c.rule;
        rule["prefix"] = {"api", "graphql"};
        gh_.set_rules(nlohmann::json::array({rule}));
        const auto node = parse_project_url(url, locate_);
        ASSERT_FALSE(node.has_value()) << c.rule.dump();
        EXPECT_EQ(node.error(), c.message);
    }

    // Only the start of the message is compared, as the rest is the JSON library's own wording.
    gh_.set_rules(nlohmann::json::array({{{"prefix", {"api", "graphql"}}, {"stdout", "not json"}}}));
    const auto unparsed = parse_project_url(url, locate_);
    ASSERT_FALSE(unparsed.has_value());
    EXPECT_TRUE(unparsed.error().starts_with("Failed to parse gh response: ")) << unparsed.error();

    // A good answer under the same address shows that the failures above came from gh's answers
    // and not from the URL.
    gh_.set_rules(nlohmann::json::array({{{"prefix", {"api", "graphql"}}, {"stdout", found_acme}}}));
    EXPECT_EQ(parse_project_url(url, locate_), "PVT_acme3");
}

TEST_F(ProjectUrl, MissingOrUnstartableGhIsReported) {
    const auto url = "https://github.com/orgs/acme/projects/3";
    // An empty result from the locator is how a machine without gh looks to the check.
    EXPECT_EQ(parse_project_url(url, [] { return std::optional<GhRunner>(); }).error(),
              "gh CLI not found. Install from https://cli.github.com");
    // Here a runner exists but its program does not, so the run fails without an exit status and
    // takes a different message from a missing gh.
    const auto unstartable =
        parse_project_url(url, [] { return std::optional<GhRunner>(GhRunner("/nonexistent/gh")); });
    ASSERT_FALSE(unstartable.has_value());
    EXPECT_TRUE(unstartable.error().starts_with("Failed to run gh CLI: ")) << unstartable.error();
}

// The Shopify test against an HTTPS loopback shop trusted through its CA file.
class ShopifyTest : public ::testing::Test {
protected:
    // Must stay declared before the probe, whose initializer asks this server for its address;
    // members are built in declaration order.
    LoopbackServer shop_{LoopbackTls::fixture()};
    ShopifyProbe probe_{shop_.base_url(), LoopbackTls::fixture().cert_file};
    const std::string path_ = "/admin/api/2024-01/shop.json";
};

TEST_F(ShopifyTest, StatusesMapToTheThreeMessages) {
    // An empty message means success. 302 is in that group because only statuses from 400 up count
    // as errors, and 401 is the one error status with its own wording.
    const std::vector<std::pair<int, std::optional<std::string>>> cases = {
        {200, std::nullopt},
        {302, std::nullopt},
        {401, "Invalid token \u2014 check your Shopify access token"},
        {403, "Shopify API error (403)"},
        {404, "Shopify API error (404)"},
        {500, "Shopify API error (500)"},
    };
    for (const auto& [status, message] : cases) {
        // Starts each status with an empty record, so the single request counted below belongs to
        // this pass.
        shop_.clear_requests();
        shop_.on_get(path_, CannedResponse{}.with_status(status).with_body("{}"));
        const auto tested = test_shopify_connection("my-store", "shpat_1", probe_);
        if (message) {
            ASSERT_FALSE(tested.has_value()) << status;
            EXPECT_EQ(tested.error(), *message);
        } else {
            // The error is read only if the expectation fails, which is when there is one; reading
            // it on a success would be undefined.
            EXPECT_TRUE(tested.has_value()) << status << ": " << tested.error();
        }
        ASSERT_EQ(shop_.request_count(), 1U);
        EXPECT_EQ(shop_.requests()[0].header("X-Shopify-Access-Token"), "shpat_1");
    }
}

TEST_F(ShopifyTest, NoAnswerIsAConnectionErrorAndABadSlugSendsNothing) {
    const std::string connection = "Connection error \u2014 check your network and store slug";
    // The certificate is not trusted without the CA file: TLS fails.
    EXPECT_EQ(test_shopify_connection("my-store", "t", ShopifyProbe{shop_.base_url(), std::nullopt}).error(),
              connection);
    // The probe still points at the working server here, so the connection error can only come
    // from the slug check. The slugs cover empty, upper case, a dot with a slash, a leading hyphen
    // and a blank.
    for (const std::string slug : {"", "My-Store", "evil.com/x?", "-store", "a b"}) {
        EXPECT_EQ(test_shopify_connection(slug, "t", probe_).error(), connection) << slug;
    }
    // Covers both halves of the test: the failed TLS handshake delivered no HTTP request, and the
    // bad slugs were refused before a connection.
    EXPECT_EQ(shop_.request_count(), 0U);
}

TEST_F(ShopifyTest, GivesUpAfterEightSeconds) {
    // The answer would come after 12 seconds, well past the 8 second limit, so only the time-out
    // can end the call.
    shop_.on_get(path_, CannedResponse{}.with_body("{}").with_delay(std::chrono::seconds(12)));
    const auto started = std::chrono::steady_clock::now();
    const auto tested = test_shopify_connection("my-store", "t", probe_);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(tested.error(), "Connection error \u2014 check your network and store slug");
    // The lower bound sits 100 ms under the limit to allow for timer differences and rules out an
    // early failure such as a refused connection. The upper bound, still below the 12 second
    // delay, shows that the call did not wait for the answer.
    EXPECT_GE(waited, std::chrono::milliseconds(7900));
    EXPECT_LT(waited, std::chrono::milliseconds(10000));
}

}  // namespace
}  // namespace parvelo
