import QtQuick
import QtQuick.Layouts

// The Project's "Purpose" options, one 24 px row each, 2 px apart. Picking
// one only changes the draft; the panel's Save sends it.
ColumnLayout {
    id: list

    property var options: []
    property string draft: ""
    signal option_picked(string name)

    objectName: "detail_purpose_list"
    spacing: Theme.detail_option_spacing

    Repeater {
        model: list.options

        RecipientDetailListItem {
            required property var modelData
            required property int index
            option_name: modelData
            option_index: index
            draft: list.draft
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.detail_option_height
            onPicked: name => list.option_picked(name)
        }
    }
}
