import QtQuick

// The selected unit's key after the separator; outside text, shown as typed.
Text {
    objectName: "breadcrumb_key"
    height: 32
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_body
    color: Theme.primary_text
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
