/*
 * Checks how a user's avatar gets from the image service into a PNG file in the cache folder, and
 * what stays behind when a step fails. Each fixture test gets a fresh temporary root, set as
 * XDG_CONFIG_HOME, and a local server in place of the image host. Together the cases fix the order
 * inside fetch_avatar_to_cache: hash and id are checked first, then the folder is made, then the
 * picture is requested, and the file is replaced last. A failure therefore leaves just the traces
 * of the steps before it.
 */
#include "integrations/discord/avatar_cache.h"

#include "integrations/http/testing/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace parvelo {
namespace {

using testing::CannedResponse;
using testing::LoopbackServer;

namespace fs = std::filesystem;

// Reads in binary so that line ends and zero bytes compare unchanged. A file that cannot be opened
// also gives "", so a test that expects an empty file has to check the folder listing as well.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified, so the names are sorted before tests compare them. Subfolders
// are listed too, and a missing folder throws.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class AvatarCache : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "parvelo-avatar-test-XXXXXX").string();
        // mkdtemp replaces the six X in the buffer itself, so it needs the mutable string, and
        // root_ is set from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
        cache_dir_ = root_ / "Parvelo" / "avatars";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    [[nodiscard]] DiscordEndpoints endpoints() const {
        return DiscordEndpoints{.api_base = server_.base_url(), .cdn_base = server_.base_url()};
    }

    LoopbackServer server_;
    fs::path root_;
    fs::path cache_dir_;
};

TEST_F(AvatarCache, FolderAndPathLiveUnderTheRoamingParveloFolder) {
    EXPECT_EQ(avatar_cache_dir(), cache_dir_);
    EXPECT_EQ(avatar_cache_path("123"), cache_dir_ / "123.png");
    EXPECT_FALSE(fs::exists(cache_dir_));
}

TEST_F(AvatarCache, OnlyAllDigitIdsNameAFile) {
    // Separators, dots, a colon or query characters could change which file or URL the id names,
    // so one character outside 0-9 is enough to give no path. The empty id is refused too.
    for (const std::string id : {"", "../123", "12/3", "12\\3", "c:x", "1?", "1#", "%2e", "1\n", "abc", ".."}) {
        EXPECT_FALSE(avatar_cache_path(id).has_value()) << id;
    }
}

TEST_F(AvatarCache, NoRoamingFolderNamesNoPath) {
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The value is copied before unsetenv, since the pointer from getenv may not stay valid once
    // the environment changes.
    const std::string saved_home = home != nullptr ? home : "";
    ::unsetenv("HOME");
    EXPECT_FALSE(avatar_cache_dir().has_value());
    EXPECT_FALSE(avatar_cache_path("1").has_value());
    auto fetched = fetch_avatar_to_cache("1", "abc", endpoints());
    // HOME is put back before the first ASSERT, which on failure would leave the test early and
    // keep HOME hidden from later tests in the process.
    if (!saved_home.empty()) {
        ::setenv("HOME", saved_home.c_str(), 1);
    }
    ASSERT_FALSE(fetched.has_value());
    EXPECT_EQ(fetched.error(), "Cannot determine avatar cache directory");
    EXPECT_EQ(server_.request_count(), 0U);
}

TEST_F(AvatarCache, DownloadsPngSize256AndWritesTheFile) {
    // The explicit length 16 keeps the two zero bytes; without it the string would end before the
    // first one, after 8 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    server_.on_get("/avatars/123456/a_0f9e.png", CannedResponse{}.with_body(png).with_content_type("image/png"));
    auto path = fetch_avatar_to_cache("123456", "a_0f9e", endpoints());
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, cache_dir_ / "123456.png");
    EXPECT_EQ(read_file(*path), png);
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target, "/avatars/123456/a_0f9e.png?size=256");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_EQ(names_in(cache_dir_), std::vector<std::string>{"123456.png"});
}

TEST_F(AvatarCache, SecondFetchReplacesTheFileAndEmptyBodyIsWritten) {
    server_.on_get("/avatars/7/abc.png", CannedResponse{}.with_body("first").with_content_type("image/png"));
    auto first = fetch_avatar_to_cache("7", "abc", endpoints());
    ASSERT_TRUE(first.has_value()) << first.error();
    // Registering the same path again replaces the earlier answer. The file is named after the
    // user id, so both fetches end at 7.png and the second must cut the five bytes of "first" down
    // to none.
    server_.on_get("/avatars/7/abc.png", CannedResponse{}.with_body("").with_content_type("image/png"));
    auto second = fetch_avatar_to_cache("7", "abc", endpoints());
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(read_file(*second), "");
    EXPECT_EQ(names_in(cache_dir_), std::vector<std::string>{"7.png"});
}

struct RefusedCase {
    std::string user_id;
    std::string hash;
    std::string error;
};

class AvatarRefused : public AvatarCache, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(AvatarRefused, FailsBeforeAnyRequestOrFolder) {
    auto result = fetch_avatar_to_cache(GetParam().user_id, GetParam().hash, endpoints());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), GetParam().error);
    EXPECT_EQ(server_.request_count(), 0U);
    // The parent folder is tested, not just avatars, so a refusal may not leave even an empty
    // Parvelo behind.
    EXPECT_FALSE(fs::exists(root_ / "Parvelo"));
}

