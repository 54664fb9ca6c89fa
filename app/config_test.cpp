/*
 * Holds `config.toml` to its rules from both ends: what a save puts on disk and what each kind of
 * text gives when read. The file tests run in a temporary home of their own, so they may write
 * broken text at `config_path()`, save over it and then list the folder to see what was left
 * beside it. The parse and render tests work on strings alone. One table of cases checks the place
 * and reason of a failed read and the copy the next save keeps; the other checks whether a text
 * loads and, where given, the exact message.
 */
#include "app/config.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/testing/temp_home.h"

namespace parvelo {
namespace {

// Binary mode keeps line ends and stray bytes as they are on disk. A file that does not open gives
// an empty string, so only a comparison with non-empty text shows that it exists.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the folders first, because tests write here before a save has made `Parvelo`. The stream
// is a temporary: it closes at the end of the statement, so the text is on disk before the next
// read.
void write_all(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Sets the optional keys too, so that a save writes all six lines.
AppConfig full_config() {
    return AppConfig{
        .shopify_store_slug = "kestrova-shop",
        .shopify_secret_ref = "wincred:shopify/token",
        .github_project_node_id = "PVT_kwDOABC",
        .github_project_url = "https://github.com/orgs/Kestrova/projects/3",
        .discord_bot_secret_ref = "wincred:discord/bot-token",
        .discord_guild_id = "112233",
    };
}

class ConfigFileTest : public ::testing::Test {
protected:
    testing_support::TempHome home;
};

TEST_F(ConfigFileTest, PathIsParveloFolderUnderRoamingDir) {
    const auto path = config_path();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, home.config_dir() / "Parvelo" / "config.toml");
}

TEST_F(ConfigFileTest, NoFileGivesNoConfiguration) { EXPECT_FALSE(load_config()); }

TEST_F(ConfigFileTest, SaveCreatesFolderAndWritesKeysInFixedOrder) {
    ASSERT_TRUE(save_config(full_config()));
    // Compares the file as text: a changed key order, spacing or last newline fails here, though
    // the value loaded back would still be equal.
    EXPECT_EQ(read_all(*config_path()),
              "shopify_store_slug = \"kestrova-shop\"\n"
              "shopify_secret_ref = \"wincred:shopify/token\"\n"
              "github_project_node_id = \"PVT_kwDOABC\"\n"
              "github_project_url = \"https://github.com/orgs/Kestrova/projects/3\"\n"
              "discord_bot_secret_ref = \"wincred:discord/bot-token\"\n"
              "discord_guild_id = \"112233\"\n");
    const auto loaded = load_config();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, full_config());
}

// Absent and empty are two states: absent leaves no line, empty writes `key = ""` and loads as
// present. `needs_discord_guild` relies on this, since an empty guild id means the user chose
// none.
TEST_F(ConfigFileTest, AbsentOptionalsAreNotWrittenAndEmptyOnesAre) {
    AppConfig config;
    config.shopify_store_slug = "s";
    config.github_project_node_id = "n";
    ASSERT_TRUE(save_config(config));
    // `shopify_secret_ref` was not set either, yet its line is written, with an empty value; only
    // the absent optionals leave no line.
    EXPECT_EQ(read_all(*config_path()),
              "shopify_store_slug = \"s\"\nshopify_secret_ref = \"\"\ngithub_project_node_id = \"n\"\n");
    EXPECT_EQ(load_config(), config);

    config.discord_guild_id = "";
    ASSERT_TRUE(save_config(config));
    const auto loaded = load_config();
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->discord_guild_id.has_value());
    EXPECT_EQ(*loaded->discord_guild_id, "");
    EXPECT_FALSE(loaded->discord_bot_secret_ref.has_value());
}

TEST_F(ConfigFileTest, SaveReplacesFileWholeAndLeavesNoTemporaryBehind) {
    write_all(*config_path(),
              "custom = [1, 2]\nshopify_store_slug = \"old\"\ngithub_project_node_id = \"n\"\n");
    // The old text has to load. If it did not, the save would keep a `.bad` copy and the folder
    // listing below would find two names.
    ASSERT_TRUE(load_config());
    ASSERT_TRUE(save_config(full_config()));
    const std::string text = read_all(*config_path());
    EXPECT_EQ(text.find("custom"), std::string::npos);
    EXPECT_EQ(text.find("old"), std::string::npos);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config_path()->parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // The whole listing is compared, so a leftover shows up whatever its name is.
    EXPECT_EQ(names, std::vector<std::string>{"config.toml"});
}

