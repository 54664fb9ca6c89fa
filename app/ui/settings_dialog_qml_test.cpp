// The settings dialog in the real QML window, offscreen: which pieces each
// token state shows and where, the clicks and keys that arm, disarm, reset
// and cancel, the busy state, and that typed tokens stay masked. The
// callbacks are recorded here; their handlers have tests of their own.
#include <QAccessible>
#include <QElapsedTimer>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::eventually;
using testing::position_in;

// Drives the dialog through the window's setters, through properties written straight onto the
// dialog item, and through real clicks and keys, then reads the outcome from named items and from
// the recorded calls. The fixture hooks its recorders onto the window before showing it, and the
// cancel and Discord clear recorders also write state back, so a test sees the dialog react as it
// would to a handler that did the work. Tests open the dialog first, since its panel is not there
// until then. The dialog item itself outlives a close, so its flags can still be read afterwards
// and carry over to the next opening.
class SettingsDialogQml : public testing::QmlWindowTest {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up returns from that function alone; the macro makes
        // this one return too, before window_ is used.
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::SetUp());
        // The window's own handlers: cancel closes, the rest are counted.
        window_->on_cancel_settings([this] {
            calls_.push_back("cancel");
            window_->set_settings_open(false);
        });
        window_->on_save_settings([this] { calls_.push_back("save"); });
        window_->on_clear_shopify_token([this] { calls_.push_back("clear_shopify"); });
        window_->on_clear_discord_token([this] {
            calls_.push_back("clear_discord");
            // Without this the configured row would stay; with it, the add button takes its place
            // after a confirmed clear. The Shopify recorder changes nothing, so its row stays for
            // further clicks.
            window_->set_discord_token_configured(false);
        });
        window_->on_save_discord_token([this] {
            // The flag is read while the callback runs, which shows whether the dialog raises the
            // save before or after it leaves editing.
            calls_.push_back(std::string("save_discord editing=") + (flag("discord_token_editing") ? "1" : "0"));
        });
        show_and_activate();
    }

    [[nodiscard]] QObject* dialog() const { return item("settings_dialog"); }
    // The name must match the dialog's property exactly: Qt gives an invalid value for an unknown
    // one, and that reads as false, just like a flag that is off.
    [[nodiscard]] bool flag(const char* name) const { return dialog()->property(name).toBool(); }
    // Here too the name must be exact, because setProperty on an unknown name adds a dynamic
    // property to the object instead of failing.
    void set_flag(const char* name, bool value) { dialog()->setProperty(name, value); }
    // Measured from the panel's corner, so the expected places do not depend on where the panel
    // sits in the window.
    [[nodiscard]] QPointF panel_pos(const char* name) const {
        return position_in(item(name), item("settings_panel"));
    }

    // The ASSERT needs a void function, and when it fails it leaves this helper, not the test that
    // called it.
    void open() {
        window_->set_settings_open(true);
        ASSERT_TRUE(present("settings_panel"));
    }

    // Handler calls in the order they came. GoogleTest builds a new fixture for each test, so the
    // list starts empty.
    std::vector<std::string> calls_;
};

