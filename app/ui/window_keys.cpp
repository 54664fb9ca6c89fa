/*
 * Decides what the main window does with a key press, from the press and the focus state alone.
 * classify_key asks in a fixed order: who owns the keyboard, then the fixed keys, then whether the
 * press may start a search, with is_text judging the text last.
 */
#include "app/ui/window_keys.h"

#include <QTextBoundaryFinder>

namespace parvelo {
namespace {

// Qt gives every key without a printable meaning (Escape, Tab, arrows, Home,
// Page Up, F1..F35, the modifiers, media keys) a code at or above this value.
constexpr int first_special_key = 0x01000000;

bool is_text(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    // Goes by UTF-16 unit, so an emoji may be seen as two surrogates; their category is not among
    // those refused, which lets it through.
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned) {
            return false;
        }
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    return graphemes.toNextBoundary() > 0;
}

}  // namespace

KeyAction classify_key(const KeyPress& press, const KeyContext& context) {
    // Must stay ahead of the switch, or Escape pressed in a dialog would be answered as
    // KeyAction::Escape.
    if (context.dialog_open || context.field_has_focus) {
        return KeyAction::PassOn;
    }
    switch (press.key) {
        case Qt::Key_Up:
            return KeyAction::PreviousTab;
        case Qt::Key_Down:
            return KeyAction::NextTab;
        case Qt::Key_Escape:
            return KeyAction::Escape;
        case Qt::Key_Home:
            return KeyAction::Home;
        case Qt::Key_End:
            return KeyAction::End;
        case Qt::Key_F5:
            return KeyAction::RefreshAll;
        default:
            break;
    }
    if (context.search_has_focus || press.control || press.alt || press.meta) {
        return KeyAction::PassOn;
    }
    // Both tests are needed: F2 with the text "x" fails by its code, key 0 with the character 0x01
    // by its text.
    if (press.key >= first_special_key || !is_text(press.text)) {
        return KeyAction::PassOn;
    }
    return KeyAction::TypeToSearch;
}

}  // namespace parvelo
