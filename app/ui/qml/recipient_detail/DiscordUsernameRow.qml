import QtQuick
import QtQuick.Layouts

// The recipient's Discord user name with a pencil; a name the user entered
// and that is not on record yet shows in blue. A click starts the edit.
Item {
    id: row

    property string draft: ""
    property string stored: ""
    property bool changed: false
    signal edit_requested()

    readonly property bool shows_draft: changed && draft !== ""

    objectName: "detail_discord_row"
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
            objectName: "detail_discord_value"
            text: row.shows_draft ? row.draft : (row.stored !== "" ? row.stored : "\u2014")
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_caption
            color: row.shows_draft ? Theme.detail_changed_text : Theme.detail_value_text
            verticalAlignment: Text.AlignVCenter
            Layout.preferredHeight: Theme.detail_row_height
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "detail_discord_pencil"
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
