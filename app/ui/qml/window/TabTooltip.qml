import QtQuick

// The view's name beside a hovered tab; it takes no pointer input.
Rectangle {
    id: tooltip

    property string text

    objectName: "tab_tooltip"
    height: 24
    color: Theme.tooltip_background
    border.width: 1
    border.color: Theme.accent
    radius: Theme.radius_tooltip

    Text {
        x: 0
        y: 0
        width: tooltip.width
        height: 24
        text: tooltip.text
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_small
        color: Theme.primary_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