TEST_F(SettingsDialogQml, FrameTextsAndPlacement) {
    EXPECT_FALSE(present("settings_backdrop"));
    open();
    EXPECT_EQ(item("settings_backdrop")->property("color").value<QColor>(), QColor(0, 0, 0, 0x80));
    // With the size below, the panel spans x 360 to 840 and y 90 to 670. The cancel test picks its
    // click points inside and outside these bounds, so they must move together.
    EXPECT_EQ(item("settings_panel")->position(), QPointF(360, 90));
    EXPECT_EQ(item("settings_panel")->size(), QSizeF(480, 580));
    EXPECT_EQ(item("settings_panel")->property("color").value<QColor>(), QColor("#242838"));
    EXPECT_EQ(text_of("settings_title"), "Settings");
    EXPECT_EQ(panel_pos("store_slug_box"), QPointF(24, 78));
    EXPECT_EQ(panel_pos("project_url_box"), QPointF(24, 144));
    EXPECT_EQ(text_of("store_slug_field_placeholder"), "e.g. my-store");
    EXPECT_EQ(text_of("project_url_field_placeholder"), "https://github.com/orgs/my-org/projects/1");
    EXPECT_EQ(text_of("shopify_keyring_note"), "Stored securely in the system keyring");
    EXPECT_EQ(text_of("discord_keyring_note"), "Stored securely in the system keyring");
    // Written as the panel's left margin of 24 plus the offset within the row: Cancel starts at
    // 244 and Save at 336.
    EXPECT_EQ(panel_pos("settings_cancel_button"), QPointF(24 + 220, 530));
    EXPECT_EQ(panel_pos("settings_save_button"), QPointF(24 + 312, 530));
    EXPECT_EQ(text_of("settings_save_button_caption"), "Save Settings");
    // The line exists while there is no message and is merely hidden, hence isVisible and not
    // present.
    EXPECT_FALSE(item("settings_message_line")->isVisible());
    window_->set_settings_message("Invalid token \u2014 check your Shopify access token");
    EXPECT_TRUE(item("settings_message_line")->isVisible());
    EXPECT_EQ(panel_pos("settings_message_line"), QPointF(24, 440));
    set_flag("discord_token_editing", true);
    const QQuickItem* actions = item("token_edit_actions");
    // The slot gives the row's place and the actions item its height; their sum is the row's lower
    // edge, which the message must not cross when editing makes the row appear.
    EXPECT_GE(panel_pos("settings_message_line").y(), panel_pos("token_edit_actions_slot").y() + actions->height())
        << "the message line lies under the token's Save/Discard row";
    set_flag("discord_token_editing", false);

    window_->set_settings_store_slug("x");
    EXPECT_FALSE(item("store_slug_field_placeholder")->isVisible());
    window_->set_settings_open(false);
    EXPECT_FALSE(present("settings_backdrop"));
}

TEST_F(SettingsDialogQml, EachTokenStateShowsItsPiecesAtTheirPlaces) {
    // Four input flags and the pieces they should bring up. A piece left out of the list is
    // expected to be absent.
    struct Case {
        bool shopify_configured, shopify_editing, discord_configured, discord_editing;
        std::vector<const char*> shown;
    };
    // Only names in this list are checked, so a new piece has to be added here as well as to the
    // cases that show it.
    const std::vector<const char*> all = {"shopify_token_input",  "shopify_token_status_row", "discord_token_hint",
                                          "add_token_button",     "discord_token_input",      "token_edit_actions",
                                          "token_configured_note", "discord_token_status_row"};
    // The Shopify input shows when no token is configured or one is being edited: the last case
    // has no token but is editing, and still gets the input and not the status row. For Discord,
    // editing decides first: both editing cases show the input and its actions, with or without a
    // configured token. Only without editing does the configured flag choose between the hint with
    // the add button and the note with the status row.
    const std::vector<Case> cases = {
        {false, false, false, false, {"shopify_token_input", "discord_token_hint", "add_token_button"}},
        {true, false, true, false, {"shopify_token_status_row", "token_configured_note", "discord_token_status_row"}},
        {true, true, false, true, {"shopify_token_input", "discord_token_input", "token_edit_actions"}},
        {false, true, true, true, {"shopify_token_input", "discord_token_input", "token_edit_actions"}},
    };
    // One opening serves every case, so each state must also take away the pieces of the one
    // before.
    open();
    for (const auto& c : cases) {
        window_->set_shopify_token_configured(c.shopify_configured);
        window_->set_shopify_token_editing(c.shopify_editing);
        window_->set_discord_token_configured(c.discord_configured);
        set_flag("discord_token_editing", c.discord_editing);
        for (const char* name : all) {
            // The string_view makes find compare the text; two const char pointers would be
            // compared by address.
            const bool expected = std::find(c.shown.begin(), c.shown.end(), std::string_view(name)) != c.shown.end();
            // The pointer difference is the case's index, 0 to 3, which tells the rows apart in a
            // failure message.
            EXPECT_EQ(present(name), expected) << name << " in case " << &c - cases.data();
        }
    }
    window_->set_shopify_token_configured(true);
    window_->set_shopify_token_editing(false);
    EXPECT_EQ(panel_pos("shopify_token_status_row"), QPointF(24, 252));
    EXPECT_EQ(panel_pos("shopify_clear_button"), QPointF(24 + 342, 252));
    EXPECT_EQ(text_of("shopify_token_status"), "Status: Configured");
    // The last case left the Discord token configured, so ending the edit is enough to bring up
    // the configured note and its buttons.
    set_flag("discord_token_editing", false);
    EXPECT_EQ(panel_pos("token_configured_note"), QPointF(24, 374));
    EXPECT_EQ(panel_pos("discord_change_token_button"), QPointF(24, 394));
    EXPECT_EQ(panel_pos("discord_clear_button"), QPointF(24 + 118, 394));
    set_flag("discord_token_editing", true);
    EXPECT_EQ(panel_pos("discord_token_input"), QPointF(24, 374));
    EXPECT_EQ(panel_pos("save_token_button"), QPointF(24, 416));
    EXPECT_EQ(panel_pos("discard_changes_button"), QPointF(24 + 108, 416));
    window_->set_discord_token_configured(false);
    set_flag("discord_token_editing", false);
    EXPECT_EQ(panel_pos("discord_token_hint"), QPointF(24, 374));
    EXPECT_EQ(text_of("discord_token_hint"), "Add a Discord bot token to enable real avatar images.");
    EXPECT_EQ(panel_pos("add_token_button"), QPointF(24, 394));
}

