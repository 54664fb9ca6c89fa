import QtQuick

// One product of the grid: the image cell, the name and the count line. It
// places itself by its index in four columns and sends its name, as stored,
// when clicked.
Item {
    id: tile

    property int tile_index: 0
    property int view_width: Theme.products_view_width
    property string name: ""
    property string image_url: ""
    property int card_count: 0
    property bool dimmed: false
    readonly property int tile_width: (view_width - 60) / 4
    readonly property bool hovered: touch.containsMouse

    signal clicked(string key)

    objectName: "product_tile_" + tile_index
    x: Theme.product_grid_margin + (tile_index % 4) * (tile_width + Theme.product_grid_margin)
    y: Math.floor(tile_index / 4) * Theme.product_tile_pitch + Theme.product_grid_margin
    width: tile_width
    height: Theme.product_tile_height
    opacity: dimmed ? Theme.dimmed_opacity : 1

    Rectangle {
        objectName: "product_tile_body"
        anchors.fill: parent
        radius: Theme.product_tile_radius
        color: tile.hovered ? Theme.product_tile_hover : Theme.raised_surface
        border.width: tile.hovered ? 1 : 0
        border.color: Theme.accent

        Loader {
            objectName: "product_tile_image_cell"
            x: Theme.product_tile_padding
            y: Theme.product_tile_padding
            width: Theme.product_image_cell
            height: Theme.product_image_cell
            sourceComponent: tile.image_url !== "" ? image_box : image_placeholder
        }

        // The name and the count line as one pair, centred in the 64 px
        // beside the image cell; a name too long for the rest is elided.
        Column {
            objectName: "product_tile_texts"
            x: 64
            y: Theme.product_tile_padding + (64 - height) / 2
            width: tile.tile_width - 72
            spacing: 2

            Text {
                objectName: "product_tile_name"
                width: parent.width
                height: Math.min(implicitHeight, 64 - 2 - count_text.height)
                text: tile.name
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.font_caption
                color: Theme.primary_text
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }

            Text {
                id: count_text
                objectName: "product_tile_count"
                width: parent.width
                text: tile.card_count === 1 ? "1 recipient" : tile.card_count + " recipients"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.font_small
                color: Theme.secondary_text
                maximumLineCount: 1
            }
        }

        MouseArea {
            id: touch
            objectName: "product_tile_area"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.clicked(tile.name)
        }
    }

    Component {
        id: image_box
        ProductTileImageBox {}
    }

    Component {
        id: image_placeholder
        ProductTileImagePlaceholder {}
    }
}
