import QtQuick

// The unit list's empty state while no entry row is open.
Text {
    objectName: "no_units_state"
    text: "No units created yet. Use + to add the first unit."
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    font.pixelSize: Theme.font_caption
    color: Theme.muted_text
    wrapMode: Text.WordWrap
}
