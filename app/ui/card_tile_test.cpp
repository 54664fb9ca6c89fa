/*
 * Checks how a card tile takes records: which change signals a record raises, what an absent or
 * mistyped field falls back to, and that the record reads back as its map. Rows are built as
 * structs, passed through a row model to get the `record` role's value, and handed to the tile
 * that each test owns. A helper puts a spy on each of the tile's own signals around one step, so
 * the tests compare the complete set of signals with their counts, and an unexpected signal fails
 * them as surely as a missing one.
 */
#include "app/ui/card_tile.h"

#include <QMetaMethod>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/row_model.h"
#include "app/ui/testing/qt_app.h"

namespace parvelo {
namespace {

// The stale flag and the colour differ from the tile's defaults (false and white), so a field that
// falls back to its default later shows up as a change.
CardData card(const std::string& id) {
    CardData row;
    row.card_id = id;
    row.recipient_name = "Ada " + id;
    row.shipment_status = "In Transit";
    row.is_stale = true;
    row.purpose_color = Rgba{0x12, 0x34, 0x56, 255};
    row.product_badges = {NameBadgeData{"Lens", "", "L", "Lens", 1, false}, NameBadgeData{"Case", "", "C", "Case", 2, false}};
    return row;
}

class CardTileTest : public ::testing::Test {
protected:
    void SetUp() override { testing::qt_app(); }

    // The tile's change signals raised while `step` runs, by name.
    template <typename Step>
    std::map<std::string, int> signals_of(Step step) {
        std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies;
        const QMetaObject* meta = tile.metaObject();
        // Starting at `methodOffset` leaves out the signals inherited from QQuickItem and QObject.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal) continue;
            spies.emplace_back(method.name().toStdString(), std::make_unique<QSignalSpy>(&tile, method));
        }
        step();
        std::map<std::string, int> counts;
        for (const auto& [name, spy] : spies) {
            // Silent signals are left out, so an expected map names just those that were raised.
            if (spy->count() > 0) counts[name] = static_cast<int>(spy->count());
        }
        return counts;
    }

    // A record as the card model's `record` role gives it.
    [[nodiscard]] static QVariant record_of(const CardData& row) {
        RowModel<CardData> model;
        model.set_rows({row});
        // The role's number is found by its name, so the test does not depend on how the model
        // numbers its roles.
        return model.data(model.index(0), model.roleNames().key("record"));
    }

    CardTileBase tile;
};

TEST_F(CardTileTest, ANewRecordRaisesOnlyTheChangesOfTheFieldsThatDiffer) {
    tile.set_card(record_of(card("a")));
    EXPECT_EQ(tile.card_id(), "a");
    EXPECT_EQ(tile.recipient_name(), "Ada a");
    EXPECT_TRUE(tile.is_stale());
    EXPECT_EQ(tile.purpose_color(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(tile.product_count(), 2);

    CardData moved = card("a");
    moved.shipment_status = "Delivered";
    EXPECT_EQ(signals_of([&] { tile.set_card(record_of(moved)); }),
              (std::map<std::string, int>{{"shipment_status_changed", 1}, {"card_changed", 1}}));
    EXPECT_EQ(tile.shipment_status(), "Delivered");
    // The same record again changes no field, yet `card_changed` still comes: `set_card` emits it
    // on each call.
    EXPECT_EQ(signals_of([&] { tile.set_card(record_of(moved)); }), (std::map<std::string, int>{{"card_changed", 1}}));

    // Other products, as many: the badges change, the chips' number does not.
    CardData other = moved;
    other.product_badges[1].name = "Frame";
    EXPECT_EQ(signals_of([&] { tile.set_card(record_of(other)); }),
              (std::map<std::string, int>{{"product_badges_changed", 1}, {"card_changed", 1}}));
    // The list goes from two badges to one, so this time the count's signal comes as well.
    other.product_badges.pop_back();
    EXPECT_EQ(signals_of([&] { tile.set_card(record_of(other)); }),
              (std::map<std::string, int>{{"product_badges_changed", 1}, {"product_count_changed", 1}, {"card_changed", 1}}));
    EXPECT_EQ(tile.product_badges().front().toMap().value("name").toString(), "Lens");
}

TEST_F(CardTileTest, AFieldTheRecordLacksOrMistypesTakesItsDefault) {
    tile.set_card(record_of(card("a")));
    // The text "true" is not a bool, so the flag falls to false; the invalid note reads as empty
    // text; the fields left out lose the first record's values.
    tile.set_card(QVariantMap{{"card_id", "b"}, {"is_stale", "true"}, {"archive_state", 1}, {"note", QVariant()}});
    EXPECT_EQ(tile.card_id(), "b");
    EXPECT_EQ(tile.recipient_name(), "");
    EXPECT_FALSE(tile.is_stale());
    EXPECT_EQ(tile.archive_state(), 1);
    EXPECT_EQ(tile.note(), "");
    EXPECT_EQ(tile.purpose_color(), QColor(Qt::white));
    EXPECT_EQ(tile.avatar().toMap(), (QVariantMap{{"source", QString()}, {"decoded", false}}));
    EXPECT_EQ(tile.product_count(), 0);
    EXPECT_TRUE(tile.product_names().toList().isEmpty());
}

TEST_F(CardTileTest, TheRecordReadsBackAsItsMap) {
    const CardData row = card("a");
    tile.set_card(record_of(row));
    EXPECT_EQ(tile.card().toMap(), to_variant_map(row));
    // Here the role's value is converted directly, without the tile's own unwrapping.
    EXPECT_EQ(record_of(row).toMap(), to_variant_map(row));
}

}  // namespace
}  // namespace parvelo
