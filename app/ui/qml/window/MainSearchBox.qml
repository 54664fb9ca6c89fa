import QtQuick
import QtQuick.Layouts

// The header's search box. Its text input and `search_text` are one value:
// typing raises `search_box_edited` (the window writes the property), and a
// text the program sets shows in the field without raising anything. The
// window gives it its width and hears when the input's focus changes.
Rectangle {
    id: box

    property string search_text
    property int result_count: 0
    property bool tab_stop: true
    signal search_box_edited(string text)
    signal input_focus_changed(bool has_focus)

    function take_focus() {
        input.forceActiveFocus()
        input.cursorPosition = input.text.length
        input.deselect()
    }

    function release_focus() {
        focus_sink.forceActiveFocus()
    }

    objectName: "search_box"
    x: 60
    y: 22
    height: Theme.header_height
    color: Theme.raised_surface
    radius: Theme.radius_pill
    border.width: 1
    border.color: input.activeFocus ? Theme.accent : Theme.quiet_outline

    // Taking focus here takes it away from the text input.
    FocusScope {
        id: focus_sink
        objectName: "search_focus_sink"
        width: 0
        height: 0
        activeFocusOnTab: box.tab_stop
    }

    RowLayout {
        x: 0
        width: box.width
        height: box.height
        spacing: Theme.header_spacing

        Item {
            Layout.preferredWidth: Theme.box_padding - Theme.header_spacing
            Layout.fillHeight: true
        }

        Text {
            Layout.preferredWidth: 20
            Layout.minimumWidth: 20
            Layout.maximumWidth: 20
            Layout.preferredHeight: Theme.header_height
            text: "🔍"
            textFormat: Text.PlainText
            color: Theme.secondary_text
            font.pixelSize: Theme.font_body
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.header_height

            TextInput {
                id: input
                objectName: "search_input"
                anchors.fill: parent
                text: box.search_text
                color: Theme.primary_text
                font.pixelSize: Theme.font_body
                horizontalAlignment: TextInput.AlignLeft
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                selectByMouse: true
                cursorDelegate: Rectangle {
                    width: 1
                    color: Theme.primary_text
                    visible: input.cursorVisible
                }
                onTextEdited: box.search_box_edited(text)
                onActiveFocusChanged: box.input_focus_changed(activeFocus)
                Accessible.role: Accessible.EditableText
                Accessible.name: text
            }

        }

        Loader {
            objectName: "result_count_slot"
            active: box.search_text !== ""
            visible: active
            Layout.preferredHeight: Theme.header_height
            Layout.preferredWidth: Theme.result_count_width
            Layout.minimumWidth: Theme.result_count_width
            Layout.maximumWidth: Theme.result_count_width
            sourceComponent: Component {
                ResultCountLabel {
                    result_count: box.result_count
                }
            }
        }

        Item {
            Layout.preferredWidth: Theme.box_padding - Theme.header_spacing
            Layout.fillHeight: true
        }
    }

    // Over the box where the input begins, as wide as the input is while
    // the count is hidden.
    Loader {
        objectName: "card_search_placeholder_slot"
        x: Theme.search_placeholder_x
        y: 0
        active: box.search_text === "" && !input.activeFocus
        sourceComponent: Component {
            CardSearchPlaceholder {
                width: box.width - Theme.search_placeholder_inset
                onFocus_requested: box.take_focus()
            }
        }
    }
}
