/*
 * Drives RowModel through whole-list and single-row replacements and checks two results of each:
 * the rows, roles and key lookups the model ends with, and the change signals it raised on the
 * way. Tests first give the model a starting list, then attach spies or persistent indexes, then
 * replace, so the counts cover that replacement alone. Cards are matched by card_id and chips by
 * position, so both kinds of record appear. Signal counts are exact expectations, tied in places
 * to RowModelBase::max_structural_runs and small_list_rows. The last part compares a matching plan
 * made outside the model with the model's own, signal by signal.
 */
#include "app/ui/row_model.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "app/ui/testing/model_test_failures.h"
#include "app/ui/testing/qt_app.h"

namespace parvelo {
namespace {

// Two calls with the same id and status give equal records, which the tests of unchanged rows rely
// on. The name is copied from row.card_id and not from id, because id has already been moved from
// by then.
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

// Reads the records through rows(), not through data(), so a check of order and repeats does not
// depend on the roles. Tests that care about the roles ask for those separately.
std::vector<std::string> ids_of(const RowModel<CardData>& model) {
    std::vector<std::string> ids;
    for (const auto& row : model.rows()) {
        ids.push_back(row.card_id);
    }
    return ids;
}

// Roles are looked up by name because the tests know the names and not the numbers. The returned
// table is kept in a local so that both iterators belong to one container; a name that no role
// bears gives -1.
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
    // A QSignalSpy records from its construction on, so build this after the starting list is set,
    // or that list's own insertion is counted too. The spies listen to the signals sent after a
    // change, not to the "about to be" ones, so one operation counts once.
    explicit ModelSignals(QAbstractItemModel& model)
        : reset(&model, &QAbstractItemModel::modelReset),
          inserted(&model, &QAbstractItemModel::rowsInserted),
          removed(&model, &QAbstractItemModel::rowsRemoved),
          moved(&model, &QAbstractItemModel::rowsMoved),
          changed(&model, &QAbstractItemModel::dataChanged) {}

    // Adds up the five structural and data signals only. count_changed and rows_replaced are
    // outside this sum, and tests that need them attach their own spies.
    [[nodiscard]] qsizetype total() const {
        return reset.count() + inserted.count() + removed.count() + moved.count() + changed.count();
    }

    QSignalSpy reset;
    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy moved;
    QSignalSpy changed;
};

// numbered(3) gives c0, c1, c2. Another prefix gives ids that share none with the default ones,
// which is how a list of entirely new cards is made.
std::vector<std::string> numbered(int count, const std::string& prefix = "c") {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(prefix + std::to_string(i));
    }
    return ids;
}

class RowModelTest : public ::testing::Test {
protected:
    // The order matters: the Qt application is asked for before the failure recorder is made and
    // before a test body builds its first model.
    void SetUp() override {
        testing::qt_app();
        failures_.emplace();
    }
    void TearDown() override { failures_.reset(); }

private:
    // Optional so that it can be constructed in SetUp, after the application, and not together
    // with the fixture. Each test thus gets its own recorder, which TearDown destroys.
    std::optional<testing::ModelTestFailures> failures_;
};

TEST_F(RowModelTest, RolesAreTheFieldNamesPlusTheWholeRecord) {
    RowModel<CardData> model;
    CardData row = card("ada");
    // Alpha 255 is opaque, which is also what QColor assumes when given three components, so the
    // comparison below also covers alpha.
    row.purpose_color = Rgba{0x12, 0x34, 0x56, 255};
    row.product_badges = {NameBadgeData{"Lens Kit", "", "LK", "Lens Kit", 3, false}};
    row.products_on_hand = {"Frame", "Case"};
    model.set_rows({row});

    const auto index = model.index(0);
    EXPECT_EQ(model.data(index, role_of(model, "card_id")).toString(), "ada");
    EXPECT_EQ(model.data(index, role_of(model, "purpose_color")).value<QColor>(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(model.data(index, role_of(model, "products_on_hand")).toStringList(), QStringList({"Frame", "Case"}));
    // A nested list of records arrives as a list of maps keyed by field name, so a delegate can
    // read badges[0].initials without knowing the C++ type.
    const auto badges = model.data(index, role_of(model, "product_badges")).toList();
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0].toMap().value("initials").toString(), "LK");
    EXPECT_EQ(badges[0].toMap().value("color_index").toInt(), 3);
    const auto record = model.data(index, role_of(model, "record")).toMap();
    EXPECT_EQ(record.value("recipient_name").toString(), "ada");
    // Neither card() nor this test sets refresh_label, so the value comes from the record's own
    // default: the whole-record map also carries fields nobody assigned.
    EXPECT_EQ(record.value("refresh_label").toString(), "Refresh");
    EXPECT_EQ(model.get(0).value("card_id").toString(), "ada");
    // With one row, row 1 is just past the end. get() answers with an empty map and data() with an
    // invalid variant, so a caller can tell a missing row from one whose fields are blank.
    EXPECT_TRUE(model.get(1).isEmpty());
    EXPECT_FALSE(model.data(model.index(1), role_of(model, "card_id")).isValid());
}

