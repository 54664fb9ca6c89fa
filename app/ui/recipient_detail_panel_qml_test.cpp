// The recipient detail panel offscreen, over a stand-in card row with the
// card row's interface (record, row state map, writers, saves, opener): what
// Save sends and in which order, the value cell's Enter and Escape, the
// purpose list, Copy Rx, where the focus goes, and what the panel exposes to
// accessibility. The card row's forwarders and timers have tests of their own.
// With PARVELO_DETAIL_PANEL_PNG set, the render case saves its picture there.
#include <QAccessible>
#include <QColor>
#include <QImage>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/testing/qml_window_test.h"

// Keeps the generated registration of Parvelo.Core in the test program (the
// QML modules are static libraries).
void qml_register_types_Parvelo_Core();

namespace parvelo {
namespace {

using testing::eventually;

// A card row as the panel sees it. Writes go to a plain map, saves and the
// closer are recorded in `calls`.
constexpr const char* host_qml = R"(
import QtQuick
Window {
    width: 420
    height: 1000
    visible: true
    color: "#12151f"
    property alias row: stand_in
    Item {
        id: stand_in
        objectName: "stand_in_card_row"
        x: 10
        y: 0
        width: 360
        height: 196
        property var card: ({})
        property int card_index: 3
        property var purpose_options: []
        property var row_state: ({})
        property var calls: []
        property bool panel_open: false
        property var panel: loader.item
        signal save_purpose(string purpose)
        signal save_rx_od(string value)
        signal save_rx_os(string value)
        signal save_discord_username(string username)
        signal copy_rx()
        function record(call) { calls = calls.concat([call]) }
        function write(field, value) {
            const next = Object.assign({}, row_state)
            next[field] = value
            row_state = next
            return true
        }
        // Each typed setter of the store, set_<field>(card_id, value), writes
        // the field its name ends in.
        readonly property var states: new Proxy({}, {
            get: (target, setter) => (card_id, value) => write(String(setter).slice(4), value)
        })
        function write_state(write_field) { return write_field(states) }
        function open_recipient_details() {
            const next = Object.assign({}, row_state)
            for (const flag of ["editing_rx_od", "editing_rx_os", "editing_purpose", "editing_discord_username",
                                "detail_saved"])
                next[flag] = false
            next.rx_od_draft = card.vision_rx_od || ""
            next.rx_os_draft = card.vision_rx_os || ""
            next.purpose_draft = card.purpose || ""
            next.discord_username_draft = card.discord_username || ""
            next.rx_od_opened = next.rx_od_draft
            next.rx_os_opened = next.rx_os_draft
            next.purpose_opened = next.purpose_draft
            next.discord_username_opened = next.discord_username_draft
            row_state = next
            panel_open = true
        }
        function close_recipient_details() { record("close"); panel_open = false }
        onSave_purpose: purpose => record("save_purpose:" + purpose)
        onSave_rx_od: value => record("save_rx_od:" + value)
        onSave_rx_os: value => record("save_rx_os:" + value)
        onSave_discord_username: username => record("save_discord_username:" + username)
        onCopy_rx: record("copy_rx")
        Loader {
            id: loader
            objectName: "recipient_detail_loader"
            active: stand_in.panel_open
            source: "RecipientDetailPanel.qml"
            onLoaded: {
                item.card_row = stand_in
                item.open()
                item.focus_panel()
            }
        }
    }
}
)";

struct Card {
    std::string email;
    std::string purpose;
    std::string discord_username;
    std::string vision_rx_od;
    std::string vision_rx_os;
    std::vector<std::string> products_on_hand;
    std::string shipment_label;
    std::string shipped_date;
    std::vector<std::string> product_names;
};

// Fixture that builds the host window afresh for each test and drives it through three doors: the
// card property (what is on record), the row_state map (drafts, opened values, editing flags) and
// real mouse and key events. Results are read back from the same map, from the recorded calls and
// from the items' properties.
class RecipientDetailPanelQml : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because a QML engine and a window need the application object to exist.
        testing::qt_app();
        // The address is stored in a volatile so that the compiler cannot drop the reference,
        // which makes the linker keep the registration code. The function itself is not called
        // here.
        volatile auto keep_core_types = &qml_register_types_Parvelo_Core;
        static_cast<void>(keep_core_types);
        engine_ = std::make_unique<QQmlEngine>();
        engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(engine_.get());
        // The source comes from memory, but the URL still matters: the Loader's relative
        // "RecipientDetailPanel.qml" is resolved against it, so it must name a place in the
        // Parvelo/Ui directory. No file has to exist under the host's own name.
        component.setData(host_qml, QUrl(QStringLiteral("qrc:/qt/qml/Parvelo/Ui/detail_panel_test_host.qml")));
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        // The object made by create() belongs to the caller, and window_ takes it over. If
        // creation fails the pointer is null and the next check prints the component's errors.
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_NE(window_, nullptr) << component.errorString().toStdString();
        window_->show();
        window_->requestActivate();
        // Key events and activeFocusItem depend on the window being active, so the focus and
        // Escape tests would be unreliable without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        row_ = window_->property("row").value<QObject*>();
        ASSERT_NE(row_, nullptr);
    }

    void TearDown() override {
        // The window goes before the engine, since its bindings and script objects live in the
        // engine.
        window_.reset();
        engine_.reset();
    }

    static QVariantList list(const std::vector<std::string>& texts) {
        QVariantList out;
        for (const auto& text : texts) out.push_back(QString::fromStdString(text));
        return out;
    }
    // Replaces the whole card and leaves row_state alone, so drafts and opened values stay as they
    // were. On an open panel this plays the part of a sync, or of the application putting a saved
    // value on the card. The last status update is left empty in each card.
    void set_card(const Card& card) {
        QVariantMap map;
        map["card_id"] = "Ada";
        map["email"] = QString::fromStdString(card.email);
        map["purpose"] = QString::fromStdString(card.purpose);
        map["discord_username"] = QString::fromStdString(card.discord_username);
        map["vision_rx_od"] = QString::fromStdString(card.vision_rx_od);
        map["vision_rx_os"] = QString::fromStdString(card.vision_rx_os);
        map["products_on_hand"] = list(card.products_on_hand);
        map["shipment_label"] = QString::fromStdString(card.shipment_label);
        map["shipped_date"] = QString::fromStdString(card.shipped_date);
        map["product_names"] = list(card.product_names);
        map["last_status_update"] = "";
        row_->setProperty("card", map);
    }
    // Sets the card first, because open_recipient_details copies the drafts and opened values from
    // it. On a panel that is already open the Loader keeps its item, and the call just resets
    // drafts, opened values, the editing flags and detail_saved. Recorded calls and rx_copied are
    // not reset, so tests that open repeatedly clear the calls themselves.
    void open(const Card& card) {
        set_card(card);
        QMetaObject::invokeMethod(row_, "open_recipient_details");
        ASSERT_TRUE(eventually([&] { return panel() != nullptr && panel()->property("opened").toBool(); }));
    }
    // Null while the Loader is inactive, that is before the first open and after a close.
    [[nodiscard]] QObject* panel() const { return row_->property("panel").value<QObject*>(); }
    // A look-up first lets the panel lay out what changed: a part just created
    // is placed and sized at the next polish.
    [[nodiscard]] QQuickItem* item(const char* name) const {
        settle();
        return testing::find_named(window_->contentItem(), QString::fromLatin1(name));
    }
    // A field that was never written gives an invalid QVariant, which reads as false or as an
    // empty string.
    [[nodiscard]] QVariant state(const char* field) const { return row_->property("row_state").toMap().value(field); }
    // Goes through the row's own write function, which assigns a new map instead of changing the
    // old one. That assignment is what notifies the bindings on row_state. Arguments of an untyped
    // QML function must be passed as QVariant, hence the wrapping of both.
    void write_state(const char* field, const QVariant& value) {
        QMetaObject::invokeMethod(row_, "write", Q_ARG(QVariant, QString::fromLatin1(field)), Q_ARG(QVariant, value));
    }
    [[nodiscard]] std::vector<std::string> calls() const {
        std::vector<std::string> out;
        for (const auto& call : row_->property("calls").toList()) out.push_back(call.toString().toStdString());
        return out;
    }
    void clear_calls() { row_->setProperty("calls", QVariantList{}); }
    [[nodiscard]] bool has_changes() const { return panel()->property("has_changes").toBool(); }
    // An EXPECT, so a layout that does not settle is reported and the test still runs on to its
    // own checks.
    void settle() const { EXPECT_TRUE(testing::laid_out(window_.get())) << "the panel's layout never settled"; }
    // A missing item fails the test, but the ASSERT returns from this helper only: the caller
    // continues with its next line. The layout is settled before the click so that the item's
    // centre is where the window draws it.
    void click(const char* name) {
        settle();
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        testing::click_centre(window_.get(), target);
    }
    // The marker text keeps a missing item apart from one whose text is empty, and lets a
    // comparison fail with a readable message instead of a null access.
    [[nodiscard]] QString text_of(const char* name) const {
        QQuickItem* target = item(name);
        return target ? target->property("text").toString() : QStringLiteral("<absent>");
    }
    // Top left corner of the named item in the coordinates of the panel's body, so the result does
    // not depend on where the panel stands in the window. Both items must exist when this is
    // called.
    [[nodiscard]] QPointF pos_in_panel(const char* name) const {
        QQuickItem* target = item(name);
        QQuickItem* body = item("detail_key_scope");
        return body->mapFromItem(target, QPointF(0, 0));
    }
    // Keys go to the window and from there to the item with the focus, so a test clicks the input
    // before it types.
    void type_text(const char* text) { testing::type_keys(window_.get(), text); }
    [[nodiscard]] QQuickItem* focused() const { return window_->activeFocusItem(); }

    // Declared before window_ so that, even without TearDown, members being destroyed in reverse
    // order would end the window first.
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    // Not owned: the row is part of the window's tree and is gone once window_ is reset.
    QObject* row_ = nullptr;
};

