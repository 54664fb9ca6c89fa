import QtQuick
import Parvelo.Core as Core

// The product lookup's modal frame. It always exists (the window shows it
// while `lookup_open`), so its focus watch on `lookup_focus_request` is in
// place before the first opening. Its four callbacks are forwarded by the
// window, which adds the card index where needed. The new-product form's
// texts and its "Name required" mark live here, so they outlive the form.
DialogScope {
    id: overlay

    required property Core.MainWindow shell
    property string lookup_create_name: ""
    property string lookup_create_url: ""
    property bool lookup_create_name_missing: false

    signal close_product_lookup()
    signal lookup_search_changed(string text)
    signal lookup_pick_product(string product_id, string name, string image_url)
    signal lookup_create_product(string name, string shopify_url)

    objectName: "product_lookup_overlay"
    open: shell.lookup_open
    onEscape_key: overlay.close_product_lookup()

    Connections {
        target: overlay.shell
        function onLookup_focus_request_changed() {
            if (list_slot.item)
                list_slot.item.focus_search_field()
            else
                lookup_scope.forceActiveFocus()
        }
    }

    Rectangle {
        objectName: "product_lookup_backdrop"
        x: 0
        y: 0
        width: overlay.width
        height: overlay.height
        color: Theme.overlay_backdrop

        MouseArea {
            objectName: "product_lookup_backdrop_area"
            anchors.fill: parent
            onClicked: overlay.close_product_lookup()
        }

        // Enabled only while shown: a hidden overlay keeps no keyboard focus,
        // however it was closed, so Escape then reaches the window.
        FocusScope {
            id: lookup_scope
            objectName: "product_lookup_scope"
            anchors.fill: parent
            enabled: overlay.visible
            focus: true
            activeFocusOnTab: true

            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Escape) {
                    overlay.close_product_lookup()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }

            // Holds the keys for the scope when no field of the lookup has them.
            Item {
                id: lookup_keys
                objectName: "product_lookup_keys"
                focus: true
            }

            // While a field has the keys, a press outside the panel only takes
            // them back to the scope; the next one reaches the backdrop.
            MouseArea {
                objectName: "product_lookup_focus_area"
                anchors.fill: parent
                enabled: !lookup_keys.activeFocus
                onPressed: lookup_keys.forceActiveFocus()
            }

            Rectangle {
                id: dialog
                objectName: "product_lookup_dialog"
                x: (overlay.width - Theme.lookup_panel_width) / 2
                y: (overlay.height - Theme.lookup_panel_height) / 2
                width: Theme.lookup_panel_width
                height: Theme.lookup_panel_height
                color: Theme.raised_surface
                radius: Theme.radius_lookup

                MouseArea {
                    objectName: "product_lookup_panel_area"
                    anchors.fill: parent
                }

                Text {
                    objectName: "product_lookup_title"
                    x: 24
                    y: 20
                    text: "Shipment Product Lookup"
                    textFormat: Text.PlainText
                    color: Theme.title_text
                    font.pixelSize: Theme.font_title
                    font.weight: Theme.weight_title
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    objectName: "product_lookup_subtitle"
                    x: 24
                    y: 46
                    text: "Adding item to " + overlay.shell.lookup_card_label
                    textFormat: Text.PlainText
                    color: Theme.secondary_text
                    font.pixelSize: Theme.font_caption
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Rectangle {
                    objectName: "product_lookup_close"
                    x: 440
                    y: 12
                    width: Theme.lookup_close_size
                    height: Theme.lookup_close_size
                    radius: Theme.radius_lookup_close
                    color: close_area.containsMouse ? Theme.quiet_outline : Theme.transparent

                    Text {
                        anchors.fill: parent
                        text: "X"
                        textFormat: Text.PlainText
                        color: Theme.secondary_text
                        font.pixelSize: Theme.font_body
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "X"
                    }

                    MouseArea {
                        id: close_area
                        objectName: "product_lookup_close_area"
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: overlay.close_product_lookup()
                    }
                }

                Loader {
                    id: list_slot
                    objectName: "product_lookup_list_slot"
                    x: 0
                    y: Theme.lookup_body_y
                    width: Theme.lookup_panel_width
                    height: Theme.lookup_body_height
                    active: !overlay.shell.lookup_create_open
                    sourceComponent: Component {
                        ProductLookupList {
                            products: overlay.shell.lookup_products
                            search_text: overlay.shell.lookup_search_text
                            onClose: overlay.close_product_lookup()
                            onSearch_edited: (text) => {
                                overlay.shell.lookup_search_text = text
                                overlay.lookup_search_changed(text)
                            }
                            onPick: (product_id, name, image_url) =>
                                overlay.lookup_pick_product(product_id, name, image_url)
                            onCreate_new: {
                                overlay.shell.lookup_create_open = true
                                overlay.lookup_create_name = ""
                                overlay.lookup_create_url = ""
                                overlay.lookup_create_name_missing = false
                            }
                        }
                    }
                }

                Loader {
                    objectName: "new_product_form_slot"
                    x: 0
                    y: Theme.lookup_body_y
                    width: Theme.lookup_panel_width
                    height: Theme.lookup_body_height
                    active: overlay.shell.lookup_create_open
                    sourceComponent: Component {
                        NewProductForm {
                            name_text: overlay.lookup_create_name
                            url_text: overlay.lookup_create_url
                            name_missing: overlay.lookup_create_name_missing
                            fetching_image: overlay.shell.lookup_fetching_image
                            image_url: overlay.shell.lookup_image_url
                            error_text: overlay.shell.lookup_error
                            onName_edited: (text) => {
                                overlay.lookup_create_name = text
                                overlay.lookup_create_name_missing = false
                            }
                            onUrl_edited: (text) => overlay.lookup_create_url = text
                            onName_required: overlay.lookup_create_name_missing = true
                            onCreate: (name, shopify_url) => overlay.lookup_create_product(name, shopify_url)
                            onBack: overlay.shell.lookup_create_open = false
                            onClose: overlay.close_product_lookup()
                        }
                    }
                }
            }
        }
    }
}
