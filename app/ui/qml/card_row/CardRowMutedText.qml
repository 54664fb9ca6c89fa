import QtQuick

// The card's note on one muted line, centred; a note wider than the line
// is cut with an ellipsis, never drawn over the neighbouring tiles. A click
// on the line opens the inline editor in its place.
Item {
    id: line

    property string note: ""
    signal edit_requested()

    objectName: "note_line"
    height: Theme.card_note_height

    Text {
        objectName: "note_text"
        width: Math.min(Math.ceil(implicitWidth), line.width)
        height: Math.ceil(implicitHeight)
        x: (line.width - width) * 0.5
        y: (line.height - height) * 0.5
        text: line.note
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: Theme.font_caption
        color: Theme.muted_text
        Accessible.role: Accessible.StaticText
        Accessible.name: line.note
    }

    MouseArea {
        objectName: "note_touch_area"
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onClicked: line.edit_requested()
    }
}