TEST_F(SettingsDialogQml, CancelResetsEverythingBeforeRaisingCancel) {
    open();
    // Everything cancel should reset is first set to the opposite of its reset value, so a reset
    // that was left out shows up.
    window_->set_shopify_token_configured(true);
    window_->set_discord_token_configured(true);
    window_->set_shopify_token_editing(true);
    window_->set_shopify_token_input("shpat_typed");
    window_->set_discord_token_input("discord_typed");
    set_flag("shopify_confirm_clear", true);
    set_flag("discord_confirm_clear", true);
    set_flag("discord_token_editing", true);
    std::vector<bool> seen;
    // The values are captured inside the callback. Looking after the click could not tell a reset
    // made before the callback from one made after it.
    window_->on_cancel_settings([&] {
        seen = {window_->get_shopify_token_editing(), flag("shopify_confirm_clear"),
                window_->get_shopify_token_input().empty(), flag("discord_token_editing"),
                flag("discord_confirm_clear"), window_->get_discord_token_input().empty()};
        window_->set_settings_open(false);
    });
    // The spy has to be connected before the click, as it counts only signals sent after it was
    // made.
    QSignalSpy focus(window_.get(), &MainWindow::key_handler_focus_requested);
    click("settings_cancel_button");
    // In capture order: each flag is off (false) and each input is empty (true), for Shopify first
    // and then Discord.
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false, false, true}));
    EXPECT_FALSE(present("settings_panel"));
    EXPECT_EQ(focus.count(), 1);

    // The backdrop outside the panel does the same; the panel itself nothing.
    open();
    set_flag("shopify_confirm_clear", true);
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(600, 600));  // inside the panel
    EXPECT_TRUE(present("settings_panel"));
    // Left of the panel's edge at 360 and below its bottom at 670, so the click lands on the
    // backdrop.
    QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, QPoint(100, 700));
    EXPECT_FALSE(present("settings_panel"));
    EXPECT_FALSE(flag("shopify_confirm_clear"));
}

