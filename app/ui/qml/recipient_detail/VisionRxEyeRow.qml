import QtQuick
import QtQuick.Layouts

// One eye's Vision Rx value: "OD" or "OS", the value and a pencil. An unsaved
// value the user typed shows in blue; a click starts the edit of that eye.
Item {
    id: row

    property string label: ""
    property string draft: ""
    property string stored: ""
    property bool changed: false
    signal edit_requested()

    objectName: "detail_rx_" + label.toLowerCase() + "_row"
    implicitWidth: texts.implicitWidth
    implicitHeight: Theme.detail_row_height

    MouseArea {
        id: click_area
        width: row.width
        height: Theme.detail_row_height
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.edit_requested()
    }

    RowLayout {
        id: texts
        width: row.width
        height: Theme.detail_row_height
        spacing: Theme.detail_inline_spacing

        Text {
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_caption
            color: Theme.detail_value_text
            verticalAlignment: Text.AlignVCenter
            Layout.preferredWidth: Theme.detail_eye_label_width
            Layout.minimumWidth: Theme.detail_eye_label_width
            Layout.maximumWidth: Theme.detail_eye_label_width
            Layout.preferredHeight: Theme.detail_row_height
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "detail_rx_" + row.label.toLowerCase() + "_value"
            text: row.changed ? row.draft : (row.stored !== "" ? row.stored : "\u2014")
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_caption
            color: row.changed ? Theme.detail_changed_text : Theme.detail_value_text
            verticalAlignment: Text.AlignVCenter
            Layout.preferredHeight: Theme.detail_row_height
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            text: "\u270f"
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_small
            color: click_area.containsMouse ? Theme.detail_pencil_hover : Theme.detail_value_text
            verticalAlignment: Text.AlignVCenter
            Layout.preferredHeight: Theme.detail_row_height
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
    }
}
