#include "app/ui/row_model.h"

#include <QColor>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/testing/qt_app.h"

namespace parvelo {
namespace {

CardData card(std::string id, std::string status = "In Transit") {
    CardData row;
    row.card_id = std::move(id);
    row.recipient_name = row.card_id;
    row.shipment_status = std::move(status);
    return row;
}

std::vector<CardData> cards(const std::vector<std::string>& ids) {
    std::vector<CardData> rows;
    for (const auto& id : ids) {
        rows.push_back(card(id));
    }
    return rows;
}

std::vector<std::string> ids_of(const RowModel<CardData>& model) {
    std::vector<std::string> ids;
    for (const auto& row : model.rows()) {
        ids.push_back(row.card_id);
    }
    return ids;
}

int role_of(const QAbstractItemModel& model, const char* name) {
    const auto names = model.roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        if (it.value() == name) {
            return it.key();
        }
    }
    return -1;
}

// Records every change signal so a test can say exactly what a replacement did.
struct ModelSignals {
    explicit ModelSignals(QAbstractItemModel& model)
        : reset(&model, &QAbstractItemModel::modelReset),
          inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged) {}

    [[nodiscard]] qsizetype total() const {
        return reset.count() + inserted.count() + removed.count() + moved.count() + changed.count();
    }

    QSignalSpy reset;
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy moved;
    QSignalSpy changed;
};

class RowModelTest : public ::testing::Test {
protected:
    void SetUp() override { testing::qt_app(); }
};

TEST_F(RowModelTest, RolesAreTheFieldNamesPlusTheWholeRecord) {
    RowModel<CardData> model;
    CardData row = card("ada");
    row.purpose_color = Rgba{0x12, 0x34, 0x56, 255};
    row.product_badges = {NameBadgeData{"Lens Kit", "", "LK", "Lens Kit", 3, false}};
    row.products_on_hand = {"Frame", "Case"};
    model.set_rows({row});

    const auto index = model.index(0);
    EXPECT_EQ(model.data(index, role_of(model, "card_id")).toString(), "ada");
    EXPECT_EQ(model.data(index, role_of(model, "purpose_color")).value<QColor>(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(model.data(index, role_of(model, "products_on_hand")).toStringList(), QStringList({"Frame", "Case"}));
    const auto badges = model.data(index, role_of(model, "product_badges")).toList();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].toMap().value("initials").toString(), "LK");
    EXPECT_EQ(badges[0].toMap().value("color_index").toInt(), 3);
    const auto record = model.data(index, role_of(model, "record")).toMap();
    EXPECT_EQ(record.value("recipient_name").toString(), "ada");
    EXPECT_EQ(record.value("refresh_label").toString(), "Refresh");
    EXPECT_EQ(model.get(0).value("card_id").toString(), "ada");
    EXPECT_TRUE(model.get(1).isEmpty());
    EXPECT_FALSE(model.data(model.index(1), role_of(model, "card_id")).isValid());
}

TEST_F(RowModelTest, ReplacingOneRowUpdatesOnlyThatRow) {
    RowModel<CardData> model;
    model.set_rows(cards({"a", "b", "c"}));
    ModelSignals spy(model);

    model.set_row(1, card("b", "Delivered"));
    ASSERT_EQ(spy.changed.count(), 1);
    EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(spy.changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(model.rows()[1].shipment_status, "Delivered");

    model.set_row(1, card("b", "Delivered"));  // same value
    model.set_row(3, card("d"));               // past the end
    EXPECT_EQ(spy.total(), 1);
    EXPECT_EQ(model.count(), 3);
}

TEST_F(RowModelTest, AnEqualListNotifiesNobody) {
    RowModel<CardData> model;
    model.set_rows(cards({"a", "b"}));
    ModelSignals spy(model);
    QSignalSpy count(&model, &RowModelBase::count_changed);
    model.set_rows(cards({"a", "b"}));
    EXPECT_EQ(spy.total(), 0);
    EXPECT_EQ(count.count(), 0);
}

TEST_F(RowModelTest, RebuildKeepsTheRowsThatStayByCardId) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        int removed_rows;
        int inserted_rows;
    };
    const std::vector<Case> cases = {
        {"reverse", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 0, 0},
        {"filter out the middle", {"a", "b", "c", "d"}, {"a", "d"}, 2, 0},
        {"new in front", {"a", "b"}, {"x", "a", "b"}, 0, 1},
        {"mixed", {"a", "b", "c", "d", "e"}, {"e", "x", "c", "a", "y"}, 2, 2},
        {"all new", {"a", "b"}, {"x", "y", "z"}, 2, 3},
        {"to empty", {"a", "b"}, {}, 2, 0},
        {"from empty", {}, {"a", "b"}, 0, 2},
        {"duplicate keys", {"a", "a", "b"}, {"b", "a"}, 1, 0},
    };
    for (const auto& c : cases) {
        RowModel<CardData> model;
        model.set_rows(cards(c.before));
        std::vector<QPersistentModelIndex> kept;
        for (int i = 0; i < model.rowCount(); ++i) {
            kept.emplace_back(model.index(i));
        }
        ModelSignals spy(model);

        model.set_rows(cards(c.after));

        EXPECT_EQ(ids_of(model), c.after) << c.name;
        EXPECT_EQ(spy.reset.count(), 0) << c.name;
        int removed = 0;
        for (const auto& args : spy.removed) {
            removed += args[2].toInt() - args[1].toInt() + 1;
        }
        int inserted = 0;
        for (const auto& args : spy.inserted) {
            inserted += args[2].toInt() - args[1].toInt() + 1;
        }
        EXPECT_EQ(removed, c.removed_rows) << c.name;
        EXPECT_EQ(inserted, c.inserted_rows) << c.name;
        // A row that stayed is the same row, wherever it moved.
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (!kept[i].isValid()) {
                continue;
            }
            const auto id = c.before[i];
            EXPECT_EQ(model.rows()[static_cast<std::size_t>(kept[i].row())].card_id, id) << c.name;
        }
        // Unchanged records of kept rows raise no dataChanged.
        EXPECT_EQ(spy.changed.count(), 0) << c.name;
    }
}

TEST_F(RowModelTest, RebuildUpdatesAChangedRowInPlace) {
    RowModel<CardData> model;
    model.set_rows(cards({"a", "b"}));
    QPersistentModelIndex b(model.index(1));
    ModelSignals spy(model);

    auto next = cards({"b", "a"});
    next[0].note = "Call before shipping";
    model.set_rows(std::move(next));

    EXPECT_EQ(b.row(), 0);
    EXPECT_EQ(spy.moved.count(), 1);
    ASSERT_EQ(spy.changed.count(), 1);
    EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(model.rows()[0].note, "Call before shipping");
    EXPECT_EQ(model.get(0).value("note").toString(), "Call before shipping");
}

TEST_F(RowModelTest, RecordsWithoutAKeyAreMatchedByPosition) {
    RowModel<StatusChipData> model;
    model.set_rows({{"Not Shipped", {}, false}, {"In Transit", {}, false}, {"Delivered", {}, false}});
    ModelSignals spy(model);

    model.set_rows({{"Not Shipped", {}, false}, {"In Transit", {}, true}});

    EXPECT_EQ(spy.reset.count(), 0);
    ASSERT_EQ(spy.changed.count(), 1);
    EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 1);
    ASSERT_EQ(spy.removed.count(), 1);
    EXPECT_EQ(spy.removed[0][1].toInt(), 2);
    EXPECT_EQ(model.count(), 2);
    EXPECT_TRUE(model.rows()[1].selected);
}

}  // namespace
}  // namespace parvelo
