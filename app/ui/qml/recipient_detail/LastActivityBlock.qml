import QtQuick
import QtQuick.Layouts

// The card's last shipment activity: its status in semibold, a dash and the
// date when one is known, then the activity's products one per line.
ColumnLayout {
    id: block

    property string status: ""
    property string date: ""
    property var products: []

    objectName: "detail_last_activity"
    spacing: Theme.detail_activity_spacing

    RowLayout {
        spacing: Theme.detail_inline_spacing
        Layout.fillWidth: true

        Text {
            objectName: "detail_activity_status"
            text: block.status
            textFormat: Text.PlainText
            font.pixelSize: Theme.font_caption
            font.weight: Theme.weight_detail_heading
            color: Theme.detail_heading_text
            Layout.fillHeight: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            active: block.date !== ""
            visible: active
            Layout.fillHeight: true
            sourceComponent: Component { LastActivityDash {} }
        }
        Loader {
            active: block.date !== ""
            visible: active
            Layout.fillHeight: true
            sourceComponent: Component { LastActivityDate { date: block.date } }
        }
        Item { Layout.fillWidth: true }
    }

    Repeater {
        model: block.products

        LastActivityProductLine {
            required property var modelData
            required property int index
            product: modelData
            row_index: index
            Layout.fillWidth: true
        }
    }
}
