/*
 * Runs the store against a real RowModel and checks what it holds, what it refuses and which
 * signals it sends. The fixture follows an empty model, so a test sets rows before it writes. The
 * cases then cover access by name and by typed setter, refused writes, reorders and resets, cards
 * leaving the model, entries vanishing with their last value, and a store that outlives its model.
 */
#include "app/ui/card_row_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/testing/qt_app.h"

namespace parvelo {
namespace {

// Builds one row per id in the given order; the id doubles as the recipient name.
std::vector<CardData> cards(const std::vector<std::string>& ids) {
    std::vector<CardData> rows;
    for (const auto& id : ids) {
        CardData row;
        row.card_id = id;
        row.recipient_name = id;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The number in an id is its index: numbered(3) gives c0, c1, c2.
std::vector<std::string> numbered(int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back("c" + std::to_string(i));
    }
    return ids;
}

class CardRowStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qt_app();
        store.follow(model);
    }

    // Declared before the store and so destroyed after it.
    RowModel<CardData> model;
    CardRowStateStore store;
};

TEST_F(CardRowStateTest, FieldsAreReadAndWrittenByCardIdAndType) {
    model.set_rows(cards({"a", "b"}));
    QSignalSpy changed(&store, &CardRowStateStore::changed);

    EXPECT_TRUE(store.set_text("a", "note_draft", "Call before shipping"));
    EXPECT_TRUE(store.set_flag("a", "note_editing", true));
    EXPECT_TRUE(store.set_number("a", "context_menu_popup_id", 7));
    // Larger than a 32-bit integer can hold, so this also shows that deadlines keep their full
    // width.
    EXPECT_TRUE(store.set_number("a", "saved_timer_deadline", 1'700'000'002'000));

    EXPECT_EQ(store.text("a", "note_draft"), "Call before shipping");
    EXPECT_TRUE(store.flag("a", "note_editing"));
    EXPECT_EQ(store.number("a", "context_menu_popup_id"), 7);
    EXPECT_EQ(store.number("a", "saved_timer_deadline"), 1'700'000'002'000);
    EXPECT_EQ(store.state_of("a").note_draft, "Call before shipping");
    // Another card starts from the initial values.
    EXPECT_EQ(store.text("b", "note_draft"), "");
    EXPECT_FALSE(store.flag("b", "note_editing"));
    EXPECT_FALSE(store.has_state("b"));

    // Four writes, one field altered by each, give four signals in the order of the writes.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed[0][0].toString(), "a");
    EXPECT_EQ(changed[0][1].toString(), "note_draft");
    EXPECT_EQ(changed[1][1].toString(), "note_editing");

    // Writing the value a field holds notifies nobody.
    EXPECT_TRUE(store.set_flag("a", "note_editing", true));
    EXPECT_EQ(changed.count(), 4);

    const auto all = store.state("a");
    EXPECT_EQ(all.value("note_draft").toString(), "Call before shipping");
    EXPECT_TRUE(all.value("note_editing").toBool());
    EXPECT_FALSE(all.value("rx_copied").toBool());
    EXPECT_EQ(all.value("detail_popup_id").toInt(), 0);
    // Nine flags, nine texts, two popup ids and two deadlines. The number changes with the tables.
    EXPECT_EQ(all.size(), 22);
}

// The tiles write through the typed setters and read back by name: each
// setter must write its own field and no other.
TEST_F(CardRowStateTest, EachTypedSetterWritesOnlyItsField) {
    model.set_rows(cards({"a"}));
    // The baseline for the comparisons below. It is a separate map, so the loop can walk it while
    // the store changes.
    const auto initial = store.state("a");
    ASSERT_EQ(initial.size(), 22);
    for (auto it = initial.begin(); it != initial.end(); ++it) {
        const QString& field = it.key();
        // Derives the setter from the field's name, so a table entry without an invokable setter
        // of the matching name and argument types fails at the invoked check.
        const QByteArray setter = "set_" + field.toLatin1();
        bool written = false;
        bool invoked = false;
        // The type of the initial value picks the argument, and each argument differs from the
        // initial value, or the write would not show. The default case takes the qint64 deadlines.
        switch (it.value().typeId()) {
            case QMetaType::Bool:
                invoked = QMetaObject::invokeMethod(&store, setter.constData(), Q_RETURN_ARG(bool, written),
                                                    Q_ARG(QString, "a"), Q_ARG(bool, true));
                break;
            case QMetaType::QString:
                invoked = QMetaObject::invokeMethod(&store, setter.constData(), Q_RETURN_ARG(bool, written),
                                                    Q_ARG(QString, "a"), Q_ARG(QString, "set"));
                break;
            case QMetaType::Int:
                invoked = QMetaObject::invokeMethod(&store, setter.constData(), Q_RETURN_ARG(bool, written),
                                                    Q_ARG(QString, "a"), Q_ARG(int, 7));
                break;
            default:
                invoked = QMetaObject::invokeMethod(&store, setter.constData(), Q_RETURN_ARG(bool, written),
                                                    Q_ARG(QString, "a"), Q_ARG(qint64, 1'700'000'002'000));
                break;
        }
        ASSERT_TRUE(invoked) << setter.constData();
        EXPECT_TRUE(written) << setter.constData();
        const auto after = store.state("a");
        // A value must differ from the baseline exactly when its key is the field just written.
        // After set_note_draft that holds for note_draft, while the other 21 have to be equal.
        for (auto other = after.begin(); other != after.end(); ++other) {
            EXPECT_EQ(other.value() != initial.value(other.key()), other.key() == field)
                << setter.constData() << " and " << other.key().toStdString();
        }
        // Back to initial values; otherwise the fields of earlier passes would still differ from
        // the baseline in the next one.
        ASSERT_TRUE(store.set_state("a", CardRowState{}));
    }
    EXPECT_FALSE(store.set_note_draft("gone", "draft")) << "a card not in the model";
}

TEST_F(CardRowStateTest, WritesThatCannotApplyAreRefused) {
    model.set_rows(cards({"a"}));
    QSignalSpy changed(&store, &CardRowStateStore::changed);
    struct Case {
        const char* name;
        bool written;
    };
    // The writes run while this list is built, so they are over by the time the loop looks at
    // their results.
    const std::vector<Case> cases = {
        {"unknown field", store.set_flag("a", "note_edited", true)},
        {"flag written as text", store.set_text("a", "note_editing", "yes")},
        {"text written as flag", store.set_flag("a", "note_draft", true)},
        {"popup id past 32 bits", store.set_number("a", "detail_popup_id", qint64{1} << 40)},
        {"card not in the model", store.set_text("gone", "note_draft", "draft")},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.written) << c.name;
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.count(), 0);
    // Reading through the wrong type yields that type's initial value, not a converted one.
    EXPECT_FALSE(store.flag("a", "note_draft"));
    EXPECT_EQ(store.text("a", "note_editing"), "");
}

