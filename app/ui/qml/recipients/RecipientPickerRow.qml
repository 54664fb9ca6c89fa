import QtQuick

// One recipient of the picker list. It asks for its label's full width, so
// the list widens for a long label instead of cutting it short.
Rectangle {
    id: row

    required property string label
    required property string key

    signal clicked(string key)

    objectName: "recipient_picker_row"
    implicitWidth: row_label.implicitWidth + 2 * Theme.picker_text_inset
    implicitHeight: Theme.picker_row_height
    height: Theme.picker_row_height
    radius: Theme.radius_picker_box
    border.width: 0
    color: row_area.containsMouse ? Theme.picker_row_hover : Theme.transparent

    Accessible.role: Accessible.Button
    Accessible.name: row.label
    Accessible.onPressAction: row.clicked(row.key)

    Text {
        id: row_label
        objectName: "recipient_picker_row_label"
        x: Theme.picker_text_inset
        y: 0
        width: row.width - 2 * Theme.picker_text_inset
        height: Theme.picker_row_height
        text: row.label
        textFormat: Text.PlainText
        color: Theme.primary_text
        font.pixelSize: Theme.font_body
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        clip: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: row_area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked(row.key)
    }
}
