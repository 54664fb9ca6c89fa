import QtQuick

// One recipient of the grid. It places itself from its column and row, which
// the controller computed with a free row above each letter group.
Item {
    id: tile

    property string subtitle: ""
    property string letter: ""
    property string name: ""
    property string header: ""
    property int column: 0
    property int row: 0
    property bool archived: false
    property real content_width: Theme.recipient_grid_width

    signal clicked(string key)

    readonly property real tile_width: (content_width - (Theme.recipient_grid_columns + 1) * Theme.recipient_grid_margin)
                                       / Theme.recipient_grid_columns
    readonly property real text_width: tile_width - Theme.recipient_text_x - Theme.recipient_badge_inset

    objectName: "recipient_tile"
    x: Theme.recipient_grid_margin + column * (tile_width + Theme.recipient_grid_margin)
    y: Theme.recipient_grid_margin + row * Theme.recipient_row_pitch
    width: tile_width
    height: Theme.recipient_tile_height
    opacity: archived ? Theme.recipient_dimmed_opacity : 1.0

    Rectangle {
        objectName: "recipient_tile_frame"
        x: 0
        y: 0
        width: tile.tile_width
        height: Theme.recipient_tile_height
        radius: Theme.radius_recipient_tile
        color: Theme.transparent
        border.width: 0

        Loader {
            active: tile.header.length > 0
            sourceComponent: Component {
                RecipientTileGroupHeading {
                    text: tile.header
                }
            }
        }

        Rectangle {
            objectName: "recipient_tile_card"
            x: 0
            y: 0
            width: tile.tile_width
            height: Theme.recipient_tile_height
            radius: Theme.radius_recipient_tile
            color: tile_area.containsMouse ? Theme.recipient_tile_hover : Theme.raised_surface
            border.color: Theme.accent
            border.width: tile_area.containsMouse ? 1 : 0

            Rectangle {
                objectName: "recipient_tile_badge"
                x: Theme.recipient_badge_inset
                y: Theme.recipient_badge_inset
                width: Theme.recipient_badge_size
                height: Theme.recipient_badge_size
                radius: Theme.radius_recipient_badge
                color: Theme.recipient_badge
                border.width: 0

                Text {
                    objectName: "recipient_tile_initial"
                    x: (Theme.recipient_badge_size - width) / 2
                    y: (Theme.recipient_badge_size - height) / 2
                    text: tile.letter
                    textFormat: Text.PlainText
                    color: Theme.recipient_initial
                    font.pixelSize: Theme.font_small
                    font.weight: Theme.weight_bold
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            Text {
                objectName: "recipient_tile_title"
                x: Theme.recipient_text_x
                y: Theme.recipient_title_y
                width: tile.text_width
                text: tile.name
                textFormat: Text.PlainText
                color: Theme.primary_text
                font.pixelSize: Theme.font_caption
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignTop
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Loader {
                active: tile.subtitle.length > 0
                sourceComponent: Component {
                    RecipientTileSubtitle {
                        width: tile.text_width
                        text: tile.subtitle
                    }
                }
            }

            MouseArea {
                id: tile_area
                objectName: "recipient_tile_touch"
                anchors.fill: parent
                enabled: true
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: tile.clicked(tile.name)
                Accessible.role: Accessible.Button
                Accessible.name: tile.name
                Accessible.description: tile.subtitle
                Accessible.onPressAction: tile.clicked(tile.name)
            }
        }
    }
}
