import QtQuick
import QtQuick.Layouts

// One serial unit: its serial and its state (with the card it went to). A
// click raises `clicked`; the panel decides what the selection becomes.
Rectangle {
    id: row

    property int unit_index: 0
    property string serial_id: ""
    property string unit_state: ""
    property string assigned_card_id: ""
    property bool selected: false

    signal clicked()

    objectName: "serial_unit_row_" + unit_index
    implicitHeight: Theme.unit_row_height
    height: Theme.unit_row_height
    radius: Theme.unit_row_radius
    color: selected ? Theme.unit_row_selected : touch.containsMouse ? Theme.unit_row_hover : Theme.transparent

    Loader {
        objectName: "serial_unit_selection_bar_slot"
        active: row.selected
        sourceComponent: Component {
            SerialUnitSelectionBar {}
        }
    }

    ColumnLayout {
        x: 10
        y: 4
        width: row.width - 18
        spacing: 2

        Text {
            objectName: "serial_unit_serial"
            Layout.preferredWidth: row.width - 18
            text: row.serial_id
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_caption
            color: Theme.primary_text
            clip: true
        }

        Text {
            objectName: "serial_unit_state"
            Layout.preferredWidth: row.width - 18
            text: row.assigned_card_id === "" ? row.unit_state : row.unit_state + " - " + row.assigned_card_id
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_small
            color: Theme.secondary_text
            elide: Text.ElideRight
        }
    }

    MouseArea {
        id: touch
        objectName: "serial_unit_area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.clicked()
    }
}