TEST_F(RowModelTest, ReplacingOneRowUpdatesOnlyThatRow) {
    RowModel<CardData> model;
    model.set_rows(cards({"a", "b", "c"}));
    ModelSignals spy(model);

    // The id stays b and only the status differs, so the expected range is row 1 to row 1 and the
    // neighbours are not announced.
    model.set_row(1, card("b", "Delivered"));
    ASSERT_EQ(spy.changed.count(), 1);
    EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(spy.changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(model.rows()[1].shipment_status, "Delivered");

    model.set_row(1, card("b", "Delivered"));  // same value
    model.set_row(3, card("d"));               // past the end
    // Still the one signal from the first call: an equal record is not announced, and a row equal
    // to the count is ignored and not appended, so the list stays at three.
    EXPECT_EQ(spy.total(), 1);
    EXPECT_EQ(model.count(), 3);
}

TEST_F(RowModelTest, AnEqualListNotifiesNobody) {
    RowModel<CardData> model;
    model.set_rows(cards({"a", "b"}));
    ModelSignals spy(model);
    QSignalSpy count(&model, &RowModelBase::count_changed);
    // The second list is built afresh, so its records are other objects with the same values.
    // Equality by value is what must silence the model here, not a shared record.
    model.set_rows(cards({"a", "b"}));
    EXPECT_EQ(spy.total(), 0);
    EXPECT_EQ(count.count(), 0);
}

// The rows the model lets go of come back to the caller: the list it held
// after a change, the list it was given when that was equal.
TEST_F(RowModelTest, ReplacedRowsAreHandedBack) {
    RowModel<CardData> model;
    RowList<CardData> spent;
    model.set_rows(cards({"a", "b"}), &spent);
    // The model held nothing before its first list, so there is nothing to hand back.
    EXPECT_TRUE(spent.empty());
    model.set_rows(cards({"b", "c", "d"}), &spent);
    EXPECT_EQ(ids_of(model), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(spent, cards({"a", "b"}));
    ModelSignals spy(model);
    // The model already holds b, c, d, so it keeps its own list and the argument is what returns
    // in spent. The lookup of d afterwards shows that the key index still answers after this
    // exchange.
    model.set_rows(cards({"b", "c", "d"}), &spent);
    EXPECT_EQ(spy.total(), 0);
    EXPECT_EQ(spent, cards({"b", "c", "d"}));
    EXPECT_EQ(model.row_of("d"), 2U);
}

// Each case counts rows and not signals, so it holds however the model groups its runs. In
// "mixed", b and d leave and x and y arrive, giving 2 and 2, while e, c and a are only moved. In
// "duplicate keys" the new list has one a for the old two, so one row goes.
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
        // A persistent index follows its row through moves and becomes invalid when the row is
        // removed. Position i in kept belongs to before[i], which later tells which card each
        // surviving index ought to show.
        for (int i = 0; i < model.rowCount(); ++i) {
            kept.emplace_back(model.index(i));
        }
        ModelSignals spy(model);

        model.set_rows(cards(c.after));

        EXPECT_EQ(ids_of(model), c.after) << c.name;
        EXPECT_EQ(spy.reset.count(), 0) << c.name;
        int removed = 0;
        for (const auto& args : spy.removed) {
            // Arguments 1 and 2 are the first and last row, both inclusive, hence the 1 added: a
            // removal of rows 1 to 2 counts as two.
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
            // An invalid index means its row was removed, which the totals above already account
            // for; only the survivors can be checked for identity.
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

    // The list combines a new order with a new value: b goes from row 1 to row 0 and gets a note.
    // The model must report both, one as a move and one as a change.
    auto next = cards({"b", "a"});
    next[0].note = "Call before shipping";
    model.set_rows(std::move(next));

    EXPECT_EQ(b.row(), 0);
    EXPECT_EQ(spy.moved.count(), 1);
    ASSERT_EQ(spy.changed.count(), 1);
    // The change is reported at row 0, where b stands after the move, and not at its old row 1. A
    // view that refreshed row 1 would redraw a and leave b stale.
    EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(model.rows()[0].note, "Call before shipping");
    EXPECT_EQ(model.get(0).value("note").toString(), "Call before shipping");
}

// Most rows replaced and the kept ones in another order: the model resets, and
// a kept row that changed shows its new record, not the roles it had built.
TEST_F(RowModelTest, AResetShowsAKeptRowThatChangedAsItIsNow) {
    RowModel<CardData> model;
    model.set_rows(cards(numbered(100)));
    // Reading each row first matters: were the roles not built before the replacement, outdated
    // ones could not show up later and the test would pass without proving anything.
    for (int row = 0; row < model.count(); ++row) {
        ASSERT_EQ(model.get(row).value("note").toString(), "") << row;  // every row's roles built
    }

    auto next = cards(numbered(60, "n"));
    // The forty kept cards follow sixty new ones in descending order, so their old order is of no
    // use. c39 lands on row 60 and c10 on row 60 + (39 - 10) = 89, with c9 right after it on row
    // 90.
    for (int i = 39; i >= 0; --i) next.push_back(card("c" + std::to_string(i)));
    const auto changed_at = std::find_if(next.begin(), next.end(), [](const CardData& row) { return row.card_id == "c10"; });
    ASSERT_NE(changed_at, next.end());
    changed_at->note = "Call before shipping";
    // Taken as a number while next still owns its rows, because the iterator must not be used once
    // the list has been moved into the model.
    const auto changed_row = static_cast<int>(changed_at - next.begin());
    ModelSignals spy(model);
    model.set_rows(std::move(next));

    ASSERT_EQ(spy.reset.count(), 1);
    EXPECT_EQ(model.get(changed_row).value("note").toString(), "Call before shipping");
    const auto role = role_of(model, "note");
    EXPECT_EQ(model.data(model.index(changed_row), role).toString(), "Call before shipping");
    EXPECT_EQ(model.get(changed_row + 1).value("card_id").toString(), "c9") << "an unchanged kept row";
}

// After any replacement each card id names the first row that holds it,
// and an id the list no longer holds names none.
TEST_F(RowModelTest, EveryCardIdFindsItsRowAfterAReplacement) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<std::string> changed;  // ids whose record differs afterwards
    };
    const std::vector<Case> cases{
        {"changed_in_place", {"a", "b", "c"}, {"a", "b", "c"}, {"b"}},
        {"new_id_in_the_same_place", {"a", "b", "c"}, {"a", "x", "c"}, {}},
        {"reversed", {"a", "b", "c"}, {"c", "b", "a"}, {"a"}},
        {"repeated_id", {"a", "b", "a"}, {"a", "b", "a"}, {"a"}},
        {"shorter", {"a", "b", "c"}, {"a", "b"}, {"b"}},
    };
    for (const auto& c : cases) {
        RowModel<CardData> model;
        model.set_rows(cards(c.before));
        auto next = cards(c.after);
        // Every row with a listed id is changed, repeats included: in "repeated_id" both rows
        // holding a get the new status, and a must still name row 0.
        for (auto& row : next) {
            if (std::find(c.changed.begin(), c.changed.end(), row.card_id) != c.changed.end()) {
                row.shipment_status = "Delivered";
            }
        }
        model.set_rows(next);
        ASSERT_EQ(ids_of(model), c.after) << c.name;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            // The expected row is the first position of the id in the new list, not i itself. For
            // a, b, a the third round has i = 2 but expects row 0.
            const auto first = static_cast<std::size_t>(
                std::find(c.after.begin(), c.after.end(), c.after[i]) - c.after.begin());
            EXPECT_EQ(model.row_of(c.after[i]), std::optional<std::size_t>(first)) << c.name << " " << c.after[i];
        }
        // Ids that were dropped must be forgotten. In "new_id_in_the_same_place" row 1 changes
        // from b to x, so looking up b has to give nothing instead of the row it used to have.
        for (const auto& id : c.before) {
            if (std::find(c.after.begin(), c.after.end(), id) == c.after.end()) {
                EXPECT_EQ(model.row_of(id), std::nullopt) << c.name << " " << id;
            }
        }
    }
}

