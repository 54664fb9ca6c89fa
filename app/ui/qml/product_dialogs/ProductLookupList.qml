import QtQuick

// The lookup's search field, its product rows and "Create New". It shows
// what the controller put in the model; every action is a signal.
Item {
    id: list

    property var products: null
    property string search_text: ""
    readonly property int row_count: rows.count

    signal close()
    signal search_edited(string text)
    signal pick(string product_id, string name, string image_url)
    signal create_new()

    function focus_search_field() {
        search_input.forceActiveFocus()
    }

    objectName: "product_lookup_list"
    width: Theme.lookup_panel_width
    height: Theme.lookup_body_height

    Rectangle {
        objectName: "product_search_box"
        x: 24
        y: 0
        width: Theme.lookup_content_width
        height: Theme.lookup_field_height
        color: Theme.input_box
        border.width: 1
        border.color: Theme.quiet_outline
        radius: Theme.radius_input

        TextInput {
            id: search_input
            objectName: "product_search_input"
            x: Theme.lookup_input_inset
            y: 0
            width: Theme.lookup_content_width - 2 * Theme.lookup_input_inset
            height: Theme.lookup_field_height
            text: list.search_text
            color: Theme.primary_text
            font.pixelSize: Theme.font_body
            verticalAlignment: TextInput.AlignVCenter
            selectionColor: Theme.text_selection
            selectByMouse: true
            clip: true
            cursorDelegate: Rectangle { width: 1; color: Theme.primary_text; visible: search_input.cursorVisible }
            Accessible.role: Accessible.EditableText
            Accessible.name: ""
            onTextEdited: list.search_edited(text)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    list.close()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
        }

        Loader {
            active: list.search_text === ""
            visible: active
            sourceComponent: Component { ProductSearchPlaceholder {} }
        }
    }

    Flickable {
        id: area
        objectName: "product_lookup_area"
        x: 24
        y: 44
        width: Theme.lookup_content_width
        height: Theme.lookup_area_height
        contentWidth: Theme.lookup_content_width
        contentHeight: rows.count === 0 ? 2 * Theme.lookup_row_pitch : (rows.count + 1) * Theme.lookup_row_pitch
        interactive: true
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            active: rows.count === 0
            visible: active
            sourceComponent: Component { ProductLookupNoMatch {} }
        }

        Repeater {
            id: rows
            model: list.products
            delegate: ProductLookupRow {
                onPicked: (product_id, name, image_url) => list.pick(product_id, name, image_url)
            }
        }

        Rectangle {
            objectName: "lookup_create_new"
            x: 0
            y: rows.count === 0 ? Theme.lookup_row_pitch : rows.count * Theme.lookup_row_pitch
            width: Theme.lookup_content_width
            height: Theme.lookup_row_height
            radius: Theme.radius_row
            color: create_area.containsMouse ? Theme.row_hover : Theme.transparent

            Text {
                x: 4
                y: 0
                width: 24
                height: Theme.lookup_row_height
                text: "+"
                textFormat: Text.PlainText
                color: Theme.accent
                font.pixelSize: Theme.font_plus
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                objectName: "lookup_create_new_caption"
                x: 32
                y: 0
                width: 396
                height: Theme.lookup_row_height
                text: "Create New"
                textFormat: Text.PlainText
                color: Theme.accent
                font.pixelSize: Theme.font_body
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: create_area
                objectName: "lookup_create_new_area"
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: list.create_new()
            }
        }
    }
}
