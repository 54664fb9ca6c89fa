import QtQuick
import QtQuick.Layouts

// The picker's new-recipient form: the name field, the Shopify hint and the
// two buttons. "Create & Assign" does nothing while `can_submit` is false
// (a blank name); the frame decides that and writes the window.
Item {
    id: form

    property string name: ""
    property bool can_submit: false

    signal name_edited(string text)
    signal back_clicked()
    signal create_clicked()

    objectName: "new_recipient_form"
    width: Theme.picker_body_width

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.picker_form_spacing

        Text {
            objectName: "new_recipient_name_label"
            Layout.fillWidth: true
            text: "Recipient Name"
            textFormat: Text.PlainText
            color: Theme.secondary_text
            font.pixelSize: Theme.font_small
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "new_recipient_name_box"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.picker_search_height
            Layout.minimumHeight: Theme.picker_search_height
            Layout.maximumHeight: Theme.picker_search_height
            color: Theme.input_box
            radius: Theme.radius_picker_box
            border.width: 1
            border.color: Theme.quiet_outline

            TextInput {
                id: name_field
                objectName: "new_recipient_name_field"
                x: Theme.picker_text_inset
                y: 0
                width: parent.width - 2 * Theme.picker_text_inset
                height: Theme.picker_search_height
                text: form.name
                color: Theme.primary_text
                font.pixelSize: Theme.font_body
                horizontalAlignment: TextInput.AlignLeft
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                selectByMouse: true
                selectionColor: Theme.text_selection
                cursorDelegate: Rectangle {
                    width: 1
                    color: Theme.primary_text
                    visible: name_field.cursorVisible
                }
                onTextEdited: form.name_edited(text)
                Accessible.role: Accessible.EditableText
                Accessible.name: text
            }

            Connections {
                target: form
                function onNameChanged() {
                    if (name_field.text !== form.name) name_field.text = form.name
                }
            }
        }

        Text {
            objectName: "new_recipient_url_label"
            Layout.fillWidth: true
            text: "Shopify Profile URL"
            textFormat: Text.PlainText
            color: Theme.secondary_text
            font.pixelSize: Theme.font_small
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "new_recipient_url_hint"
            Layout.fillWidth: true
            text: "Auto-filled from order"
            textFormat: Text.PlainText
            color: Theme.muted_text
            font.pixelSize: Theme.font_caption
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
        }

        RowLayout {
            objectName: "new_recipient_buttons"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.picker_button_height
            Layout.maximumHeight: Theme.picker_button_height
            spacing: Theme.header_spacing

            Rectangle {
                objectName: "new_recipient_back_button"
                Layout.fillWidth: true
                Layout.preferredWidth: back_label.implicitWidth
                Layout.preferredHeight: Theme.picker_button_height
                radius: Theme.radius_picker_box
                color: back_area.containsMouse ? Theme.picker_back_hover : Theme.picker_back_rest
                Accessible.role: Accessible.Button
                Accessible.name: back_label.text
                Accessible.onPressAction: form.back_clicked()

                Text {
                    id: back_label
                    anchors.fill: parent
                    text: "Back to List"
                    textFormat: Text.PlainText
                    color: Theme.secondary_text
                    font.pixelSize: Theme.font_body
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    id: back_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: form.back_clicked()
                }
            }

            Rectangle {
                objectName: "new_recipient_create_button"
                Layout.fillWidth: true
                Layout.preferredWidth: create_label.implicitWidth
                Layout.preferredHeight: Theme.picker_button_height
                enabled: form.can_submit
                radius: Theme.radius_picker_box
                color: !form.can_submit ? Theme.picker_create_disabled
                     : create_area.containsMouse ? Theme.accent_hover : Theme.accent
                Accessible.role: Accessible.Button
                Accessible.name: create_label.text
                Accessible.onPressAction: if (form.can_submit) form.create_clicked()

                Text {
                    id: create_label
                    anchors.fill: parent
                    text: "Create & Assign"
                    textFormat: Text.PlainText
                    color: Theme.title_text
                    font.pixelSize: Theme.font_body
                    font.weight: Theme.weight_title
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                MouseArea {
                    id: create_area
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: form.create_clicked()
                }
            }
        }
    }
}