// What a view's cell reads for its row and what a tile's action looks up
// for its card: the row as the model holds it at that moment, through every
// kind of replacement, and no row while a replacement is still signalling.
TEST_F(RowModelTest, ACellReadsItsRowAndATileFindsItsCardAsTheModelStandsNow) {
    const auto id_in = [](const QVariant& record) { return record.toMap().value("card_id").toString().toStdString(); };
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<Case> cases{
        {"emptied", {"a", "b"}, {}},
        {"filled", {}, {"a", "b", "c"}},
        {"narrowed", {"a", "b", "c", "d"}, {"b", "d"}},
        {"widened", {"b", "d"}, {"a", "b", "c", "d", "e"}},
        {"reordered", {"a", "b", "c"}, {"c", "a", "b"}},
    };
    for (const auto& c : cases) {
        RowModel<CardData> model;
        model.set_rows(cards(c.before));
        std::vector<int> rows_named_while_signalling;
        // Runs inside the model's own signals and asks for each old id, even those that stay. In
        // between, the row numbers belong to neither list for certain, so the expected answer is
        // -1 throughout.
        const auto during = [&] {
            for (const auto& id : c.before) rows_named_while_signalling.push_back(model.row_of_key(QString::fromStdString(id)));
        };
        const auto removed = QObject::connect(&model, &QAbstractItemModel::rowsRemoved, during);
        const auto inserted = QObject::connect(&model, &QAbstractItemModel::rowsInserted, during);
        model.set_rows(cards(c.after));
        // Disconnected before the lookups below, so that rows_named_while_signalling holds only
        // answers given during the replacement.
        QObject::disconnect(removed);
        QObject::disconnect(inserted);
        // Guards against an empty proof: a list that shrinks must remove rows, so the handler must
        // have run. The other cases may leave the vector empty, as "filled" does because it has no
        // old ids to ask for.
        if (c.before.size() > c.after.size()) {
            EXPECT_FALSE(rows_named_while_signalling.empty()) << c.name;
        }
        for (const int row : rows_named_while_signalling) EXPECT_EQ(row, -1) << c.name;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const int row = static_cast<int>(i);
            EXPECT_EQ(id_in(model.row_record(row)), c.after[i]) << c.name << " row " << i;
            // The direct accessor and the record role must agree, since a cell may use either way
            // to reach its row.
            EXPECT_EQ(model.row_record(row), model.data(model.index(row), role_of(model, "record"))) << c.name;
            EXPECT_EQ(model.row_of_key(QString::fromStdString(c.after[i])), row) << c.name << " " << c.after[i];
        }
        // The two nearest rows outside the list, one past the end and -1, both give an invalid
        // variant. For "emptied" the first of these is row 0.
        EXPECT_FALSE(model.row_record(static_cast<int>(c.after.size())).isValid()) << c.name;
        EXPECT_FALSE(model.row_record(-1).isValid()) << c.name;
        for (const auto& id : c.before) {
            if (std::find(c.after.begin(), c.after.end(), id) == c.after.end()) {
                EXPECT_EQ(model.row_of_key(QString::fromStdString(id)), -1) << c.name << " " << id;
            }
        }
    }
    // Records without a key name no row.
    RowModel<NameBadgeData> badges;
    // One row is present, so -1 here comes from the missing key and not from an empty model.
    badges.set_rows({NameBadgeData{}});
    EXPECT_EQ(badges.row_of_key(QString()), -1);
}

// The index of card ids views the ids inside the model's own records: each
// step replaces records the index was made over (and frees them), and every
// id still names its first row, asked before and after the step.
TEST_F(RowModelTest, EveryCardIdFindsItsRowWhileItsRecordsAreReplaced) {
    // The steps run in order on one model, each starting from the list the previous one left, so
    // inserting or reordering a step changes what the later ones test.
    struct Step {
        const char* name;
        std::optional<std::size_t> set_row;  // the row set_row replaces, else set_rows
        std::vector<std::string> after;      // the ids afterwards
        std::string changed;                 // the id whose record gets a new status
    };
    const std::vector<Step> steps{
        {"first_list", std::nullopt, {"a", "b", "c"}, ""},
        {"every_record_new_one_changed", std::nullopt, {"a", "b", "c"}, "b"},
        {"one_row_changed_in_place", 1, {"a", "b", "c"}, "b"},
        {"one_row_a_new_card", 1, {"a", "x", "c"}, ""},
        {"repeated_id_changed", std::nullopt, {"c", "x", "c"}, "c"},
        {"repeated_id_one_row", 2, {"c", "x", "c"}, "c"},
        {"narrowed", std::nullopt, {"x", "c"}, "x"},
    };
    RowModel<CardData> model;
    std::vector<std::string> before;
    // Checks both directions: each id in ids names its first row, and each id in gone that is not
    // in ids names none. Ids in both lists are skipped in the second loop, as the first has
    // already covered them.
    const auto check = [&](const std::vector<std::string>& ids, const std::vector<std::string>& gone, const char* name) {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const auto first = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), ids[i]) - ids.begin());
            EXPECT_EQ(model.row_of(ids[i]), std::optional<std::size_t>(first)) << name << " " << ids[i];
        }
        for (const auto& id : gone) {
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                EXPECT_EQ(model.row_of(id), std::nullopt) << name << " " << id;
            }
        }
    };
    int status = 0;
    for (const auto& step : steps) {
        // Asking before the step makes sure lookups have gone through the records that are about
        // to be replaced. Without it an index built only afterwards would hide a view left
        // pointing at freed text.
        check(before, {}, step.name);
        auto next = cards(step.after);
        for (auto& row : next) {
            if (row.card_id == step.changed) {
                // The counter gives each changed record a status not used before, so the record
                // really differs from the one held. For the repeated id c the two rows even get
                // different statuses.
                row.shipment_status = "status " + std::to_string(++status);
            }
        }
        // With set_row only that one record of next reaches the model; the other rows built above
        // are dropped. The row given must therefore be the one the step means to change, such as
        // row 2 for the second c.
        if (step.set_row) {
            model.set_row(*step.set_row, next[*step.set_row]);
        } else {
            model.set_rows(std::move(next));
        }
        ASSERT_EQ(ids_of(model), step.after) << step.name;
        check(step.after, before, step.name);
        before = step.after;
    }
}

