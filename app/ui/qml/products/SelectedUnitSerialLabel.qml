import QtQuick

// The selected unit's serial under the product name, as stored.
Text {
    property string serial: ""

    objectName: "selected_unit_serial_label"
    text: serial
    textFormat: Text.PlainText
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    font.pixelSize: Theme.font_small
    color: Theme.secondary_text
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignTop
}
