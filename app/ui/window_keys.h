#pragma once
/** The main window's key handler rules, without a live window. */
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace parvelo {

/** The key actions as a Qt enum, so the QML names them (Core.KeyAction.End
 *  in the module Parvelo.Core) instead of comparing numbers. */
namespace key_actions {
Q_NAMESPACE
QML_NAMED_ELEMENT(KeyAction)

/** What the window's key handler does with one key press. */
enum class KeyAction {
    PassOn = 0,
    PreviousTab,
    NextTab,
    Escape,
    Home,
    End,
    RefreshAll,
    TypeToSearch,
};
Q_ENUM_NS(KeyAction)

}  // namespace key_actions

using key_actions::KeyAction;

struct KeyPress {
    int key = 0;  // Qt::Key
    QString text;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
};

/** The window state the key handler looks at. */
struct KeyContext {
    bool search_has_focus = false;
    /** The settings dialog, the product lookup or another dialog is open:
     *  it owns the keyboard. */
    bool dialog_open = false;
    /** A text input other than the search field has the focus: its editing
     *  keys are its own. */
    bool field_has_focus = false;
};

/** Nothing acts while a dialog is open or a text input other than the search
 *  field has the focus: a key that the dialog or the field let through is
 *  not the window's. Otherwise Up/Down/Escape/Home/End/F5 act whatever the
 *  modifiers; anything else starts a search only with the search field not
 *  focused, no Control/Alt/Meta, and a text that is really text: keys
 *  without text (arrows, Page Up, function keys) and control characters
 *  never reach the search. */
[[nodiscard]] KeyAction classify_key(const KeyPress& press, const KeyContext& context);

}  // namespace parvelo