// Three products on hand but two in the last activity, so a mix-up of the two lists shows: index 1
// is "Lens B" in the first and "Frame C" in the second.
const Card full_card{"ada@example.com",
                     "Tester",
                     "ada",
                     "-1.25",
                     "-1.50",
                     {"Lens A", "Lens B", "Frame C"},
                     "Delivered",
                     "2026-12-01",
                     {"Lens A", "Frame C"}};

TEST_F(RecipientDetailPanelQml, ShowsTheRecordAndPacksTheButtonsToTheRight) {
    open(full_card);
    EXPECT_EQ(item("detail_key_scope")->width(), 280);
    EXPECT_EQ(text_of("detail_email"), "ada@example.com");
    // set_card leaves last_status_update empty, so this text appears even for the full record.
    EXPECT_EQ(text_of("detail_status_update"), "None on record");
    EXPECT_EQ(text_of("detail_product_0"), "Lens A");
    EXPECT_EQ(text_of("detail_product_2"), "Frame C");
    EXPECT_EQ(item("detail_none_products"), nullptr);
    EXPECT_EQ(text_of("detail_activity_status"), "Delivered");
    EXPECT_EQ(text_of("detail_activity_date"), "2026-12-01");
    EXPECT_EQ(text_of("detail_activity_product_1"), "Frame C");
    EXPECT_EQ(text_of("detail_purpose_text"), "Tester");
    EXPECT_EQ(text_of("detail_discord_value"), "ada");
    EXPECT_EQ(text_of("detail_rx_od_value"), "-1.25");

    // Nothing changed: Save at 156 faded, Discard without size, Close at 216.
    EXPECT_FALSE(has_changes());
    // The positions fit a Save 44 wide with gaps of 8: 156 + 44 + 8 + 0 + 8 = 216. The hidden
    // Discard thus still takes part in the row with its gap, though it has no width.
    EXPECT_EQ(pos_in_panel("detail_close").x(), 216);
    EXPECT_EQ(pos_in_panel("detail_save").x(), 156);
    EXPECT_DOUBLE_EQ(item("detail_save")->opacity(), 0.3);
    EXPECT_EQ(item("detail_discard")->width(), 0);

    // One changed draft is enough to bring Discard in. Close stays at 216, and Save moves left by
    // Discard's width of 56, from 156 to 100: 100 + 44 + 8 = 152 for Discard, and 152 + 56 + 8 =
    // 216 for Close.
    write_state("purpose_draft", "Other");
    EXPECT_TRUE(has_changes());
    EXPECT_EQ(pos_in_panel("detail_discard").x(), 152);
    EXPECT_EQ(pos_in_panel("detail_save").x(), 100);
    EXPECT_DOUBLE_EQ(item("detail_save")->opacity(), 1.0);
    EXPECT_EQ(text_of("detail_purpose_text"), "Other");
    // This blue marks a value the user changed. Values that match the record are drawn in the grey
    // #8a92a8, as later tests check.
    EXPECT_EQ(item("detail_purpose_text")->property("color").value<QColor>(), QColor("#4a7cff"));

    // An empty record: the dash, both "None on record", no rows.
    open(Card{});
    EXPECT_EQ(text_of("detail_email"), "\u2014");
    EXPECT_NE(item("detail_none_products"), nullptr);
    EXPECT_NE(item("detail_none_activity"), nullptr);
    EXPECT_EQ(item("detail_product_0"), nullptr);
    EXPECT_EQ(text_of("detail_purpose_text"), "Unassigned");
    EXPECT_EQ(text_of("detail_rx_os_value"), "\u2014");
}

