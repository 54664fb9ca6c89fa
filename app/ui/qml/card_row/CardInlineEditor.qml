import QtQuick

// The inline note editor: one line of input over "Save" and "Cancel". It
// keeps nothing itself: the text under edit is the card's draft, handed in
// and reported back on every edit. No key of its own saves or cancels.
Rectangle {
    id: editor

    property string draft: ""
    // False while the draft is blank or the note unchanged: Save shows dimmed.
    property bool can_save: true
    signal draft_edited(string text)
    signal save_clicked()
    signal cancel_clicked()

    // The input takes the keyboard, its cursor after the draft's last character.
    function take_cursor() {
        note_input.forceActiveFocus()
        note_input.cursorPosition = note_input.length
    }

    objectName: "card_inline_editor"
    height: Theme.card_editor_height
    radius: Theme.radius_tooltip
    color: Theme.card_dark
    border.width: 1
    border.color: Theme.card_hover

    TextInput {
        id: note_input
        objectName: "note_input"
        x: Theme.card_spacing
        y: 2
        width: editor.width - 2 * Theme.card_spacing
        height: Theme.card_editor_input_height
        text: editor.draft
        font.pixelSize: Theme.font_caption
        color: Theme.primary_text
        selectionColor: Theme.text_selection
        wrapMode: TextInput.WordWrap
        clip: true
        onTextEdited: editor.draft_edited(text)
        Accessible.role: Accessible.EditableText
        Accessible.name: text
    }

    Rectangle {
        objectName: "save_button"
        x: editor.width - Theme.card_editor_save_width - Theme.card_editor_cancel_width - 6
        y: editor.height - Theme.card_editor_button_height - 2
        width: Theme.card_editor_save_width
        height: Theme.card_editor_button_height
        radius: Theme.radius_tooltip
        color: Theme.accent
        opacity: editor.can_save ? 1.0 : Theme.dimmed_opacity

        Text {
            objectName: "save_label"
            anchors.fill: parent
            text: "Save"
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_small
            color: Theme.card_button_text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        MouseArea {
            objectName: "save_touch_area"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: editor.save_clicked()
        }
    }

    Rectangle {
        objectName: "cancel_button"
        x: editor.width - Theme.card_editor_cancel_width - 2
        y: editor.height - Theme.card_editor_button_height - 2
        width: Theme.card_editor_cancel_width
        height: Theme.card_editor_button_height
        radius: Theme.radius_tooltip
        color: Theme.card_raised

        Text {
            objectName: "cancel_label"
            anchors.fill: parent
            text: "Cancel"
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_small
            color: Theme.secondary_text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        MouseArea {
            objectName: "cancel_touch_area"
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: editor.cancel_clicked()
        }
    }
}
