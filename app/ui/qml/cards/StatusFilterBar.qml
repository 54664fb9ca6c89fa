import QtQuick

// The status chip row along the bottom of the window. It scrolls sideways
// only when the chips do not fit; each chip's cell is exactly its own width.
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
        objectName: "status_filter_flickable"
        x: 0
        y: 0
        width: bar.width
        height: bar.height
        contentWidth: Math.max(bar.width, chips.width)
        contentHeight: Math.max(bar.height, chips.height)
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The chips set their own y; the row gives each its x.
        Row {
            id: chips
            objectName: "status_filter_row"
            height: Theme.chip_row_height
            leftPadding: Theme.chip_bar_inset
            rightPadding: Theme.chip_bar_inset
            spacing: Theme.chip_spacing

            Repeater {
                model: bar.status_filters
                delegate: StatusFilterChip {
                    required property var record
                    required property int index
                    chip: record
                    chip_index: index
                    onChip_clicked: (chip_index) => bar.chip_clicked(chip_index)
                }
            }
        }
    }
}
