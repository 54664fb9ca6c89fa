import QtQuick

// One status filter pill: caption width + 20 wide, filled with the row's
// colour while its filter is on. It never changes its own look; the click
// handler replaces the rows and the bindings follow.
Rectangle {
    id: chip_body

    // The row of `status_filters` this chip shows: label, color, selected.
    property var chip: ({})
    property int chip_index: -1
    signal chip_clicked(int chip_index)

    readonly property bool selected: chip_body.chip !== null && chip_body.chip.selected === true

    objectName: "status_filter_chip_" + chip_index
    y: Theme.chip_y
    width: Math.ceil(caption.implicitWidth) + Theme.chip_caption_padding
    height: Theme.chip_height
    radius: Theme.chip_radius
    border.width: 0
    color: selected && chip_body.chip.color !== undefined ? chip_body.chip.color : Theme.chip_rest

    Text {
        id: caption
        objectName: "status_filter_chip_caption"
        x: (chip_body.width - width) / 2
        y: (Theme.chip_height - height) / 2
        text: chip_body.chip !== null && chip_body.chip.label !== undefined ? chip_body.chip.label : ""
        textFormat: Text.PlainText
        color: chip_body.selected ? Theme.chip_selected_text : Theme.chip_rest_text
        font.pixelSize: Theme.font_small
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        objectName: "status_filter_chip_area"
        x: 0
        y: 0
        width: chip_body.width
        height: Theme.chip_height
        cursorShape: Qt.PointingHandCursor
        onClicked: chip_body.chip_clicked(chip_body.chip_index)
    }
}
