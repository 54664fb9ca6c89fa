import QtQuick

// The one-line editor that stands in for a value while it is edited. It keeps
// no text of its own: it shows `value` (the card row's draft) and reports each
// edit, Enter and Escape; the panel decides what they do.
Rectangle {
    id: cell

    property string value: ""
    signal value_edited(string text)
    signal committed()
    signal cancelled()

    implicitHeight: Theme.detail_cell_height
    height: Theme.detail_cell_height
    color: Theme.detail_cell_background
    border.width: 1
    border.color: Theme.detail_cell_border
    radius: Theme.radius_detail_button

    TextInput {
        id: input
        objectName: cell.objectName + "_input"
        x: Theme.detail_cell_inset_x
        y: Theme.detail_cell_inset_y
        width: cell.width - 2 * Theme.detail_cell_inset_x
        height: Theme.detail_cell_input_height
        text: cell.value
        font.pixelSize: Theme.font_caption
        color: Theme.detail_cell_text
        selectionColor: Theme.detail_cell_selection
        cursorDelegate: Rectangle {
            width: 1
            color: Theme.detail_cell_text
            visible: input.cursorVisible
        }
        clip: true
        selectByMouse: true
        onTextEdited: cell.value_edited(text)
        onAccepted: cell.committed()
        // Escape by its text, whatever the modifiers; before the input's own keys.
        Keys.onPressed: event => {
            if (event.text === "\u001b") {
                event.accepted = true
                cell.cancelled()
            }
        }
        Accessible.role: Accessible.EditableText
    }
}
