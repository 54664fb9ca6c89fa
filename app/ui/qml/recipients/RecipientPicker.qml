import QtQuick
import QtQuick.Layouts

// The picker's body: the search field, the list of unlinked recipients (or
// its empty-state message) and "Create New Recipient". It takes the picker's
// values as plain properties and reports the user's actions; the frame
// writes the window.
Item {
    id: picker

    property var recipients
    property string search_text: ""
    property bool picker_open: false

    // Every change the user makes to the search text, with the whole text.
    signal search_edited(string text)
    signal row_clicked(string key)
    signal create_clicked()

    objectName: "recipient_picker"
    width: Theme.picker_body_width

    readonly property int row_count: rows.count
    readonly property real list_natural_height: row_count > 0
        ? row_count * Theme.picker_row_height
        : (search_text.length > 0 ? Theme.picker_no_match_height : Theme.picker_row_height)
    // The widest row's least width, kept up to date as rows come, go and
    // change, from a count of the rows of each width: measuring every row on
    // each change would cost the square of the rows when the list is rebuilt.
    property real widest_row: 0
    property var row_widths: ({})

    function count_width(width, delta) {
        const left = (row_widths[width] || 0) + delta
        if (left > 0) {
            row_widths[width] = left
        } else {
            delete row_widths[width]
        }
        if (delta > 0) {
            widest_row = Math.max(widest_row, width)
        } else if (left <= 0 && width >= widest_row) {
            let widest = 0
            for (const counted in row_widths) widest = Math.max(widest, Number(counted))
            widest_row = widest
        }
    }

    // Opening (not the first value) focuses the field and shows the top of the list.
    onPicker_openChanged: {
        if (!picker_open) return
        Qt.callLater(() => search_field.forceActiveFocus())
        list.contentY = 0
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.picker_body_spacing

        Rectangle {
            objectName: "recipient_search_box"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.picker_search_height
            Layout.minimumHeight: Theme.picker_search_height
            Layout.maximumHeight: Theme.picker_search_height
            color: Theme.input_box
            radius: Theme.radius_picker_box
            border.width: 1
            border.color: search_field.activeFocus ? Theme.accent : Theme.quiet_outline

            TextInput {
                id: search_field
                objectName: "recipient_search_field"
                x: Theme.picker_text_inset
                y: 0
                width: parent.width - 2 * Theme.picker_text_inset
                height: Theme.picker_search_height
                text: picker.search_text
                color: Theme.primary_text
                font.pixelSize: Theme.font_body
                horizontalAlignment: TextInput.AlignLeft
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                selectByMouse: true
                selectionColor: Theme.text_selection
                cursorDelegate: Rectangle {
                    width: 1
                    color: Theme.primary_text
                    visible: search_field.cursorVisible
                }
                onTextEdited: picker.search_edited(text)
                Accessible.role: Accessible.EditableText
                Accessible.name: text
            }

            // A text set from outside (the frame empties it) shows in the field.
            Connections {
                target: picker
                function onSearch_textChanged() {
                    if (search_field.text !== picker.search_text) search_field.text = picker.search_text
                }
            }

            RecipientSearchPlaceholder {
                x: Theme.picker_text_inset
                y: 0
                width: parent.width - 2 * Theme.picker_text_inset
                height: Theme.picker_search_height
                visible: picker.search_text.length === 0
            }
        }

        Flickable {
            id: list
            objectName: "recipient_picker_list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: picker.list_natural_height
            Layout.maximumHeight: picker.list_natural_height
            Layout.minimumHeight: 0
            clip: true
            contentWidth: Math.max(Theme.picker_body_width, picker.widest_row)
            contentHeight: Math.max(picker.row_count * Theme.picker_row_height, height)
            flickableDirection: contentWidth > width ? Flickable.HorizontalAndVerticalFlick : Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds

            Column {
                width: list.contentWidth
                spacing: 0

                Repeater {
                    id: rows
                    model: picker.recipients
                    onItemAdded: (index, item) => {
                        item.counted_width = item.implicitWidth
                        picker.count_width(item.counted_width, 1)
                    }
                    onItemRemoved: (index, item) => {
                        picker.count_width(item.counted_width, -1)
                        item.counted_width = -1
                    }
                    delegate: RecipientPickerRow {
                        required property var record
                        // The width the picker counted for this row; -1 while not counted.
                        property real counted_width: -1
                        width: list.contentWidth
                        label: record.label
                        key: record.key
                        // A row's label can change in place when the list is rebuilt.
                        onImplicitWidthChanged: {
                            if (counted_width < 0) return
                            picker.count_width(counted_width, -1)
                            counted_width = implicitWidth
                            picker.count_width(counted_width, 1)
                        }
                        onClicked: (key) => picker.row_clicked(key)
                    }
                }
            }

            PickerNoMatchState {
                x: (list.contentWidth - width) / 2
                y: 0
                visible: picker.row_count === 0 && picker.search_text.length > 0
            }

            PickerNoUnlinkedState {
                x: (list.contentWidth - width) / 2
                y: 0
                visible: picker.row_count === 0 && picker.search_text.length === 0
            }
        }

        Rectangle {
            objectName: "recipient_picker_separator"
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            Layout.minimumHeight: 1
            Layout.maximumHeight: 1
            color: Theme.quiet_outline
        }

        Rectangle {
            objectName: "recipient_picker_create_row"
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.picker_row_height
            Layout.minimumHeight: Theme.picker_row_height
            Layout.maximumHeight: Theme.picker_row_height
            radius: Theme.radius_picker_box
            border.width: 0
            color: create_area.containsMouse ? Theme.picker_row_hover : Theme.transparent
            Accessible.role: Accessible.Button
            Accessible.name: "Create New Recipient"
            Accessible.onPressAction: picker.create_clicked()

            Row {
                x: Theme.picker_text_inset
                height: Theme.picker_row_height
                spacing: Theme.picker_create_spacing

                Text {
                    height: Theme.picker_row_height
                    text: "+"
                    textFormat: Text.PlainText
                    color: Theme.accent
                    font.pixelSize: Theme.font_title
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "recipient_picker_create_label"
                    height: Theme.picker_row_height
                    text: "Create New Recipient"
                    textFormat: Text.PlainText
                    color: Theme.accent
                    font.pixelSize: Theme.font_body
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            MouseArea {
                id: create_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: picker.create_clicked()
            }
        }

        // Room the body does not need stays empty below the create row.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
        }
    }
}
