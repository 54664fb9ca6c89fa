/*
 * Runs both clients against a fake gh and compares their results, command lines and request
 * bodies. A test sets rules that say what gh prints and how it exits, calls a client, then reads
 * the recorded calls. In the rules, "has" and "prefix" pick a command by its arguments, while
 * "stdout", "stderr" and "exit" form the answer. Recorded calls pile up across rule changes until
 * clear_calls, so the order of the steps in a test matters. The base64 functions are tested
 * directly, without the fake.
 */
#include "integrations/github/branch_stores.h"

#include "integrations/github/testing/fake_gh.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// Repeats repo_prefix, which is local to the implementation file; a change of repository must be
// made in both places.
const std::string Repo = "repos/Kestrova/ulvane-outgoing/";

// GoogleTest builds a new fixture for each test, so rules and recorded calls do not carry over
// from one to the next.
class BranchStoresTest : public ::testing::Test {
protected:
    // Must stay declared before the clients: members are initialized in this order, and both take
    // the fake's path.
    gh_testing::FakeGh fake;
    // Passing a runner skips create and its search, so an installed gh plays no part.
    AvatarBranchClient avatars{GhRunner(fake.gh_path())};
    ProductImagesBranchClient images{GhRunner(fake.gh_path())};

    /** Body-file arguments vary per run; they read as "<file:NAME>". */
    std::vector<Args> calls() const { return fake.normalized_arg_lists(); }
};

TEST_F(BranchStoresTest, ReadingAFileGivesItsShaOrNoneWhenAbsent) {
    struct Case {
        json rule;
        std::expected<std::optional<std::string>, std::string> result;
    };
    // Covers a sha, valid JSON without one, a JSON array, "not found" on either stream, and a real
    // error. The 401 case must stay an error: read as absence, it would lead a caller to upload as
    // if the file were new. The content "x" is not valid base64, which shows that get_sha does not
    // decode it.
    const std::vector<Case> cases = {
        {{{"stdout", R"({"sha":"abc","content":"x"})"}}, std::optional<std::string>("abc")},
        {{{"stdout", R"({"content":"x"})"}}, std::optional<std::string>()},
        {{{"stdout", "[1]"}}, std::optional<std::string>()},
        {{{"exit", 1}, {"stderr", "gh: Not Found (HTTP 404)"}}, std::optional<std::string>()},
        {{{"exit", 1}, {"stdout", R"({"message":"Not Found","status":"404"})"}}, std::optional<std::string>()},
        {{{"exit", 1}, {"stderr", "HTTP 401: Bad credentials"}}, std::unexpected("gh api error: HTTP 401: Bad credentials")},
    };
    for (const auto& c : cases) {
        fake.set_rules(json::array({c.rule}));
        EXPECT_EQ(avatars.get_avatar_sha("123456789012345678"), c.result) << c.rule.dump();
    }
    // A cut-off object makes the parser throw. Only the prefix is compared, since the rest of the
    // text comes from the JSON library.
    fake.reply_always("{");
    const auto bad = images.get_product_image_sha("p-1");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().starts_with("Failed to parse contents response: ")) << bad.error();
    // The first call belongs to the loop and the last to the product image, so this pair checks
    // the path of both stores.
    EXPECT_EQ(calls().front(), (Args{"api", Repo + "contents/avatars/123456789012345678.png?ref=recipient-avatars"}));
    EXPECT_EQ(calls().back(), (Args{"api", Repo + "contents/images/p-1.jpg?ref=product-images"}));
}

