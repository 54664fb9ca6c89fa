import QtQuick

// A settings dialog button: a rectangle with a centred caption and a touch
// area of its size. It follows only hover; no pressed look, no focus.
Rectangle {
    id: button

    property string caption
    property color caption_color: Theme.secondary_text
    property int caption_size: Theme.font_body
    property color rest_fill: Theme.transparent
    property color hover_fill: Theme.plain_button_hover
    property color rest_border: Theme.quiet_outline
    property color hover_border: Theme.quiet_outline
    property int border_width: 1
    readonly property bool hovered: area.containsMouse

    signal clicked()

    radius: Theme.radius_input
    color: hovered ? hover_fill : rest_fill
    border.width: border_width
    border.color: hovered ? hover_border : rest_border

    Text {
        objectName: button.objectName + "_caption"
        anchors.fill: parent
        text: button.caption
        textFormat: Text.PlainText
        color: button.caption_color
        font.pixelSize: button.caption_size
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: area
        objectName: button.objectName + "_area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
