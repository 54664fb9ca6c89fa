import QtQuick

// The hint over the empty, unfocused search input. A click anywhere on its
// strip asks for the input's focus, which hides the hint.
Item {
    id: area

    signal focus_requested()

    objectName: "card_search_placeholder"
    height: Theme.header_height

    Text {
        objectName: "card_search_placeholder_hint"
        x: (area.width - width) / 2
        y: (Theme.header_height - height) / 2
        text: "Search by name or item..."
        textFormat: Text.PlainText
        color: Theme.secondary_text
        font.pixelSize: Theme.font_body
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        objectName: "card_search_placeholder_area"
        x: 0
        y: 0
        width: area.width
        height: Theme.header_height
        cursorShape: Qt.IBeamCursor
        onClicked: area.focus_requested()
    }
}