TEST_F(SettingsDialogQml, EscapeInAFieldCancelsAloneEscapeOnTheDialogResetsFirst) {
    open();
    window_->set_discord_token_configured(true);
    set_flag("discord_confirm_clear", true);
    window_->set_discord_token_input("half");
    set_flag("discord_token_editing", true);
    // The click moves the focus into a plain field, so the Escape below reaches that field first.
    click("store_slug_box");
    ASSERT_TRUE(item("store_slug_field")->hasActiveFocus());
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cancel"}));
    // The edit, the armed clear and the half-typed token all outlive this way of cancelling.
    EXPECT_TRUE(flag("discord_token_editing"));
    EXPECT_TRUE(flag("discord_confirm_clear"));
    EXPECT_EQ(window_->get_discord_token_input(), "half");

    // Reopened: the key handler has the keys, so Escape resets first.
    open();
    // Focus may arrive some time after opening, and a key sent too early would go elsewhere. What
    // the first Escape left behind is what this one has to reset.
    ASSERT_TRUE(eventually([&] { return item("settings_key_handler")->hasActiveFocus(); }));
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cancel", "cancel"}));
    EXPECT_FALSE(flag("discord_token_editing"));
    EXPECT_FALSE(flag("discord_confirm_clear"));
    EXPECT_EQ(window_->get_discord_token_input(), "");

    // Escape in a token box cancels alone too; Enter never saves.
    open();
    set_flag("discord_token_editing", true);
    click("discord_token_input");
    type("abc");
    EXPECT_EQ(window_->get_discord_token_input(), "abc");
    // The exact call list below also proves that Return saved nothing: a save would stand between
    // the second and third cancel.
    QTest::keyClick(view_, Qt::Key_Return);
    EXPECT_TRUE(present("settings_panel"));
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(calls_, (std::vector<std::string>{"cancel", "cancel", "cancel"}));
    EXPECT_TRUE(flag("discord_token_editing"));
}

TEST_F(SettingsDialogQml, ClearTakesTwoPressesAndDisarmsAfterThreeSeconds) {
    open();
    window_->set_shopify_token_configured(true);
    click("shopify_clear_button");
    EXPECT_TRUE(flag("shopify_confirm_clear"));
    EXPECT_EQ(text_of("shopify_clear_button_caption"), "Confirm Clear");
    EXPECT_EQ(item("shopify_clear_button_caption")->property("color").value<QColor>(), QColor("#e05050"));
    EXPECT_TRUE(calls_.empty());
    // Started after the click and the checks above, so it measures slightly less than the real
    // delay; the bound of 2900 ms leaves room for that. The wait itself has to outlast the three
    // seconds.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(eventually([&] { return !flag("shopify_confirm_clear"); }));
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(text_of("shopify_clear_button_caption"), "Clear");
    EXPECT_TRUE(calls_.empty());

    // The first press arms again after the timeout and the second confirms, so two presses give
    // exactly one call.
    click("shopify_clear_button");
    click("shopify_clear_button");
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear_shopify"}));
    EXPECT_FALSE(flag("shopify_confirm_clear"));

    window_->set_discord_token_configured(true);
    click("discord_clear_button");
    EXPECT_EQ(text_of("discord_clear_button_caption"), "Confirm Clear");
    click("discord_clear_button");
    EXPECT_EQ(calls_, (std::vector<std::string>{"clear_shopify", "clear_discord"}));
    EXPECT_FALSE(flag("discord_confirm_clear"));
    EXPECT_TRUE(present("add_token_button"));
}

TEST_F(SettingsDialogQml, ChangeAddSaveAndDiscardTokenSteps) {
    open();
    window_->set_shopify_token_configured(true);
    // Stale text is planted so that the check below shows that changing the token starts from an
    // empty input.
    window_->set_shopify_token_input("left over");
    click("shopify_change_token_button");
    EXPECT_TRUE(window_->get_shopify_token_editing());
    EXPECT_EQ(window_->get_shopify_token_input(), "");
    EXPECT_TRUE(item("shopify_token_field_placeholder")->isVisible());

    // Adding a Discord token, unlike changing the Shopify one, keeps what the input already holds.
    window_->set_discord_token_input("kept");
    click("add_token_button");
    EXPECT_TRUE(flag("discord_token_editing"));
    EXPECT_EQ(window_->get_discord_token_input(), "kept");
    click("save_token_button");
    EXPECT_EQ(calls_, (std::vector<std::string>{"save_discord editing=1"}));
    // The recorder does not touch this flag, so the dialog itself ended the edit, and did so after
    // raising the callback, which still saw 1.
    EXPECT_FALSE(flag("discord_token_editing"));

    click("add_token_button");
    click("discard_changes_button");
    EXPECT_FALSE(flag("discord_token_editing"));
    EXPECT_EQ(window_->get_discord_token_input(), "");
}

