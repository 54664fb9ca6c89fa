import QtQuick

// One serial unit under its product; only a selectable unit takes a click.
Item {
    id: unit

    required property int index
    required property var modelData
    readonly property bool selectable: modelData.selectable

    signal assign(string serial_id, string product_id)

    objectName: "add_to_card_unit_" + index
    x: Theme.add_to_card_unit_indent
    width: parent ? parent.width - Theme.add_to_card_unit_indent : 0
    height: Theme.add_to_card_unit_height
    opacity: unit.selectable ? 1.0 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius_row
        color: unit.selectable && unit_area.containsMouse ? Theme.row_hover : Theme.transparent

        Row {
            x: 8
            height: parent.height
            spacing: 8

            Text {
                height: Theme.add_to_card_unit_height
                text: unit.modelData.serial_id
                textFormat: Text.PlainText
                color: Theme.primary_text
                font.pixelSize: Theme.font_small
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                height: Theme.add_to_card_unit_height
                text: unit.modelData.detail
                textFormat: Text.PlainText
                color: Theme.secondary_text
                font.pixelSize: Theme.font_small
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        MouseArea {
            id: unit_area
            anchors.fill: parent
            enabled: unit.selectable
            hoverEnabled: true
            cursorShape: unit.selectable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: unit.assign(unit.modelData.serial_id, unit.modelData.product_id)
        }
    }
}
