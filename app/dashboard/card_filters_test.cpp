/*
 * Checks which cards the filter pass shows, in what order, with what counts and layout, and that
 * its prepared paths agree with its plain ones. Most tests write cards as `V` specs, turn them
 * into views with `make_views`, run `filter_views` for a tab state and a mode, and read the
 * outcome's indices back as ids with `shown_ids`. The row path is fed the same cards through
 * `row_of`, with product references handed over separately because rows lack them. Sort results
 * are held against `plain_order`, a slow sort written here straight from the rule, and the
 * reference index is tested through copies, moves and a change.
 */
#include "app/dashboard/card_filters.h"
#include "app/dashboard/card_text.h"
#include "common/text/case.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace parvelo {
namespace {

// One card as a test writes it. The specs use designated initializers, which C++ requires in
// declaration order, so moving a field here breaks the specs that name it. The text fields are
// bare pointers and must stay valid until `make_views` has copied them.
struct V {
    const char* id;
    const char* name = "";
    // The default matches none of the statuses a filter can pick in these tests, so a card that
    // has to pass a status filter must name its status.
    const char* status = "Missing";
    // Absent and empty are different values in a view: by ship date an empty date sorts ahead of
    // an absent one.
    std::optional<const char*> date = std::nullopt;
    std::vector<const char*> products = {};
    std::optional<std::int64_t> updated = std::nullopt;
    std::optional<const char*> purpose = std::nullopt;
    ArchiveState archive = ArchiveState::Active;
    // Product ids only; `make_views` leaves the second member of each reference unset, and a test
    // that needs it fills `product_refs` afterwards.
    std::vector<const char*> refs = {};
    const char* email = "";
};

// Keeps the order of the specs, so index i of an outcome's `shown` is spec i, and tests may rely
// on that order where the first card of a name matters.
std::vector<CardView> make_views(const std::vector<V>& specs) {
    std::vector<CardView> views;
    for (const auto& s : specs) {
        std::vector<std::string> products;
        for (const auto* p : s.products) products.emplace_back(p);
        auto view = card_view_from_parts(s.id, s.name, s.status, "", std::move(products), "");
        // Sets or clears the date in either case, so the view follows the spec whatever
        // `card_view_from_parts` put there.
        if (s.date) view.shipment_status_date = *s.date; else view.shipment_status_date.reset();
        view.last_updated = s.updated;
        if (s.purpose) view.purpose = *s.purpose;
        view.archive_state = s.archive;
        for (const auto* r : s.refs) view.product_refs.push_back({r, std::nullopt});
        // Looks at the first character, so an empty text leaves the email as it was built; the
        // pointer itself must not be null.
        if (*s.email) view.email = std::string(s.email);
        views.push_back(std::move(view));
    }
    return views;
}

// The fields a pass reads from a row, as the window's rows carry them.
CardData row_of(const CardView& view) {
    // A row has no absent values here: a missing date, purpose or email becomes an empty text and
    // a missing update time becomes 0. A view updated at 0 and one never updated therefore give
    // the same row, which a test comparing rows with views must allow for. The product references
    // are not carried over and have to be passed beside the rows.
    CardData row;
    row.card_id = view.card_id;
    row.recipient_name = view.recipient_name;
    row.shipment_status = view.shipment_status;
    row.shipment_status_date = view.shipment_status_date.value_or("");
    for (const auto& name : view.product_names) {
        NameBadgeData chip;
        chip.name = name;
        row.product_badges.push_back(std::move(chip));
    }
    row.last_updated_at = view.last_updated.value_or(0);
    row.archive_state = static_cast<int>(view.archive_state);
    row.purpose = view.purpose.value_or("");
    row.email = view.email.value_or("");
    row.contact_label = view.contact_label;
    return row;
}

// The indices only mean something for the very `views` the outcome was computed from.
std::vector<std::string> shown_ids(const std::vector<CardView>& views, const FilterOutcome& outcome) {
    std::vector<std::string> ids;
    for (const auto i : outcome.shown) ids.push_back(views[i].card_id);
    return ids;
}

// One row of the tables below. `name` becomes part of the test's name, so it must be unique within
// its suite and hold only letters, digits and underscores.
struct FilterCase {
    const char* name;
    std::vector<V> cards;
    ViewMode mode;
    TabState tab;
    std::vector<std::string> expected;  // card ids in shown order
    std::size_t hidden = 0;
};

// Leaves `detail_open` and the selection at their defaults, which gives the plain list on each
// tab, grid modes included; a test that wants a grid or a group sets them itself.
TabState tab_with(std::string search = {}, std::set<std::string, std::less<>> statuses = {}, std::set<std::string, std::less<>> purposes = {},
                  bool show_archived = false) {
    TabState tab;
    tab.search_text = std::move(search);
    tab.status_filter = std::move(statuses);
    tab.purpose_filter = std::move(purposes);
    tab.show_archived = show_archived;
    return tab;
}

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, ShowsTheExpectedCardsInOrder) {
    const auto& c = GetParam();
    const auto views = make_views(c.cards);
    const auto outcome = filter_views(views, c.tab, c.mode);
    // Compares the sequence, not just the set, so each filter case also pins the order of its
    // survivors.
    EXPECT_EQ(shown_ids(views, outcome), c.expected);
    EXPECT_EQ(outcome.hidden, c.hidden);
    EXPECT_EQ(outcome.layout, CardListLayout::List);
}

