import QtQuick

// The card menu's refresh entry. Its caption, colour and cursor follow the
// card's refresh state; while a refresh runs a click only closes the menu
// (the menu decides that, from the state at the moment of the click).
Rectangle {
    id: entry

    property bool refreshing: false
    property bool refresh_failed: false
    property string refresh_label: ""
    signal clicked()

    readonly property string caption: refresh_failed ? "Refresh failed - retry" : refresh_label

    objectName: "card_menu_retry_item"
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
        color: entry.refreshing ? Theme.card_busy_text : Theme.card_link
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: entry.caption
    }

    MouseArea {
        id: entry_touch_area
        objectName: "entry_touch_area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: entry.refreshing ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: entry.clicked()
    }
}
