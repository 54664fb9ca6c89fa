import QtQuick
import QtQuick.Layouts

// The recipient's purpose on one line: the user's unsaved pick in blue, else
// the purpose on record, else "Unassigned". A click opens the option list.
RowLayout {
    id: field

    property string draft: ""
    property string saved: ""
    // The user picked something other than what was on record when the panel opened.
    property bool changed: false
    signal open_requested()

    objectName: "detail_purpose_field"
    spacing: Theme.detail_field_spacing

    Text {
        id: field_text
        objectName: "detail_purpose_text"
        text: field.changed && field.draft !== "" ? field.draft : (field.saved !== "" ? field.saved : "Unassigned")
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_caption
        color: field.changed ? Theme.detail_changed_text : Theme.detail_value_text
        Layout.fillWidth: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: field.open_requested()
        }
    }
}
