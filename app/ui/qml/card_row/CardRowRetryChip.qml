import QtQuick

// The red "Retry" chip of a card whose last refresh failed; a click asks for
// the card to be refreshed again (every click, also while one runs).
Rectangle {
    id: chip

    property string retry_label: ""
    signal clicked()

    objectName: "retry_chip"
    width: Theme.card_retry_width
    height: Theme.card_status_chip_height
    radius: Theme.card_status_chip_height / 2
    color: Theme.card_retry_fill

    Text {
        objectName: "retry_label_text"
        anchors.fill: parent
        text: chip.retry_label
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_small
        color: Theme.card_danger
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        objectName: "retry_touch_area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.clicked()
    }
}