TEST_F(RowModelTest, RecordsWithoutAKeyAreMatchedByPosition) {
    RowModel<StatusChipData> model;
    // Chips have no id, so row 1 of the new list is compared with row 1 of the old one. It differs
    // in selected, giving one change, and the third chip has no counterpart, giving one removal at
    // row 2.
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

TEST_F(RowModelTest, ReplacementsAreAppliedAsOneSignalPerRun) {
    // Here the counts are of signals, so they pin how the model groups its work: adjacent rows
    // with the same fate must share one signal. The five numbers follow the order resets, inserts,
    // removes, moves, changes.
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::vector<std::string> after;
        std::vector<std::string> changed_ids;  // rows of `after` with a new record
        int resets;
        int inserts;
        int removes;
        int moves;
        int changes;
    };
    const auto base = numbered(100);
    // Takes the list by value, so the edit works on a copy and base stays the same for all the
    // cases built from it.
    const auto with = [](std::vector<std::string> ids, auto edit) {
        edit(ids);
        return ids;
    };
    const auto cut = [](std::vector<std::string>& ids, std::size_t first, std::size_t count) {
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(first),
                  ids.begin() + static_cast<std::ptrdiff_t>(first + count));
    };
    // Changes are grouped by adjacency in the new list: c3, c4, c5 and c60 make two runs, 3 to 5
    // and 60, hence 2, while changing all hundred rows makes one. Reversing the list costs one
    // reset instead of many moves.
    const std::vector<Case> cases = {
        {"append run", base, with(base, [](auto& ids) { ids.insert(ids.end(), {"n0", "n1", "n2"}); }), {}, 0, 1, 0, 0, 0},
        {"insert run in the middle", base, with(base, [](auto& ids) { ids.insert(ids.begin() + 40, {"n0", "n1"}); }),
         {}, 0, 1, 0, 0, 0},
        {"remove run", base, with(base, [&](auto& ids) { cut(ids, 20, 20); }), {}, 0, 0, 1, 0, 0},
        {"move block down", base,
         with(base,
              [&](auto& ids) {
                  // Rows 10 to 19 end up behind row 79, because c20 to c79 slide up by ten. That
                  // can be told as one move of a block, so a single signal is expected and not one
                  // per card.
                  std::rotate(ids.begin() + 10, ids.begin() + 20, ids.begin() + 80);
              }),
         {}, 0, 0, 0, 1, 0},
        {"move block up", base,
         with(base, [&](auto& ids) { std::rotate(ids.begin() + 5, ids.begin() + 90, ids.begin() + 95); }), {}, 0, 0,
         0, 1, 0},
        {"changed rows", base, base, {"c3", "c4", "c5", "c60"}, 0, 0, 0, 0, 2},
        {"every row changed", base, base, base, 0, 0, 0, 0, 1},
        {"interleaved changes", base,
         with(base,
              [&](auto& ids) {
                  // The higher range is cut first so that the index 5 used next still means c5.
                  // Together the two cuts are the two expected removals.
                  cut(ids, 50, 3);  // c50..c52
                  cut(ids, 5, 1);   // c5
                  ids.insert(ids.begin() + 20, "n0");
                  ids.insert(ids.begin() + 70, {"n1", "n2"});
                  // After the cuts and insertions, index 57 holds c60, so that is the card sent to
                  // the front and the single move. The changed c30 and c31 remain neighbours and
                  // c90 stands apart, which gives the two change signals.
                  std::rotate(ids.begin(), ids.begin() + 57, ids.begin() + 58);  // one card to the front
              }),
         {"c30", "c31", "c90"}, 0, 2, 2, 1, 2},
        {"full replacement", base, numbered(100, "n"), {}, 0, 1, 1, 0, 0},
        {"reverse", base, with(base, [](auto& ids) { std::reverse(ids.begin(), ids.end()); }), {}, 1, 0, 0, 0, 0},
        {"most rows leave", base, with(base, [&](auto& ids) { cut(ids, 10, 60); }), {}, 0, 0, 1, 0, 0},
        {"many scattered removals", numbered(1000),
         with(numbered(1000),
              [](auto& ids) {
                  std::vector<std::string> kept;
                  for (std::size_t i = 0; i < ids.size(); ++i) {
                      // Drops rows 0, 10, 20 and so on, one hundred separate runs of one row. That
                      // exceeds the budget: 64 runs are signalled singly, then the rest goes in a
                      // 65th removal and its survivors return in one insertion.
                      if (i % 10 != 0) kept.push_back(ids[i]);
                  }
                  ids = kept;
              }),
         {}, 0, 1, 65, 0, 0},
        {"many scattered insertions", numbered(900),
         with(numbered(900),
              [](auto& ids) {
                  // Walks from the back so that an insertion does not shift the positions still to
                  // be visited. The decrement in the condition lets an unsigned index reach 0 and
                  // stop there. One hundred single insertions result, capped at 65 in the mirror
                  // image of the removals.
                  for (std::size_t i = ids.size(); i-- > 0;) {
                      if (i % 9 == 0) ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(i), "n" + std::to_string(i));
                  }
              }),
         {}, 0, 65, 1, 0, 0},
        {"more moves than are worth it", numbered(1000),
         with(numbered(1000),
              [](auto& ids) {
                  // Swaps neighbours at 0 and 1, 10 and 11, and so on: one hundred small moves
                  // with no row arriving or leaving. A single reset is expected in their place.
                  // The bound i + 1 keeps the second index inside the list.
                  for (std::size_t i = 0; i + 1 < ids.size(); i += 10) std::swap(ids[i], ids[i + 1]);
              }),
         {}, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        RowModel<CardData> model;
        // Attached before the first list, so the starting insertion is checked as well. Warning
        // mode logs a broken model contract instead of aborting, and the check for a failure count
        // of 0 further down turns it into a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        model.set_rows(cards(c.before));
        std::vector<QPersistentModelIndex> kept;
        for (int i = 0; i < model.rowCount(); ++i) {
            kept.emplace_back(model.index(i));
        }
        ModelSignals spy(model);
        QSignalSpy replaced(&model, &RowModelBase::rows_replaced);

        auto next = cards(c.after);
        for (auto& row : next) {
            if (std::find(c.changed_ids.begin(), c.changed_ids.end(), row.card_id) != c.changed_ids.end()) {
                row.note = "changed";
            }
        }
        // Passed as a copy, because next is still needed afterwards to compare the records and the
        // roles.
        model.set_rows(next);

        EXPECT_EQ(ids_of(model), c.after) << c.name;
        EXPECT_EQ(model.rows(), next) << c.name;
        // Goes through the roles of each row and not just the records, so a row whose values were
        // cached before a move or change would be found out. ASSERT stops at the first bad row
        // instead of reporting a thousand.
        for (std::size_t i = 0; i < next.size(); ++i) {
            ASSERT_EQ(model.get(static_cast<int>(i)).value("note").toString(), QString::fromStdString(next[i].note))
                << c.name << " row " << i;
        }
        EXPECT_EQ(spy.reset.count(), c.resets) << c.name;
        EXPECT_EQ(spy.inserted.count(), c.inserts) << c.name;
        EXPECT_EQ(spy.removed.count(), c.removes) << c.name;
        EXPECT_EQ(spy.moved.count(), c.moves) << c.name;
        EXPECT_EQ(spy.changed.count(), c.changes) << c.name;
        // One rows_replaced per replacement, whether it was told in many runs or as a reset, so a
        // listener can count on it as the end of the whole change.
        EXPECT_EQ(replaced.count(), 1) << c.name;
        EXPECT_EQ(testing::ModelTestFailures::count(), 0) << c.name;
        // A reset invalidates persistent indexes, so the identity of rows can be checked only when
        // the model described the change step by step.
        if (c.resets == 0) {
            for (std::size_t i = 0; i < kept.size(); ++i) {
                if (kept[i].isValid()) {
                    EXPECT_EQ(model.rows()[static_cast<std::size_t>(kept[i].row())].card_id, c.before[i]) << c.name;
                }
            }
            // The rows at the top that stay are moved, never taken out and
            // put back: a view keeps what it shows for them. Past a budget of
            // runs the rest of a list goes and comes back in one run each.
            for (std::size_t i = 0; i < std::min<std::size_t>(kept.size(), 100); ++i) {
                if (std::find(c.after.begin(), c.after.end(), c.before[i]) != c.after.end()) {
                    EXPECT_TRUE(kept[i].isValid()) << c.name << " row " << i;
                }
            }
        }
        // The ids in these lists do not repeat, so the last one must be found on the last row.
        // This is a quick check that the index reaches the end of the new list.
        const auto found = model.row_of(c.after.empty() ? "" : c.after.back());
        ASSERT_TRUE(found.has_value()) << c.name;
        EXPECT_EQ(*found, c.after.size() - 1) << c.name;
    }
}

