import QtQuick

// One product group of the Add Product to Card dialog: its header (a click
// adds the product, "+" makes a new unit) and one row per serial unit.
Column {
    id: group

    required property int index
    required property string name
    required property string product_id
    required property var units

    signal add_product(string product_id)
    signal create_unit(string product_id)
    signal assign_unit(string serial_id, string product_id)

    objectName: "add_to_card_group_" + index
    spacing: 2

    Rectangle {
        objectName: "add_to_card_group_header"
        width: group.width
        height: Theme.add_to_card_header_height
        radius: Theme.radius_row
        color: header_area.containsMouse && !plus_area.containsMouse ? Theme.row_hover : Theme.transparent

        MouseArea {
            id: header_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: group.add_product(group.product_id)
        }

        Text {
            x: 8
            width: group.width - 8 - 8 - Theme.add_to_card_button_size - 8
            height: Theme.add_to_card_header_height
            text: group.name
            textFormat: Text.PlainText
            color: Theme.primary_text
            font.pixelSize: Theme.font_caption
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "add_to_card_group_plus"
            x: group.width - 8 - Theme.add_to_card_button_size
            y: 0
            width: Theme.add_to_card_button_size
            height: Theme.add_to_card_button_size
            radius: Theme.radius_row
            color: plus_area.containsMouse ? Theme.accent : Theme.transparent

            MouseArea {
                id: plus_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: group.create_unit(group.product_id)
            }

            Text {
                anchors.centerIn: parent
                text: "+"
                textFormat: Text.PlainText
                color: plus_area.containsMouse ? Theme.title_text : Theme.accent
                font.pixelSize: Theme.font_caption
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Repeater {
        model: group.units
        delegate: AddToCardUnitRow {
            onAssign: (serial_id, product_id) => group.assign_unit(serial_id, product_id)
        }
    }
}