// None of the three has an update time, so on the status tab they tie and come out by id: a1, b1,
// c1. Only b1 has a reference and it has no product name, so a hit on b1 through "prod" can come
// from the product id alone.
const std::vector<V> people{{.id = "a1", .name = "alice smith", .status = "In Transit", .products = {"Headset"}},
                            {.id = "b1", .name = "Bob", .status = "Delivered", .refs = {"prod-77"}},
                            {.id = "c1", .name = "carol", .status = "Unfulfilled", .products = {"Kit"}}};

// The query is trimmed and lower-cased before it is compared, and it matches anywhere in a text:
// "PROD-7" finds "prod-77". A query of blanks trims to nothing and keeps all three cards. The last
// case needs lower-casing beyond ASCII, since the name's accented capital has to meet its small
// form.
INSTANTIATE_TEST_SUITE_P(
    Search, FilterTable,
    ::testing::Values(
        FilterCase{"trimmed_case_insensitive", people, ViewMode::ByStatusUpdated, tab_with("  ALICE "), {"a1"}},
        FilterCase{"blanks_filter_nothing", people, ViewMode::ByStatusUpdated, tab_with("   "), {"a1", "b1", "c1"}},
        FilterCase{"product_name", people, ViewMode::ByStatusUpdated, tab_with("headset"), {"a1"}},
        FilterCase{"product_id", people, ViewMode::ByStatusUpdated, tab_with("PROD-7"), {"b1"}},
        FilterCase{"no_match", people, ViewMode::ByStatusUpdated, tab_with("zed"), {}},
        FilterCase{"unicode_lower", {{.id = "e", .name = "ÉMILE"}}, ViewMode::ByStatusUpdated,
                   tab_with("émi"), {"e"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The status filter works on what a status counts as, not on its raw text: "Unfulfilled" passes
// under "Not Shipped", while "Missing" passes under none of the six. With a purpose chosen, an
// absent and an empty purpose both drop out. Only `Archived` is hidden; `ToBeArchived` stays in
// the list and does not add to `hidden`.
INSTANTIATE_TEST_SUITE_P(
    StatusPurposeArchive, FilterTable,
    ::testing::Values(
        FilterCase{"unfulfilled_is_not_shipped", people, ViewMode::ByStatusUpdated, tab_with({}, {"Not Shipped"}), {"c1"}},
        FilterCase{"two_statuses", people, ViewMode::ByStatusUpdated, tab_with({}, {"In Transit", "Delivered"}), {"a1", "b1"}},
        FilterCase{"missing_never_selected", {{.id = "m"}}, ViewMode::ByStatusUpdated,
                   tab_with({}, {"Not Shipped", "Label Created", "In Transit", "Delivered", "Return In Transit", "Returned"}), {}},
        FilterCase{"purpose_needs_value",
                   {{.id = "p1", .purpose = "Research"}, {.id = "p2"}, {.id = "p3", .purpose = ""}},
                   ViewMode::ByStatusUpdated, tab_with({}, {}, {"Research"}), {"p1"}},
        FilterCase{"archived_hidden_pending_kept",
                   {{.id = "x1", .archive = ArchiveState::Archived}, {.id = "x2", .archive = ArchiveState::ToBeArchived}, {.id = "x3"}},
                   ViewMode::ByStatusUpdated, tab_with(), {"x2", "x3"}, 1},
        FilterCase{"show_archived_shows_all",
                   {{.id = "x1", .archive = ArchiveState::Archived}, {.id = "x2"}},
                   ViewMode::ByStatusUpdated, tab_with({}, {}, {}, true), {"x1", "x2"}, 0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// In the first case 300 leads, the two cards at 100 tie and go a before c, and the untimed cards
// follow as 0 and d. Recipient names compare in lower case, so "Bob" and "bob" tie and id 1
// precedes 2. Product names compare by bytes, where capital K comes before small k, so "Kit"
// precedes "kit".
INSTANTIATE_TEST_SUITE_P(
    Sorts, FilterTable,
    ::testing::Values(
        FilterCase{"status_updated_latest_first_untimed_last_ties_by_id",
                   {{.id = "d", .updated = std::nullopt}, {.id = "c", .updated = 100}, {.id = "b", .updated = 300},
                    {.id = "a", .updated = 100}, {.id = "0", .updated = std::nullopt}},
                   ViewMode::ByStatusUpdated, tab_with(), {"b", "a", "c", "0", "d"}},
        FilterCase{"ship_date_descending_empty_then_absent",
                   {{.id = "e", .date = ""}, {.id = "n"}, {.id = "a", .date = "2024-04-30"}, {.id = "b", .date = "2024-05-03"}},
                   ViewMode::ByShipDate, tab_with(), {"b", "a", "e", "n"}},
        FilterCase{"recipient_ignores_case_ties_by_id",
                   {{.id = "2", .name = "Bob"}, {.id = "3", .name = "alice"}, {.id = "1", .name = "bob"}},
                   ViewMode::ByRecipient, tab_with(), {"3", "1", "2"}},
        FilterCase{"product_none_first_then_case_sensitive",
                   {{.id = "1", .products = {"kit"}}, {.id = "2", .products = {"Kit"}}, {.id = "3"}},
                   ViewMode::ByProductShipped, tab_with(), {"3", "2", "1"}},
        FilterCase{"same_name_and_status_are_two_cards",
                   {{.id = "unassigned:order:2", .name = "Pat Doe", .status = "Unfulfilled"},
                    {.id = "unassigned:order:1", .name = "Pat Doe", .status = "Unfulfilled"}},
                   ViewMode::ByStatusUpdated, tab_with(), {"unassigned:order:1", "unassigned:order:2"}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Each count is what is left after its step, so the steps' order is part of the result. Of 5 cards
// the search drops "zed" (4), the status drops the returned card (3), the purpose drops the one
// with "S" (2) and the archive step drops card 3 (1). `hidden` counts only that last loss.
TEST(FilterCounts, StepLengthsAreReported) {
    const auto views = make_views({{.id = "1", .name = "ann", .status = "Delivered", .purpose = "R"},
                                   {.id = "2", .name = "ann", .status = "Delivered", .purpose = "S"},
                                   {.id = "3", .name = "ann", .status = "Delivered", .purpose = "R", .archive = ArchiveState::Archived},
                                   {.id = "4", .name = "ann", .status = "Returned"},
                                   {.id = "5", .name = "zed"}});
    const auto outcome = filter_views(views, tab_with("ann", {"Delivered"}, {"R"}), ViewMode::ByStatusUpdated);
    EXPECT_EQ(outcome.total, 5U);
    EXPECT_EQ(outcome.after_search, 4U);
    EXPECT_EQ(outcome.after_status, 3U);
    EXPECT_EQ(outcome.after_purpose, 2U);
    EXPECT_EQ(outcome.after_archive, 1U);
    EXPECT_EQ(outcome.hidden, 1U);
}

TEST(RecipientGrid, LettersHeadersRowsAndColumns) {
    const auto views = make_views({{.id = "1", .name = "bob", .email = "bob@x"}, {.id = "2", .name = "Bea"},
                                   {.id = "3", .name = "Carl"}, {.id = "4", .name = "amy"}, {.id = "5", .name = "BOB"}});
    TabState tab;
    // Setting this to false is what asks for the grid; a `TabState` left at its defaults lists
    // cards even on this tab.
    tab.detail_open = false;
    const auto outcome = filter_views(views, tab, ViewMode::ByRecipient);
    ASSERT_EQ(outcome.layout, CardListLayout::Grid);
    EXPECT_TRUE(outcome.recipient_grid);
    // Names that differ only in case share one tile, which takes its spelling and email from the
    // first such card: "bob" of card 1, not "BOB" of card 5. The fourth text is the heading and is
    // filled only on the first tile of a letter. The two numbers are column and row: each letter
    // uses a heading row and then its tile rows, so A has rows 0 and 1, B 2 and 3, C 4 and 5, six
    // in all.
    const std::vector<RecipientTile> expected{
        {"No contact info", "A", "amy", "A", 0, 1, false},
        {"No contact info", "B", "Bea", "B", 0, 3, false},
        {"bob@x", "B", "bob", "", 1, 3, false},
        {"No contact info", "C", "Carl", "C", 0, 5, false}};
    EXPECT_EQ(outcome.recipient_tiles, expected);
    EXPECT_EQ(outcome.recipient_grid_rows, 6);
    EXPECT_EQ(outcome.shown.size(), 5U);  // the list under the grid is the filtered cards
}

TEST(RecipientGrid, SixNamesOfOneLetterWrapAfterFive) {
    std::vector<V> specs;
    const char* names[] = {"aa", "ab", "ac", "ad", "ae", "af"};
    // String literals, because a spec keeps only the pointer; text built inside the loop would be
    // gone by the time `make_views` reads it.
    const char* ids[] = {"1", "2", "3", "4", "5", "6"};
    for (int i = 0; i < 6; ++i) specs.push_back({.id = ids[i], .name = names[i]});
    const auto views = make_views(specs);
    TabState tab;
    tab.detail_open = false;
    const auto outcome = filter_views(views, tab, ViewMode::ByRecipient);
    ASSERT_EQ(outcome.recipient_tiles.size(), 6U);
    // Row 0 is the heading. The five columns 0 to 4 of row 1 hold "aa" to "ae", so "af" starts row
    // 2 at column 0 and the grid needs 3 rows.
    EXPECT_EQ(outcome.recipient_tiles[4].row, 1);
    EXPECT_EQ(outcome.recipient_tiles[4].column, 4);
    EXPECT_EQ(outcome.recipient_tiles[5].row, 2);
    EXPECT_EQ(outcome.recipient_tiles[5].column, 0);
    EXPECT_EQ(outcome.recipient_grid_rows, 3);
}

TEST(RecipientGrid, ArchivedFlagOnlyWhileShowingArchived) {
    // A tile is archived only when no card of its name is active: "ben" has one archived and one
    // active card and so stays unmarked. Once archived cards are hidden, "ann" loses its tile
    // altogether.
    const auto views = make_views({{.id = "1", .name = "ann", .archive = ArchiveState::Archived},
                                   {.id = "2", .name = "ben", .archive = ArchiveState::Archived},
                                   {.id = "3", .name = "ben"}});
    TabState tab;
    tab.detail_open = false;
    tab.show_archived = true;
    auto outcome = filter_views(views, tab, ViewMode::ByRecipient);
    ASSERT_EQ(outcome.recipient_tiles.size(), 2U);
    EXPECT_TRUE(outcome.recipient_tiles[0].archived);   // ann: no active card
    EXPECT_FALSE(outcome.recipient_tiles[1].archived);  // ben: one active card
    tab.show_archived = false;
    outcome = filter_views(views, tab, ViewMode::ByRecipient);
    ASSERT_EQ(outcome.recipient_tiles.size(), 1U);  // ann's only card is hidden
    EXPECT_FALSE(outcome.recipient_tiles[0].archived);
}

// Each tile counts the cards that opening it shows: a product of exactly its
// trimmed name, a card once however many such products it has.
TEST(ProductGrid, DistinctTrimmedNamesSortedIgnoringCaseWithTheirCards) {
    const auto views = make_views({{.id = "1", .products = {" kit ", "Headset", "kit"}},
                                   {.id = "2", .products = {"KIT", "", "alpha"}},
                                   {.id = "3", .products = {"Headset"}},
                                   {.id = "4", .products = {"kit "}}});
    TabState tab;
    tab.detail_open = false;
    const auto outcome = filter_views(views, tab, ViewMode::ByProductShipped);
    ASSERT_EQ(outcome.layout, CardListLayout::Grid);
    EXPECT_FALSE(outcome.recipient_grid);
    // Card 1 has "kit" twice after trimming but counts once, and "kit " on card 4 makes 2. "KIT"
    // on card 2 gets no tile of its own, since tiles are distinct ignoring case, yet it is not
    // counted under "kit" because the count wants the exact name. The empty product name gives no
    // tile.
    const std::vector<ProductNameTile> expected{{"alpha", false, 1}, {"Headset", false, 2}, {"kit", false, 2}};
    EXPECT_EQ(outcome.product_tiles, expected);

    // The search leaves cards 1 and 3. "kit" keeps a tile because card 1 also has that product,
    // but its count falls to 1 as card 4 is gone.
    tab.search_text = "headset";
    const auto searched = filter_views(views, tab, ViewMode::ByProductShipped);
    const std::vector<ProductNameTile> narrowed{{"Headset", false, 2}, {"kit", false, 1}};
    EXPECT_EQ(searched.product_tiles, narrowed);
}

// `tiles` lists the expected names in grid order, whichever of the two grids `mode` selects.
struct GridSourceCase {
    const char* name;
    ViewMode mode;
    bool show_archived;
    std::vector<std::pair<std::string, bool>> tiles;  // name, archived
};

class GridSource : public ::testing::TestWithParam<GridSourceCase> {};

// Showing archived cards, a grid is built from every card of the chosen statuses,
// the purpose filter notwithstanding; otherwise from the filtered cards. The
// list under the grid is always the filtered cards.
TEST_P(GridSource, FollowsShowArchivedUnderAPurposeFilter) {
    // Only card 1 passes the "Gift" filter. Card 2 fails it and is archived, and card 3 has no
    // purpose, so tiles for "ben" and "cy" can appear only if the grid's source skips the purpose
    // step.
    const auto views = make_views({{.id = "1", .name = "ann", .products = {"Kit"}, .purpose = "Gift"},
                                   {.id = "2",
                                    .name = "ben",
                                    .products = {"Lens"},
                                    .purpose = "Review",
                                    .archive = ArchiveState::Archived},
                                   {.id = "3", .name = "cy", .products = {"Cap"}}});
    auto tab = tab_with({}, {}, {"Gift"}, GetParam().show_archived);
    tab.detail_open = false;
    const auto outcome = filter_views(views, tab, GetParam().mode);
    ASSERT_EQ(outcome.layout, CardListLayout::Grid);
    std::vector<std::pair<std::string, bool>> tiles;
    // An outcome fills the tiles of one grid only, so appending both lists gives just the grid of
    // the mode under test.
    for (const auto& tile : outcome.recipient_tiles) tiles.emplace_back(tile.name, tile.archived);
    for (const auto& tile : outcome.product_tiles) tiles.emplace_back(tile.name, tile.archived);
    EXPECT_EQ(tiles, GetParam().tiles);
    EXPECT_EQ(shown_ids(views, outcome), std::vector<std::string>{"1"});
}

// No status is chosen in these cases, so with archived cards showing the source is all three
// cards, and the archived second card turns up as a marked tile.
INSTANTIATE_TEST_SUITE_P(
    Cases, GridSource,
    ::testing::Values(
        GridSourceCase{"recipients_showing_archived", ViewMode::ByRecipient, true,
                       {{"ann", false}, {"ben", true}, {"cy", false}}},
        GridSourceCase{"recipients", ViewMode::ByRecipient, false, {{"ann", false}}},
        GridSourceCase{"products_showing_archived", ViewMode::ByProductShipped, true,
                       {{"Cap", false}, {"Kit", false}, {"Lens", true}}},
        GridSourceCase{"products", ViewMode::ByProductShipped, false, {{"Kit", false}}}),
    [](const ::testing::TestParamInfo<GridSourceCase>& c) { return std::string(c.param.name); });

// The card list keeps each tab's order of every card between keystrokes; a
// pass read in that order must give exactly what a pass that sorts its
// survivors gives, on every tab and layout (the grid tiles take the first
// card of a name in the cards' own order, whatever order the pass reads).
TEST(KnownOrder, GivesTheOutcomeOfAPassThatSorts) {
    // The cards' own order differs from the sorted one on purpose-relevant points: by recipient,
    // id 2 is read before id 4, yet card 4 comes first here. A grid that shows archived cards must
    // therefore give the "ann" tile the email of card 4, and a pass that took the first card it
    // read in the known order would pick the other one.
    const auto views = make_views({
        {.id = "4", .name = "ann", .status = "Delivered", .date = "2024-05-01", .products = {"Kit", "Cap"}, .updated = 50,
         .purpose = "Gift", .email = "first@example.com"},
        {.id = "2", .name = "Ann", .status = "Returned", .products = {"kit"}, .updated = 90,
         .archive = ArchiveState::Archived, .email = "second@example.com"},
        {.id = "9", .name = "ben", .status = "In Transit", .date = "2024-06-01", .updated = 50, .purpose = "Review",
         .refs = {"p-kit"}},
        {.id = "1", .name = "Émile", .status = "Unfulfilled", .products = {"Lens"}, .archive = ArchiveState::ToBeArchived},
        {.id = "7", .name = "ann", .status = "Delivered", .date = "2024-05-01", .products = {"Cap"}, .updated = 90,
         .archive = ArchiveState::Archived},
    });
    std::vector<CardData> plain;
    ProductRefsByCard refs;
    for (const auto& view : views) {
        plain.push_back(row_of(view));
        // A card without references gets no entry; the filter takes a missing entry as none.
        if (!view.product_refs.empty()) refs[view.card_id] = view.product_refs;
    }
    const SharedRows<CardData> rows(plain);
    CardProductRefs product_refs;
    product_refs = refs;

    std::vector<TabState> tabs{tab_with(), tab_with("an"), tab_with("kit", {"Delivered", "Returned"}),
                               tab_with({}, {}, {"Gift"}, true), tab_with({}, {"Delivered"}, {}, true)};
    // `n` is fixed before the loop, since `tabs` grows inside it and a live size would never be
    // reached. The tab is copied before it is changed and appended, because `push_back` may move
    // the vector's elements. The result is ten tabs, where tab t + 5 is tab t after `show_grid`,
    // which helps to read a failure message.
    for (std::size_t t = 0, n = tabs.size(); t < n; ++t) {
        auto grid = tabs[t];
        grid.show_grid();
        tabs.push_back(grid);
    }
    for (const auto mode : {ViewMode::ByStatusUpdated, ViewMode::ByShipDate, ViewMode::ByRecipient,
                            ViewMode::ByProductShipped}) {
        // One order per mode serves all ten tabs: it covers every row, and a filter only leaves
        // indices out of it.
        const auto order = card_order(rows, product_refs, mode);
        for (std::size_t t = 0; t < tabs.size(); ++t) {
            const auto sorted = filter_card_rows(rows, product_refs, tabs[t], mode);
            const auto ordered = filter_card_rows(rows, product_refs, tabs[t], mode, &order);
            // Compares whole outcomes, so the step counts, breadcrumb and tiles must agree as well
            // as the shown indices.
            EXPECT_EQ(ordered, sorted) << view_mode_name(mode) << " tab " << t;
        }
    }
}

// Each tab's order as its rule reads, comparing whole texts: the mode's key
// (latest update first, latest date first, recipient name in lower case,
// cards without products first and then the first product name by bytes),
// then the card id; the position breaks what is left.
bool plain_less(ViewMode mode, const CardView& a, const CardView& b) {
    // Each case returns only when the mode's key decides; a tie breaks out of the switch to the id
    // comparison at the end. When both cards lack the key, the second test is skipped, so an
    // absent value is never read.
    switch (mode) {
    case ViewMode::ByStatusUpdated:
        if (a.last_updated.has_value() != b.last_updated.has_value()) return a.last_updated.has_value();
        if (a.last_updated && *a.last_updated != *b.last_updated) return *a.last_updated > *b.last_updated;
        break;
    case ViewMode::ByShipDate:
        if (a.shipment_status_date.has_value() != b.shipment_status_date.has_value()) {
            return a.shipment_status_date.has_value();
        }
        if (a.shipment_status_date && *a.shipment_status_date != *b.shipment_status_date) {
            return *a.shipment_status_date > *b.shipment_status_date;
        }
        break;
    case ViewMode::ByRecipient:
        // The lower-cased names are compared whole, so "Ann" and "ann" tie here and are left to
        // the id.
        if (const auto la = unicode_lower(a.recipient_name), lb = unicode_lower(b.recipient_name); la != lb) {
            return la < lb;
        }
        break;
    case ViewMode::ByProductShipped:
        // Once the two lists are known to be both empty or both filled, testing `a` alone is
        // enough before reading the first name of each.
        if (a.product_names.empty() != b.product_names.empty()) return a.product_names.empty();
        if (!a.product_names.empty() && a.product_names[0] != b.product_names[0]) {
            return a.product_names[0] < b.product_names[0];
        }
        break;
    }
    // Equal ids give false both ways, which marks the cards as equivalent and leaves their order
    // to the stable sort.
    return a.card_id < b.card_id;
}

std::vector<std::size_t> plain_order(const std::vector<CardView>& views, ViewMode mode) {
    std::vector<std::size_t> order(views.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Must be stable: the random cards repeat ids, so two cards can tie on everything, and then
    // the earlier position has to come first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return plain_less(mode, views[a], views[b]); });
    return order;
}

// Cards drawn from small pools, so that keys tie, share long first bytes,
// hold bytes past ASCII or a zero byte, or are empty or missing.
std::vector<CardView> varied_views(unsigned seed, std::size_t count) {
    using namespace std::string_literals;
    // Ids compare as text, so "10" falls between "1" and "2". The long ones agree up to their last
    // character, and one is a prefix of the other two, so a comparison that stops at a short
    // prefix cannot order them.
    const std::vector<std::string> ids{"1", "2", "10", "", "card-aaaaaaaaaaaaaaaaaaaa1", "card-aaaaaaaaaaaaaaaaaaaa2",
                                       "card-aaaaaaaaaaaaaaaaaaaa", "\xC3\x9C-id"};
    // The `s` suffix keeps the zero byte and what follows it; as a plain literal "a\0b" would be
    // cut to "a", which is in the pool as a name of its own. "ann", "Ann" and "ANN" are there to
    // tie once lower-cased.
    const std::vector<std::string> names{"",      "ann",     "Ann",  "ANN", "annabelle-longer", "annabelle-longest",
                                         "Annabelle-longer", "\xC3\x89mile", "\xC3\xA9mile", "Zo\xC3\xAB", "zoe",
                                         "a\0b"s, "a",       "ab",   "\xF0\x9F\x98\x80 smile"};
    // The two times on 2024-05-01 differ only after the "T", and "2024-05-0" is a prefix of the
    // full date. The absent and the empty date are both here because views tell them apart and
    // rows do not.
    const std::vector<std::optional<std::string>> dates{std::nullopt,       "",           "2024-05-01",
                                                        "2024-05-01T09:00", "2024-05-01T10:00", "2024-05-0",
                                                        "2024-12-31",       "2024\0"s,   "\xC3\xA9t\xC3\xA9"};
    // A list whose first name is empty is still not an empty list, so it sorts after the cards
    // without products.
    const std::vector<std::vector<std::string>> products{
        {}, {"Kit"}, {"kit"}, {"Headset-Pro-Max-1"}, {"Headset-Pro-Max-2", "Kit"}, {"", "Kit"}, {"\xC3\x9Cn\xC3\xAF"}, {"Kit\0"s}};
    // The ends of the range catch a key made by negating the time, which would overflow at the
    // minimum. A card updated at the minimum must still come before one with no time at all.
    const std::vector<std::optional<std::int64_t>> updates{std::nullopt,
                                                           0,
                                                           -5,
                                                           -1,
                                                           1,
                                                           50,
                                                           1767225600,
                                                           std::numeric_limits<std::int64_t>::min(),
                                                           std::numeric_limits<std::int64_t>::min() + 1,
                                                           std::numeric_limits<std::int64_t>::max()};
    // A seeded generator repeats the same cards on each run with the same standard library; how
    // the distribution maps numbers to a range is left to the library, so another one may draw
    // different cards.
    std::mt19937 random(seed);
    // Returns a reference into the pool rather than a copy. The pool must not be empty, as `size()
    // - 1` would wrap around to a huge upper bound.
    const auto pick = [&random](const auto& pool) -> const auto& {
        return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
    };
    std::vector<CardView> views;
    for (std::size_t i = 0; i < count; ++i) {
        auto view = card_view_from_parts(pick(ids), pick(names), "Delivered", "", pick(products), "");
        view.shipment_status_date = pick(dates);
        view.last_updated = pick(updates);
        views.push_back(std::move(view));
    }
    return views;
}

// The sort compares short prefixes of the keys first; the order it gives
// must be the one the rule gives over whole texts, for views and for rows
// (which hold an empty date and a zero update time for none).
TEST(SortOrder, MatchesTheRuleOverWholeTexts) {
    for (const unsigned seed : {1U, 2U, 3U, 4U}) {
        // Seed 1 draws just two cards, the smallest list that needs a comparison; the other seeds
        // draw 400, far more than there are ids, so repeated ids are certain.
        const auto views = varied_views(seed, seed == 1 ? 2 : 400);
        std::vector<CardData> plain;
        std::vector<CardView> as_rows;
        for (const auto& view : views) {
            plain.push_back(row_of(view));
            // Applies to the view the same losses `row_of` causes, so that the plain rule can be
            // run on what a row still knows. An absent date becomes empty and a time of 0 becomes
            // none, while -1 and -5 stay real times.
            auto seen = view;
            seen.shipment_status_date = view.shipment_status_date.value_or("");
            if (view.last_updated == 0) seen.last_updated.reset();
            as_rows.push_back(std::move(seen));
        }
        const SharedRows<CardData> rows(plain);
        const CardProductRefs no_refs;
        for (const auto mode : {ViewMode::ByStatusUpdated, ViewMode::ByShipDate, ViewMode::ByRecipient,
                                ViewMode::ByProductShipped}) {
            SCOPED_TRACE(std::string(view_mode_name(mode)) + " seed " + std::to_string(seed));
            // The plain order holds every index, so these checks also fail if an unfiltered pass
            // loses a card. The views are held to their own order and both row paths to the order
            // of `as_rows`.
            EXPECT_EQ(filter_views(views, tab_with(), mode).shown, plain_order(views, mode));
            EXPECT_EQ(card_order(rows, no_refs, mode), plain_order(as_rows, mode));
            EXPECT_EQ(filter_card_rows(plain, no_refs, tab_with(), mode).shown, plain_order(as_rows, mode));
        }
    }
}

// The search index names the references where their holder keeps them, so
// a copy must search its own and a move must carry the index with them.
TEST(ProductRefSearch, CopiesAndMovesFindTheirOwnCards) {
    // Copies the ids into strings before returning, because the views the search hands out last
    // only until the references change.
    const auto found = [](const CardProductRefs& refs, std::string_view query) {
        std::unordered_set<std::string_view> cards;
        refs.find_cards(query, cards);
        return std::set<std::string>(cards.begin(), cards.end());
    };
    // Ids past the short-string size, so a view of a freed one reads freed memory.
    const std::string card_a = "card-with-a-long-id-" + std::string(40, 'a');
    const std::string card_b = "card-with-a-long-id-" + std::string(40, 'b');
    // Held by pointer so that the test can destroy it at a chosen moment while its copies live on.
    auto original = std::make_unique<CardProductRefs>();
    *original = ProductRefsByCard{{card_a, {{"product-lens-" + std::string(40, 'x'), std::nullopt}}},
                                  {card_b, {{"product-case-" + std::string(40, 'y'), std::nullopt},
                                            {"product-lens-" + std::string(40, 'x'), std::nullopt}}}};
    // The index is built before the copies are made; otherwise there would be no views into the
    // original for a copy to take over by mistake.
    original->prepare_search();
    CardProductRefs copied(*original);
    CardProductRefs assigned;
    assigned = *original;
    // From here on, a copy that still searched through the original's index would read freed
    // strings.
    original.reset();
    EXPECT_EQ(found(copied, "lens"), (std::set<std::string>{card_a, card_b}));
    EXPECT_EQ(found(assigned, "case"), (std::set<std::string>{card_b}));

    // The search above has built the index of `copied`, so there is one to hand over, and the
    // moved object must be ready without building it again.
    CardProductRefs moved(std::move(copied));
    EXPECT_TRUE(moved.search_prepared());
    EXPECT_EQ(found(moved, "lens"), (std::set<std::string>{card_a, card_b}));
    // The source must give up its index along with its references; entries left behind would name
    // strings that now belong to `moved`.
    EXPECT_TRUE(found(copied, "lens").empty());
    // The target already has references and an index of its own from the search above, and both
    // must be replaced together.
    assigned = std::move(moved);
    EXPECT_EQ(found(assigned, "lens"), (std::set<std::string>{card_a, card_b}));

    // A change drops the index; the next search reads the references as they are.
    assigned.erase(card_a);
    // `erase` goes through `edit`, which marks the index as out of date; the views of the erased
    // card's id would otherwise dangle.
    EXPECT_FALSE(assigned.search_prepared());
    EXPECT_EQ(found(assigned, "lens"), (std::set<std::string>{card_b}));
}

TEST(GroupView, OpenGroupShowsItsCardsAndTheBreadcrumb) {
    const auto views = make_views({{.id = "1", .name = "ann", .products = {"Kit"}},
                                   {.id = "2", .name = "Ann", .products = {"kit"}},
                                   {.id = "3", .name = "ann"}});
    TabState tab;
    tab.detail_open = true;
    tab.selected_id = "ann";
    auto outcome = filter_views(views, tab, ViewMode::ByRecipient);
    EXPECT_EQ(outcome.layout, CardListLayout::Group);
    EXPECT_EQ(outcome.breadcrumb, std::string("ann"));
    // An open group matches the name exactly, so "Ann" stays out even though the recipient grid
    // would put it on the same tile as "ann".
    EXPECT_EQ(shown_ids(views, outcome), (std::vector<std::string>{"1", "3"}));
    tab.selected_id = "Kit";
    outcome = filter_views(views, tab, ViewMode::ByProductShipped);
    EXPECT_EQ(shown_ids(views, outcome), (std::vector<std::string>{"1"}));  // exact case
    // An open group with nothing selected has no name to match: all three cards are shown and
    // there is no breadcrumb.
    tab.selected_id.reset();
    outcome = filter_views(views, tab, ViewMode::ByProductShipped);
    EXPECT_FALSE(outcome.breadcrumb.has_value());
    EXPECT_EQ(outcome.shown.size(), 3U);
}

TEST(GroupView, ASelectedUnitKeepsTheOpenGroupToItsCards) {
    auto views = make_views({{.id = "1", .products = {"Kit"}}, {.id = "2", .products = {"Kit"}},
                             {.id = "3", .products = {"Kit"}}, {.id = "4", .products = {"Lens"}}});
    // Only card 1 meets every condition. Card 2 has a unit that merely begins with the selected
    // one, card 3 has the same unit under another product id, and card 4 has the right reference
    // but its product name is outside the "Kit" group.
    views[0].product_refs = {{"p-kit", "KIT-001"}};
    views[1].product_refs = {{"p-kit", "KIT-0011"}};
    views[2].product_refs = {{"p-other", "KIT-001"}};
    views[3].product_refs = {{"p-kit", "KIT-001"}};
    TabState tab;
    tab.detail_open = true;
    tab.selected_id = "Kit";
    tab.selected_unit = SelectedUnit{"p-kit", "KIT-001"};
    EXPECT_EQ(shown_ids(views, filter_views(views, tab, ViewMode::ByProductShipped)), std::vector<std::string>{"1"});
    // The unit narrows its group only: the grid lists every card's products.
    tab.show_grid();
    EXPECT_EQ(filter_views(views, tab, ViewMode::ByProductShipped).shown.size(), 4U);
    // Leaving the group lets the unit go with it.
    tab.open_group();
    // Both the unit and the selected name must go; a unit left behind would go on narrowing the
    // next group that is opened.
    tab.close_group();
    EXPECT_FALSE(tab.selected_unit.has_value());
    EXPECT_FALSE(tab.selected_id.has_value());
}

TEST(GroupView, GridTabNeverShownListsCards) {
    const auto views = make_views({{.id = "1", .name = "ann"}});
    // A default `TabState` is a third case beside `detail_open` set to true (group) or false
    // (grid), and it falls back to the list.
    const auto outcome = filter_views(views, TabState{}, ViewMode::ByRecipient);
    EXPECT_EQ(outcome.layout, CardListLayout::List);
}

TEST(FilterLog, QuotesLikeADebugString) {
    // The set sorts its texts, so the logged order does not depend on the order in which they were
    // chosen. An empty set gives bare braces.
    EXPECT_EQ(quoted_set_for_log({"A", "B"}), "{\"A\", \"B\"}");
    EXPECT_EQ(quoted_set_for_log({}), "{}");
}

}  // namespace
}  // namespace parvelo