TEST_F(BranchStoresTest, UploadSendsTheCompactBodyThroughItsFile) {
    fake.reply_always(R"({"content":{"sha":"new-sha"}})");
    // Six bytes form two full groups, "iVBO" and "RwD/", without padding. 0x00 and 0xff show that
    // the bytes are not handled as text.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x00, 0xff};
    EXPECT_EQ(avatars.upload_avatar("42", png, std::nullopt), std::string("new-sha"));
    // An empty image still sends "content" as an empty string, and the given sha adds the fourth
    // key. The upper-case A in the UUID must reach the path unchanged.
    EXPECT_EQ(images.upload_product_image("9b2f5a9e-0000-4000-8000-00000000000A", {}, "old-sha"),
              std::string("new-sha"));
    const auto recorded = fake.calls();
    // Stops the test here if a call is missing, before the elements are indexed.
    ASSERT_EQ(recorded.size(), 2U);
    EXPECT_EQ(gh_testing::normalized_args(recorded[0].args),
              (Args{"api", "--method", "PUT", Repo + "contents/avatars/42.png", "--input", "<file:avatar-upload-42.json>"}));
    // Comparing the whole text fixes the key order and the absence of spaces as well as the
    // values.
    EXPECT_EQ(recorded[0].body,
              R"({"branch":"recipient-avatars","content":"iVBORwD/","message":"chore(avatars): update 42"})");
    EXPECT_EQ(gh_testing::normalized_args(recorded[1].args),
              (Args{"api", "--method", "PUT", Repo + "contents/images/9b2f5a9e-0000-4000-8000-00000000000A.jpg",
                    "--input", "<file:product-image-upload-9b2f5a9e-0000-4000-8000-00000000000A.json>"}));
    EXPECT_EQ(recorded[1].body, R"({"branch":"product-images","content":"","message":)"
                                R"("chore(product-images): update 9b2f5a9e-0000-4000-8000-00000000000A","sha":"old-sha"})");
}

TEST_F(BranchStoresTest, UploadFailuresAreNamed) {
    // The last three replies come with exit status 0, so they show that a good status alone does
    // not make an upload succeed. A numeric sha is treated like a missing one.
    const std::vector<std::pair<json, std::string>> cases = {
        {{{"exit", 1}, {"stderr", "HTTP 409 conflict"}}, "Failed to upload avatar: HTTP 409 conflict"},
        {{{"stdout", "{}"}}, "Missing '/content/sha' in upload response"},
        {{{"stdout", R"({"content":{"sha":5}})"}}, "Missing '/content/sha' in upload response"},
        {{{"stdout", "oops"}}, "Failed to parse upload response: "},
    };
    for (const auto& [rule, prefix] : cases) {
        fake.set_rules(json::array({rule}));
        const auto r = avatars.upload_avatar("42", {1}, std::nullopt);
        // Must be an ASSERT, because reading error() from a result that holds a value is undefined
        // behaviour.
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().starts_with(prefix)) << r.error();
    }
    // The same kind of failure through the other client shows that the prefix comes from the
    // layout.
    fake.reply_always("", 1, "boom");
    EXPECT_EQ(images.upload_product_image("p", {1}, std::nullopt).error(), "Failed to upload product image: boom");
}

TEST_F(BranchStoresTest, DownloadDecodesTheLineBrokenContent) {
    struct Case {
        json rule;
        std::expected<std::optional<BranchFile>, std::string> result;  // error: expected prefix
    };
    // In the raw strings, \n and \r stay escapes that the JSON parser turns into line breaks. With
    // "\r\n" only the '\n' is removed, which leaves 9 characters and so an invalid length; "iVB"
    // fails the same way with 3. Empty content gives a file without bytes, whereas a 404 gives no
    // file.
    const std::vector<Case> cases = {
        {{{"stdout", R"({"sha":"s1","content":"iVBO\nRwD/\n"})"}},
         std::optional<BranchFile>(BranchFile{{0x89, 'P', 'N', 'G', 0x00, 0xff}, "s1"})},
        {{{"stdout", R"({"sha":"s2","content":""})"}}, std::optional<BranchFile>(BranchFile{{}, "s2"})},
        {{{"exit", 1}, {"stderr", "HTTP 404"}}, std::optional<BranchFile>()},
        {{{"stdout", R"({"sha":"s","content":"iVBO\r\nRwD/"})"}}, std::unexpected("Failed to decode base64 avatar content: ")},
        {{{"stdout", R"({"sha":"s","content":"iVB"})"}}, std::unexpected("Failed to decode base64 avatar content: ")},
        {{{"stdout", R"({"sha":"s"})"}}, std::unexpected("Missing 'content' field in contents response")},
        {{{"stdout", R"({"content":""})"}}, std::unexpected("Missing 'sha' field in contents response")},
        {{{"exit", 2}, {"stderr", "timeout"}}, std::unexpected("gh api error: timeout")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.dump());
        fake.set_rules(json::array({c.rule}));
        const auto got = avatars.download_avatar("7");
        // A success is compared in full, bytes and sha; a failure by its prefix, because the
        // decoder adds details after it.
        if (c.result) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, *c.result);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().starts_with(c.result.error())) << got.error();
        }
    }
}