// The signals, not the clock: a replacement over many rows costs a signal
// per run, and a scattered reordering a single reset.
TEST_F(RowModelTest, LargeReplacementsCostAFewSignals) {
    for (const int size : {10'000, 50'000}) {
        RowModel<CardData> model;
        // Held by pointer so that it can be destroyed halfway through, while the model lives on.
        auto tester = std::make_unique<QAbstractItemModelTester>(
            &model, QAbstractItemModelTester::FailureReportingMode::Warning);
        auto ids = numbered(size);
        model.set_rows(cards(ids));

        // Each call has its own spy, so the returned total belongs to that replacement. ids is
        // updated to the new list, and the later edits start from it instead of from the original
        // numbering.
        const auto replace = [&](std::vector<std::string> next_ids) {
            ModelSignals spy(model);
            model.set_rows(cards(next_ids));
            ids = std::move(next_ids);
            EXPECT_EQ(ids_of(model), ids) << size;
            return spy.total();
        };
        auto next = ids;
        std::rotate(next.begin(), next.begin() + 1, next.end());  // the first card to the end
        EXPECT_EQ(replace(next), 1) << size;
        next = ids;
        next.insert(next.begin() + size / 2, "new");
        // size / 3 lies before size / 2, so the row erased is an old card and not the new one. For
        // 10,000 that is one insertion at 5,000 and one removal at 3,333, two signals in all.
        next.erase(next.begin() + size / 3);
        EXPECT_EQ(replace(next), 2) << size;
        next = ids;
        std::reverse(next.begin(), next.end());
        EXPECT_EQ(replace(next), 1) << size;
        // The tester reads every row at each signal: not for thousands of runs.
        tester.reset();
        next.clear();
        // Keeping every second row makes thousands of one-row removals. The expected total is the
        // budget of runs, plus one removal for the rest of the list and one insertion for what
        // remains of it.
        for (std::size_t i = 0; i < ids.size(); i += 2) {
            next.push_back(ids[i]);
        }
        // Thousands of runs: the first ones as they are, then the rest of
        // the list leaves and comes back in one run each.
        EXPECT_EQ(replace(next), static_cast<int>(RowModelBase::max_structural_runs) + 2) << size;

        ModelSignals spy(model);
        // Edits a copy of the model's list. The update must not reach the records the model still
        // holds, or the two lists would compare equal and no change would be signalled.
        auto changed = model.rows();
        for (std::size_t i = 0; i < changed.size(); ++i) {
            (void)changed.update(i, [](CardData& row) { row.shipment_status = "Delivered"; });
        }
        model.set_rows(changed);
        EXPECT_EQ(spy.changed.count(), 1) << size;
        EXPECT_EQ(spy.total(), 1) << size;
        // The list was halved above, so size / 4 is about its middle: row 2,500 of 5,000.
        EXPECT_EQ(model.get(size / 4).value("shipment_status").toString(), "Delivered") << size;
        EXPECT_EQ(testing::ModelTestFailures::count(), 0) << size;
    }
}