TEST_F(SettingsDialogQml, WhileSavingSaveIsIgnoredAndTheShopifyFieldsAreDisabled) {
    open();
    // The Discord input is there only while editing, and its field is needed below to show that
    // saving does not lock it.
    set_flag("discord_token_editing", true);
    window_->set_settings_saving(true);
    EXPECT_EQ(text_of("settings_save_button_caption"), "Saving...");
    EXPECT_EQ(item("settings_save_button")->property("color").value<QColor>(), QColor("#2d3348"));
    click("settings_save_button");
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(item("store_slug_field")->isEnabled());
    EXPECT_FALSE(item("project_url_field")->isEnabled());
    EXPECT_FALSE(item("shopify_token_field")->isEnabled());
    EXPECT_TRUE(item("discord_token_field")->isEnabled());

    // Assistive tools hear the busy state on each input it locks: this Qt
    // reports no disabled state for an item, so the description says it.
    QAccessible::setActive(true);
    // An item with no accessible node gives a marker text, not an empty one, so it fails the
    // checks for an empty description too.
    const auto description = [&](const char* name) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item(name));
        return node != nullptr ? node->text(QAccessible::Description).toStdString() : std::string("<not exposed>");
    };
    // For the token box the description is read from a separate accessible item, not from the
    // field that is typed into.
    const std::vector<const char*> locked = {"store_slug_field", "project_url_field",
                                             "shopify_token_field_accessible"};
    for (const char* name : locked) EXPECT_EQ(description(name), "Saving...") << name;
    EXPECT_EQ(description("discord_token_field_accessible"), "");

    // Ending the save must undo every lock: the descriptions empty again and the button raises its
    // callback.
    window_->set_settings_saving(false);
    EXPECT_TRUE(item("store_slug_field")->isEnabled());
    for (const char* name : locked) EXPECT_EQ(description(name), "") << name;
    click("settings_save_button");
    EXPECT_EQ(calls_, (std::vector<std::string>{"save"}));
}

// A message longer than its room, such as the unreadable settings file's
// (path, parser's line and reason, what Save Settings does), ends above the
// Cancel and Save buttons in each layout of the token rows, cut short with an
// ellipsis; assistive tools still get the whole text.
TEST_F(SettingsDialogQml, ALongMessageEndsAboveTheButtonsAndStaysWholeForAccessibility) {
    open();
    QAccessible::setActive(true);
    std::string message =
        "The settings file could not be read: /home/alexandra.konstantinopoulou-vasquez/.config/Parvelo/config.toml, "
        "line 1:";
    while (message.size() < 700) message += " the parser's reason goes on and on";
    window_->set_settings_message(message);
    QQuickItem* line = item("settings_message_line");
    ASSERT_NE(line, nullptr);
    // The top of the button row is the limit that both the text and its box have to keep to.
    const qreal buttons_top = panel_pos("settings_button_row").y();
    // Editing adds the Save and Discard row above the message, so the second pass has a different
    // layout to fit.
    for (const bool editing : {false, true}) {
        set_flag("discord_token_editing", editing);
        ASSERT_TRUE(eventually([&] { return line->property("contentHeight").toReal() > 0; })) << "editing " << editing;
        EXPECT_TRUE(line->property("truncated").toBool()) << "editing " << editing;
        // A QML Text can paint beyond its own box, so the height of the drawn text is checked here
        // and the box's height separately below.
        const qreal drawn_bottom = panel_pos("settings_message_line").y() + line->property("contentHeight").toReal();
        EXPECT_LE(drawn_bottom, buttons_top) << "editing " << editing;
        EXPECT_LE(panel_pos("settings_message_line").y() + line->height(), buttons_top) << "editing " << editing;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(line);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Description).toStdString(), message) << "editing " << editing;
    }
}

