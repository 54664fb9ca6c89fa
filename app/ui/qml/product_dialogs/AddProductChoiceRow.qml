import QtQuick

// One choice of the Add Product dialog; a click passes on its value.
Rectangle {
    id: row

    required property int index
    required property string label
    required property string value

    signal chosen(string value)

    objectName: "add_product_choice_row_" + index
    height: Theme.add_product_choice_height
    color: row_area.containsMouse ? Theme.choice_hover : Theme.transparent

    Text {
        x: 8
        y: (Theme.add_product_choice_height - height) / 2
        text: row.label
        textFormat: Text.PlainText
        color: Theme.primary_text
        font.pixelSize: Theme.font_caption
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: row_area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.chosen(row.value)
    }
}
