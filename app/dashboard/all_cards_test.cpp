// The list of every card as the sync thread reads it, and the rows changed
// since the archive states were given, against what a copy of the list
// taken at each step says.
#include "app/dashboard/all_cards.h"

#include "app/dashboard/card_list_presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace parvelo {
namespace {

CardRows rows_of(int count, const std::string& prefix = "c") {
    std::vector<CardData> rows(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].card_id = prefix + std::to_string(i);
    return CardRows(std::move(rows));
}

void touch(AllCards& cards, std::size_t i) {
    (void)cards.update(i, [](CardData& row) { row.details_open = !row.details_open; });
}

// A list the sync thread made over `cards` as they are: every row shared but
// those named, which become new records.
AllCards::Base made_over(const AllCards& cards, const std::vector<std::size_t>& renewed, CardRows& made) {
    const auto read = cards.shared()->get();
    made = read.rows;
    for (const auto i : renewed) {
        auto row = made[i];
        row.shipment_status = "Delivered";
        made.replace(i, CardRows::make(std::move(row)));
    }
    return AllCards::Base{read.revision, std::make_shared<const CardRows>(made), renewed};
}

struct Step {
    const char* name;
    std::function<void(AllCards&)> run;
    /** False where a row changed and changed back counts as changed: one
     *  more look-up, never one fewer. */
    bool exact = true;
};

TEST(AllCards, TheSyncThreadReadsTheListAsItIsAndTheRowsChangedSinceTheMarkAreKnown) {
    const std::vector<Step> steps = {
        {"one row edited", [](AllCards& cards) { touch(cards, 3); }},
        {"a row edited twice", [](AllCards& cards) {
             touch(cards, 5);
             touch(cards, 5);
         }},
        {"a row replaced", [](AllCards& cards) { cards.replace(7, CardRows::make(CardData{})); }},
        {"a list made over these rows",
         [](AllCards& cards) {
             CardRows made;
             const auto base = made_over(cards, {0, 6, 8}, made);
             std::shared_ptr<const CardRows> spent;
             (void)cards.exchange(made, base, spent);
             EXPECT_NE(spent, nullptr);
         }},
        {"a list made over rows that changed since",
         [](AllCards& cards) {
             CardRows made;
             const auto base = made_over(cards, {1}, made);
             touch(cards, 2);
             std::shared_ptr<const CardRows> spent;
             (void)cards.exchange(made, base, spent);
         },
         false},
        {"a list taken whole", [](AllCards& cards) { (void)cards.exchange(rows_of(12, "n")); }},
        {"a list given with a copy made beside it",
         [](AllCards& cards) {
             const CardRows given = rows_of(12, "g");
             const auto copy = std::make_shared<const CardRows>(given);
             cards.assign(given, copy);
             // The copy itself becomes the list the sync thread reads.
             EXPECT_EQ(copy.use_count(), 2);
         }},
        {"a list given with a copy of other records",
         [](AllCards& cards) { cards.assign(rows_of(12, "h"), std::make_shared<const CardRows>(rows_of(12, "h"))); }},
        {"a list given with no copy", [](AllCards& cards) { cards.assign(rows_of(12, "k"), nullptr); }},
        {"a list assigned", [](AllCards& cards) { cards = rows_of(12, "m"); }},
        {"rows dropped", [](AllCards& cards) { (void)cards.erase_if([](const CardData& row) { return row.card_id == "m2"; }); }},
    };
    AllCards cards;
    cards = rows_of(10);
    // Marking after some steps and not others: the list then is what the
    // rows changed since are measured against.
    for (const bool mark_first : {true, false}) {
        for (const auto& step : steps) {
            if (mark_first) cards.mark(7);
            const CardRows marked = cards.rows();
            const bool marked_now = mark_first;
            step.run(cards);

            const auto read = cards.shared()->get();
            EXPECT_EQ(read.rows.refs(), cards.rows().refs()) << step.name;
            EXPECT_EQ(read.revision, cards.revision()) << step.name;

            const auto since = cards.changed_since_mark(7);
            EXPECT_FALSE(cards.changed_since_mark(8).has_value()) << step.name;
            if (!marked_now) continue;
            ASSERT_TRUE(since.has_value()) << step.name;
            // A row counts as changed when it is not the record its index
            // held at the mark.
            std::vector<std::size_t> expected;
            for (std::size_t i = 0; i < cards.size(); ++i) {
                if (i >= marked.size() || marked.ref(i) != cards.rows().ref(i)) expected.push_back(i);
            }
            if (step.exact) {
                EXPECT_EQ(*since, expected) << step.name;
            } else {
                EXPECT_TRUE(std::includes(since->begin(), since->end(), expected.begin(), expected.end())) << step.name;
            }
        }
    }
    // A list of records of its own counts every row as changed; one made
    // over the marked rows only those it renewed.
    cards.mark(7);
    (void)cards.exchange(rows_of(4));
    EXPECT_EQ(*cards.changed_since_mark(7), (std::vector<std::size_t>{0, 1, 2, 3}));
    cards.mark(7);
    CardRows made;
    const auto base = made_over(cards, {2}, made);
    std::shared_ptr<const CardRows> spent;
    (void)cards.exchange(made, base, spent);
    ASSERT_TRUE(cards.changed_since_mark(7).has_value());
    EXPECT_EQ(*cards.changed_since_mark(7), (std::vector<std::size_t>{2}));
}

// The purpose chips are gathered once per purpose revision; every edit that
// changes what they show, a colour alone included, must gather them again.
TEST(CardListPresenter, PurposeChipsFollowEveryEditOfACardsPurposeOrItsColour) {
    const Rgba red{255, 0, 0, 255};
    const Rgba green{0, 255, 0, 255};
    struct Edit {
        const char* name;
        std::function<void(CardData&)> edit;
        CardPurposes expected;
    };
    const std::vector<Edit> edits = {
        {"colour alone", [&](CardData& row) { row.purpose_color = green; }, {{"Gift", green}, {"Loan", red}}},
        {"purpose renamed", [](CardData& row) { row.purpose = "Review"; }, {{"Loan", red}, {"Review", red}}},
        {"purpose and colour", [&](CardData& row) {
             row.purpose = "Review";
             row.purpose_color = green;
         },
         {{"Loan", red}, {"Review", green}}},
        {"purpose cleared", [](CardData& row) { row.purpose = ""; }, {{"Loan", red}}},
        {"no purpose field", [](CardData& row) { row.note = "new"; }, {{"Gift", red}, {"Loan", red}}},
    };
    for (const auto& edit : edits) {
        CardListPresenter presenter;
        std::vector<CardData> records(2);
        records[0].card_id = "c0";
        records[1].card_id = "c1";
        records[0].purpose = "Gift";
        records[1].purpose = "Loan";
        for (auto& row : records) row.purpose_color = red;
        presenter.all_cards = std::move(records);
        ASSERT_EQ(presenter.purposes(), (CardPurposes{{"Gift", red}, {"Loan", red}})) << edit.name;
        ASSERT_TRUE(presenter.all_cards.update(0, edit.edit)) << edit.name;
        EXPECT_EQ(presenter.purposes(), edit.expected) << edit.name;
    }
}

}  // namespace
}  // namespace parvelo
