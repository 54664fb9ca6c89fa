import QtQuick
import QtQuick.Layouts

// The products grid's empty state: two centred lines, 24 px below the top.
Item {
    objectName: "no_products_state"
    height: 80

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 24
        spacing: 0

        Text {
            objectName: "no_products_title"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            text: "No products yet"
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_body
            color: Theme.product_heading
            horizontalAlignment: Text.AlignHCenter
        }

        Text {
            objectName: "no_products_hint"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            text: "Add your first product to start tracking inventory."
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_small
            color: Theme.muted_text
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
