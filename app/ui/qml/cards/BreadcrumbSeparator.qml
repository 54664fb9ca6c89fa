import QtQuick

Text {
    objectName: "breadcrumb_separator"
    height: 32
    text: ">"
    textFormat: Text.PlainText
    font.pixelSize: Theme.font_body
    color: Theme.secondary_text
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