// A list with every card in its place, as a sync result mostly is: some rows
// are new records, of which some show new values. Only the runs of changed
// rows are signalled, and every row reads as the new list has it, also a new
// record equal to the one it replaced, once the old records are gone.
TEST_F(RowModelTest, RowsKeptInPlaceSignalOnlyTheRunsOfChangedRows) {
    RowModel<CardData> model;
    model.set_rows(cards(numbered(10'000)));
    const int status = role_of(model, "shipment_status");
    for (int row = 0; row < model.rowCount(); row += 1'000) {
        (void)model.data(model.index(row), status);  // roles built, as for the tiles on screen
    }
    // A stretch of rows that get new record objects; changes says whether their values differ too.
    // This separates a record that is merely another object, which must stay silent, from one that
    // must be announced.
    struct Renewal {
        std::size_t first;
        std::size_t count;
        bool changes;
    };
    const std::vector<Renewal> renewals{{0, 1, true}, {1, 2, false}, {3, 4, true}, {5'000, 1, false},
                                        {5'001, 3, true}, {9'000, 1, true}, {9'999, 1, true}};
    std::vector<std::pair<int, int>> runs;  // the rows a dataChanged is expected for
    // What each row should read in the end. It starts with the default status of card() and is
    // updated along with the edits, so it can be compared with the model without consulting next.
    std::vector<std::string> statuses(10'000, "In Transit");
    {
        auto next = model.rows();
        for (const auto& renewal : renewals) {
            for (auto row = renewal.first; row < renewal.first + renewal.count; ++row) {
                // The record is copied, perhaps edited, and put back, so the row holds a different
                // object even when no value changed. Assigning nothing at all would leave the old
                // record shared and test less.
                auto copy = next[row];
                if (renewal.changes) {
                    copy.shipment_status = "Delivered " + std::to_string(row);
                    statuses[row] = copy.shipment_status;
                }
                next.replace(row, std::move(copy));
            }
        }
        // Rows 1 and 2 are renewed but equal, so they separate run 0 from run 3 to 6 and belong to
        // neither. In the same way 5,000 stays out of the run 5,001 to 5,003.
        runs = {{0, 0}, {3, 6}, {5'001, 5'003}, {9'000, 9'000}, {9'999, 9'999}};
        ModelSignals spy(model);
        model.set_rows(std::move(next));
        EXPECT_EQ(spy.reset.count() + spy.inserted.count() + spy.removed.count() + spy.moved.count(), 0);
        ASSERT_EQ(static_cast<std::size_t>(spy.changed.count()), runs.size());
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(spy.changed[static_cast<qsizetype>(i)][0].toModelIndex().row(), runs[i].first) << i;
            EXPECT_EQ(spy.changed[static_cast<qsizetype>(i)][1].toModelIndex().row(), runs[i].second) << i;
        }
    }
    // The sample mixes the kinds: 0 and 9,000 had roles built and then changed, 5,000 had them
    // built and got an equal new record, 1,000 was not renewed, and the others had no roles built
    // by the loop above.
    for (const std::size_t row : {0U, 1U, 2U, 3U, 6U, 1'000U, 5'000U, 5'002U, 9'000U, 9'999U}) {
        EXPECT_EQ(model.data(model.index(static_cast<int>(row)), status).toString().toStdString(), statuses[row])
            << row;
        EXPECT_EQ(model.get(static_cast<int>(row)).value("card_id").toString().toStdString(), "c" + std::to_string(row));
        EXPECT_EQ(model.row_of("c" + std::to_string(row)), std::optional<std::size_t>(row));
    }
}

// A search narrowing 10,000 cards to most of them and widening back: runs of
// removals and insertions only, the first ones as they are and the rest of the
// list in one run each way; at every signal the rows around the run are in
// the order of the list the model moves between, and the rows at the top that
// stay are never taken out.
TEST_F(RowModelTest, NarrowingAndWideningSignalRunsAndNeverReset) {
    // No model tester: it reads every row at each of the thousands of signals.
    RowModel<CardData> model;
    const auto all = numbered(10'000);
    // Two overlapping patterns give runs of uneven length: 0 and 1 are hidden together, 4 and 7
    // alone, 13 and 14 together again. The top row itself is hidden, so the start of the list is
    // covered too.
    const auto hidden = [](std::size_t i) { return i % 3 == 1 || i % 7 == 0; };
    std::vector<std::string> narrowed;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!hidden(i)) {
            // A run is counted where it begins, at a hidden row whose predecessor is shown or
            // absent. The test for i == 0 comes first so that i - 1 is not evaluated there.
            narrowed.push_back(all[i]);
        } else if (i == 0 || !hidden(i - 1)) {
            ++runs;
        }
    }
    model.set_rows(cards(all));

    // One numbering serves both directions, because the narrowed list keeps the order of the full
    // one. Neighbours in the right order have rising positions whichever list the model is heading
    // for.
    std::unordered_map<std::string, std::size_t> position;  // in the whole list
    for (std::size_t i = 0; i < all.size(); ++i) position.emplace(all[i], i);
    const int card_id = role_of(model, "card_id");
    int out_of_order = 0;
    // Compares neighbouring pairs from the row before the run to the row after it, clamped to the
    // list. An insertion at 5 to 7 checks rows 4 to 8. Mismatches are counted and not asserted, as
    // this runs inside a signal.
    const auto check_around = [&](int first, int last) {
        const int from = std::max(first - 1, 0);
        const int to = std::min(last + 1, model.rowCount() - 1);
        for (int row = from; row < to; ++row) {
            const auto a = model.data(model.index(row), card_id).toString().toStdString();
            const auto b = model.data(model.index(row + 1), card_id).toString().toStdString();
            if (position.at(a) >= position.at(b)) ++out_of_order;
        }
    };
    // After a removal there is no run left to look at, only the seam. Passing first - 1 as the
    // last row reduces the check to the pair that now meets there, and to none when the removal
    // was at the top.
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int) { check_around(first, first - 1); });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { check_around(first, last); });

    for (const bool narrowing : {true, false}) {
        const auto& to = narrowing ? narrowed : all;
        std::vector<std::pair<std::string, QPersistentModelIndex>> top;
        // Remembers those of the first sixty rows that the next list also has, before replacing.
        // On the way back all sixty qualify, since the full list contains each narrowed card.
        for (int row = 0; row < 60; ++row) {
            const auto id = model.data(model.index(row), card_id).toString().toStdString();
            if (std::find(to.begin(), to.end(), id) != to.end()) top.emplace_back(id, model.index(row));
        }
        ModelSignals spy(model);
        model.set_rows(cards(to));
        for (const auto& [id, index] : top) {
            ASSERT_TRUE(index.isValid()) << id << " " << narrowing;
            EXPECT_EQ(model.data(index, card_id).toString().toStdString(), id) << narrowing;
        }
        EXPECT_EQ(ids_of(model), to);
        for (int row = 0; row < model.rowCount(); row += 997) {
            EXPECT_EQ(model.get(row).value("card_id").toString().toStdString(), to[static_cast<std::size_t>(row)]);
        }
        EXPECT_EQ(spy.reset.count(), 0) << narrowing;
        EXPECT_EQ(spy.moved.count(), 0) << narrowing;
        EXPECT_EQ(spy.changed.count(), 0) << narrowing;
        // The exact counts below hold only when the list has more runs than the budget. This stops
        // the test if the constant is ever raised above what the pattern produces.
        ASSERT_GT(runs, RowModelBase::max_structural_runs);
        // The two directions mirror each other. Narrowing spends the budget on removals, adds one
        // for the rest and brings the survivors back in one insertion; widening does the same with
        // the roles of the two signals exchanged.
        EXPECT_EQ(static_cast<std::size_t>((narrowing ? spy.removed : spy.inserted).count()),
                  RowModelBase::max_structural_runs + 1)
            << narrowing;
        EXPECT_EQ((narrowing ? spy.inserted : spy.removed).count(), 1) << narrowing;
    }
    EXPECT_EQ(out_of_order, 0);
}

// Every role of every row, as the views read them.
std::vector<QVariantMap> shown_rows(const QAbstractItemModel& model) {
    std::vector<QVariantMap> rows;
    const auto names = model.roleNames();
    for (int row = 0; row < model.rowCount(); ++row) {
        QVariantMap roles;
        for (auto it = names.begin(); it != names.end(); ++it) {
            roles.insert(QString::fromUtf8(it.value()), model.data(model.index(row, 0), it.key()));
        }
        rows.push_back(roles);
    }
    return rows;
}

// A model with no rows takes its first list as one insertion of every row,
// and ends showing what a model that matched the list against rows it held
// shows; the views can read the new rows while the insertion signals.
template <typename Row>
void expect_first_list_is_one_insertion(const std::vector<Row>& list, const Row& other, bool emptied_before,
                                        const std::string& name) {
    SCOPED_TRACE(name);
    RowModel<Row> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    // Arrives at an empty model by way of two equal rows, to show that leftovers of an earlier
    // list do not alter the result. The spies come later, so these two replacements are not
    // counted.
    if (emptied_before) {
        model.set_rows(std::vector<Row>{other, other});
        model.set_rows(std::vector<Row>{});
    }
    if constexpr (std::is_same_v<Row, CardData>) {
        EXPECT_FALSE(model.row_of(list.front().card_id));  // the key index of the empty list, made
    }
    ModelSignals spy(model);
    QSignalSpy count(&model, &RowModelBase::count_changed);
    QSignalSpy replaced(&model, &RowModelBase::rows_replaced);
    std::vector<QVariantMap> seen_while_inserting;
    std::size_t rows_while_inserting = 0;
    // Records what a listener finds in the middle of the insertion: the roles already answer for
    // the new rows, while rows() is sampled separately because it lags behind.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [&] {
        seen_while_inserting = shown_rows(model);
        rows_while_inserting = model.rows().size();
    });
    // Read just before the replacement and compared afterwards: one list set is one step of the
    // revision.
    const auto revision = model.revision();
    RowList<Row> spent;
    model.set_rows(list, &spent);

    // The same list landing on a model that held another row: matched, the
    // other row removed and the list's rows inserted.
    RowModel<Row> matched;
    matched.set_rows(std::vector<Row>{other});
    matched.set_rows(list);

    const auto shown = shown_rows(model);
    EXPECT_EQ(shown, shown_rows(matched));
    ASSERT_EQ(shown.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The record role is also compared with a direct conversion of the source record, so the
        // two models cannot agree merely by being wrong in the same way.
        EXPECT_EQ(shown[i].value(QStringLiteral("record")).toMap(), to_variant_map(list[i]));
    }
    EXPECT_EQ(model.rows(), RowList<Row>(list));
    EXPECT_TRUE(spent.empty());
    EXPECT_EQ(seen_while_inserting, shown);
    EXPECT_EQ(rows_while_inserting, 0U);  // rows() is still the list it held
    ASSERT_EQ(spy.inserted.count(), 1);
    EXPECT_EQ(spy.inserted[0][1].toInt(), 0);
    EXPECT_EQ(spy.inserted[0][2].toInt(), static_cast<int>(list.size()) - 1);
    EXPECT_EQ(spy.total(), 1);
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(replaced.count(), 1);
    EXPECT_EQ(model.revision(), revision + 1);
    // Chips have no card_id, so this part must be compiled out for them; an ordinary if would not
    // build.
    if constexpr (std::is_same_v<Row, CardData>) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(model.row_of(list[i].card_id), i);
        }
    }
    EXPECT_EQ(testing::ModelTestFailures::count(), 0);
}