TEST_F(BranchStoresTest, EnsureBranchCreatesAnOrphanCommitAndItsRef) {
    // The sha has digits only and a leading zero, so sending it as a typed field would change it.
    // The last check of this test expects it back unchanged.
    const json commit_rule = {{"has", {Repo + "git/commits"}}, {"stdout", R"({"sha":"0123456789"})"}};
    struct Case {
        std::string name;
        json rules;
        // The number of gh runs shows where the work stopped: 1 after the probe, 2 after the
        // commit, 3 after the ref.
        std::size_t runs;
        std::expected<void, std::string> result;
    };
    // "git/refs" is not contained in "git/ref/heads/...", so the rules for the probe and for the
    // new ref do not mix. "HTTP 422" on stderr is accepted with exit status 1 and refused with 2,
    // while "Reference already exists" on stdout is accepted even with 2.
    const std::vector<Case> cases = {
        {"branch_exists", json::array({{{"stdout", "{}"}}}), 1, {}},
        {"created", json::array({{{"has", {Repo + "git/ref/heads/recipient-avatars"}}, {"exit", 1}, {"stderr", "HTTP 404"}},
                                 commit_rule,
                                 {{"has", {Repo + "git/refs"}}, {"stdout", "{}"}}}),
         3, {}},
        {"ref_already_exists_422", json::array({{{"prefix", {"api", Repo + "git/ref/heads/recipient-avatars"}}, {"exit", 1}},
                                                commit_rule,
                                                {{"has", {Repo + "git/refs"}}, {"exit", 1}, {"stderr", "HTTP 422"}}}),
         3, {}},
        {"ref_already_exists_text", json::array({{{"prefix", {"api", Repo + "git/ref/heads/recipient-avatars"}}, {"exit", 1}},
                                                 commit_rule,
                                                 {{"has", {Repo + "git/refs"}}, {"exit", 2},
                                                  {"stdout", R"({"message":"Reference already exists"})"}}}),
         3, {}},
        {"ref_refused", json::array({{{"prefix", {"api", Repo + "git/ref/heads/recipient-avatars"}}, {"exit", 1}},
                                     commit_rule,
                                     {{"has", {Repo + "git/refs"}}, {"exit", 2}, {"stderr", "HTTP 422"}}}),
         3, std::unexpected("Failed to create recipient-avatars branch ref: HTTP 422")},
        {"commit_refused", json::array({{{"prefix", {"api", Repo + "git/ref/heads/recipient-avatars"}}, {"exit", 1}},
                                        {{"has", {Repo + "git/commits"}}, {"exit", 1}, {"stderr", "no rights"}}}),
         2, std::unexpected("Failed to create orphan commit: no rights")},
        {"commit_without_sha", json::array({{{"prefix", {"api", Repo + "git/ref/heads/recipient-avatars"}}, {"exit", 1}},
                                            {{"has", {Repo + "git/commits"}}, {"stdout", "{}"}}}),
         2, std::unexpected("Missing 'sha' in commit response")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the count below would include the runs of earlier cases.
        fake.clear_calls();
        fake.set_rules(c.rules);
        EXPECT_EQ(avatars.ensure_avatar_branch(), c.result);
        EXPECT_EQ(fake.calls().size(), c.runs);
    }
    fake.clear_calls();
    // Takes the "created" case by its index, so it must stay second in the list.
    fake.set_rules(cases[1].rules);
    ASSERT_TRUE(avatars.ensure_avatar_branch().has_value());
    const auto recorded = fake.calls();
    ASSERT_EQ(recorded.size(), 3U);
    EXPECT_EQ(gh_testing::normalized_args(recorded[1].args),
              (Args{"api", "--method", "POST", Repo + "git/commits", "--input", "<file:par-velo-orphan-commit.json>"}));
    // The keys keep the order in which they were inserted; a sorting JSON type would put "parents"
    // before "tree".
    EXPECT_EQ(recorded[1].body, R"({"message":"chore: initialize recipient-avatars orphan branch",)"
                                R"("tree":"4b825dc642cb6eb9a060e54bf8d69288fbee4904","parents":[]})");
    // This call has no body file, so its arguments can be compared without normalizing.
    EXPECT_EQ(recorded[2].args, (Args{"api", "--method", "POST", Repo + "git/refs", "-f",
                                      "ref=refs/heads/recipient-avatars", "-f", "sha=0123456789"}));
}

TEST_F(BranchStoresTest, ProductImagesBranchUsesItsOwnConstants) {
    // The ref fails without any sign of 422 or of an existing reference, so the error must come
    // through with the product store's prefix.
    fake.set_rules(json::array({{{"has", {Repo + "git/ref/heads/product-images"}}, {"exit", 1}},
                                {{"has", {Repo + "git/commits"}}, {"stdout", R"({"sha":"c"})"}},
                                {{"has", {Repo + "git/refs"}}, {"exit", 1}, {"stderr", "nope"}}}));
    EXPECT_EQ(images.ensure_product_images_branch().error(), "Failed to create product-images branch ref: nope");
    const auto recorded = fake.calls();
    ASSERT_EQ(recorded.size(), 3U);
    EXPECT_EQ(gh_testing::normalized_args(recorded[1].args).back(),
              "<file:par-velo-product-images-orphan-commit.json>");
    EXPECT_EQ(recorded[1].body, R"({"message":"chore: initialize product-images orphan branch",)"
                                R"("tree":"4b825dc642cb6eb9a060e54bf8d69288fbee4904","parents":[]})");
    // Index 5 is the value after the first "-f": api, --method, POST and the path come before it.
    EXPECT_EQ(recorded[2].args.at(5), "ref=refs/heads/product-images");
    EXPECT_EQ(ProductImagesBranchClient::product_image_url("p-1"),
              "https://raw.githubusercontent.com/Kestrova/ulvane-outgoing/product-images/images/p-1.jpg");
}

TEST_F(BranchStoresTest, IdsThatAreNoSafePathSegmentAreRefusedAndNothingRuns) {
    // With this reply a read would succeed, so a refused read can only come from the id check.
    fake.reply_always(R"({"sha":"s","content":""})");
    // Includes 21 digits, one over the limit, and a trailing line break after a valid digit.
    for (const std::string& bad : std::vector<std::string>{"", "12a", "1/2", "../1", "1 2", "-5", "123456789012345678901", "1\n"}) {
        EXPECT_FALSE(avatars.get_avatar_sha(bad).has_value()) << bad;
        EXPECT_FALSE(avatars.download_avatar(bad).has_value()) << bad;
        EXPECT_FALSE(avatars.upload_avatar(bad, {1}, std::nullopt).has_value()) << bad;
    }
    // Covers separators, query and fragment marks, an escaped slash, both directory names, a
    // control character and 129 characters, one over the limit.
    for (const std::string& bad : std::vector<std::string>{"", "a/b", "a\\b", "a:b", "a?b", "a#b", "a%2f", ".", "..", "a b", "x\x01",
                                  std::string(129, 'a')}) {
        const auto r = images.upload_product_image(bad, {1}, std::nullopt);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_TRUE(r.error().starts_with("Refused id ")) << r.error();
        EXPECT_FALSE(images.get_product_image_sha(bad).has_value()) << bad;
    }
    // The refusals must come before gh is started, so nothing at all may be recorded.
    EXPECT_TRUE(fake.calls().empty());
    // Accepted ids, so that the rules are not merely strict: upper-case hex, each allowed
    // punctuation mark, and a 17-digit user id.
    EXPECT_TRUE(is_valid_product_id("9B2F5A9E-0000-4000-8000-000000000001"));
    EXPECT_TRUE(is_valid_product_id("shopify-123_v2.1~"));
    EXPECT_TRUE(is_valid_discord_user_id("80351110224678912"));
}

TEST(Base64, EncodesAndDecodesStrictly) {
    // Lengths 0 to 3 cover each form of padding. The last entry gives the indexes 62 and 63, the
    // two symbols that are neither letters nor digits.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, ""}, {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"}, {{0xfb, 0xff, 0xbf}, "+/+/"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_EQ(base64_decode(text), bytes) << text;
    }
    // In order: padding missing, a symbol after padding, padding in second place, spare bits that
    // are not zero, a line break, a character of the URL alphabet, and padding at the start.
    for (const std::string& bad : std::vector<std::string>{"Zg", "Zg=a", "Z===", "Zh==", "Zm9v\n", "Zm-v", "=Zm9"}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace parvelo
