import QtQuick

// One product of the lookup: a fixed marker and the name; a click picks it.
Rectangle {
    id: row

    required property int index
    required property string name
    required property string image_url
    required property string product_id

    signal picked(string product_id, string name, string image_url)

    objectName: "product_lookup_row_" + index
    x: 0
    y: index * Theme.lookup_row_pitch
    width: Theme.lookup_content_width
    height: Theme.lookup_row_height
    radius: Theme.radius_row
    color: row_area.containsMouse ? Theme.row_hover : Theme.transparent

    Rectangle {
        x: 4
        y: 4
        width: Theme.lookup_marker_size
        height: Theme.lookup_marker_size
        radius: Theme.radius_row
        color: Theme.quiet_outline
    }

    Text {
        objectName: "product_lookup_row_name"
        x: 44
        y: 0
        width: 384
        height: Theme.lookup_row_height
        text: row.name
        textFormat: Text.PlainText
        color: Theme.primary_text
        font.pixelSize: Theme.font_body
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: row_area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.picked(row.product_id, row.name, row.image_url)
    }
}
