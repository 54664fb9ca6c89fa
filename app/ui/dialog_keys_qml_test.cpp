// Keys in the real window while a text field or a dialog has them: every
// text input and every dialog, opened as a user opens it, against the keys a
// user reaches for (Up, Down, Escape, a letter, F5, Tab). None of them may
// raise a window rule behind it (type-to-search, tab switching, the back
// step, refresh), and each does what the field or dialog itself defines.
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::card;
using testing::find_named;

// Opens the real window and records what its keys set off, in two lists: `behind_` for the
// window's rules and `own_` for the dialogs' closing calls. The base's members are made public
// below because the table's lambdas and the Escape checks are not members and reach them through a
// `Fixture&`.
class KeysStayInFieldsAndDialogs : public testing::QmlWindowTest {
public:
    void SetUp() override {
        // A fatal failure in the base's SetUp only returns from that function; the macro ends this
        // one too, before it uses a window that may not be there.
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::SetUp());
        show_and_activate();
        window_->on_type_to_search([this](const std::string& text) { behind_.push_back("type_to_search " + text); });
        window_->on_previous_tab([this] { behind_.push_back("previous_tab"); });
        window_->on_next_tab([this] { behind_.push_back("next_tab"); });
        window_->on_escape_pressed([this] { behind_.push_back("escape_pressed"); });
        window_->on_refresh_all([this] { behind_.push_back("refresh_all"); });
        // The closing handlers do what the program's do: they close.
        window_->on_close_product_lookup([this] {
            own_.push_back("close_product_lookup");
            window_->set_lookup_open(false);
        });
        window_->on_cancel_settings([this] {
            own_.push_back("cancel_settings");
            window_->set_settings_open(false);
        });
        // These two only record the call and leave the dialog open, so a test that expects no
        // closing sees an unwanted one in `own_`.
        window_->on_close_add_product([this] { own_.push_back("close_add_product"); });
        window_->on_close_add_to_card([this] { own_.push_back("close_add_to_card"); });
    }

    using QmlWindowTest::click;
    using QmlWindowTest::item;
    using QmlWindowTest::present;
    using QmlWindowTest::view_;
    using QmlWindowTest::window_;

    [[nodiscard]] QQuickItem* focused() const { return view_->activeFocusItem(); }

    // Climbs from the focused item through its visual parents. The named item counts as inside
    // itself, which the Add Product to Card row needs, as its holder and its dialog are the same
    // item. With nothing focused the answer is false.
    [[nodiscard]] bool focus_inside(const char* name) const {
        const QQuickItem* root = item(name);
        for (const QQuickItem* at = focused(); at != nullptr; at = at->parentItem()) {
            if (at == root) return true;
        }
        return false;
    }

    // The window's key handler has the keys (handing them back parks them in
    // the search box's empty sink, which passes every key on to the handler).
    [[nodiscard]] bool keys_with_the_window() const {
        return focused() == item("key_handler") || focused() == item("search_focus_sink");
    }

    // Waits for `name` to exist and clicks it.
    void click_when_present(const char* name) {
        // Being present and visible is not enough: an item not yet laid out has no width, and so
        // no area to click. A timeout returns from this helper only; a caller that does not check
        // for fatal failures carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return present(name) && item(name)->isVisible() && item(name)->width() > 0; }))
            << name;
        click(item(name));
    }

    void show_card(const std::string& id) {
        window_->set_cards({card(id)});
        // Lays the grid out now, so the card's row exists when `open_recipient_details` looks it
        // up on its very next line.
        ASSERT_TRUE(QMetaObject::invokeMethod(item("card_grid_flickable"), "forceLayout"));
    }

    void open_recipient_details(const std::string& id) {
        ASSERT_NO_FATAL_FAILURE(show_card(id));
        ASSERT_TRUE(QMetaObject::invokeMethod(item(QString::fromStdString("card_row_" + id)), "open_recipient_details"));
    }

    // Zero stands for no open panel; a card without a stored id also gives zero, since `toInt` on
    // an invalid value returns it.
    [[nodiscard]] int detail_popup_id(const std::string& id) const {
        return window_->card_row_states()->state(QString::fromStdString(id)).value("detail_popup_id").toInt();
    }

    // Names of the window rules raised, in order; `type_to_search` is followed by a space and its
    // text. It must stay empty while a field or dialog has the keys.
    std::vector<std::string> behind_;
    // Closing calls made by the dialogs themselves, in order.
    std::vector<std::string> own_;
};

