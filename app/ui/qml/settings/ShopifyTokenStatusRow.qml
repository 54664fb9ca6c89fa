import QtQuick

// "Status: Configured" with "Change Token" and the two-step "Clear". The
// three gaps between status, spacer and the two buttons share the free width
// equally, so the status starts at the left edge and "Clear" ends at the right.
Item {
    id: row

    property bool confirm_clear: false

    signal change_token()
    signal clear_clicked()

    objectName: "shopify_token_status_row"
    width: Theme.settings_content_width
    height: Theme.settings_field_height

    readonly property real gap: Math.max(8, (width - status.implicitWidth - change.width - clear.width) / 3)

    Text {
        id: status
        objectName: "shopify_token_status"
        x: 0
        height: row.height
        text: "Status: Configured"
        textFormat: Text.PlainText
        font.pixelSize: Theme.font_caption
        color: Theme.configured_text
        verticalAlignment: Text.AlignVCenter
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    DialogButton {
        id: change
        objectName: "shopify_change_token_button"
        x: status.implicitWidth + 2 * row.gap
        y: 0
        width: 110
        height: Theme.settings_button_height
        caption: "Change Token"
        onClicked: row.change_token()
    }

    DialogButton {
        id: clear
        objectName: "shopify_clear_button"
        x: row.width - width
        y: 0
        width: 90
        height: Theme.settings_button_height
        caption: row.confirm_clear ? "Confirm Clear" : "Clear"
        caption_color: row.confirm_clear ? Theme.error_text : Theme.secondary_text
        rest_fill: row.confirm_clear ? Theme.armed_fill : Theme.transparent
        hover_fill: Theme.armed_fill
        rest_border: row.confirm_clear ? Theme.error_text : Theme.quiet_outline
        hover_border: Theme.error_text
        onClicked: row.clear_clicked()
    }
}