TEST_F(RowModelTest, AFirstListIsOneInsertionShowingWhatAMatchedListShows) {
    struct Case {
        const char* name;
        int rows;
        bool emptied_before;
    };
    // The sizes sit on both sides of small_list_rows, so a difference in how small and larger
    // lists are handled would show in one of the neighbouring cases.
    const std::vector<Case> cases = {
        {"one row", 1, false},
        {"two rows", 2, false},
        {"a small list", static_cast<int>(RowModelBase::small_list_rows), false},
        {"just past a small list", static_cast<int>(RowModelBase::small_list_rows) + 1, false},
        {"a large list", 2000, false},
        {"after the list went empty", 40, true},
    };
    for (const auto& c : cases) {
        std::vector<CardData> list;
        for (int i = 0; i < c.rows; ++i) {
            // Repeated statuses and a changed field now and then: rows that
            // differ in more than their key.
            list.push_back(card("card-" + std::to_string(c.rows - i), i % 3 == 0 ? "Delivered" : "In Transit"));
            if (i % 5 == 0) list.back().note = "note " + std::to_string(i);
        }
        expect_first_list_is_one_insertion(list, card("other"), c.emptied_before, std::string("cards, ") + c.name);
        std::vector<StatusChipData> chips;
        // Seven labels repeat over the rows, so many chips share their text and differ only in
        // colour or selection. A match by label would mix them up; only position tells them apart.
        for (int i = 0; i < c.rows; ++i) {
            chips.push_back(StatusChipData{"chip " + std::to_string(i % 7), Rgba{static_cast<std::uint8_t>(i % 256), 0, 0, 255},
                                           i % 2 == 0});
        }
        expect_first_list_is_one_insertion(chips, StatusChipData{"other", {}, true}, c.emptied_before,
                                           std::string("chips, ") + c.name);
    }
}

TEST_F(RowModelTest, PositionalRecordsUpdateInRuns) {
    RowModel<StatusChipData> model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    std::vector<StatusChipData> chips(10, StatusChipData{"chip", {}, false});
    model.set_rows(chips);
    ModelSignals spy(model);

    // Rows 2, 3 and 4 join into one change and 7 makes its own, while growing from 10 to 13 chips
    // adds rows 10 to 12 as one insertion.
    for (const std::size_t i : {2U, 3U, 4U, 7U}) {
        chips[i].selected = true;
    }
    chips.resize(13, StatusChipData{"more", {}, false});
    model.set_rows(chips);

    EXPECT_EQ(model.rows(), chips);
    EXPECT_EQ(spy.reset.count(), 0);
    ASSERT_EQ(spy.changed.count(), 2);
    EXPECT_EQ(spy.changed[0][0].toModelIndex().row(), 2);
    EXPECT_EQ(spy.changed[0][1].toModelIndex().row(), 4);
    EXPECT_EQ(spy.changed[1][0].toModelIndex().row(), 7);
    ASSERT_EQ(spy.inserted.count(), 1);
    EXPECT_EQ(spy.inserted[0][1].toInt(), 10);
    EXPECT_EQ(spy.inserted[0][2].toInt(), 12);
    EXPECT_TRUE(model.get(3).value("selected").toBool());
    EXPECT_EQ(testing::ModelTestFailures::count(), 0);
}

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

