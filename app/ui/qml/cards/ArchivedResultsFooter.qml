import QtQuick
import QtQuick.Layouts

// "<n> archived results hidden" and a small "Show" button, centred in a band
// over the lower edge of the card list. Only the button takes a click.
Rectangle {
    id: band

    property int archived_hidden_count: 0
    signal show_archived_clicked()

    objectName: "archived_results_footer"
    x: Theme.footer_x
    y: Theme.footer_y
    width: Theme.footer_width
    height: Theme.footer_height
    color: Theme.transparent

    RowLayout {
        x: 0
        y: Theme.footer_row_top
        width: band.width
        height: band.height - Theme.footer_row_top
        spacing: Theme.header_spacing

        // Centres the pair of cells in the band.
        Item { Layout.fillWidth: true }

        Text {
            objectName: "archived_results_count"
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.preferredHeight: Theme.footer_text_height
            Layout.alignment: Qt.AlignTop
            text: band.archived_hidden_count + " archived results hidden"
            textFormat: Text.PlainText
            color: Theme.empty_state_text
            font.pixelSize: Theme.font_caption
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            objectName: "archived_results_show_button"
            Layout.preferredWidth: Theme.footer_button_width
            Layout.minimumWidth: Theme.footer_button_width
            Layout.maximumWidth: Theme.footer_button_width
            Layout.preferredHeight: Theme.footer_button_height
            Layout.alignment: Qt.AlignTop
            radius: Theme.footer_button_radius
            border.width: 0
            color: show_area.containsMouse ? Theme.footer_button_hover : Theme.footer_button_rest

            Text {
                x: 0
                y: 0
                width: Theme.footer_button_width
                height: Theme.footer_button_height
                text: "Show"
                textFormat: Text.PlainText
                color: Theme.footer_button_text
                font.pixelSize: Theme.font_small
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: show_area
                objectName: "archived_results_show_area"
                x: 0
                y: 0
                width: Theme.footer_button_width
                height: Theme.footer_button_height
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: band.show_archived_clicked()
            }
        }

        Item { Layout.fillWidth: true }
    }
}
