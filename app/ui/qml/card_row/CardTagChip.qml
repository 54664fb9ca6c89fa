import QtQuick

// One product of the card: its initials on a colour picked from its name, or
// its picture once that has loaded.
// Hovering the chip (or its remove button, which reaches 4 px above it)
// shows the "x" and names the product over the summary line; only the "x"
// removes. The chip never hides itself: it goes when the card's record no
// longer has the product.
Item {
    id: chip

    // The product's `NameBadgeData` row and its position among the card's products.
    property var badge: ({})
    property int chip_index: 0
    property int product_count: 0
    property real caption_width: 0

    signal remove_clicked(int product_index)

    readonly property bool hovered: tile_touch_area.containsMouse || remove_touch_area.containsMouse

    // See CardRow.take_up: a chip shown again under a resting pointer.
    function set_hover_enabled(enabled) {
        tile_touch_area.hoverEnabled = enabled
        remove_touch_area.hoverEnabled = enabled
    }

    function palette_colour(index) {
        const palette = Theme.card_chip_palette
        for (let i = 0; i < palette.length - 1; ++i) {
            if (Math.abs(index - i) < 1e-6)
                return palette[i]
        }
        return palette[palette.length - 1]
    }

    objectName: "card_tag_chip_" + chip_index
    x: chip_index * Theme.card_chip_pitch
    y: 0
    width: Theme.card_chip_size
    height: Theme.card_chip_size

    Rectangle {
        id: chip_tile
        objectName: "chip_tile"
        anchors.fill: parent
        radius: Theme.card_chip_radius
        color: chip.palette_colour(chip.badge.color_index !== undefined ? chip.badge.color_index : 0)

        // The chip's content stays inside the chip: long initials are cut at
        // its edges. Clipping is rectangular; the corners are the tile's own.
        Item {
            id: chip_clip
            objectName: "chip_clip"
            anchors.fill: parent
            clip: true

            // Only an https picture is fetched, as for the product's own
            // picture; a chip without one has no image at all, most chips.
            readonly property string picture_url: chip.badge.has_image === true
                                                  && String(chip.badge.image_url).startsWith("https://")
                                                  ? chip.badge.image_url : ""
            readonly property bool picture_ready: picture_slot.item !== null
                                                  && picture_slot.item.status === Image.Ready

            Loader {
                id: picture_slot
                objectName: "tag_chip_picture_slot"
                anchors.fill: parent
                active: chip_clip.picture_url !== ""
                sourceComponent: Component {
                    Image {
                        objectName: "tag_chip_picture"
                        source: chip_clip.picture_url
                        visible: status === Image.Ready
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        smooth: true
                    }
                }
            }

            // The initials stand in until the picture has loaded, and for good
            // when it cannot load.
            Loader {
                objectName: "tag_chip_icon_slot"
                active: !chip_clip.picture_ready
                sourceComponent: Component {
                    TagChipIcon {
                        initials: chip.badge.initials !== undefined ? chip.badge.initials : ""
                    }
                }
            }
        }
    }

    MouseArea {
        id: tile_touch_area
        objectName: "tile_touch_area"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }

    Item {
        objectName: "remove_group"
        x: Theme.card_chip_size - Theme.card_remove_size
        y: -Theme.card_spacing
        width: Theme.card_remove_size
        height: Theme.card_remove_size
        opacity: chip.hovered ? 1.0 : 0.0

        Rectangle {
            objectName: "remove_button"
            anchors.fill: parent
            radius: Theme.card_remove_size / 2
            color: remove_touch_area.containsMouse ? Theme.card_remove_hover : Theme.card_remove_rest

            Text {
                objectName: "remove_label"
                anchors.fill: parent
                text: "x"
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_small
                color: Theme.card_danger
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: remove_touch_area
                objectName: "remove_touch_area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: chip.remove_clicked(chip.chip_index)
            }
        }
    }

    Loader {
        objectName: "tag_chip_hover_caption_slot"
        x: -chip.chip_index * Theme.card_chip_pitch
        y: -(Theme.card_summary_height + Theme.card_spacing)
        active: chip.hovered
        sourceComponent: Component {
            TagChipHoverCaption {
                width: chip.caption_width
                name: chip.badge.name !== undefined ? chip.badge.name : ""
                product_count: chip.product_count
            }
        }
    }
}
