import QtQuick

// The keyboard of one dialog, as the root of everything the dialog holds.
// While the dialog is shown the scope has the focus, and every key that no
// field or handler inside took ends here: nothing a user types into a dialog
// reaches the window's key rules behind it. Tab stays among the dialog's own
// focusable elements: the window's tab stops leave the chain while a dialog
// is open.
FocusScope {
    id: scope

    // The dialog is up; a dialog that exists only while open leaves it true.
    property bool open: true
    readonly property bool shown: open && visible

    // Escape that nothing inside the dialog handled.
    signal escape_key()

    // Set here rather than bound, so the scope is enabled before it takes the
    // focus. A hidden dialog is disabled: it can hold no focus, and a focus
    // request inside it moves nothing.
    function follow_shown() {
        scope.enabled = scope.shown
        if (scope.shown)
            scope.forceActiveFocus()
    }

    function inside(item) {
        for (let at = item; at !== null; at = at.parent) {
            if (at === scope)
                return true
        }
        return false
    }

    // Tab from an element that is not itself a tab stop: on to the next one
    // of the dialog, or the focus stays where it is.
    function move_focus(forward) {
        const from = scope.Window.activeFocusItem
        if (from === null)
            return
        const next = from.nextItemInFocusChain(forward)
        if (next !== null && next !== from && scope.inside(next))
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    enabled: false
    onShownChanged: follow_shown()
    Component.onCompleted: follow_shown()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
            scope.move_focus(event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier))
        else if (event.key === Qt.Key_Escape)
            scope.escape_key()
        event.accepted = true
    }
}
