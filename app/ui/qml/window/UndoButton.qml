import QtQuick
import QtQuick.Layouts

// The toast row with its message and the "Undo" button.
Item {
    id: row

    property string text
    signal undo_clicked()

    objectName: "undo_row"
    height: Theme.toast_height

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        spacing: 8

        Text {
            objectName: "undo_row_text"
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            Layout.alignment: Qt.AlignVCenter
            text: row.text
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_caption
            color: Theme.toast_text
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }

        Rectangle {
            objectName: "undo_button"
            Layout.preferredWidth: 46
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignVCenter
            radius: Theme.radius_undo
            color: Theme.undo_background

            Text {
                anchors.fill: parent
                text: "Undo"
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_small
                color: Theme.toast_text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: row.undo_clicked()
            }
        }
    }
}
