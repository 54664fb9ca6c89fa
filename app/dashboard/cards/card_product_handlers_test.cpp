// Removing a product chip from a card.
#include "app/dashboard/cards/card_product_handlers.h"
#include "app/dashboard/testing/dashboard_fixture.h"

namespace parvelo {
namespace {

using namespace testing_support;

// Keeps the order of the chips, so comparing against a list checks their positions as well as
// their names.
std::vector<std::string> chips_of(const CardData& row) {
    std::vector<std::string> names;
    for (const auto& chip : row.product_badges) names.push_back(chip.name);
    return names;
}

class CardProducts : public Dashboard {
protected:
    // Finds the row by card id on each call, so a test need not know where the list places a card.
    // A negative row would become a huge index, which at() refuses with an exception.
    [[nodiscard]] const CardData& shown(const std::string& card_id) const {
        return window_->get_cards().at(static_cast<std::size_t>(row_of(card_id)));
    }
    // What the store would hand back at the next pass: the client's cards
    // with every product write applied.
    void sync_from_client() {
        // Writes are applied in the order they were made, so a later write to the same card
        // replaces both lists of the earlier one.
        for (const auto& write : client_->product_writes) {
            for (auto& snapshot : client_->cards) {
                if (snapshot.card_id != write.card_id) continue;
                snapshot.product_names = write.product_names;
                snapshot.product_refs = write.product_refs;
            }
        }
        quietly([&] { on_sync_complete(*context_, client_->list_cards(), 2, "shop", false); });
    }
};

// Covers the whole life of a removal: the write, the row, a sync that rebuilds the rows from the
// stored lists, and then the removal of the last chip.
TEST_F(CardProducts, ARemovedChipIsStoredAndStaysGoneAfterTheNextRebuild) {
    auto ann = card("a", "ann", "Delivered", {"Lens Kit", "Frame"});
    ann.product_refs = {ProductRef{"p-lens", std::nullopt}, ProductRef{"p-frame", std::nullopt}};
    client_->cards = {ann, card("b", "bob", "Delivered", {"Frame"})};
    start();
    quietly([&] { window_->raise_remove_card_product(row_of("a"), 0); });
    ASSERT_EQ(client_->product_writes.size(), 1U);
    EXPECT_EQ(client_->product_writes[0].card_id, "a");
    EXPECT_EQ(client_->product_writes[0].product_names, (std::vector<std::string>{"Frame"}));
    EXPECT_EQ(chips_of(shown("a")), (std::vector<std::string>{"Frame"}));
    EXPECT_EQ(shown("a").product_summary, "Frame");
    // Bob's card carries a chip of the same name as the one left on Ann's, and the edit must not
    // reach it.
    EXPECT_EQ(chips_of(shown("b")), (std::vector<std::string>{"Frame"}));
    EXPECT_EQ(client_->deactivated_items, (std::vector<std::string>{"Lens Kit"}));

    sync_from_client();
    EXPECT_EQ(chips_of(shown("a")), (std::vector<std::string>{"Frame"})) << "the removed chip came back";

    // Chip 0 is now "Frame", since "Lens Kit" went before the sync. Removing the last chip must
    // write an empty list, not skip the write.
    quietly([&] { window_->raise_remove_card_product(row_of("a"), 0); });
    // The client's list of writes runs on over the whole test: one from the first removal, none
    // from the sync, one from this removal.
    ASSERT_EQ(client_->product_writes.size(), 2U);
    EXPECT_TRUE(client_->product_writes[1].product_names.empty());
    EXPECT_TRUE(shown("a").product_badges.empty());
    EXPECT_TRUE(shown("a").product_summary.empty());
}

TEST_F(CardProducts, AFailedWriteKeepsTheChipAndSaysWhy) {
    client_->cards = {card("a", "ann", "Delivered", {"Lens Kit", "Frame"})};
    start();
    // Set after start(), so that only the removal below meets the failing write. The toast checked
    // further down gives a plain sentence in place of this raw error text.
    client_->product_write_result = std::unexpected("SQLite card write error: disk full");
    quietly([&] { window_->raise_remove_card_product(0, 1); });
    EXPECT_EQ(chips_of(shown("a")), (std::vector<std::string>{"Lens Kit", "Frame"}));
    EXPECT_EQ(window_->get_toast_text(), "Could not save the card's products: the local database could not be written.");
    EXPECT_TRUE(window_->get_toast_is_error());
    // The item may be deactivated only after the write went through; otherwise the card would
    // still show a product whose item is gone.
    EXPECT_TRUE(client_->deactivated_items.empty());
}

TEST_F(CardProducts, AnIndexOutsideTheChipsOrTheRowsChangesNothing) {
    client_->cards = {card("a", "ann", "Delivered", {"Frame"})};
    start();
    // Pairs of row and chip for a list of one card with one chip: one past the last chip, a
    // negative chip, and a row that does not exist.
    for (const auto& [row, chip] : {std::pair{0, 1}, std::pair{0, -1}, std::pair{3, 0}}) {
        quietly([&] { window_->raise_remove_card_product(row, chip); });
    }
    EXPECT_TRUE(client_->product_writes.empty());
    EXPECT_EQ(chips_of(shown("a")), (std::vector<std::string>{"Frame"}));
}

// A card without a recipient has no stored entry to write to, so the chip leaves the row alone and
// an ordinary toast, not an error, says that the change will not last.
TEST_F(CardProducts, AnUnassignedCardChangesInTheWindowOnly) {
    auto order = card("unassigned:order:7", "Cleo", "Delivered", {"Frame", "Lens Kit"});
    order.is_unassigned = true;
    client_->cards = {order};
    start();
    quietly([&] { window_->raise_remove_card_product(0, 0); });
    EXPECT_TRUE(client_->product_writes.empty());
    EXPECT_EQ(chips_of(shown("unassigned:order:7")), (std::vector<std::string>{"Lens Kit"}));
    EXPECT_EQ(window_->get_toast_text(), "Removed until the next sync: a card without a recipient is not stored");
    EXPECT_FALSE(window_->get_toast_is_error());
}

TEST(ChipReferences, AChipTakesTheReferenceOfItsProductByNameAndRank) {
    const std::unordered_map<std::string, std::string> products{{"p-lens", "Lens Kit"}, {"p-frame", "Frame"}};
    const ProductRef lens{"p-lens", std::nullopt};
    const ProductRef unit1{"p-frame", "F-1"};
    const ProductRef unit2{"p-frame", "F-2"};
    struct Case {
        std::vector<std::string> chips;
        std::size_t removed;
        std::vector<ProductRef> refs;
        std::vector<ProductRef> kept;
    };
    // In the first case the references are in another order than the chips, so matching by
    // position would drop unit1 instead of lens. In the second, chip 2 is the second "Frame": it
    // passes over unit1 and lens and takes unit2. The fourth shows that spaces around a chip's
    // name do not count, and the last that an index past the chips removes nothing.
    const std::vector<Case> cases{
        {{"Lens Kit", "Frame"}, 0, {unit1, lens}, {unit1}},
        {{"Frame", "Lens Kit", "Frame"}, 2, {unit1, lens, unit2}, {unit1, lens}},
        {{"Frame", "Frame"}, 0, {unit1, unit2}, {unit2}},
        {{" Frame ", "Sticker"}, 0, {unit1}, {}},
        {{"Sticker", "Frame"}, 0, {unit1}, {unit1}},  // not in the catalogue
        {{"Frame"}, 3, {unit1}, {unit1}},
    };
    for (const auto& c : cases) {
        // The two numbers name the failing case: the second one, with three chips and index 2,
        // prints "32".
        EXPECT_EQ(refs_without_chip(c.chips, c.removed, c.refs, products), c.kept) << c.chips.size() << c.removed;
    }
}

}  // namespace
}  // namespace parvelo
