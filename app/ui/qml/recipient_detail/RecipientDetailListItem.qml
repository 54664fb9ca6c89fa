import QtQuick

// One option of the purpose list; the one equal to the draft is highlighted.
Rectangle {
    id: item

    property string option_name: ""
    property int option_index: 0
    property string draft: ""
    readonly property bool selected: option_name === draft
    signal picked(string name)

    objectName: "detail_option_" + option_index
    height: Theme.detail_option_height
    radius: Theme.radius_detail_button
    color: selected ? Theme.detail_save_rest : (row_area.containsMouse ? Theme.detail_row_hover : Theme.transparent)

    Text {
        x: Theme.detail_option_padding
        width: item.width - Theme.detail_option_padding
        height: Theme.detail_option_height
        text: item.option_name
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_caption
        verticalAlignment: Text.AlignVCenter
        color: item.selected ? Theme.detail_selected_text : Theme.detail_value_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    MouseArea {
        id: row_area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.picked(item.option_name)
    }
}
