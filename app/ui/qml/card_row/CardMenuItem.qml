import QtQuick

// One action of the card menu: a coloured caption that lights up under the
// pointer; a click anywhere on the row activates it.
Rectangle {
    id: entry

    property string caption: ""
    property color caption_color: Theme.card_link
    signal clicked()

    objectName: "card_menu_item"
    height: Theme.card_menu_entry_height
    radius: Theme.radius_tooltip
    color: entry_touch_area.containsMouse ? Theme.card_hover : Theme.transparent

    Text {
        objectName: "entry_label"
        x: Theme.card_menu_label_x
        width: Math.ceil(implicitWidth)
        height: Math.ceil(implicitHeight)
        y: (entry.height - height) / 2
        text: entry.caption
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_caption
        color: entry.caption_color
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: entry.caption
    }

    MouseArea {
        id: entry_touch_area
        objectName: "entry_touch_area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.clicked()
    }
}