TEST_F(CardRowStateTest, StateFollowsItsCardThroughReordersAndResets) {
    const auto ids = numbered(1000);
    model.set_rows(cards(ids));
    ASSERT_TRUE(store.set_text("c10", "note_draft", "ten"));
    ASSERT_TRUE(store.set_flag("c10", "note_editing", true));
    ASSERT_TRUE(store.set_text("c999", "rx_od_draft", "-1.25"));

    auto reordered = ids;
    // Moves c10, a card with state, from index 10 to the front; c0 to c9 shift down by one.
    std::rotate(reordered.begin(), reordered.begin() + 10, reordered.begin() + 11);  // a small reorder
    model.set_rows(cards(reordered));
    auto reversed = ids;
    std::reverse(reversed.begin(), reversed.end());  // resets the model
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.set_rows(cards(reversed));
    // Makes sure the reversal really took the reset path; without a reset the checks below would
    // prove less than they seem to.
    ASSERT_EQ(reset.count(), 1);

    EXPECT_EQ(store.text("c10", "note_draft"), "ten");
    EXPECT_TRUE(store.flag("c10", "note_editing"));
    EXPECT_EQ(store.text("c999", "rx_od_draft"), "-1.25");
    // Both entries survived the prunes, and none was added.
    EXPECT_EQ(store.count(), 2);
}

TEST_F(CardRowStateTest, ACardThatLeavesTheModelDropsItsState) {
    model.set_rows(cards({"a", "b", "c"}));
    ASSERT_TRUE(store.set_text("a", "note_draft", "kept"));
    ASSERT_TRUE(store.set_text("b", "note_draft", "dropped"));
    ASSERT_TRUE(store.set_flag("b", "detail_saved", true));
    // Created after the writes, so it records only what the drop sends.
    QSignalSpy changed(&store, &CardRowStateStore::changed);

    // Removes b and swaps the other two in one step: a must keep its draft although its index
    // changes.
    model.set_rows(cards({"c", "a"}));

    EXPECT_EQ(store.text("a", "note_draft"), "kept");
    EXPECT_FALSE(store.has_state("b"));
    EXPECT_EQ(store.count(), 1);
    ASSERT_EQ(changed.count(), 2);  // the two fields "b" held
    EXPECT_EQ(changed[0][0].toString(), "b");
    // Coming back, the card starts afresh.
    model.set_rows(cards({"c", "a", "b"}));
    EXPECT_EQ(store.text("b", "note_draft"), "");

    // A row replaced in place by another card drops the state of the card it held.
    ASSERT_TRUE(store.set_text("c", "note_draft", "replaced"));
    // Row 0 holds c after the rows set above, so c leaves without a call to set_rows.
    model.set_row(0, cards({"d"})[0]);
    EXPECT_FALSE(store.has_state("c"));
    EXPECT_EQ(store.text("a", "note_draft"), "kept");
}

// Setting the flag back makes the state equal to the initial one, which removes the entry instead
// of storing it.
TEST_F(CardRowStateTest, InitialValuesTakeNoEntry) {
    model.set_rows(cards({"a"}));
    ASSERT_TRUE(store.set_flag("a", "rx_copied", true));
    EXPECT_EQ(store.count(), 1);
    ASSERT_TRUE(store.set_flag("a", "rx_copied", false));
    EXPECT_EQ(store.count(), 0);
    EXPECT_FALSE(store.has_state("a"));
}

// Uses its own model and store, because the fixture's model cannot be destroyed in the middle of a
// test.
TEST_F(CardRowStateTest, AStoreWithoutItsModelKeepsWhatItHolds) {
    auto own = std::make_unique<RowModel<CardData>>();
    CardRowStateStore alone;
    alone.follow(*own);
    own->set_rows(cards({"a"}));
    ASSERT_TRUE(alone.set_text("a", "purpose_draft", "Research"));
    // Destroying the model only makes the store forget it; the draft is still there.
    own.reset();
    EXPECT_EQ(alone.text("a", "purpose_draft"), "Research");
    // No row ever had the id z. The write succeeds because a store without a model takes any card.
    EXPECT_TRUE(alone.set_text("z", "purpose_draft", "Outreach"));
}

}  // namespace
}  // namespace parvelo
