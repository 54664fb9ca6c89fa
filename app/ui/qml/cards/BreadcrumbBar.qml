import QtQuick
import QtQuick.Layouts

// "←", the open group's label and, while a unit is selected, "> key".
// Texts keep their natural width and may run past the bar's right edge.
Rectangle {
    id: bar

    property string breadcrumb_label: ""
    property string selected_group_key: ""
    signal back_clicked()

    objectName: "breadcrumb_bar"
    x: 60
    y: 72
    width: 1128
    height: 32
    color: Theme.base_panel

    RowLayout {
        x: 12
        y: 0
        height: bar.height
        spacing: 12

        Rectangle {
            objectName: "breadcrumb_back_button"
            Layout.preferredWidth: Theme.back_button_size
            Layout.minimumWidth: Theme.back_button_size
            Layout.maximumWidth: Theme.back_button_size
            Layout.preferredHeight: Theme.back_button_size
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            radius: Theme.radius_back_button
            color: back_area.containsMouse ? Theme.small_button_hover : Theme.transparent

            Text {
                anchors.centerIn: parent
                text: "←"
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_body
                color: Theme.secondary_text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: back_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.back_clicked()
            }
        }

        Text {
            objectName: "breadcrumb_group_label"
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            text: bar.breadcrumb_label
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_body
            color: Theme.primary_text
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Loader {
            objectName: "breadcrumb_separator_slot"
            active: bar.selected_group_key !== ""
            visible: active
            Layout.preferredWidth: item ? Math.ceil(item.implicitWidth) : 0
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            sourceComponent: Component {
                BreadcrumbSeparator {}
            }
        }

        Loader {
            objectName: "breadcrumb_label_slot"
            active: bar.selected_group_key !== ""
            visible: active
            Layout.preferredWidth: item ? Math.ceil(item.implicitWidth) : 0
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignLeft | Qt.AlignTop
            sourceComponent: Component {
                BreadcrumbLabel {
                    text: bar.selected_group_key
                }
            }
        }
    }
}
