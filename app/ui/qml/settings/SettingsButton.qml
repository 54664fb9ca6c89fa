import QtQuick

// The small "Settings" pill at the top left.
Rectangle {
    id: button

    signal clicked()

    objectName: "settings_button"
    width: 52
    height: Theme.strip_height
    radius: Theme.radius_settings_button
    color: area.containsMouse ? Theme.small_button_hover : Theme.small_button_rest

    Text {
        anchors.centerIn: parent
        text: "Settings"
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_small
        color: area.containsMouse ? Theme.small_button_text_hover : Theme.muted_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