TEST_F(ConfigFileTest, FailedRenameLeavesNoTemporaryBehind) {
    // A folder (with content) where the file should be: the rename cannot replace it.
    write_all(*config_path() / "keep", "x");
    const auto result = save_config(full_config());
    ASSERT_FALSE(result);
    // Only the start is checked, which leaves the wording after it free to differ between systems.
    EXPECT_TRUE(result.error().starts_with("failed to write config: ")) << result.error();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(config_path()->parent_path())) {
        names.push_back(entry.path().filename().string());
    }
    // Here the one name is the folder that blocked the rename, so neither a temporary nor a `.bad`
    // copy is beside it.
    EXPECT_EQ(names, std::vector<std::string>{"config.toml"});
    EXPECT_TRUE(std::filesystem::exists(*config_path() / "keep"));
    EXPECT_FALSE(load_config());  // a folder is no configuration, and reading it does not throw
}

TEST_F(ConfigFileTest, BlockedFolderGivesCreateDirError) {
    write_all(home.config_dir() / "Parvelo", "a file where the folder should be");
    const auto result = save_config(full_config());
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("failed to create config dir: ")) << result.error();
}

// `line` counts from 1 and is empty where the failure has no line to point at, such as a key that
// is missing. `text` is a `std::string` because one case builds its megabyte at run time.
struct UnreadableCase {
    const char* name;
    std::string text;
    std::optional<std::size_t> line;
    std::string reason_starts;
};

// Takes the test base from `ConfigFileTest` and adds only the parameter. `TestWithParam` would
// bring a second `::testing::Test` base and make its members ambiguous.
class UnreadableConfigTest : public ConfigFileTest, public ::testing::WithParamInterface<UnreadableCase> {};

// The window says where and why the file did not read; the next save first
// keeps the user's text, byte for byte, beside the new file.
TEST_P(UnreadableConfigTest, SaysWhereAndWhyAndASaveKeepsACopyFirst) {
    const auto& c = GetParam();
    const auto path = *config_path();
    write_all(path, c.text);
    const auto read = read_config();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ConfigReadError::Kind::Unreadable);
    EXPECT_EQ(read.error().path, path);
    EXPECT_EQ(read.error().line, c.line);
    EXPECT_TRUE(read.error().reason.starts_with(c.reason_starts)) << read.error().reason.substr(0, 200);
    // Keeps a reason short enough to show: for the slug of a megabyte it gives the length,
    // 1048576, and not the slug.
    EXPECT_LT(read.error().reason.size(), 200u);
    EXPECT_TRUE(read.error().where_and_why().starts_with(
        path.string() + (c.line ? ", line " + std::to_string(*c.line) : std::string()) + ": " + c.reason_starts));
    EXPECT_FALSE(load_config());
    EXPECT_EQ(read_all(path), c.text) << "reading changed the file";

    // The unreadable file does not block the save: the new settings load at once, and the old text
    // moves to `config.toml.bad`.
    ASSERT_TRUE(save_config(full_config()));
    EXPECT_EQ(load_config(), full_config());
    auto bad = path;
    bad += ".bad";
    EXPECT_EQ(read_all(bad), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableConfigTest,
    ::testing::Values(
        UnreadableCase{"Malformed", "shopify_store_slug = \"s\"\ngithub_project_node_id = \"n\n", 2,
                       "Error while parsing string: unescaped control characters"},
        UnreadableCase{"WrongType", "shopify_store_slug = \"s\"\n\ngithub_project_node_id = 7\n", 3,
                       "invalid type for field `github_project_node_id`: expected a string"},
        UnreadableCase{"MissingKey", "shopify_store_slug = \"s\"\n", std::nullopt,
                       "missing field `github_project_node_id`"},
        UnreadableCase{"NotUtf8", "shopify_store_slug = \"caf\xe9\"\n", std::nullopt, "config is not valid UTF-8"},
        UnreadableCase{"SlugNoHostLabel", "github_project_node_id = \"n\"\nshopify_store_slug = \"evil.com/x\"\n", 2,
                       "field `shopify_store_slug`: Invalid Shopify store slug 'evil.com/x'"},
        UnreadableCase{"SlugOfAMegabyte",
                       "github_project_node_id = \"n\"\nshopify_store_slug = \"" + std::string(1 << 20, 'a') + "\"\n",
                       2, "field `shopify_store_slug`: Invalid Shopify store slug: 1048576 characters long"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& param) { return std::string(param.param.name); });

// The two kinds must stay apart, because `start_core` turns Missing into "Not configured" and
// every other kind into the unreadable status with its problem text.
TEST_F(ConfigFileTest, NoFileIsMissingNotUnreadableAndAnEmptySlugStillLoads) {
    const auto read = read_config();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, ConfigReadError::Kind::Missing);
    // An empty slug is let through, though the slug check refuses one such as `evil.com/x`.
    write_all(*config_path(), "shopify_store_slug = \"\"\ngithub_project_node_id = \"n\"\n");
    EXPECT_TRUE(read_config());
}

