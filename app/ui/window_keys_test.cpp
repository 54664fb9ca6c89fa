/*
 * Runs classify_key over one table of key presses, each paired with a window state and the action
 * expected. Small builders make the presses and four constants stand for the window states, so a
 * table row reads as a sentence. No window or event loop is needed, because the answer depends on
 * the two arguments alone.
 */
#include "app/ui/window_keys.h"

#include <gtest/gtest.h>

#include <vector>

namespace parvelo {
namespace {

// One row of the table. The name has no part in the check; it is printed on failure, as the loop
// reports the same source line whichever row fails.
struct KeyCase {
    const char* name;
    KeyPress press;
    KeyContext context;
    KeyAction expected;
};

// Leaves the modifiers at false, their default in KeyPress. The text is decoded as UTF-8, so the
// two bytes 0xC3 0xA9 become the single character of the accented case.
KeyPress key(int code, const char* text = "") { return KeyPress{code, QString::fromUtf8(text)}; }

// Takes the press by value and returns the changed copy, so it can wrap key() inside a table row.
// The four flags go in the order shift, control, alt, meta; swapping two of them compiles without
// complaint.
KeyPress with_mods(KeyPress press, bool shift, bool control, bool alt, bool meta) {
    press.shift = shift;
    press.control = control;
    press.alt = alt;
    press.meta = meta;
    return press;
}

constexpr KeyContext idle{};
// Each of these sets a single flag, so a row that fails points to the one rule that flag drives.
// The designated initialisers leave the other flags at false.
constexpr KeyContext search_focused{.search_has_focus = true};
constexpr KeyContext dialog_open{.dialog_open = true};
constexpr KeyContext field_focused{.field_has_focus = true};

TEST(ClassifyKey, FollowsTheKeyRulesInOrder) {
    // The rows pair up to hold the order of the rules in place. Up acts from the search field but
    // not from a dialog or another field, so the ownership check has to come first and the search
    // focus check after the fixed keys. Other rows isolate one test: the emoji has key code 0, so
    // its text alone decides, while F2 carries a printable "x" and is refused for its code. Ctrl+F
    // is stopped by the modifier before its control character is looked at.
    const std::vector<KeyCase> cases = {
        {"up", key(Qt::Key_Up), idle, KeyAction::PreviousTab},
        {"down", key(Qt::Key_Down), idle, KeyAction::NextTab},
        {"escape", key(Qt::Key_Escape, "\x1b"), idle, KeyAction::Escape},
        {"home", key(Qt::Key_Home), idle, KeyAction::Home},
        {"end", key(Qt::Key_End), idle, KeyAction::End},
        {"f5", key(Qt::Key_F5), idle, KeyAction::RefreshAll},
        // The fixed keys act whatever the modifiers, and from the search field.
        {"ctrl+up", with_mods(key(Qt::Key_Up), false, true, false, false), idle, KeyAction::PreviousTab},
        {"shift+down", with_mods(key(Qt::Key_Down), true, false, false, false), idle, KeyAction::NextTab},
        {"end in search", key(Qt::Key_End), search_focused, KeyAction::End},
        {"up in search", key(Qt::Key_Up), search_focused, KeyAction::PreviousTab},
        // An open dialog and a focused field keep every key from the window.
        {"up in a dialog", key(Qt::Key_Up), dialog_open, KeyAction::PassOn},
        {"down in a dialog", key(Qt::Key_Down), dialog_open, KeyAction::PassOn},
        {"escape in a dialog", key(Qt::Key_Escape, "\x1b"), dialog_open, KeyAction::PassOn},
        {"home in a dialog", key(Qt::Key_Home), dialog_open, KeyAction::PassOn},
        {"f5 in a dialog", key(Qt::Key_F5), dialog_open, KeyAction::PassOn},
        {"ctrl+up in a dialog", with_mods(key(Qt::Key_Up), false, true, false, false), dialog_open,
         KeyAction::PassOn},
        {"up in a field", key(Qt::Key_Up), field_focused, KeyAction::PassOn},
        {"escape in a field", key(Qt::Key_Escape, "\x1b"), field_focused, KeyAction::PassOn},
        {"end in a field", key(Qt::Key_End), field_focused, KeyAction::PassOn},
        {"f5 in a field", key(Qt::Key_F5), field_focused, KeyAction::PassOn},
        {"letter in a field", key(Qt::Key_A, "a"), field_focused, KeyAction::PassOn},
        // Printable keys start a search only when nothing else takes them.
        {"letter", key(Qt::Key_A, "a"), idle, KeyAction::TypeToSearch},
        {"shift letter", with_mods(key(Qt::Key_A, "A"), true, false, false, false), idle, KeyAction::TypeToSearch},
        {"digit", key(Qt::Key_7, "7"), idle, KeyAction::TypeToSearch},
        {"space", key(Qt::Key_Space, " "), idle, KeyAction::TypeToSearch},
        {"accented", key(Qt::Key_Eacute, "\xc3\xa9"), idle, KeyAction::TypeToSearch},
        {"emoji", key(0, "\xf0\x9f\x93\xa6"), idle, KeyAction::TypeToSearch},
        {"letter with search focus", key(Qt::Key_A, "a"), search_focused, KeyAction::PassOn},
        {"letter in a dialog", key(Qt::Key_A, "a"), dialog_open, KeyAction::PassOn},
        {"ctrl+f", with_mods(key(Qt::Key_F, "\x06"), false, true, false, false), idle, KeyAction::PassOn},
        {"alt+f", with_mods(key(Qt::Key_F, "f"), false, false, true, false), idle, KeyAction::PassOn},
        {"meta+f", with_mods(key(Qt::Key_F, "f"), false, false, false, true), idle, KeyAction::PassOn},
        {"tab", key(Qt::Key_Tab, "\t"), idle, KeyAction::PassOn},
        {"return", key(Qt::Key_Return, "\r"), idle, KeyAction::PassOn},
        {"backspace", key(Qt::Key_Backspace, "\b"), idle, KeyAction::PassOn},
        {"delete", key(Qt::Key_Delete, "\x7f"), idle, KeyAction::PassOn},
        {"shift alone", key(Qt::Key_Shift), idle, KeyAction::PassOn},
        {"control alone", key(Qt::Key_Control), idle, KeyAction::PassOn},
        {"alt alone", key(Qt::Key_Alt), idle, KeyAction::PassOn},
        {"meta alone", key(Qt::Key_Meta), idle, KeyAction::PassOn},
        // Keys without text never reach the search, even if a platform hands
        // them a private-use or control character.
        {"left arrow", key(Qt::Key_Left), idle, KeyAction::PassOn},
        {"right arrow private use", key(Qt::Key_Right, "\xef\x9c\x83"), idle, KeyAction::PassOn},
        {"page up", key(Qt::Key_PageUp), idle, KeyAction::PassOn},
        {"page down private use", key(Qt::Key_PageDown, "\xef\x9c\xad"), idle, KeyAction::PassOn},
        {"insert", key(Qt::Key_Insert), idle, KeyAction::PassOn},
        {"f1", key(Qt::Key_F1), idle, KeyAction::PassOn},
        {"f12", key(Qt::Key_F12), idle, KeyAction::PassOn},
        {"text of a special key", key(Qt::Key_F2, "x"), idle, KeyAction::PassOn},
        {"lone control character", key(0, "\x01"), idle, KeyAction::PassOn},
        {"empty text", key(Qt::Key_A), idle, KeyAction::PassOn},
    };
    // A failed EXPECT_EQ does not end the test, so one run lists all the rows that break.
    for (const auto& c : cases) {
        EXPECT_EQ(classify_key(c.press, c.context), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace parvelo