// The second case has both a bad id and an empty hash and expects the hash text, which fixes that
// the empty hash is tested before the id. "a_" fails because the prefix needs at least one
// hexadecimal digit after it.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AvatarRefused,
    ::testing::Values(RefusedCase{"1", "", "avatar_hash is empty \u2014 cannot build CDN URL"},
                      RefusedCase{"../1", "", "avatar_hash is empty \u2014 cannot build CDN URL"},
                      RefusedCase{"1/2", "abc", "Cannot determine avatar cache path"},
                      RefusedCase{"", "abc", "Cannot determine avatar cache path"},
                      RefusedCase{"1", "../x", "avatar_hash is not hexadecimal \u2014 cannot build CDN URL"},
                      RefusedCase{"1", "abc?size=4096", "avatar_hash is not hexadecimal \u2014 cannot build CDN URL"},
                      RefusedCase{"1", "a_", "avatar_hash is not hexadecimal \u2014 cannot build CDN URL"},
                      RefusedCase{"1", " abc", "avatar_hash is not hexadecimal \u2014 cannot build CDN URL"}));

TEST_F(AvatarCache, FailedDownloadKeepsTheOldFileAndLeavesTheFolder) {
    ASSERT_TRUE(write_avatar_to_cache("9", "old picture").has_value());
    server_.on_get("/avatars/9/abc.png", CannedResponse{}.with_status(404).with_body("{}"));
    auto result = fetch_avatar_to_cache("9", "abc", endpoints());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Failed to fetch avatar from Discord CDN: " + server_.base_url() +
                                  "/avatars/9/abc.png?size=256: status code 404");
    EXPECT_EQ(read_file(cache_dir_ / "9.png"), "old picture");
    EXPECT_EQ(names_in(cache_dir_), std::vector<std::string>{"9.png"});
}

TEST_F(AvatarCache, ATricklingDownloadEndsAtTheTransferLimitAndKeepsTheOldFile) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(write_avatar_to_cache("9", "old picture").has_value());
    // 4000 bytes sent 4 at a time, 50 ms apart, would take about 50 s. Data keeps arriving, so a
    // limit on silence would not fire; the limit on the whole transfer has to end it.
    server_.on_get("/avatars/9/abc.png", CannedResponse{}.with_body(std::string(4000, 'p')).with_trickle(4, 50ms));
    auto limited = endpoints();
    limited.transfer_timeout = 700ms;
    auto result = fetch_avatar_to_cache("9", "abc", limited);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Failed to fetch avatar from Discord CDN: " + server_.base_url() +
                                  "/avatars/9/abc.png?size=256: no full answer within 700 ms");
    EXPECT_EQ(read_file(cache_dir_ / "9.png"), "old picture");
}

TEST_F(AvatarCache, NotFoundLeavesTheFolderButNoFile) {
    server_.on_get("/avatars/9/abc.png", CannedResponse{}.with_status(404));
    ASSERT_FALSE(fetch_avatar_to_cache("9", "abc", endpoints()).has_value());
    // The folder is made before the download, so a 404 on an empty cache leaves it there with
    // nothing inside.
    EXPECT_TRUE(fs::is_directory(cache_dir_));
    EXPECT_TRUE(names_in(cache_dir_).empty());
}

TEST_F(AvatarCache, FailedWriteGivesWriteErrorAndLeavesNoTemporaryFile) {
    // A folder in the file's place makes the final rename fail, for root too.
    fs::create_directories(cache_dir_ / "9.png");
    server_.on_get("/avatars/9/abc.png", CannedResponse{}.with_body("png").with_content_type("image/png"));
    auto result = fetch_avatar_to_cache("9", "abc", endpoints());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Failed to write avatar to cache: ")) << result.error();
    // The one name left is the blocking folder itself, so no temporary file outlived the failed
    // rename.
    EXPECT_EQ(names_in(cache_dir_), std::vector<std::string>{"9.png"});
    EXPECT_TRUE(fs::is_directory(cache_dir_ / "9.png"));
}

TEST_F(AvatarCache, CacheFolderThatIsAFileGivesCreateError) {
    fs::create_directories(root_ / "Parvelo");
    std::ofstream(root_ / "Parvelo" / "avatars") << "not a folder";
    auto result = fetch_avatar_to_cache("9", "abc", endpoints());
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("Failed to create avatar cache dir: ")) << result.error();
    EXPECT_EQ(server_.request_count(), 0U);
}

TEST_F(AvatarCache, WriteAvatarToCacheCreatesTheFolderAndRefusesBadIds) {
    auto path = write_avatar_to_cache("42", "bytes");
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, cache_dir_ / "42.png");
    EXPECT_EQ(read_file(*path), "bytes");
    // Writing refuses a bad id by itself, without a fetch before it; the listing below shows that
    // the refused call added nothing.
    auto refused = write_avatar_to_cache("../42", "bytes");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Cannot determine avatar cache path");
    EXPECT_EQ(names_in(cache_dir_), std::vector<std::string>{"42.png"});
}

TEST(AvatarHash, HexadecimalWithOptionalAnimatedPrefix) {
    for (const std::string hash : {"abc123", "ABCDEF0", "a_0f", "0"}) {
        EXPECT_TRUE(is_avatar_hash(hash)) << hash;
    }
    // These break the form in different ways: no digits at all, a letter past f, a separator or
    // space, a prefix other than "a_", a doubled underscore.
    for (const std::string hash : {"", "a_", "xyz", "a_g", "ab/c", "ab c", "b_12", "a__12"}) {
        EXPECT_FALSE(is_avatar_hash(hash)) << hash;
    }
}

}  // namespace
}  // namespace parvelo
