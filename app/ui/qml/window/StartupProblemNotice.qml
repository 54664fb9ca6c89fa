import QtQuick

// What kept start-up from its settings file or its database, in the middle of
// the view area, over the empty card list it leaves: the window gives the text.
Rectangle {
    id: notice

    property string text: ""
    property real area_width: 0
    property real area_height: 0

    objectName: "startup_problem_notice"
    x: (area_width - width) / 2
    y: (area_height - height) / 2
    width: Theme.startup_notice_width
    height: message.implicitHeight + 2 * Theme.startup_notice_padding
    radius: Theme.radius_panel
    color: Theme.raised_surface
    border.width: Theme.startup_notice_border
    border.color: Theme.status_disconnected
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    Text {
        id: message
        objectName: "startup_problem_text"
        x: Theme.startup_notice_padding
        y: Theme.startup_notice_padding
        width: notice.width - 2 * Theme.startup_notice_padding
        text: notice.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: Theme.font_body + Theme.startup_notice_line_spacing
        lineHeightMode: Text.FixedHeight
        color: Theme.primary_text
        font.pixelSize: Theme.font_body
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
