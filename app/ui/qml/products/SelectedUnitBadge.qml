import QtQuick

// The "U" circle at the frame's bottom right while a unit is selected.
Rectangle {
    objectName: "selected_unit_badge"
    x: Theme.product_picture_size - Theme.unit_badge_inset - Theme.unit_badge_size
    y: Theme.product_picture_size - Theme.unit_badge_inset - Theme.unit_badge_size
    width: Theme.unit_badge_size
    height: Theme.unit_badge_size
    radius: Theme.unit_badge_size / 2
    color: Theme.accent

    Text {
        objectName: "selected_unit_badge_text"
        anchors.centerIn: parent
        text: "U"
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.font_small
        color: Theme.title_text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
