/*
 * Pins down how project rows become recipients: which field gives the key, which values survive
 * untouched, and which fall back to a default. The helper `row` builds the input, and the tests
 * call the mapper's functions directly, with no store or network. Key, colour and splitting rules
 * are each checked on small inputs, while one larger test runs a whole list of rows through the
 * mapping. Cases in tables carry a name or input text into the failure message, so a broken rule
 * can be found from the output.
 */
#include "integrations/github/project_row_mapper.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

ProjectRow row(std::string id, std::unordered_map<std::string, std::string> fields) {
    return ProjectRow{std::move(id), std::move(fields)};
}

struct KeyCase {
    std::string name;
    std::unordered_map<std::string, std::string> fields;
    std::optional<std::string> key;  // none: a warning
};

TEST(ProjectRowMapper, RecipientKeyComesFromTheProfileLinkThenTheTitle) {
    const std::vector<KeyCase> cases = {
        {"profile_link_wins", {{"github_profile_url", " https://GitHub.com/AnnLee// "}, {"Title", "Ann"}}, "annlee"},
        {"subdomain_and_no_scheme", {{"github_profile_url", "www.github.com/Bob"}}, "bob"},
        {"other_site_uses_title", {{"github_profile_url", "https://gitlab.com/ann"}, {"Title", " Ann Lee "}}, "Ann Lee"},
        {"blank_link_uses_title", {{"github_profile_url", "   "}, {"Title", "Ann"}}, "Ann"},
        {"host_without_slash_uses_title", {{"github_profile_url", "github.com"}, {"Title", "T"}}, "T"},
        {"case_of_field_name_matters", {{"title", "Ann"}, {"GitHub_profile_url", "github.com/x"}}, std::nullopt},
        {"title_of_blanks", {{"Title", " \t "}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto key = derive_recipient_key(row("item-1", c.fields));
        if (c.key) {
            // ASSERT rather than EXPECT, because reading the value of a result that holds a
            // warning is undefined. It also ends the whole test, so later cases do not run.
            ASSERT_TRUE(key.has_value());
            EXPECT_EQ(*key, *c.key);
        } else {
            ASSERT_FALSE(key.has_value());
            EXPECT_EQ(key.error(), (RowWarning{"item-1", std::string(missing_recipient_key_reason)}));
        }
    }
    EXPECT_EQ(missing_recipient_key_reason, "missing Title and github_profile_url \u2014 cannot derive recipient key");
}

// The keyless row sits between two good ones, so the test shows both that it yields a warning and
// that the row after it is still mapped.
TEST(ProjectRowMapper, RowsBecomeRecipientsAndUnkeyedRowsWarningsWithoutStoppingTheOthers) {
    const std::vector<ProjectRow> rows = {
        row("i1", {{"Title", "Ann"},
                   {"product_names", " Lens A , ,Lens B,"},
                   {"product_shopify_urls", "u1"},
                   {"discord_username", ""},
                   {"discord_user_id", "123"},
                   {"avatar_hash", "h"},
                   {"avatar_gh_sha", "s"},
                   {"Shopify Profile URL", " https://shop/c/1 "},
                   {"Purpose", "Review"},
                   {"Purpose_color", "BLUE"},
                   {"Vision Rx - OD", "-1.25"},
                   {"Vision Rx - OS", "  "}}),
        row("i2", {{"Purpose", "Review"}}),
        row("i3", {{"Title", "Bob"}, {"Purpose", "  "}, {"Purpose_color", "blue"}}),
    };
    const ProjectRowMapping mapping = recipient_from_project_row(rows);
    // The sizes must hold before the indexing below, which would otherwise read past the end.
    ASSERT_EQ(mapping.recipients.size(), 2U);
    ASSERT_EQ(mapping.warnings.size(), 1U);
    EXPECT_EQ(mapping.warnings[0].item_id, "i2");

    const ProjectRecipient& ann = mapping.recipients[0];
    EXPECT_EQ(ann.github_item_id, "i1");
    EXPECT_EQ(ann.recipient_key, "Ann");
    EXPECT_EQ(ann.product_names, (std::vector<std::string>{"Lens A", "Lens B"}));
    EXPECT_EQ(ann.product_shopify_urls, (std::vector<std::string>{"u1"}));
    // A field that is present but empty stays an empty string; Bob's row lacks the field and gets
    // no value at all.
    EXPECT_EQ(ann.discord_username, "");
    EXPECT_EQ(ann.discord_user_id, "123");
    EXPECT_EQ(ann.avatar_hash, "h");
    EXPECT_EQ(ann.avatar_gh_sha, "s");
    // The link keeps its outer blanks, unlike the key and the product names, which are trimmed.
    EXPECT_EQ(ann.shopify_profile_url, " https://shop/c/1 ");
    EXPECT_EQ(ann.purpose, "Review");
    EXPECT_EQ(ann.purpose_color, "#4a7cff");
    EXPECT_EQ(ann.vision_rx_od, "-1.25");
    // A value of blanks only counts as absent here, as it does for Bob's purpose.
    EXPECT_EQ(ann.vision_rx_os, std::nullopt);

    const ProjectRecipient& bob = mapping.recipients[1];
    EXPECT_EQ(bob.recipient_key, "Bob");
    EXPECT_EQ(bob.purpose, std::nullopt);
    // Colour names match by exact case, so "blue" gets the default.
    EXPECT_EQ(bob.purpose_color, "#ffffff");
    EXPECT_EQ(bob.discord_username, std::nullopt);
    EXPECT_TRUE(bob.product_names.empty());
}

TEST(ProjectRowMapper, PurposeColours) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"RED", "#e05050"},   {"ORANGE", "#f0a030"}, {"YELLOW", "#f0c030"}, {"GREEN", "#4caf50"},
        {"BLUE", "#4a7cff"},  {"PURPLE", "#9060e0"}, {"PINK", "#e060a0"},   {"GRAY", "#8a92a8"},
        {"red", "#ffffff"},   {"", "#ffffff"},       {"GREY", "#ffffff"},   {"BLUE ", "#ffffff"},
    };
    for (const auto& [name, colour] : cases) EXPECT_EQ(purpose_color(name), colour) << name;
}

TEST(ProjectRowMapper, SplitCommaList) {
    EXPECT_TRUE(split_comma_list(std::nullopt).empty());
    EXPECT_TRUE(split_comma_list(std::string()).empty());
    // Pieces that are empty after trimming vanish, so separators alone give an empty list and not
    // a list of empty strings.
    EXPECT_TRUE(split_comma_list(std::string(" , ,")).empty());
    EXPECT_EQ(split_comma_list(std::string("a")), (std::vector<std::string>{"a"}));
    EXPECT_EQ(split_comma_list(std::string(" a ,b,, c ,")), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace parvelo
