import QtQuick

// One framed single-line input of the settings dialog with its placeholder.
// The text lives outside: the box shows `text` and reports each edit; Escape
// raises `escape_pressed` and goes no further. Enter does nothing. While
// `busy_text` is set (a save runs) assistive tools read it as the input's
// description: the toolkit does not report a disabled item as disabled.
Rectangle {
    id: box

    property string text
    property string placeholder
    property bool password: false
    property bool input_enabled: true
    property string busy_text
    property string field_name

    signal text_edited(string text)
    signal escape_pressed()

    width: Theme.settings_content_width
    height: Theme.settings_field_height
    color: Theme.input_box
    radius: Theme.radius_input
    border.width: 1
    border.color: field.activeFocus ? Theme.accent : Theme.quiet_outline

    TextInput {
        id: field
        objectName: box.field_name
        x: 8
        y: 0
        width: box.width - 16
        height: box.height
        text: box.text
        font.pixelSize: Theme.font_body
        color: Theme.primary_text
        selectionColor: Theme.text_selection
        verticalAlignment: TextInput.AlignVCenter
        echoMode: box.password ? TextInput.Password : TextInput.Normal
        readOnly: false
        enabled: box.input_enabled
        clip: true
        activeFocusOnTab: true
        // The toolkit reports a text input's text as its accessible value,
        // masked or not, so a password box is exposed through the stand-in
        // below, which carries no text at all.
        Accessible.ignored: box.password
        Accessible.role: Accessible.EditableText
        Accessible.name: box.placeholder
        Accessible.description: box.busy_text
        onTextEdited: box.text_edited(text)
        Keys.onPressed: (event) => {
            if (event.text === "\u001b") {
                event.accepted = true
                box.escape_pressed()
            } else {
                event.accepted = false
            }
        }
    }

    Item {
        objectName: box.field_name + "_accessible"
        anchors.fill: field
        enabled: field.enabled
        Accessible.ignored: !box.password
        Accessible.role: Accessible.EditableText
        Accessible.passwordEdit: true
        Accessible.editable: true
        Accessible.focusable: true
        Accessible.focused: field.activeFocus
        Accessible.name: box.placeholder
        Accessible.description: box.busy_text
    }

    Text {
        objectName: box.field_name + "_placeholder"
        x: 8
        y: 0
        width: box.width - 16
        height: box.height
        visible: box.text.length === 0
        text: box.placeholder
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_body
        color: Theme.muted_text
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
