import QtQuick
import Parvelo.Core as Core

// The Add Product dialog over a dimmed window. Its two fields edit the
// window's `add_product_name` and `add_product_url`; it checks nothing and
// shows the controller's `add_product_error` under the name.
DialogScope {
    id: dialog

    required property Core.MainWindow shell
    property int box_width: 480
    property int box_height: 520
    readonly property string error: shell.add_product_error
    readonly property bool choices_open: shell.add_product_choices_open
    readonly property var choices: shell.add_product_choices

    signal close()
    signal name_edited(string text)
    signal url_edited(string text)
    signal create()
    signal input_accepted(string text)

    objectName: "add_product_dialog"

    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height

    Rectangle {
        objectName: "add_product_backdrop"
        anchors.fill: parent
        color: Theme.dialog_backdrop

        MouseArea {
            objectName: "add_product_backdrop_area"
            anchors.fill: parent
            onClicked: dialog.shell.close_add_product()
        }

        Rectangle {
            id: box
            objectName: "add_product_box"
            x: (dialog.width - dialog.box_width) / 2
            y: (dialog.height - dialog.box_height) / 2
            width: dialog.box_width
            height: dialog.box_height
            color: Theme.raised_surface
            radius: Theme.radius_lookup

            MouseArea {
                objectName: "add_product_box_area"
                anchors.fill: parent
            }

            Rectangle {
                objectName: "add_product_close"
                x: dialog.box_width - 40
                y: 12
                width: Theme.lookup_close_size
                height: Theme.lookup_close_size
                radius: Theme.radius_lookup_close
                color: close_area.containsMouse ? Theme.quiet_outline : Theme.transparent

                Text {
                    anchors.fill: parent
                    text: "X"
                    textFormat: Text.PlainText
                    color: Theme.secondary_text
                    font.pixelSize: Theme.font_body
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                MouseArea {
                    id: close_area
                    objectName: "add_product_close_area"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.close()
                }
            }

            Column {
                id: column
                objectName: "add_product_column"
                x: 24
                y: 24
                width: dialog.box_width - 48
                spacing: Theme.header_spacing

                Text {
                    objectName: "add_product_title"
                    width: column.width
                    text: "Add Product"
                    textFormat: Text.PlainText
                    color: Theme.title_text
                    font.pixelSize: Theme.font_title
                    font.weight: Theme.weight_title
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Column {
                    objectName: "add_product_name_group"
                    width: column.width
                    spacing: 4

                    Text {
                        width: column.width
                        text: "Name"
                        textFormat: Text.PlainText
                        color: Theme.secondary_text
                        font.pixelSize: Theme.font_caption
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Rectangle {
                        objectName: "add_product_name_box"
                        width: column.width
                        height: Theme.add_product_field_height
                        color: Theme.input_box
                        border.width: 1
                        border.color: Theme.quiet_outline
                        radius: Theme.radius_input

                        TextInput {
                            id: name_input
                            objectName: "add_product_name_input"
                            // The cursor starts here, so typing right after opening names the product.
                            focus: true
                            activeFocusOnTab: true
                            x: Theme.add_product_input_inset
                            y: (Theme.add_product_field_height - implicitHeight) / 2
                            width: parent.width - 2 * Theme.add_product_input_inset
                            height: Theme.add_product_field_height
                            text: dialog.shell.add_product_name
                            color: Theme.primary_text
                            font.pixelSize: Theme.font_body
                            selectionColor: Theme.text_selection
                            selectByMouse: true
                            clip: true
                            cursorDelegate: Rectangle { width: 1; color: Theme.primary_text; visible: name_input.cursorVisible }
                            Accessible.role: Accessible.EditableText
                            Accessible.name: ""
                            onTextEdited: {
                                dialog.shell.add_product_name = text
                                dialog.name_edited(text)
                            }
                        }
                    }

                    Loader {
                        active: dialog.error !== ""
                        visible: active
                        width: column.width
                        sourceComponent: Component { AddProductErrorLine { text: dialog.error } }
                    }
                }

                Column {
                    objectName: "add_product_url_group"
                    width: column.width
                    spacing: 4

                    Text {
                        width: column.width
                        text: "Shopify URL"
                        textFormat: Text.PlainText
                        color: Theme.secondary_text
                        font.pixelSize: Theme.font_caption
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Rectangle {
                        objectName: "add_product_url_box"
                        width: column.width
                        height: Theme.add_product_field_height
                        color: Theme.input_box
                        border.width: 1
                        border.color: Theme.quiet_outline
                        radius: Theme.radius_input

                        TextInput {
                            id: url_input
                            objectName: "add_product_url_input"
                            activeFocusOnTab: true
                            x: Theme.add_product_input_inset
                            y: (Theme.add_product_field_height - implicitHeight) / 2
                            width: parent.width - 2 * Theme.add_product_input_inset
                            height: Theme.add_product_field_height
                            text: dialog.shell.add_product_url
                            color: Theme.primary_text
                            font.pixelSize: Theme.font_body
                            selectionColor: Theme.text_selection
                            selectByMouse: true
                            clip: true
                            cursorDelegate: Rectangle { width: 1; color: Theme.primary_text; visible: url_input.cursorVisible }
                            Accessible.role: Accessible.EditableText
                            Accessible.name: ""
                            onTextEdited: {
                                dialog.shell.add_product_url = text
                                dialog.url_edited(text)
                            }
                        }
                    }

                    Loader {
                        active: dialog.choices_open && dialog.choices.count > 0
                        visible: active
                        width: column.width
                        sourceComponent: Component {
                            AddProductChoiceList {
                                choices: dialog.choices
                                onChosen: (value) => dialog.input_accepted(value)
                            }
                        }
                    }
                }

                Text {
                    objectName: "add_product_tip"
                    width: column.width
                    text: "Tip: Set a product image after creating by clicking the image in the product detail panel."
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    color: Theme.secondary_text
                    font.pixelSize: Theme.font_small
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Item {
                    width: column.width
                    height: Theme.add_product_button_height

                    Row {
                        anchors.right: parent.right
                        spacing: Theme.header_spacing

                        Rectangle {
                            objectName: "add_product_discard"
                            width: Theme.add_product_discard_width
                            height: Theme.add_product_button_height
                            radius: Theme.radius_row
                            color: Theme.discard_rest

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.close()
                            }

                            Text {
                                anchors.centerIn: parent
                                text: "Discard"
                                textFormat: Text.PlainText
                                color: Theme.light_button_text
                                font.pixelSize: Theme.font_caption
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }

                        Rectangle {
                            objectName: "add_product_add"
                            width: Theme.add_product_add_width
                            height: Theme.add_product_button_height
                            radius: Theme.radius_row
                            color: Theme.accent

                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.create()
                            }

                            Text {
                                anchors.centerIn: parent
                                text: "Add Product"
                                textFormat: Text.PlainText
                                color: Theme.title_text
                                font.pixelSize: Theme.font_caption
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                        }
                    }
                }
            }
        }
    }
}
