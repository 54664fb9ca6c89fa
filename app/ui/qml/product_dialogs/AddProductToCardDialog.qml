import QtQuick
import Parvelo.Core as Core

// The Add Product to Card dialog over a dimmed window: product groups with
// their serial units. Every pick passes the dialog's card id on.
DialogScope {
    id: dialog

    required property Core.MainWindow shell
    readonly property var products: shell.add_to_card_products
    readonly property string card_id: shell.add_to_card_card_id

    signal close()
    signal add_product(string product_id, string card_id)
    signal create_unit(string product_id, string card_id)
    signal assign_unit(string serial_id, string product_id, string card_id)

    objectName: "add_product_to_card_dialog"
    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height

    Rectangle {
        objectName: "add_to_card_backdrop"
        anchors.fill: parent
        color: Theme.dialog_backdrop

        MouseArea {
            objectName: "add_to_card_backdrop_area"
            anchors.fill: parent
            onClicked: dialog.shell.close_add_to_card()
        }

        Rectangle {
            id: box
            objectName: "add_to_card_box"
            x: (dialog.width - Theme.add_to_card_box_width) / 2
            y: (dialog.height - Theme.add_to_card_box_height) / 2
            width: Theme.add_to_card_box_width
            height: Theme.add_to_card_box_height
            color: Theme.add_to_card_box
            radius: Theme.radius_panel
            clip: true

            // A click on the title or the free border stays in the box.
            MouseArea {
                objectName: "add_to_card_box_area"
                anchors.fill: parent
            }

            Item {
                id: header
                objectName: "add_to_card_header"
                x: Theme.dialog_padding
                y: Theme.dialog_padding
                width: box.width - 2 * Theme.dialog_padding
                height: Math.max(title.implicitHeight, Theme.add_to_card_button_size)

                Text {
                    id: title
                    objectName: "add_to_card_title"
                    width: header.width - Theme.add_to_card_button_size
                    text: "Add Product to Card"
                    textFormat: Text.PlainText
                    color: Theme.primary_text
                    font.pixelSize: Theme.font_title
                    font.weight: Theme.weight_bold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item {
                    objectName: "add_to_card_close"
                    x: header.width - Theme.add_to_card_button_size
                    y: 0
                    width: Theme.add_to_card_button_size
                    height: Theme.add_to_card_button_size

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.close()
                    }

                    Text {
                        anchors.centerIn: parent
                        text: "x"
                        textFormat: Text.PlainText
                        color: Theme.secondary_text
                        font.pixelSize: Theme.font_caption
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Flickable {
                id: area
                objectName: "add_to_card_area"
                x: Theme.dialog_padding
                y: header.y + header.height + Theme.header_spacing
                width: header.width
                height: box.height - y - Theme.dialog_padding
                contentWidth: width
                contentHeight: groups.height
                interactive: true
                clip: true
                boundsBehavior: Flickable.StopAtBounds

                Column {
                    id: groups
                    width: area.width
                    spacing: Theme.add_to_card_group_gap

                    Repeater {
                        model: dialog.products
                        delegate: AddToCardProductRow {
                            width: groups.width
                            onAdd_product: (product_id) => dialog.add_product(product_id, dialog.card_id)
                            onCreate_unit: (product_id) => dialog.create_unit(product_id, dialog.card_id)
                            onAssign_unit: (serial_id, product_id) =>
                                dialog.assign_unit(serial_id, product_id, dialog.card_id)
                        }
                    }
                }
            }
        }
    }
}
