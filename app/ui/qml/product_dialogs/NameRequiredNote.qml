import QtQuick

// The new-product form's mark for a missing name.
Text {
    objectName: "name_required_note"
    text: "Name required"
    textFormat: Text.PlainText
    color: Theme.error_text
    font.pixelSize: Theme.font_small
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
