import QtQuick

// The amber "STALE" marker at the card's right edge. A marker only: no input.
Rectangle {
    id: chip

    property string stale_label: ""

    objectName: "stale_chip"
    width: Theme.card_stale_width
    height: Theme.card_status_chip_height
    radius: Theme.card_status_chip_height / 2
    color: Theme.card_stale_fill

    Text {
        objectName: "stale_label_text"
        anchors.fill: parent
        text: chip.stale_label
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_small
        color: Theme.card_warning
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
