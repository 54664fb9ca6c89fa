import QtQuick

// The status chip row along the bottom of the window. It scrolls sideways
// only when the chips do not fit; each chip is exactly as wide as it says.
Rectangle {
    id: bar

    // The window's status chips, one record per chip.
    property var status_filters: null
    signal chip_clicked(int chip_index)

    objectName: "status_filter_bar"
    x: 60
    y: 700
    width: 1128
    height: Theme.chip_row_height
    color: Theme.base_panel

    Flickable {
        x: 0
        y: 0
        width: bar.width
        height: bar.height
        contentWidth: Math.max(bar.width, chips.implicitWidth)
        contentHeight: Math.max(bar.height, chips.implicitHeight)
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: chips
            leftPadding: 8
            rightPadding: 8
            topPadding: 5
            bottomPadding: 5
            spacing: Theme.chip_spacing

            Repeater {
                model: bar.status_filters
                delegate: StatusFilterChip {
                    chip: model.record
                    chip_index: index
                    height: Theme.chip_height
                    onChip_clicked: (chip_index) => bar.chip_clicked(chip_index)
                }
            }
        }
    }
}