// Save order and change detection: what the user changed since the panel
// opened, in the order OD, OS, purpose, Discord; a value a sync changed
// meanwhile is not sent back; Save never shows "Saved" itself.
struct SaveCase {
    const char* name;
    // Applied in order, so a later entry for the same field wins. The "edited back" case relies on
    // this: "x" and then "-1.25" leaves the draft equal to the opened value.
    std::vector<std::pair<const char*, const char*>> edits;  // draft field, text
    Card synced;  // the record after a sync while the panel is open
    // Doubles as the expectation for has_changes: an empty list means that there is nothing to
    // save.
    std::vector<std::string> expected;
};

TEST_F(RecipientDetailPanelQml, SaveSendsWhatTheUserChangedInOrder) {
    Card synced_od = full_card;
    // Differs from full_card in OD only. With draft and opened value both "-1.25" and the card at
    // "-2.00", the user has changed nothing, so comparing the draft with the card would wrongly
    // send the old value back.
    synced_od.vision_rx_od = "-2.00";
    const std::vector<SaveCase> cases{
        {"nothing changed", {}, full_card, {}},
        {"only OS", {{"rx_os_draft", "-1.75"}}, full_card, {"save_rx_os:-1.75"}},
        {"all four",
         {{"discord_username_draft", "ada2"}, {"purpose_draft", "Other"}, {"rx_os_draft", "b"}, {"rx_od_draft", "a"}},
         full_card,
         {"save_rx_od:a", "save_rx_os:b", "save_purpose:Other", "save_discord_username:ada2"}},
        {"cleared draft", {{"discord_username_draft", ""}}, full_card, {"save_discord_username:"}},
        {"trailing blank and case", {{"purpose_draft", "tester "}}, full_card, {"save_purpose:tester "}},
        {"edited back", {{"rx_od_draft", "x"}, {"rx_od_draft", "-1.25"}}, full_card, {}},
        {"sync changed an untouched value", {}, synced_od, {}},
        {"sync changed one, user another", {{"rx_os_draft", "-1.75"}}, synced_od, {"save_rx_os:-1.75"}},
        {"user and sync changed the same", {{"rx_od_draft", "-3.00"}}, synced_od, {"save_rx_od:-3.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The panel stays open from one case to the next. Opening again resets the drafts and the
        // opened values, which the Save of the previous case may have moved.
        open(full_card);
        for (const auto& [field, text] : c.edits) write_state(field, QString::fromUtf8(text));
        // Must follow open and the edits: open copies the card into the drafts, so a card set
        // earlier would count as the opened value and not as a sync.
        set_card(c.synced);
        clear_calls();
        EXPECT_EQ(has_changes(), !c.expected.empty());
        // Clicked in the unchanged cases too, where the faded button must send nothing.
        click("detail_save");
        EXPECT_EQ(calls(), c.expected);
        EXPECT_FALSE(state("detail_saved").toBool());
        EXPECT_TRUE(panel()->property("opened").toBool());
    }
    // The untouched OD row shows the synced value, not the old draft, in grey.
    open(full_card);
    set_card(synced_od);
    EXPECT_EQ(text_of("detail_rx_od_value"), "-2.00");
    EXPECT_EQ(item("detail_rx_od_value")->property("color").value<QColor>(), QColor("#8a92a8"));
    // "Saved" follows the card row's flag, which the handlers set on success.
    EXPECT_EQ(item("detail_saved"), nullptr);
    write_state("detail_saved", true);
    EXPECT_NE(item("detail_saved"), nullptr);
}

TEST_F(RecipientDetailPanelQml, DiscardRestoresTheDraftsAndCloseKeepsThem) {
    open(full_card);
    write_state("rx_od_draft", "x");
    write_state("purpose_draft", "Other");
    // Set directly instead of by a click, so that Discard has an open editor to end without the
    // row's click having touched the draft.
    write_state("editing_rx_os", true);
    write_state("detail_saved", true);
    click("detail_discard");
    EXPECT_EQ(state("rx_od_draft").toString(), "-1.25");
    EXPECT_EQ(state("purpose_draft").toString(), "Tester");
    EXPECT_FALSE(state("editing_rx_os").toBool());
    EXPECT_TRUE(state("detail_saved").toBool());  // Discard leaves "Saved" alone
    EXPECT_FALSE(has_changes());
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(panel()->property("opened").toBool());

    // Close ends the editing but leaves the draft "y". The draft can be read after the panel is
    // gone because row_state belongs to the card row; the next open_recipient_details would
    // overwrite it from the card.
    write_state("rx_os_draft", "y");
    write_state("editing_purpose", true);
    click("detail_close");
    EXPECT_EQ(calls(), std::vector<std::string>{"close"});
    EXPECT_FALSE(state("editing_purpose").toBool());
    EXPECT_EQ(state("rx_os_draft").toString(), "y");
}

TEST_F(RecipientDetailPanelQml, ValueCellEnterAndEscape) {
    open(full_card);
    // Discord: a click starts from the record, even over a changed draft;
    // typing goes into the draft.
    write_state("discord_username_draft", "stale");
    // The changed draft is what the row shows before the click, which makes the jump back to "ada"
    // on clicking visible.
    EXPECT_EQ(text_of("detail_discord_value"), "stale");
    click("detail_discord_row");
    EXPECT_EQ(state("discord_username_draft").toString(), "ada");
    ASSERT_TRUE(state("editing_discord_username").toBool());
    // While a value is edited its row item does not exist and the cell takes its place, so the
    // next click has to aim at the cell's input.
    EXPECT_EQ(item("detail_discord_row"), nullptr);
    click("detail_discord_cell_input");
    type_text("x");
    EXPECT_EQ(state("discord_username_draft").toString(), "adax");
    // Enter sends this one field at once, without the Save button, and ends the editing. The list
    // of calls then holds exactly one entry.
    QTest::keyClick(window_.get(), Qt::Key_Return);
    EXPECT_FALSE(state("editing_discord_username").toBool());
    EXPECT_EQ(calls(), std::vector<std::string>{"save_discord_username:adax"});
    EXPECT_FALSE(state("detail_saved").toBool());
    // Focus must go back to the panel's key handler, or the following Escape would not reach it.
    EXPECT_EQ(focused(), item("detail_key_handler"));
    // The handler puts the saved name on the card at once: it is on record.
    Card saved = full_card;
    saved.discord_username = "adax";
    set_card(saved);
    EXPECT_EQ(text_of("detail_discord_value"), "adax");
    EXPECT_EQ(item("detail_discord_value")->property("color").value<QColor>(), QColor("#8a92a8"));
    EXPECT_FALSE(has_changes());

    // OD: Enter without a change saves nothing.
    clear_calls();
    click("detail_rx_od_row");
    ASSERT_TRUE(state("editing_rx_od").toBool());
    // Each eye has its own editing flag, so opening OD must not open OS as well.
    EXPECT_FALSE(state("editing_rx_os").toBool());
    click("detail_rx_od_cell_input");
    QTest::keyClick(window_.get(), Qt::Key_Return);
    EXPECT_FALSE(state("editing_rx_od").toBool());
    EXPECT_TRUE(calls().empty());

    // OS: Escape (with Shift too) restores the record and keeps the panel open;
    // the next Escape reaches the panel and closes it.
    click("detail_rx_os_row");
    click("detail_rx_os_cell_input");
    type_text("99");
    // The typed text lands after the draft taken from the record: "-1.50" followed by "99".
    EXPECT_EQ(state("rx_os_draft").toString(), "-1.5099");
    QTest::keyClick(window_.get(), Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(state("editing_rx_os").toBool());
    EXPECT_EQ(state("rx_os_draft").toString(), "-1.50");
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(focused(), item("detail_key_handler"));
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(calls(), std::vector<std::string>{"close"});
}

// The heights follow 24 per option plus 2 between neighbours: 3 options give 3 * 24 + 2 * 2 = 76,
// and 20 give 20 * 24 + 19 * 2 = 518. No options give 0, not the -2 that 26 * n - 2 would yield.
TEST_F(RecipientDetailPanelQml, PurposeListHeightAndPick) {
    struct HeightCase {
        int options;
        qreal height;
    };
    for (const auto& c : std::vector<HeightCase>{{0, 0}, {1, 24}, {3, 76}, {20, 518}}) {
        SCOPED_TRACE(c.options);
        QVariantList options;
        for (int i = 0; i < c.options; ++i) options.push_back(QStringLiteral("P%1").arg(i));
        row_->setProperty("purpose_options", options);
        // Also clears editing_purpose from the previous round, so the click below starts from a
        // closed list.
        open(full_card);
        click("detail_purpose_text");
        ASSERT_TRUE(state("editing_purpose").toBool());
        ASSERT_NE(item("detail_purpose_list"), nullptr);
        EXPECT_EQ(item("detail_purpose_list")->height(), c.height);
    }
    // "Tester" is listed twice on purpose. Options are matched with the current purpose by their
    // text, so both copies are highlighted, while the other has a fully transparent fill.
    row_->setProperty("purpose_options", QVariantList{"Tester", "Other", "Tester"});
    open(full_card);
    click("detail_purpose_text");
    EXPECT_EQ(item("detail_option_0")->property("color").value<QColor>(), QColor("#4a7cff"));
    EXPECT_EQ(item("detail_option_2")->property("color").value<QColor>(), QColor("#4a7cff"));
    EXPECT_EQ(item("detail_option_1")->property("color").value<QColor>().alpha(), 0);
    // Picking writes the draft and closes the list. Nothing is sent until Save.
    click("detail_option_1");
    EXPECT_FALSE(state("editing_purpose").toBool());
    EXPECT_EQ(state("purpose_draft").toString(), "Other");
    EXPECT_TRUE(calls().empty());
}

// The button exists only when the card holds both values; one alone is not enough. The last case
// of the loop has both, which leaves the button in place for the click that follows.
TEST_F(RecipientDetailPanelQml, CopyRxNeedsBothSavedValuesAndShowsCopiedOnlyAfterSuccess) {
    struct PresenceCase {
        const char* od;
        const char* os;
        bool present;
    };
    for (const auto& c : std::vector<PresenceCase>{{"", "", false}, {"", "-1", false}, {"-1", "", false},
                                                   {"-1", "-2", true}}) {
        Card card = full_card;
        card.vision_rx_od = c.od;
        card.vision_rx_os = c.os;
        open(card);
        // Drafts play no part.
        write_state("rx_od_draft", "draft");
        write_state("rx_os_draft", "draft");
        EXPECT_EQ(item("detail_copy_rx") != nullptr, c.present) << c.od << " / " << c.os;
    }
    clear_calls();
    click("detail_copy_rx");
    EXPECT_EQ(calls(), std::vector<std::string>{"copy_rx"});
    // The click alone shows nothing: the copy's handler sets the flag on success.
    EXPECT_EQ(text_of("detail_copy_rx_label"), "Copy Rx");
    // Stands for the handler's success. Opening the panel does not write rx_copied, so until now
    // the field was missing and read as false.
    write_state("rx_copied", true);
    EXPECT_EQ(text_of("detail_copy_rx_label"), "Copied!");
    EXPECT_EQ(item("detail_copy_rx_label")->property("color").value<QColor>(), QColor("#4caf50"));
}

TEST_F(RecipientDetailPanelQml, FocusReturnsToThePanel) {
    open(full_card);
    EXPECT_EQ(focused(), item("detail_key_handler"));
    // The later click on the OS row starts that draft from the record, so OD is the one changed
    // value and Save sends a single call, although the OS editor is open at that moment.
    write_state("rx_od_draft", "-9");
    click("detail_rx_os_row");
    click("detail_rx_os_cell_input");
    EXPECT_EQ(focused(), item("detail_rx_os_cell_input"));
    click("detail_save");
    EXPECT_EQ(calls(), std::vector<std::string>{"save_rx_od:-9"});
    EXPECT_FALSE(state("editing_rx_os").toBool());
    EXPECT_EQ(focused(), item("detail_key_handler"));
    // After Save, Escape closes at once; other keys pass on.
    QTest::keyClick(window_.get(), Qt::Key_A);
    EXPECT_EQ(calls().size(), 1u);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(calls().back(), "close");
}

TEST_F(RecipientDetailPanelQml, GoneCardRowReadsAsTheEmptyRecord) {
    open(full_card);
    // The null is given as a QQuickItem pointer so that the variant carries a type the property
    // can take. The ASSERT also covers the property's existence, since setProperty returns false
    // for an undeclared name.
    ASSERT_TRUE(panel()->setProperty("card_row", QVariant::fromValue(static_cast<QQuickItem*>(nullptr))));
    EXPECT_EQ(text_of("detail_email"), "\u2014");
    EXPECT_NE(item("detail_none_products"), nullptr);
    EXPECT_EQ(item("detail_copy_rx"), nullptr);
    QMetaObject::invokeMethod(panel(), "save");
    QMetaObject::invokeMethod(panel(), "close_panel");
    EXPECT_TRUE(calls().empty());
}

TEST_F(RecipientDetailPanelQml, ExposesItsTextsToAccessibility) {
    open(full_card);
    // Switched on before the tree is read and off again at the end, because the setting belongs to
    // the whole process and would otherwise carry over into other tests.
    QAccessible::setActive(true);
    std::vector<std::string> texts;
    std::vector<QAccessible::Role> roles;
    for (QAccessibleInterface* node : testing::accessible_tree(window_.get())) {
        if (node->role() == QAccessible::StaticText) texts.push_back(node->text(QAccessible::Name).toStdString());
        roles.push_back(node->role());
    }
    const auto has = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    for (const char* expected : {"Purpose", "Email", "Discord Username", "Products on Hand", "Last Activity",
                                 "Last Status Update", "Vision Rx", "ada@example.com", "None on record", "Save",
                                 "Close", "Tester", "Delivered", "2026-12-01", "Lens B", "OD", "-1.50", "Copy Rx"}) {
        EXPECT_TRUE(has(expected)) << expected;
    }
    // The Discard item exists at zero width even without changes, so its text has to be kept out
    // of the accessible tree separately.
    EXPECT_FALSE(has("Discard"));  // no changes: no label
    click("detail_rx_od_row");
    // The editor is created by the click, so the tree is walked again. Dropping the earlier roles
    // makes sure that the editable text found comes from the tree with the OD cell open.
    roles.clear();
    for (QAccessibleInterface* node : testing::accessible_tree(window_.get())) roles.push_back(node->role());
    EXPECT_NE(std::find(roles.begin(), roles.end(), QAccessible::EditableText), roles.end());
    QAccessible::setActive(false);
}

// A saved value is what the panel measures against next: it can be set back
// and saved again. A save the application could not make puts the opened
// value back, and the user's text is offered for saving again.
TEST_F(RecipientDetailPanelQml, SaveAfterSaveAndAfterAFailedSave) {
    open(full_card);
    write_state("rx_od_draft", "-2.00");
    click("detail_save");
    // Save moves the opened value to what it sent, here from "-1.25" to "-2.00", before the card
    // has changed.
    EXPECT_EQ(state("rx_od_opened").toString(), "-2.00");
    // The handler puts the value on the card at once.
    Card saved = full_card;
    saved.vision_rx_od = "-2.00";
    set_card(saved);
    EXPECT_FALSE(has_changes());
    // The value from the first opening counts as a change now, because the opened value has become
    // "-2.00". Without that move, going back to "-1.25" would look unchanged and could not be
    // saved.
    write_state("rx_od_draft", "-1.25");
    EXPECT_TRUE(has_changes());
    click("detail_save");
    EXPECT_EQ(calls(), (std::vector<std::string>{"save_rx_od:-2.00", "save_rx_od:-1.25"}));

    // The write fails: the handler gives the card and the opened value back.
    open(full_card);
    clear_calls();
    write_state("rx_od_draft", "-3.00");
    click("detail_save");
    saved.vision_rx_od = "-3.00";
    set_card(saved);
    EXPECT_FALSE(has_changes());
    // Together with the next line this plays the failed write. The draft stays at "-3.00" while
    // card and opened value return to "-1.25", so the field counts as changed again and the same
    // text can be sent a second time.
    set_card(full_card);
    write_state("rx_od_opened", "-1.25");
    EXPECT_TRUE(has_changes());
    EXPECT_DOUBLE_EQ(item("detail_save")->opacity(), 1.0);
    EXPECT_EQ(text_of("detail_rx_od_value"), "-3.00");
    EXPECT_EQ(item("detail_rx_od_value")->property("color").value<QColor>(), QColor("#4a7cff"));
    click("detail_save");
    EXPECT_EQ(calls(), (std::vector<std::string>{"save_rx_od:-3.00", "save_rx_od:-3.00"}));
}

// Where the panel opens and that it stays there: under its card as placed,
// above it when the window has no room below, whole inside the window; a
// purpose list opening changes its height only, never its place.
TEST_F(RecipientDetailPanelQml, ThePanelKeepsOnePlaceInsideTheWindow) {
    QVariantList options;
    for (int i = 0; i < 20; ++i) options.push_back(QStringLiteral("P%1").arg(i));
    row_->setProperty("purpose_options", options);
    auto* card_row = qobject_cast<QQuickItem*>(row_);
    ASSERT_NE(card_row, nullptr);
    const qreal window_height = window_->height();
    struct Case {
        const char* name;
        qreal card_y;
        bool above;
    };
    for (const auto& c : std::vector<Case>{{"room below", 0, false}, {"near the bottom", 700, true}}) {
        SCOPED_TRACE(c.name);
        // Closes by the flag, without recording a call, and waits until the Loader has dropped the
        // panel. The card is moved only after that, so the next panel is placed afresh from the
        // card's new position.
        row_->setProperty("panel_open", false);
        ASSERT_TRUE(eventually([&] { return panel() == nullptr; }));
        card_row->setY(c.card_y);
        open(full_card);
        settle();
        QQuickItem* body = item("detail_key_scope");
        ASSERT_NE(body, nullptr);
        // Measured in the card's coordinates, where the card's top is 0. A panel below starts at
        // 200, which is the card's height of 196 plus 4, and a panel above has its bottom at 0 or
        // less.
        const auto panel_top = [&] { return body->mapToItem(card_row, QPointF(0, 0)); };
        const auto bottom_in_window = [&] { return body->mapToScene(QPointF(0, body->height())).y(); };
        const QPointF placed = panel_top();
        if (c.above) {
            EXPECT_LE(placed.y() + body->height(), 0);
            // The 8 here and in the bottom checks is the margin kept to the window's edge, taken
            // in scene coordinates.
            EXPECT_GE(body->mapToScene(QPointF(0, 0)).y(), 8);
        } else {
            EXPECT_EQ(placed, QPointF(0, 200));
        }
        EXPECT_LE(bottom_in_window(), window_height - 8);

        // With 20 options the list alone wants 518, the hardest case for keeping the top fixed and
        // the bottom inside the window.
        click("detail_purpose_text");
        ASSERT_TRUE(state("editing_purpose").toBool());
        settle();
        EXPECT_EQ(panel_top(), placed);
        EXPECT_LE(bottom_in_window(), window_height - 8);
        QQuickItem* buttons = item("detail_button_row");
        ASSERT_NE(buttons, nullptr);
        // Checked apart from the body, because content can reach past its parent's height: the
        // buttons must remain within the window too.
        EXPECT_LE(buttons->mapToScene(QPointF(0, buttons->height())).y(), window_height - 8);
        // Picking closes the list and the panel shrinks again, which must not move it either.
        click("detail_option_3");
        settle();
        EXPECT_EQ(panel_top(), placed);
    }
}

TEST_F(RecipientDetailPanelQml, RendersThePanelForALook) {
    row_->setProperty("purpose_options", QVariantList{"Tester", "Other"});
    open(full_card);
    // Sets up several looks in one picture: a changed OS value, the "Saved" text and the OD cell
    // open for editing.
    write_state("rx_os_draft", "-1.75");
    write_state("detail_saved", true);
    click("detail_rx_od_row");
    settle();
    const QImage shot = window_->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QByteArray out = qgetenv("PARVELO_DETAIL_PANEL_PNG");
    // Without the variable nothing is written, and the test still checks the grabbed image below.
    if (!out.isEmpty()) shot.save(QString::fromLocal8Bit(out));
    // The body's fill at the panel's top left corner area (inside the border).
    const QPointF corner = item("detail_key_scope")->mapToScene(QPointF(20, 4));
    // Scene coordinates are used directly as image pixels, which holds while the window is
    // rendered at a device pixel ratio of 1.
    EXPECT_EQ(QColor(shot.pixel(corner.toPoint())), QColor("#2d3348"));
}

}  // namespace
}  // namespace parvelo