// An older copy is the user's too: a second unreadable file goes beside it.
// A file that reads is replaced with no copy.
TEST_F(ConfigFileTest, EachUnreadableFileSavedOverGetsACopyOfItsOwn) {
    const auto path = *config_path();
    auto first = path;
    first += ".bad";
    auto second = path;
    second += ".bad.2";
    // An array left open does not parse, so the next save has to keep this text.
    write_all(path, "first = [");
    ASSERT_TRUE(save_config(full_config()));
    write_all(path, "second = [");
    ASSERT_TRUE(save_config(full_config()));
    // Saves over the good file the previous line wrote, so it must add no third copy.
    ASSERT_TRUE(save_config(full_config()));
    EXPECT_EQ(read_all(first), "first = [");
    EXPECT_EQ(read_all(second), "second = [");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path())) ++files;
    // `config.toml`, `config.toml.bad` and `config.toml.bad.2`.
    EXPECT_EQ(files, 3u);
}

// The thousandth copy is the last one kept; without its copy the unreadable
// file is not replaced.
TEST_F(ConfigFileTest, NoCopyNoSave) {
    const auto path = *config_path();
    auto first = path;
    first += ".bad";
    write_all(first, "older");
    // Fills `.bad.2` to `.bad.999`; with `.bad` that makes 999 names taken, and `.bad.1000` is the
    // only one left for the save below.
    for (int n = 2; n < 1000; ++n) {
        auto aside = path;
        aside += ".bad." + std::to_string(n);
        write_all(aside, "older");
    }
    write_all(path, "last = [");
    ASSERT_TRUE(save_config(full_config()));
    auto last = path;
    last += ".bad.1000";
    EXPECT_EQ(read_all(last), "last = [");

    // Now all thousand names are taken. The save must fail before it touches the file, or the
    // user's text would be lost.
    write_all(path, "broken = [");
    const auto saved = save_config(full_config());
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("failed to keep a copy of the unreadable config: ")) << saved.error();
    EXPECT_EQ(read_all(path), "broken = [");
}

TEST(ConfigPathTest, UnknownRoamingFolderGivesNoPathAndSaveFails) {
    testing_support::TempHome home;
    home.unset_all();
    EXPECT_FALSE(config_path());
    EXPECT_FALSE(load_config());
    const auto result = save_config(full_config());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "cannot determine config directory");
}

// `error` has three meanings: null for a text that loads, an empty string for one that must fail
// in any words, and otherwise the exact message. `text` ends at its first NUL, so a case with a
// NUL inside needs a test of its own.
struct ParseCase {
    const char* name;
    const char* text;
    const char* error;  // nullptr: loads
};

class ConfigParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConfigParseTest, LoadsOrFails) {
    const auto& c = GetParam();
    const auto parsed = parse_config(c.text);
    if (c.error == nullptr) {
        EXPECT_TRUE(parsed) << parsed.error();
    } else {
        ASSERT_FALSE(parsed);
        if (*c.error != '\0') {
            EXPECT_EQ(parsed.error(), c.error);
        }
    }
}

