/*
 * Pins down the text rules of the cards and the way build_card_view puts them together. The note
 * previews run as a table of cases, since their edges are many; the other rules are checked by
 * direct calls. Where a function has separate ASCII and Qt routes, inputs for both are given, so
 * that the routes cannot drift apart unnoticed. The last tests fill a snapshot, build its view and
 * compare the fields derived from it.
 */
#include "app/dashboard/card_text.h"
#include "app/dashboard/card_view.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

// One row of the preview table, with the note contents listed from oldest to newest. The name ends
// up in the test's own name, so it must be unique and made of letters, digits and underscores.
struct PreviewCase {
    const char* name;
    std::vector<std::string> notes;
    std::string text;
    bool missing;
};

// Needs no set-up of its own; it ties the case type to the tests written with TEST_P.
class NotePreview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(NotePreview, JoinsWordsAndCutsLongNotes) {
    std::vector<Note> notes;
    // The notes share one date, so their place in the list alone decides which is the newest.
    for (const auto& content : GetParam().notes) notes.push_back({"2024-01-01", content});
    const auto [text, missing] = note_preview(notes);
    EXPECT_EQ(text, GetParam().text);
    EXPECT_EQ(missing, GetParam().missing);
}

// The lengths sit on both sides of the limit: 80 letters stay whole, 81 become 77 and the dots. In
// the cut_after_joining cases five blanks shrink to one, giving 40 + 1 + 45 = 86 characters, and
// the cut at 77 leaves 36 of the b's. The second of them starts with é, which sends the same shape
// down the Qt route. In blank_at_the_cut the joined blank is the 78th character, so it falls away
// and the dots follow the last a directly.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotePreview,
    ::testing::Values(PreviewCase{"none", {}, "Missing", true},
                      PreviewCase{"blanks_only", {" \t\n "}, "Missing", true},
                      PreviewCase{"two_words", {"  hello \n\t world  "}, "hello world", false},
                      PreviewCase{"newest_note_only", {"first", "second"}, "second", false},
                      PreviewCase{"newest_even_after_longer", {std::string(90, 'a'), "short"}, "short", false},
                      PreviewCase{"exactly_80", {std::string(80, 'a')}, std::string(80, 'a'), false},
                      PreviewCase{"81_cut", {std::string(81, 'a')}, std::string(77, 'a') + "...", false},
                      // Tab to carriage return are blanks; the other controls are kept.
                      PreviewCase{"every_ascii_blank", {"\va\f\fb\r\nc \x1f d\v"}, "a b c \x1f d", false},
                      PreviewCase{"cut_after_joining",
                                  {std::string(40, 'a') + "  \t\n " + std::string(45, 'b')},
                                  std::string(40, 'a') + " " + std::string(36, 'b') + "...", false},
                      PreviewCase{"cut_after_joining_non_ascii",
                                  {"\xC3\xA9" + std::string(39, 'a') + "  \t\n " + std::string(45, 'b')},
                                  "\xC3\xA9" + std::string(39, 'a') + " " + std::string(36, 'b') + "...", false},
                      PreviewCase{"blank_at_the_cut", {std::string(77, 'a') + "   " + std::string(10, 'b')},
                                  std::string(77, 'a') + "...", false},
                      // 81 scalar values outside the BMP: counted as characters, not UTF-16 units
                      PreviewCase{"81_emoji", {[] { std::string s; for (int i = 0; i < 81; ++i) s += "\xF0\x9F\x98\x80"; return s; }()},
                                  [] { std::string s; for (int i = 0; i < 77; ++i) s += "\xF0\x9F\x98\x80"; return s + "..."; }(),
                                  false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// An empty text gives "?" from initials_of but an empty text from badge_initials. Names with more
// than two words give two initials, and a digit is kept as it is.
TEST(CardText, Initials) {
    EXPECT_EQ(initials_of(""), "?");
    EXPECT_EQ(initials_of("alice"), "A");
    EXPECT_EQ(initials_of("ßen"), "SS");  // full upper-casing may give two characters
    EXPECT_EQ(badge_initials("vision kit pro"), "VK");
    EXPECT_EQ(badge_initials("Headset"), "H");
    EXPECT_EQ(badge_initials(""), "");
    EXPECT_EQ(badge_initials("édouard durand"), "ÉD");
    EXPECT_EQ(badge_initials("tab\tsplit\vthird"), "TS");
    EXPECT_EQ(badge_initials("1st place"), "1P");
    EXPECT_EQ(badge_initials("kit\x1fpro"), "K");  // not a blank to Qt
    // The only non-ASCII letter is in the second word, yet it sends the whole name down the Qt
    // route.
    EXPECT_EQ(badge_initials("lens \xC3\xA9tui"), "L\xC3\x89");
}

TEST(CardText, ColourIndexIsUtf8ByteSumModuloEight) {
    EXPECT_EQ(badge_color_index("abc"), 6);  // 294 % 8
    EXPECT_EQ(badge_color_index(""), 0);
    // The bytes add up to 195 + 169 = 364, which gives 4. Taking the code point 0xE9 = 233 instead
    // would give 1, so this tells bytes from characters.
    EXPECT_EQ(badge_color_index("é"), (0xC3 + 0xA9) % 8);
}

// Goes through a doubled "#", capital digits, two extra digits that are ignored, texts that are
// too short, and a bad pair that turns its own channel to 255 and leaves the other two alone.
TEST(CardText, HexColours) {
    struct Case {
        const char* text;
        Rgba colour;
    };
    const std::vector<Case> cases{{"#4a7cff", Rgba{0x4a, 0x7c, 0xff, 255}},
                                  {"##4A7CFF", Rgba{0x4a, 0x7c, 0xff, 255}},
                                  {"4a7cff99", Rgba{0x4a, 0x7c, 0xff, 255}},
                                  {"#abc", Rgba{255, 255, 255, 255}},
                                  {"", Rgba{255, 255, 255, 255}},
                                  {"#zz7cff", Rgba{255, 0x7c, 0xff, 255}}};
    for (const auto& c : cases) {
        const auto colour = parse_hex_color(c.text);
        EXPECT_EQ(colour, c.colour) << c.text;
        EXPECT_EQ(colour.a, 255) << c.text;
    }
}

TEST(CardText, AdminLinksInsertValuesUnchanged) {
    EXPECT_EQ(shopify_order_admin_url("My-Shop", "1001"), "https://admin.shopify.com/store/My-Shop/orders/1001");
    EXPECT_EQ(shopify_customer_admin_url("my-shop", "77"), "https://admin.shopify.com/store/my-shop/customers/77");
}

// Two blanks count as a name, because the label tests for an empty text and does not trim.
TEST(CardText, ContactLabel) {
    EXPECT_EQ(contact_label(std::nullopt), "No contact info");
    EXPECT_EQ(contact_label(std::string()), "No contact info");
    EXPECT_EQ(contact_label(std::string("bob")), "@bob");
    EXPECT_EQ(contact_label(std::string("  ")), "@  ");
}

TEST(CardText, UpperCaseSortsAndControls) {
    EXPECT_EQ(upper_text("straße"), "STRASSE");
    // In plain byte order "B" (0x42) comes before "a" (0x61), so this line and the next hold only
    // when case is set aside.
    EXPECT_TRUE(less_ignoring_case("alice", "Bob"));
    EXPECT_FALSE(less_ignoring_case("Bob", "alice"));
    EXPECT_TRUE(has_control_character("a\tb"));
    // This is U+0085, a control found by its second byte. The é below is C3 A9: its bytes are
    // above 0x7F too, but its lead is not C2.
    EXPECT_TRUE(has_control_character("\xC2\x85"));
    EXPECT_FALSE(has_control_character("é"));
}

// "Unfulfilled" has a chip of its own but no display word, so the two mappings must be kept apart.
TEST(CardText, StatusChipOfStoredStatus) {
    EXPECT_EQ(status_chip_label_of("Unfulfilled"), "Not Shipped");
    EXPECT_EQ(status_chip_label_of("In Transit"), "In Transit");
    EXPECT_EQ(shipment_label_of("Return In Transit"), "Returning");
    EXPECT_EQ(shipment_label_of("Unfulfilled"), "");
}

TEST(CardViewBuild, StalenessEdge) {
    using namespace std::chrono;
    // A fixed time makes the edge exact: 43200 seconds is still fresh, one second more is stale,
    // and a write dated after now is not.
    const auto now = system_clock::time_point(seconds(1'700'000'000));
    EXPECT_FALSE(is_stale_at(now - seconds(43200), now));
    EXPECT_TRUE(is_stale_at(now - seconds(43201), now));
    EXPECT_FALSE(is_stale_at(now + seconds(5), now));
    EXPECT_FALSE(is_stale_at(std::nullopt, now));
}

// Status and note both read "Missing" here, but the badge follows from the note; the status plays
// no part in it.
TEST(CardViewBuild, EmptySnapshotGivesTheDefaults) {
    CardSnapshot snapshot;
    snapshot.card_id = "unassigned:order:9";
    const auto view = build_card_view(snapshot, "shop", std::chrono::system_clock::now());
    EXPECT_EQ(view.card_id, "unassigned:order:9");
    EXPECT_EQ(view.recipient_name, "");
    EXPECT_EQ(view.initials, "?");
    EXPECT_EQ(view.contact_label, "No contact info");
    EXPECT_FALSE(view.shopify_customer_url.has_value());
    EXPECT_FALSE(view.shopify_order_url.has_value());
    EXPECT_EQ(view.shipment_status, "Missing");
    EXPECT_EQ(view.note, "Missing");
    EXPECT_EQ(view.badge_kind, CardBadgeKind::MissingNote);
}

// The snapshot is a named variable, so this runs the overload that copies from it.
TEST(CardViewBuild, FullSnapshot) {
    CardSnapshot snapshot;
    snapshot.card_id = "alice";
    snapshot.recipient_name = "alice";
    snapshot.shipment_status = "Return In Transit";
    snapshot.shipment_status_date = "2024-05-03";
    snapshot.product_names = {"Headset", "Kit"};
    snapshot.product_refs = {{"p-1", std::nullopt}};
    snapshot.shopify_order_id = "1001";
    snapshot.shopify_customer_id = "77";
    snapshot.discord_username = "al";
    snapshot.partial_data = true;
    snapshot.notes = {{"d", "note"}};
    // The first text splits into "A", " B", an empty piece and a blank one; the last two vanish
    // after trimming. The second text adds "C" to the same list.
    snapshot.recipient_product_names = {"A, B,, ", " C"};
    const auto view = build_card_view(snapshot, "shop", std::chrono::system_clock::now());
    EXPECT_EQ(view.shipment_label, "Returning");
    EXPECT_EQ(view.shipped_date, "2024-05-03");
    EXPECT_EQ(view.shipped_product_names, (std::vector<std::string>{"Headset", "Kit"}));
    EXPECT_EQ(view.shopify_order_url, std::string("https://admin.shopify.com/store/shop/orders/1001"));
    EXPECT_EQ(view.contact_label, "@al");
    EXPECT_EQ(view.badge_kind, CardBadgeKind::PartialData);
    EXPECT_EQ(view.recipient_products, (std::vector<std::string>{"A", "B", "C"}));
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_EQ(view.product_refs.size(), 1U);
    EXPECT_EQ(view.product_refs[0].product_id, "p-1");
}

}  // namespace
}  // namespace parvelo
