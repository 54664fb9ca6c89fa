import QtQuick

// The lookup's form for a product that does not exist yet. It keeps nothing
// itself: the texts and the "Name required" mark are the overlay's, passed
// in and changed through the signals.
Item {
    id: form

    property string name_text: ""
    property string url_text: ""
    property bool name_missing: false
    property bool fetching_image: false
    property string image_url: ""
    // Why the controller could not make the product, or why it waits.
    property string error_text: ""

    signal name_edited(string text)
    signal url_edited(string text)
    signal name_required()
    signal create(string name, string shopify_url)
    signal back()
    signal close()

    // A name of blanks only is no name either.
    function submit() {
        if (form.name_text.trim() === "")
            form.name_required()
        else
            form.create(form.name_text, form.url_text)
    }
    function escape_closes(event) {
        if (event.key === Qt.Key_Escape) {
            form.close()
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    objectName: "new_product_form"
    width: Theme.lookup_panel_width
    height: Theme.lookup_body_height

    Component.onCompleted: name_input.forceActiveFocus()

    Text {
        objectName: "new_product_name_label"
        x: 24
        y: 8
        text: "Display name"
        textFormat: Text.PlainText
        color: Theme.secondary_text
        font.pixelSize: Theme.font_caption
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        objectName: "new_product_name_box"
        x: 24
        y: 28
        width: Theme.lookup_content_width
        height: Theme.lookup_field_height
        color: Theme.input_box
        border.width: 1
        border.color: form.name_missing ? Theme.error_text : Theme.quiet_outline
        radius: Theme.radius_input

        TextInput {
            id: name_input
            objectName: "new_product_name_input"
            x: Theme.lookup_input_inset
            y: 0
            width: Theme.lookup_content_width - 2 * Theme.lookup_input_inset
            height: Theme.lookup_field_height
            text: form.name_text
            color: Theme.primary_text
            font.pixelSize: Theme.font_body
            verticalAlignment: TextInput.AlignVCenter
            selectionColor: Theme.text_selection
            selectByMouse: true
            clip: true
            cursorDelegate: Rectangle { width: 1; color: Theme.primary_text; visible: name_input.cursorVisible }
            Accessible.role: Accessible.EditableText
            Accessible.name: ""
            onTextEdited: form.name_edited(text)
            Keys.onPressed: (event) => form.escape_closes(event)
        }
    }

    Loader {
        active: form.name_missing
        visible: active
        x: 24
        y: 66
        sourceComponent: Component { NameRequiredNote {} }
    }

    Text {
        objectName: "new_product_url_label"
        x: 24
        y: 76
        text: "Shopify product URL (optional)"
        textFormat: Text.PlainText
        color: Theme.secondary_text
        font.pixelSize: Theme.font_caption
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        objectName: "new_product_url_box"
        x: 24
        y: 96
        width: Theme.lookup_content_width
        height: Theme.lookup_field_height
        color: Theme.input_box
        border.width: 1
        border.color: Theme.quiet_outline
        radius: Theme.radius_input

        TextInput {
            id: url_input
            objectName: "new_product_url_input"
            x: Theme.lookup_input_inset
            y: 0
            width: Theme.lookup_content_width - 2 * Theme.lookup_input_inset
            height: Theme.lookup_field_height
            text: form.url_text
            color: Theme.primary_text
            font.pixelSize: Theme.font_body
            verticalAlignment: TextInput.AlignVCenter
            selectionColor: Theme.text_selection
            selectByMouse: true
            clip: true
            cursorDelegate: Rectangle { width: 1; color: Theme.primary_text; visible: url_input.cursorVisible }
            Accessible.role: Accessible.EditableText
            Accessible.name: ""
            onTextEdited: form.url_edited(text)
            Keys.onPressed: (event) => form.escape_closes(event)
        }
    }

    Loader {
        active: form.fetching_image
        visible: active
        x: 24
        y: 138
        sourceComponent: Component { FetchingImageNote {} }
    }

    Loader {
        active: form.image_url !== "" && !form.fetching_image
        visible: active
        x: 24
        y: 138
        sourceComponent: Component { FetchedImagePlaceholder {} }
    }

    Rectangle {
        objectName: "new_product_create_button"
        x: 24
        y: 184
        width: Theme.new_product_create_width
        height: Theme.new_product_button_height
        radius: Theme.radius_input
        color: create_area.containsMouse ? Theme.accent_hover : Theme.accent

        Text {
            anchors.fill: parent
            text: "Create"
            textFormat: Text.PlainText
            color: Theme.title_text
            font.pixelSize: Theme.font_body
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        MouseArea {
            id: create_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: form.submit()
        }
    }

    Text {
        objectName: "new_product_error_line"
        x: 24
        y: 224
        width: Theme.lookup_content_width
        visible: form.error_text !== ""
        text: form.error_text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Theme.error_text
        font.pixelSize: Theme.font_small
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        objectName: "new_product_back_button"
        x: 112
        y: 184
        width: Theme.new_product_back_width
        height: Theme.new_product_button_height
        radius: Theme.radius_input
        color: back_area.containsMouse ? Theme.quiet_outline : Theme.row_hover

        Text {
            anchors.fill: parent
            text: "Back"
            textFormat: Text.PlainText
            color: Theme.secondary_text
            font.pixelSize: Theme.font_body
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        MouseArea {
            id: back_area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: form.back()
        }
    }
}
