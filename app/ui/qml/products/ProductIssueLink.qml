import QtQuick

// The product issue's reference as a link: the whole 18 px row is the link.
Item {
    property string issue_ref: ""

    signal clicked()

    objectName: "product_issue_link"
    implicitHeight: Theme.product_link_height
    height: Theme.product_link_height

    Text {
        objectName: "product_issue_text"
        y: (parent.height - height) / 2
        text: parent.issue_ref
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.font_caption
        color: Theme.accent
        verticalAlignment: Text.AlignVCenter
    }

    MouseArea {
        objectName: "product_issue_area"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: parent.clicked()
    }
}