using Fixture = KeysStayInFieldsAndDialogs;

// One field or dialog: how a user opens it, which item then holds the keys,
// which dialog they must stay in, and what Escape does there.
struct Target {
    // Shown in failures and made part of the test's name, so it must stay unique even after its
    // spaces have become underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything: whatever they
    // need comes through the fixture.
    void (*open)(Fixture&);
    // The item that must have active focus before the key is sent; the test waits for it.
    const char* holder;
    const char* dialog;  // null: a field of the window itself
    // False when the holder is a key handler and not an input: the letter must then leave its text
    // as it was.
    bool takes_text;
    // Runs right after Escape is sent, so a check on something that ends later has to do its own
    // waiting.
    void (*after_escape)(Fixture&);
};

// The exact list proves one closing call, not two. The wrapper is expected to outlive the closing
// and merely be hidden, so it is looked up without a null check.
void closes_the_lookup(Fixture& f) {
    EXPECT_EQ(f.own_, std::vector<std::string>{"close_product_lookup"});
    EXPECT_FALSE(f.item("product_lookup_wrapper")->isVisible());
    EXPECT_TRUE(f.keys_with_the_window());
}

// Unlike the lookup's wrapper, the settings panel must be gone altogether after closing.
void cancels_the_settings(Fixture& f) {
    EXPECT_EQ(f.own_, std::vector<std::string>{"cancel_settings"});
    EXPECT_FALSE(f.present("settings_panel"));
    EXPECT_TRUE(f.keys_with_the_window());
}

// No handler is recorded for the picker, so the window's own state is read instead; its search
// text must be emptied along with the closing.
void closes_the_picker(Fixture& f) {
    EXPECT_FALSE(f.window_->get_recipient_picker_open());
    EXPECT_EQ(f.window_->get_picker_search_text(), "");
    EXPECT_TRUE(f.keys_with_the_window());
}

// The wait allows for a popup id that is cleared some time after the key.
void closes_the_details(Fixture& f) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.detail_popup_id("ada") == 0; }));
    EXPECT_FALSE(f.present("detail_key_scope"));
}

// Escape must neither close this dialog nor ask for it: an empty `own_` shows that
// `close_add_product` was not raised.
void leaves_the_add_product_dialog_open(Fixture& f) {
    EXPECT_TRUE(f.own_.empty());
    EXPECT_TRUE(f.present("add_product_dialog"));
    EXPECT_TRUE(f.focus_inside("add_product_dialog"));
}

