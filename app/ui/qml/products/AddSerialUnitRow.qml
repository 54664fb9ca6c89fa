import QtQuick

// The new-unit entry: Enter submits the serial as typed (also empty), Escape
// closes the row; a click anywhere on the row focuses the input.
Rectangle {
    id: entry

    property string serial: ""

    signal serial_edited(string text)
    signal accepted()
    signal cancelled()

    objectName: "add_serial_unit_row"
    implicitHeight: Theme.unit_entry_height
    height: Theme.unit_entry_height
    radius: Theme.unit_row_radius
    color: Theme.input_box
    border.width: 1
    border.color: Theme.accent

    TextInput {
        id: input

        objectName: "serial_unit_input"
        x: 8
        y: 0
        width: entry.width - 16
        height: Theme.unit_entry_height
        text: entry.serial
        font.pixelSize: Theme.font_caption
        color: Theme.primary_text
        selectionColor: Theme.text_selection
        verticalAlignment: TextInput.AlignVCenter
        Accessible.role: Accessible.EditableText
        cursorDelegate: Rectangle {
            width: 1
            color: Theme.primary_text
            visible: input.cursorVisible
        }
        onTextEdited: entry.serial_edited(text)
        onAccepted: entry.accepted()
        Keys.onEscapePressed: event => {
            event.accepted = true
            entry.cancelled()
        }
    }

    Loader {
        objectName: "serial_number_placeholder_slot"
        active: entry.serial === ""
        sourceComponent: Component {
            Text {
                objectName: "serial_number_placeholder"
                x: 8
                y: 0
                width: entry.width - 16
                height: Theme.unit_entry_height
                text: "Serial number (Enter to confirm)"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.font_caption
                color: Theme.muted_text
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // "+" opens the row for typing: the serial goes here, not to the window.
    Component.onCompleted: input.forceActiveFocus()

    MouseArea {
        objectName: "add_serial_unit_area"
        anchors.fill: parent
        onClicked: input.forceActiveFocus()
    }
}
