import QtQuick
import QtQuick.Layouts

// The toast row with its message and the "Undo" button. The message keeps its
// natural width up to the room the button leaves it, past which it is cut
// short with an ellipsis (its accessible name and description keep it whole),
// and message and button sit centred in the pill as one pair.
Item {
    id: row

    property string text
    signal undo_clicked()

    objectName: "undo_row"
    height: Theme.toast_height

    Item {
        id: inner
        anchors.fill: parent
        anchors.leftMargin: Theme.undo_row_padding_x
        anchors.rightMargin: Theme.undo_row_padding_x
        anchors.topMargin: Theme.undo_row_padding_y
        anchors.bottomMargin: Theme.undo_row_padding_y

        RowLayout {
            objectName: "undo_row_pair"
            anchors.centerIn: parent
            spacing: Theme.undo_row_spacing

            Text {
                objectName: "undo_row_text"
                Layout.preferredHeight: Theme.undo_row_text_height
                Layout.maximumWidth: Math.max(0, inner.width - Theme.undo_row_spacing - Theme.undo_button_width)
                Layout.alignment: Qt.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                text: row.text
                textFormat: Text.PlainText
                font.pixelSize: Theme.font_caption
                color: Theme.toast_text
                horizontalAlignment: Text.AlignLeft
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: text
            }

            Rectangle {
                objectName: "undo_button"
                Layout.preferredWidth: Theme.undo_button_width
                Layout.preferredHeight: Theme.undo_button_height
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
}