// A wrong type fails the load even for an optional key, as IntegerGuild shows, and with both
// required keys missing the slug is the one named. The non-ASCII cases expect both bytes of the
// character in the message: for `\xC3\xA9`, quoting only the first byte would leave broken UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigParseTest,
    ::testing::Values(
        ParseCase{"RequiredOnly", "shopify_store_slug = \"s\"\ngithub_project_node_id = \"n\"\n", nullptr},
        ParseCase{"MissingNodeId", "shopify_store_slug = \"s\"\n", "missing field `github_project_node_id`"},
        ParseCase{"BothMissingNamesSlug", "shopify_secret_ref = \"x\"\n", "missing field `shopify_store_slug`"},
        ParseCase{"IntegerGuild",
                  "shopify_store_slug = \"s\"\ngithub_project_node_id = \"n\"\ndiscord_guild_id = 123\n", ""},
        ParseCase{"KeyBelowTableHeaderIsNotTopLevel",
                  "shopify_store_slug = \"s\"\n[extra]\nvalue = 1\n", ""},  // node id lives under [extra] now
        ParseCase{"UnknownTableIgnored",
                  "shopify_store_slug = \"s\"\ngithub_project_node_id = \"n\"\n[extra]\nvalue = 1\n", nullptr},
        ParseCase{"CrlfAndComments",
                  "# hand-written\r\ngithub_project_node_id = 'n' # literal\r\nshopify_store_slug = \"s\"\r\n",
                  nullptr},
        ParseCase{"DuplicateKey", "shopify_store_slug = \"s\"\nshopify_store_slug = \"t\"\ngithub_project_node_id = \"n\"\n",
                  ""},
        ParseCase{"Malformed", "shopify_store_slug = \"s\ngithub_project_node_id = \"n\"\n", ""},
        ParseCase{"CaseSensitiveKeys", "Shopify_Store_Slug = \"s\"\ngithub_project_node_id = \"n\"\n",
                  "missing field `shopify_store_slug`"},
        ParseCase{"NotUtf8", "shopify_store_slug = \"caf\xe9\"\ngithub_project_node_id = \"n\"\n", ""},
        // A table header whose key starts with no key character is refused with
        // the reader's message, not an assertion inside the reader.
        ParseCase{"TableHeaderWithBang", "shopify_store_slug = \"s\"\n[!]\n",
                  "Error while parsing key: expected bare key starting character or string delimiter, saw '!'"},
        // A non-ASCII character outside a string is refused, where the reader
        // itself would reach undefined behaviour.
        ParseCase{"LatinLetterAfterKey", "shopify_store_slug\xC3\xA9 = \"s\"\ngithub_project_node_id = \"n\"\n",
                  "Error while parsing key-value pair: expected '=', saw '\xC3\xA9'"},
        ParseCase{"LatinLetterAfterValue", "shopify_store_slug = \"s\" \xC6\x84\ngithub_project_node_id = \"n\"\n",
                  "Error while parsing key-value pair: expected a comment or whitespace, saw '\xC6\x84'"},
        ParseCase{"LatinLetterInTableHeader", "shopify_store_slug = \"s\"\n[a\xD2\x98]\n",
                  "Error while parsing table header: expected ']', saw '\xD2\x98'"},
        ParseCase{"ArrayTableHeaderWithEquals", "shopify_store_slug = \"s\"\n[[ =x]]\n",
                  "Error while parsing key: expected bare key starting character or string delimiter, saw '='"}),
    [](const ::testing::TestParamInfo<ParseCase>& param) { return std::string(param.param.name); });

TEST(ConfigTableHeaderTest, HeaderStartingWithNulIsRefused) {
    using namespace std::string_view_literals;
    // The `sv` suffix keeps the full length, so the NUL after `[` reaches the parser instead of
    // ending the text there.
    const auto parsed =
        parse_config("shopify_store_slug = 'a'\ngithub_project_node_id = \"n\"\n[\0\\other]\nkey = 1\n"sv);
    ASSERT_FALSE(parsed);
    EXPECT_TRUE(parsed.error().starts_with(
        "Error while parsing key: expected bare key starting character or string delimiter, saw"))
        << parsed.error();
}

TEST(ConfigRenderTest, OtherOrderLoadsTheSameAndSpecialCharactersRoundTrip) {
    const auto parsed = parse_config(
        "discord_guild_id = \"9\"\ngithub_project_node_id = \"n\"\nshopify_store_slug = \"s\"\n");
    ASSERT_TRUE(parsed);
    // The order comes from the renderer and not from the text read, and the secret reference gets
    // its empty line though the text had none.
    EXPECT_EQ(render_config(*parsed),
              "shopify_store_slug = \"s\"\nshopify_secret_ref = \"\"\ngithub_project_node_id = \"n\"\n"
              "discord_guild_id = \"9\"\n");

    // Each value holds something TOML must escape or keep: quotes, a backslash, a tab, a newline,
    // a control character, non-ASCII letters and both kinds of triple quote. Written raw, the
    // newline alone would make the text unreadable.
    AppConfig odd;
    odd.shopify_store_slug = "quote\" back\\slash";
    odd.shopify_secret_ref = "tab\there\nnewline\x01";
    odd.github_project_node_id = "Ünïcødé ✓";
    odd.github_project_url = "''' \"\"\"";
    const auto round = parse_config(render_config(odd));
    ASSERT_TRUE(round) << round.error();
    EXPECT_EQ(*round, odd);
}

}  // namespace
}  // namespace parvelo
