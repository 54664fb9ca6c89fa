import QtQuick

// One status chip of the card list: caption width + 20.
Rectangle {
    id: chip

    property var chip: ({})
    property int chip_index: -1
    signal chip_clicked(int chip_index)

    objectName: "status_filter_chip_" + chip_index
    width: Math.ceil(caption.implicitWidth) + 20
    radius: height / 2
    color: chip.chip.selected ? chip.chip.color : Theme.raised_surface
    border.width: 1
    border.color: chip.chip.color !== undefined ? chip.chip.color : Theme.accent

    Text {
        id: caption
        anchors.centerIn: parent
        text: chip.chip.label !== undefined ? chip.chip.label : ""
        textFormat: Text.PlainText
        color: Theme.primary_text
        font.pixelSize: Theme.font_small
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: chip.chip_clicked(chip.chip_index)
    }
}
