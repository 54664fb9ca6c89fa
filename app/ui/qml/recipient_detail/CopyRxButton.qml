import QtQuick

// "Copy Rx": asks for the saved Vision Rx values on the clipboard. It reads
// "Copied!" only while the card's copy succeeded (`copied`, set by the copy's
// handler), never because of the click alone.
Rectangle {
    id: button

    property bool copied: false
    signal copy_requested()

    objectName: "detail_copy_rx"
    implicitWidth: label.implicitWidth + Theme.detail_copy_padding
    implicitHeight: Theme.detail_copy_height
    height: Theme.detail_copy_height
    radius: Theme.radius_detail_button
    border.width: 0
    color: area.containsMouse ? Theme.detail_row_hover : Theme.transparent

    Text {
        id: label
        objectName: "detail_copy_rx_label"
        x: Theme.detail_copy_padding
        height: Theme.detail_copy_height
        text: button.copied ? "Copied!" : "Copy Rx"
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_small
        color: button.copied ? Theme.detail_confirm_text : Theme.detail_close_text
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.copy_requested()
    }
}