// Each row runs once with each key: 18 rows by 6 keys make 108 tests, each with a fixture of its
// own. A row has to bring its holder into focus without help from another row.
const Target targets[] = {
    {"note editor",
     [](Fixture& f) {
         ASSERT_NO_FATAL_FAILURE(f.show_card("n"));
         // The editor is opened by setting the card's state directly; the click that follows puts
         // the cursor in it.
         f.window_->card_row_states()->set_flag("n", "note_editing", true);
         f.click_when_present("note_input");
     },
     "note_input", nullptr, true,
     [](Fixture& f) {
         // Escape does not cancel the editor; the draft stays.
         EXPECT_TRUE(f.present("card_inline_editor"));
         EXPECT_TRUE(f.window_->card_row_states()->flag("n", "note_editing"));
     }},
    {"new serial unit row",
     [](Fixture& f) {
         f.window_->set_group_cards_view(true);
         f.window_->set_product_detail_id("p1");
         f.window_->set_product_detail_name("Widget");
         f.window_->set_product_detail_open(true);
         f.click_when_present("add_unit_button_area");  // the row takes the keys by itself
     },
     "serial_unit_input", nullptr, true,
     [](Fixture& f) { EXPECT_FALSE(f.present("add_serial_unit_row")); }},
    {"product lookup search field",
     [](Fixture& f) {
         f.window_->set_lookup_open(true);
         // The request is what brings the cursor to the search field. Without it the keys stay
         // with `product_lookup_keys`, which is the case the next row covers.
         f.window_->set_lookup_focus_request(1);
     },
     "product_search_input", "product_lookup_overlay", true, closes_the_lookup},
    {"product lookup key scope",
     [](Fixture& f) { f.window_->set_lookup_open(true); },
     "product_lookup_keys", "product_lookup_overlay", false, closes_the_lookup},
    {"new product name field",
     [](Fixture& f) {
         f.window_->set_lookup_open(true);
         // The name field is expected to take the cursor when the form opens; the URL field in the
         // next row has to be clicked.
         f.window_->set_lookup_create_open(true);
     },
     "new_product_name_input", "product_lookup_overlay", true, closes_the_lookup},
    {"new product URL field",
     [](Fixture& f) {
         f.window_->set_lookup_open(true);
         f.window_->set_lookup_create_open(true);
         f.click_when_present("new_product_url_input");
     },
     "new_product_url_input", "product_lookup_overlay", true, closes_the_lookup},
    {"Add Product name field",
     [](Fixture& f) { f.window_->set_add_product_open(true); },  // the cursor starts there
     "add_product_name_input", "add_product_dialog", true, leaves_the_add_product_dialog_open},
    {"Add Product URL field",
     [](Fixture& f) {
         f.window_->set_add_product_open(true);
         f.click_when_present("add_product_url_input");
     },
     "add_product_url_input", "add_product_dialog", true, leaves_the_add_product_dialog_open},
    {"Add Product to Card dialog",
     [](Fixture& f) { f.window_->set_add_to_card_open(true); },
     "add_product_to_card_dialog", "add_product_to_card_dialog", false,
     [](Fixture& f) {
         // The same rule as for Add Product: Escape makes no closing call and the dialog keeps the
         // keys.
         EXPECT_TRUE(f.own_.empty());
         EXPECT_TRUE(f.present("add_product_to_card_dialog"));
         EXPECT_TRUE(f.focus_inside("add_product_to_card_dialog"));
     }},
    {"settings dialog",
     [](Fixture& f) { f.window_->set_settings_open(true); },
     "settings_key_handler", "settings_dialog", false, cancels_the_settings},
    {"settings store slug field",
     [](Fixture& f) {
         f.window_->set_settings_open(true);
         f.click_when_present("store_slug_field");
     },
     "store_slug_field", "settings_dialog", true, cancels_the_settings},
    {"settings project URL field",
     [](Fixture& f) {
         f.window_->set_settings_open(true);
         f.click_when_present("project_url_field");
     },
     "project_url_field", "settings_dialog", true, cancels_the_settings},
    {"settings Shopify token box",
     [](Fixture& f) {
         f.window_->set_settings_open(true);
         f.click_when_present("shopify_token_field");
     },
     "shopify_token_field", "settings_dialog", true, cancels_the_settings},
    {"settings Discord token box",
     [](Fixture& f) {
         f.window_->set_settings_open(true);
         // The button is pressed first, and the token box is then waited for before it is clicked.
         f.click_when_present("add_token_button");
         f.click_when_present("discord_token_field");
     },
     "discord_token_field", "settings_dialog", true, cancels_the_settings},
    {"recipient picker search field",
     [](Fixture& f) { f.window_->set_recipient_picker_open(true); },  // the picker puts the cursor there
     "recipient_search_field", "recipient_picker_overlay", true, closes_the_picker},
    {"new recipient name field",
     [](Fixture& f) {
         f.window_->set_picker_create_open(true);
         f.window_->set_recipient_picker_open(true);
         f.click_when_present("new_recipient_name_field");
     },
     "new_recipient_name_field", "recipient_picker_overlay", true, closes_the_picker},
    {"recipient detail panel",
     [](Fixture& f) { ASSERT_NO_FATAL_FAILURE(f.open_recipient_details("ada")); },
     "detail_key_handler", "detail_key_scope", false, closes_the_details},
    {"recipient detail value cell",
     [](Fixture& f) {
         ASSERT_NO_FATAL_FAILURE(f.open_recipient_details("ada"));
         // Puts the cell into editing through the card's state. This is the flag that Escape must
         // clear while the panel around it stays open.
         f.window_->card_row_states()->set_flag("ada", "editing_discord_username", true);
         f.click_when_present("detail_discord_cell_input");
     },
     "detail_discord_cell_input", "detail_key_scope", true,
     [](Fixture& f) {
         // The cell's own Escape ends its editing; the panel stays.
         EXPECT_FALSE(f.window_->card_row_states()->flag("ada", "editing_discord_username"));
         EXPECT_NE(f.detail_popup_id("ada"), 0);
     }},
};

