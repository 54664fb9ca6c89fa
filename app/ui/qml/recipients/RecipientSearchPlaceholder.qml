import QtQuick

// The picker search field's hint while the field is empty; clicks pass
// through to the field below.
Text {
    objectName: "recipient_search_placeholder"
    text: "Search recipients..."
    textFormat: Text.PlainText
    color: Theme.muted_text
    font.pixelSize: Theme.font_body
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