// A toast shown while the dialog is open is drawn over its backdrop, not
// dimmed by it.
TEST_F(SettingsDialogQml, TheToastIsDrawnAboveTheBackdrop) {
    window_->set_toast_text("x");
    window_->set_toast_is_error(false);
    window_->set_toast_visible(true);
    open();
    const QQuickItem* pill = item("status_toast_pill");
    ASSERT_NE(pill, nullptr);
    // One pill height in from the left edge and halfway down, clear of the rounded end.
    const QPointF spot = pill->mapToScene(QPointF(pill->height(), pill->height() / 2));
    // The panel's top plus its height of 580 gives its bottom edge; the spot must lie below it,
    // where the backdrop would cover the toast if it were drawn on top.
    ASSERT_GT(spot.y(), position_in(item("settings_panel"), item("settings_backdrop")).y() + 580)
        << "the spot lies on the backdrop, below the panel";
    // Reads the rendered frame, as stacking order shows only in pixels. Even a full blue of 255
    // would come out near 127 under the half-black backdrop, so a value above 200 cannot come from
    // beneath it.
    const QColor seen = view_->grabWindow().pixelColor(spot.toPoint());
    // The pill's blue at 0xe0 alpha; under the 0x80 black backdrop it would be about half.
    EXPECT_GT(seen.blue(), 200) << seen.name().toStdString();
}

TEST_F(SettingsDialogQml, TypedTokensAreMaskedAndNeverExposed) {
    open();
    click("shopify_token_input");
    type("shpat_secret");
    EXPECT_EQ(window_->get_shopify_token_input(), "shpat_secret");
    EXPECT_FALSE(item("shopify_token_field_placeholder")->isVisible());
    QQuickItem* field = item("shopify_token_field");
    // displayText is what the field draws, while the window's property above holds the real text.
    EXPECT_NE(field->property("displayText").toString(), "shpat_secret");

    QAccessible::setActive(true);
    // The whole tree, as an assistive tool walks it: no node carries the token.
    std::vector<QAccessibleInterface*> nodes = testing::accessible_tree(view_);
    int password_inputs = 0;
    for (QAccessibleInterface* node : nodes) {
        // The search is for a part of the token, so a node that exposes only a piece of it fails
        // as well.
        for (const auto kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description}) {
            EXPECT_FALSE(node->text(kind).contains("secret")) << node->text(kind).toStdString();
        }
        // The text interface is a second way for a tool to read characters, apart from the name
        // and value, so it is checked on its own.
        if (QAccessibleTextInterface* text = node->textInterface()) {
            EXPECT_FALSE(text->text(0, text->characterCount()).contains("secret"));
        }
        if (node->role() == QAccessible::EditableText && node->state().passwordEdit) {
            ++password_inputs;
            EXPECT_FALSE(node->state().readOnly);
            EXPECT_EQ(node->text(QAccessible::Description), "");  // not busy
        }
    }
    // Only the Shopify box is open, as no Discord edit was started. The count also keeps the
    // checks in the loop from passing because no password input was found.
    EXPECT_EQ(password_inputs, 1);
    // The plain fields are text inputs with their text as the value.
    window_->set_settings_store_slug("my-store");
    bool slug_seen = false;
    // The tree is walked again after the text was set, and one matching node is enough.
    nodes = testing::accessible_tree(view_);
    for (QAccessibleInterface* node : nodes) {
        slug_seen = slug_seen || (node->role() == QAccessible::EditableText && node->text(QAccessible::Value) == "my-store");
    }
    EXPECT_TRUE(slug_seen);

    window_->set_shopify_token_input("");
    EXPECT_TRUE(item("shopify_token_field_placeholder")->isVisible());
}

}  // namespace
}  // namespace parvelo
