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
    bool lookup_open = false;
    bool settings_open = false;
};

/** Up/Down/Escape/Home/End/F5 act whatever the modifiers and overlays;
 *  anything else starts a search only with no text field focused, no lookup
 *  or settings open, no Control/Alt/Meta, and a text that is really text:
 *  keys without text (arrows, Page Up, function keys) and control characters
 *  never reach the search. */
[[nodiscard]] KeyAction classify_key(const KeyPress& press, const KeyContext& context);

}  // namespace parvelo
