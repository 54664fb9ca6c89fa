import QtQuick

// "View Product Page": the whole 18 px row is the link.
Item {
    signal clicked()

    objectName: "view_product_page_link"
    implicitHeight: Theme.product_link_height
    height: Theme.product_link_height

    Text {
        objectName: "view_product_page_text"
        y: (parent.height - height) / 2
        text: "View Product Page"
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.font_caption
        color: Theme.accent
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        objectName: "view_product_page_area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: parent.clicked()
    }
}
