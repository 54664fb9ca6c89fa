import QtQuick
import Parvelo.Core as Core
import QtQuick.Layouts

// The recipient picker's modal frame: backdrop, dialog box, title and close
// button. It always exists and is only hidden; the picker list and the
// new-recipient form are its two bodies.
DialogScope {
    id: overlay

    required property Core.MainWindow shell

    objectName: "recipient_picker_overlay"
    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height
    visible: shell.recipient_picker_open
    open: shell.recipient_picker_open
    onEscape_key: overlay.shell.picker_close_sequence()

    // The body moves focus on into its own search field; until it does,
    // Escape has to reach this scope.
    onVisibleChanged: if (visible) picker_scope.forceActiveFocus()

    Rectangle {
        objectName: "recipient_picker_backdrop"
        x: 0
        y: 0
        width: Theme.window_width
        height: Theme.window_height
        color: Theme.overlay_backdrop

        FocusScope {
            id: picker_scope
            objectName: "recipient_picker_scope"
            anchors.fill: parent
            enabled: overlay.visible
            activeFocusOnTab: true

            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    overlay.shell.picker_close_sequence()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }

            MouseArea {
                anchors.fill: parent
                onClicked: overlay.shell.picker_close_sequence()
            }

            Rectangle {
                objectName: "recipient_picker_dialog"
                x: 400
                y: 140
                width: 400
                height: 480
                color: Theme.raised_surface
                radius: Theme.radius_panel

                // Clicks inside the box never reach the backdrop.
                MouseArea {
                    anchors.fill: parent
                }

                ColumnLayout {
                    x: 0
                    y: 0
                    width: parent.width
                    height: 480
                    spacing: Theme.box_padding

                    Item {
                        Layout.preferredHeight: Theme.dialog_padding - Theme.box_padding
                    }

                    RowLayout {
                        objectName: "recipient_picker_header"
                        Layout.fillHeight: false
                        Layout.leftMargin: Theme.dialog_padding
                        Layout.preferredWidth: 368
                        Layout.maximumWidth: 368
                        spacing: Theme.header_spacing

                        Text {
                            objectName: "recipient_picker_title"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            text: "Pick Recipient for " + overlay.shell.picker_card_name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: Theme.title_text
                            font.pixelSize: Theme.font_title
                            font.weight: Theme.weight_title
                            verticalAlignment: Text.AlignVCenter
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }

                        Rectangle {
                            objectName: "recipient_picker_close"
                            Layout.preferredWidth: Theme.picker_close_size
                            Layout.minimumWidth: Theme.picker_close_size
                            Layout.maximumWidth: Theme.picker_close_size
                            Layout.preferredHeight: Theme.picker_close_size
                            radius: Theme.radius_picker_close
                            color: close_area.containsMouse ? Theme.quiet_outline : Theme.transparent

                            Text {
                                anchors.fill: parent
                                text: "x"
                                textFormat: Text.PlainText
                                color: Theme.secondary_text
                                font.pixelSize: Theme.font_body
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                Accessible.name: "x"
                            }

                            MouseArea {
                                id: close_area
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: overlay.shell.picker_close_sequence()
                            }
                        }
                    }

                    Loader {
                        objectName: "recipient_picker_slot"
                        Layout.leftMargin: Theme.dialog_padding
                        Layout.preferredWidth: Theme.picker_body_width
                        Layout.maximumWidth: Theme.picker_body_width
                        Layout.fillHeight: true
                        active: !overlay.shell.picker_create_open
                        visible: active
                        sourceComponent: Component {
                            RecipientPicker {
                                recipients: overlay.shell.picker_recipients
                                search_text: overlay.shell.picker_search_text
                                picker_open: overlay.shell.recipient_picker_open
                                onSearch_edited: (text) => {
                                    overlay.shell.picker_search_text = text
                                    overlay.shell.recipient_search_edited(text)
                                }
                                onRow_clicked: (key) => {
                                    overlay.shell.picker_search_text = ""
                                    overlay.shell.recipient_row_clicked(overlay.shell.picker_card_index, key)
                                }
                                onCreate_clicked: {
                                    overlay.shell.picker_create_name = overlay.shell.picker_card_name
                                    overlay.shell.picker_create_open = true
                                }
                            }
                        }
                    }

                    Loader {
                        objectName: "new_recipient_form_slot"
                        Layout.leftMargin: Theme.dialog_padding
                        Layout.preferredWidth: Theme.picker_body_width
                        Layout.maximumWidth: Theme.picker_body_width
                        Layout.fillHeight: true
                        active: overlay.shell.picker_create_open
                        visible: active
                        sourceComponent: Component {
                            NewRecipientForm {
                                name: overlay.shell.picker_create_name
                                can_submit: overlay.shell.recipient_name_usable(overlay.shell.picker_create_name)
                                onName_edited: (text) => overlay.shell.picker_create_name = text
                                onBack_clicked: overlay.shell.picker_create_open = false
                                // The window runs the submit steps: the form goes away on the way.
                                onCreate_clicked: overlay.shell.picker_form_submitted()
                            }
                        }
                    }

                    Item {
                        Layout.preferredHeight: Theme.dialog_padding - Theme.box_padding
                    }
                }
            }
        }
    }
}