// Every signal a replacement raises, with its rows, in order.
std::vector<std::string> signal_log(RowModel<CardData>& model, const std::function<void()>& replace) {
    std::vector<std::string> log;
    const auto range = [&log](const char* what, int first, int last) {
        log.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
    };
    std::vector<QMetaObject::Connection> connections{
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&log] { log.emplace_back("reset"); }),
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int last) { range("insert", first, last); }),
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int last) { range("remove", first, last); }),
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [&](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                             range("move", first, last);
                             log.push_back("to " + std::to_string(to));
                         }),
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& top, const QModelIndex& bottom) {
                             range("changed", top.row(), bottom.row());
                         }),
    };
    replace();
    // The handlers write to locals of this function by reference, so they must be gone before it
    // returns; a later signal would otherwise write to a dead log.
    for (const auto& connection : connections) QObject::disconnect(connection);
    return log;
}

// Collects pointers and copies no text, so the list has to stay alive and unchanged while they are
// in use. The loop takes rows by reference for the same reason: a key inside a temporary copy
// would dangle.
std::vector<const RowText*> keys_of(const SharedRows<CardData>& rows) {
    std::vector<const RowText*> keys;
    for (const auto& row : rows) keys.push_back(row_key(row));
    return keys;
}

// A plan made apart from the model, over the keys of both lists, replaces
// the rows with the very signals the model's own matching gives.
TEST_F(RowModelTest, APlanMadeElsewhereSignalsAsTheModelsOwnMatching) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        std::function<void(std::vector<std::string>&)> edit;
        std::vector<std::string> changed_ids;
    };
    // Takes rows 3, 10, 17 and so on to the front. Sorting them as text also changes their order
    // among themselves, with c10 before c3, so the cards are scattered and shuffled at once.
    const auto scattered_to_front = [](std::vector<std::string>& ids) {
        std::vector<std::string> front;
        std::vector<std::string> rest;
        for (std::size_t i = 0; i < ids.size(); ++i) (i % 7 == 3 ? front : rest).push_back(ids[i]);
        std::sort(front.begin(), front.end());
        front.insert(front.end(), rest.begin(), rest.end());
        ids = front;
    };
    const std::vector<Case> cases = {
        {"same cards, some changed", numbered(200), [](auto&) {}, {"c3", "c4", "c150"}},
        {"nothing changed", numbered(50), [](auto&) {}, {}},
        {"narrowed", numbered(200), [](auto& ids) { ids.erase(ids.begin() + 10, ids.begin() + 90); }, {"c5"}},
        {"widened", numbered(100), [](auto& ids) { ids.insert(ids.begin() + 30, {"n0", "n1", "n2"}); }, {}},
        {"a few cards to the front", numbered(300),
         [](auto& ids) {
             // Ascending order matters: taking a row to the front leaves the positions beyond it
             // as they were, so 120 and 250 still mean c120 and c250. The list then begins c250,
             // c120, c40.
             for (const std::size_t at : {40u, 120u, 250u}) {
                 const auto id = ids[at];
                 ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
                 ids.insert(ids.begin(), id);
             }
         },
         {"c40"}},
        {"many scattered cards to the front", numbered(1000), scattered_to_front, {"c3", "c10"}},
        {"dropped, brought and moved", numbered(120),
         [](auto& ids) {
             ids.erase(ids.begin() + 5);
             ids.push_back("n0");
             // With c5 gone, index 60 holds c61, so that card moves to the front. The changed c60
             // only shifts by one row, which keeps the move and the change on different cards.
             std::rotate(ids.begin(), ids.begin() + 60, ids.begin() + 61);
         },
         {"c60"}},
        {"reversed", numbered(80), [](auto& ids) { std::reverse(ids.begin(), ids.end()); }, {}},
        {"emptied", numbered(40), [](auto& ids) { ids.clear(); }, {}},
        {"from empty", {}, [](auto& ids) { ids = numbered(40); }, {}},
    };
    for (const auto& c : cases) {
        auto after_ids = c.before;
        c.edit(after_ids);
        const SharedRows<CardData> before(cards(c.before));
        // The new list shares the records of the cards that did not change.
        SharedRows<CardData> after;
        for (const auto& id : after_ids) {
            const auto found = std::find_if(before.begin(), before.end(), [&](const CardData& row) { return row.card_id == id; });
            const bool renewed = std::find(c.changed_ids.begin(), c.changed_ids.end(), id) != c.changed_ids.end();
            // An id from the old list that is not to change reuses the very same record; a changed
            // or new one gets its own. The comparison of refs() later depends on this sharing.
            if (found != before.end() && !renewed) {
                after.push_back(before.ref(static_cast<std::size_t>(found - before.begin())));
            } else {
                auto row = card(id);
                if (renewed) row.note = "changed";
                after.push_back(std::move(row));
            }
        }
        RowModel<CardData> own;
        RowModel<CardData> planned;
        // Both models start from the same shared records, so any difference in the logs can come
        // only from where the matching was made.
        own.set_rows(before);
        planned.set_rows(before);
        QAbstractItemModelTester tester(&planned, QAbstractItemModelTester::FailureReportingMode::Warning);
        // Made while planned still holds the old list, because a plan describes the way from
        // exactly these keys to those of after. Once the rows had been replaced it would no longer
        // fit.
        const auto plan = plan_keyed_rows(keys_of(planned.rows()), keys_of(after));
        const auto own_log = signal_log(own, [&] { own.set_rows(after); });
        SharedRows<CardData> spent;
        const auto planned_log = signal_log(planned, [&] { planned.set_rows(after, &spent, &plan); });
        EXPECT_EQ(planned_log, own_log) << c.name;
        EXPECT_EQ(ids_of(planned), after_ids) << c.name;
        // Compares the references and not the values: the model must take over the records it was
        // given, and hand back through spent the ones it held, instead of making equal copies.
        EXPECT_EQ(planned.rows().refs(), after.refs()) << c.name;
        EXPECT_EQ(spent.refs(), before.refs()) << c.name;
        for (const auto& id : after_ids) EXPECT_EQ(planned.row_of(id), own.row_of(id)) << c.name << " " << id;
        EXPECT_EQ(testing::ModelTestFailures::count(), 0) << c.name;
    }
}

}  // namespace
}  // namespace parvelo