// One key press: a named key goes by its code, a letter by its character.
struct Key {
    const char* name;
    Qt::Key code;
    char letter;  // 0: a key without text
};

// The letter's code matches neither Escape nor Tab, so the test judges it by the default branch,
// together with Up, Down and F5.
const Key keys[] = {
    {"Up", Qt::Key_Up, 0},   {"Down", Qt::Key_Down, 0}, {"Escape", Qt::Key_Escape, 0},
    {"letter", Qt::Key_Q, 'q'}, {"F5", Qt::Key_F5, 0},   {"Tab", Qt::Key_Tab, 0},
};

// GoogleTest finds these by argument lookup when it prints a parameter; without them it would dump
// the structs as raw bytes.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
void PrintTo(const Key& key, std::ostream* out) { *out << key.name; }

class KeyInTarget : public Fixture, public ::testing::WithParamInterface<std::tuple<Target, Key>> {};

// Opens the target, waits until its holder has the keys, sends one key, then checks that no window
// rule answered and that the key did what the target defines.
TEST_P(KeyInTarget, ActsOnlyWhereItIsTyped) {
    const auto& [target, key] = GetParam();
    // Failed assertions inside `open` only leave the lambda; the macro carries the stop over to
    // the test.
    ASSERT_NO_FATAL_FAILURE(target.open(*this));
    QQuickItem* holder = nullptr;
    // The holder is looked up afresh on each pass, since it may not exist until some time after
    // opening.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        holder = item(target.holder);
        return holder != nullptr && holder->hasActiveFocus();
    })) << target.holder << " does not have the keys; " << (focused() ? focused()->objectName().toStdString() : "none")
        << " has";
    // Taken before the key so that the later check is relative: a field may open with text in it.
    // An item with no `text` property gives an empty string both times.
    const QString text_before = holder->property("text").toString();
    // Whatever the opening steps set off is dropped here, so the checks judge the key alone.
    behind_.clear();
    own_.clear();

    if (key.letter != 0) {
        QTest::keyClick(view_, key.letter);
    } else {
        QTest::keyClick(view_, key.code);
    }

    EXPECT_TRUE(behind_.empty()) << "raised behind it: " << (behind_.empty() ? "" : behind_.front());
    switch (key.code) {
        case Qt::Key_Escape:
            target.after_escape(*this);
            break;
        case Qt::Key_Tab:
            // A field of the window itself may hand the focus on to any item; for it, the check
            // above that no rule was raised is the whole test.
            if (target.dialog != nullptr) {
                EXPECT_TRUE(focus_inside(target.dialog));
            }
            break;
        default:
            // The field keeps the keys and takes only the letter.
            EXPECT_EQ(focused(), holder);
            // With "abc" in an input, Up must leave "abc" and the letter must give "abcq". The
            // letter is expected at the end, so the cursor has to stand after any text the field
            // opened with.
            EXPECT_EQ(holder->property("text").toString(),
                      text_before + (key.letter != 0 && target.takes_text ? QStringLiteral("q") : QString()));
            // Neither an arrow, a letter nor F5 may close the dialog.
            EXPECT_TRUE(own_.empty());
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFieldAndDialog, KeyInTarget, ::testing::Combine(::testing::ValuesIn(targets),
                                                                                 ::testing::ValuesIn(keys)),
                         [](const ::testing::TestParamInfo<KeyInTarget::ParamType>& case_info) {
                             // Builds the test's name from both parts: "note editor" and "Up"
                             // become "note_editor_Up".
                             std::string name = std::string(std::get<0>(case_info.param).name) + "_" +
                                                std::get<1>(case_info.param).name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names. The cast matters because `isalnum` is undefined
                                 // for a negative char.
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// Follows one settings dialog through a save that fails, the keys pressed after it, and the Escape
// that closes it.
TEST_F(KeysStayInFieldsAndDialogs, AFailedSaveKeepsTheKeysInTheSettingsDialogUntilEscapeClosesIt) {
    int saves = 0;
    window_->on_save_settings([&] {
        ++saves;
        // Plays a whole failed save within one call: saving starts, a message appears, saving
        // ends. The dialog's open flag is left alone, so the dialog must stay.
        window_->set_settings_saving(true);
        window_->set_settings_message("Store slug is required");
        window_->set_settings_saving(false);
    });
    window_->set_settings_open(true);
    click_when_present("store_slug_field");
    click_when_present("settings_save_button");
    // Stops here if the click missed the button, as the rest would then say nothing about a failed
    // save.
    ASSERT_EQ(saves, 1);
    ASSERT_TRUE(window_->get_settings_open());
    EXPECT_TRUE(focus_inside("settings_dialog"));

    // The keys go in one after another without resetting the focus, so Tab may move it before the
    // letter arrives. That is why the check asks only for focus somewhere inside the dialog.
    for (const auto code : {Qt::Key_Up, Qt::Key_Down, Qt::Key_F5, Qt::Key_Tab}) QTest::keyClick(view_, code);
    QTest::keyClick(view_, 'q');
    // The message is evaluated only when the check fails, so `front` is not called on an empty
    // list.
    EXPECT_TRUE(behind_.empty()) << behind_.front();
    EXPECT_TRUE(focus_inside("settings_dialog"));

    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_EQ(own_, std::vector<std::string>{"cancel_settings"});
    EXPECT_FALSE(window_->get_settings_open());
    EXPECT_TRUE(behind_.empty());
    EXPECT_TRUE(keys_with_the_window());
    QTest::keyClick(view_, Qt::Key_Up);  // the window's rules are back
    // This also shows that the recording works: the same key that left `behind_` empty inside the
    // dialog is now caught.
    EXPECT_EQ(behind_, std::vector<std::string>{"previous_tab"});
}

// The round starts at the key handler, visits the three fields and ends at the key handler again,
// so the fourth Tab proves that it wraps. Backtab from there must return to the last field.
TEST_F(KeysStayInFieldsAndDialogs, TabGoesRoundTheSettingsDialogsOwnElementsInTheirOrder) {
    window_->set_settings_open(true);
    // Without this wait the first Tab could be sent before the dialog has the keys, and the order
    // would start elsewhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == item("settings_key_handler"); }));
    const std::vector<QQuickItem*> order = {item("store_slug_field"), item("project_url_field"),
                                            item("shopify_token_field"), item("settings_key_handler")};
    for (QQuickItem* expected : order) {
        QTest::keyClick(view_, Qt::Key_Tab);
        EXPECT_EQ(focused(), expected) << (focused() ? focused()->objectName().toStdString() : "none");
    }
    QTest::keyClick(view_, Qt::Key_Backtab);
    EXPECT_EQ(focused(), item("shopify_token_field"));
    EXPECT_TRUE(behind_.empty());
}

// While a dialog is open, the window's own focus calls must not take the keys from it; once the
// program closes it, the window must have them back.
TEST_F(KeysStayInFieldsAndDialogs, ADialogTheProgramClosesGivesTheKeysBackToTheWindow) {
    window_->set_add_product_open(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus_inside("add_product_dialog"); }));
    window_->focus_key_handler();  // a route's focus step while the dialog is still open
    EXPECT_TRUE(focus_inside("add_product_dialog"));
    window_->focus_search();
    EXPECT_TRUE(focus_inside("add_product_dialog"));
    window_->set_add_product_open(false);
    // Checked without waiting, so the keys must be back by the time the setter returns.
    EXPECT_TRUE(keys_with_the_window());
    QTest::keyClick(view_, 'a');
    // The typed letter reaches the window's type-to-search rule, which shows that the focus is in
    // working order and not just on the right item.
    EXPECT_EQ(behind_, std::vector<std::string>{"type_to_search a"});
}

}  // namespace
}  // namespace parvelo
