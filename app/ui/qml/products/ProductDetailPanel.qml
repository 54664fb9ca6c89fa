import QtQuick
import QtQuick.Layouts
import Parvelo.Core as Core

// The column beside a product's cards: picture and name, the two links, the
// serial units with the new-unit row, and "Archive product" at the bottom.
// Its own state is the new-unit entry; the unit selection and the pending
// flag are the window's, read and written through it, so they outlive the
// panel. Every action raises the window callback of the same name.
Rectangle {
    id: panel

    required property Core.MainWindow shell

    readonly property string product_id: shell.product_detail_id
    readonly property string product_name: shell.product_detail_name
    readonly property bool has_image: shell.product_detail_has_image
    readonly property var product_image: shell.product_detail_image
    readonly property string shopify_url: shell.product_detail_shopify_url
    readonly property string issue_ref: shell.product_detail_issue_ref
    readonly property var units: shell.product_detail_units
    readonly property bool unit_creation_pending: shell.unit_creation_pending
    readonly property int selected_unit_index: shell.selected_group_index
    readonly property string selected_unit_serial: shell.selected_group_key
    // As wide as the panel, or wider when the name holds a word that cannot
    // be wrapped into the name column: the content then scrolls sideways.
    readonly property int content_width: Math.max(width, 2 * Theme.product_panel_margin + Theme.product_picture_size
                                                         + Theme.product_panel_spacing
                                                         + widest_word(product_name))
    readonly property int unit_count: unit_repeater.count
    property bool adding_unit: false
    property string new_unit_serial: ""

    signal archive_product(string product_id)
    signal upload_product_image_clicked(string product_id)
    signal add_unit_to_product(string product_id, string serial)
    signal show_product_cards(string product_id, string serial)
    signal open_product_issue(string product_id)
    signal open_product_page(string product_id)

    onArchive_product: id => panel.shell.archive_product(id)
    onUpload_product_image_clicked: id => panel.shell.upload_product_image_clicked(id)
    onAdd_unit_to_product: (id, serial) => panel.shell.add_unit_to_product(id, serial)
    onShow_product_cards: (id, serial) => panel.shell.show_product_cards(id, serial)
    onOpen_product_issue: id => panel.shell.open_product_issue(id)
    onOpen_product_page: id => panel.shell.open_product_page(id)

    // A click on a unit row: the selected row deselects, any other selects.
    function toggle_unit(index, serial) {
        if (index === selected_unit_index) {
            shell.selected_group_index = -1
            shell.selected_group_key = ""
            show_product_cards(product_id, "")
        } else {
            shell.selected_group_index = index
            shell.selected_group_key = serial
            show_product_cards(product_id, serial)
        }
    }

    function widest_word(text) {
        let widest = 0
        for (const word of text.split(/\s+/))
            widest = Math.max(widest, title_metrics.advanceWidth(word))
        return Math.ceil(widest)
    }

    function open_new_unit_row() {
        if (unit_creation_pending) return
        new_unit_serial = ""
        adding_unit = true
    }

    function submit_new_unit() {
        add_unit_to_product(product_id, new_unit_serial)
        adding_unit = false
        shell.unit_creation_pending = true
    }

    objectName: "product_detail_panel"
    x: Theme.product_panel_x
    y: Theme.product_panel_y
    width: Theme.product_panel_width
    height: shell.group_cards_view ? 584 : 616
    radius: Theme.product_panel_radius
    color: Theme.raised_surface

    FontMetrics {
        id: title_metrics
        font: product_title.font
    }

    Flickable {
        id: scroller

        objectName: "product_detail_scroll"
        x: 0
        y: 0
        width: Theme.product_panel_width
        height: panel.height - 56
        clip: true
        contentWidth: panel.content_width
        contentHeight: Math.max(height, content_column.implicitHeight + 2 * Theme.product_panel_margin)
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: content_column

            objectName: "product_detail_content"
            x: Theme.product_panel_margin
            y: Theme.product_panel_margin
            width: panel.content_width - 2 * Theme.product_panel_margin
            spacing: Theme.product_panel_spacing

            RowLayout {
                objectName: "product_detail_header"
                Layout.fillWidth: true
                Layout.minimumHeight: Theme.product_picture_size
                spacing: Theme.product_panel_spacing

                MouseArea {
                    id: picture_button

                    objectName: "product_picture_button"
                    Layout.preferredWidth: Theme.product_picture_size
                    Layout.preferredHeight: Theme.product_picture_size
                    Layout.alignment: Qt.AlignTop
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: panel.upload_product_image_clicked(panel.product_id)

                    Rectangle {
                        objectName: "product_picture_frame"
                        width: Theme.product_picture_size
                        height: Theme.product_picture_size
                        radius: Theme.product_panel_radius
                        color: picture_button.containsMouse ? Theme.product_picture_hover : Theme.quiet_outline

                        Loader {
                            objectName: "product_picture_slot"
                            active: panel.has_image
                            sourceComponent: Component {
                                ProductDetailImage {
                                    source_url: panel.product_image && panel.product_image.source
                                                ? panel.product_image.source : ""
                                }
                            }
                        }

                        Loader {
                            objectName: "product_picture_placeholder_slot"
                            anchors.fill: parent
                            active: !panel.has_image
                            sourceComponent: Component {
                                ProductImagePlaceholder {}
                            }
                        }

                        Loader {
                            objectName: "selected_unit_badge_slot"
                            active: panel.selected_unit_serial !== ""
                            sourceComponent: Component {
                                SelectedUnitBadge {}
                            }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "product_detail_name_column"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 0

                    Text {
                        id: product_title
                        objectName: "product_detail_title"
                        Layout.fillWidth: true
                        text: panel.product_name
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: Theme.font_title
                        font.weight: Theme.weight_bold
                        color: Theme.primary_text
                        wrapMode: Text.WordWrap
                    }

                    Loader {
                        objectName: "selected_unit_serial_slot"
                        Layout.fillWidth: true
                        active: panel.selected_unit_serial !== ""
                        visible: active
                        sourceComponent: Component {
                            SelectedUnitSerialLabel {
                                serial: panel.selected_unit_serial
                            }
                        }
                    }
                }
            }

            Text {
                objectName: "product_shopify_caption"
                Layout.fillWidth: true
                text: "Shopify:"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.font_small
                color: Theme.secondary_text
            }

            Loader {
                objectName: "view_product_page_link_slot"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.product_link_height
                active: panel.shopify_url !== ""
                visible: active
                sourceComponent: Component {
                    ViewProductPageLink {
                        onClicked: panel.open_product_page(panel.product_id)
                    }
                }
            }

            Loader {
                objectName: "not_linked_label_slot"
                Layout.fillWidth: true
                active: panel.shopify_url === ""
                visible: active
                sourceComponent: Component {
                    NotLinkedLabel {}
                }
            }

            Text {
                objectName: "product_issue_caption"
                Layout.fillWidth: true
                text: "GitHub issue:"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.font_small
                color: Theme.secondary_text
            }

            Loader {
                objectName: "product_issue_link_slot"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.product_link_height
                active: panel.issue_ref !== ""
                visible: active
                sourceComponent: Component {
                    ProductIssueLink {
                        issue_ref: panel.issue_ref
                        onClicked: panel.open_product_issue(panel.product_id)
                    }
                }
            }

            Loader {
                objectName: "not_synced_label_slot"
                Layout.fillWidth: true
                active: panel.issue_ref === ""
                visible: active
                sourceComponent: Component {
                    NotSyncedLabel {}
                }
            }

            RowLayout {
                objectName: "serial_units_heading"
                Layout.fillWidth: true
                Layout.minimumHeight: Theme.unit_add_button_size
                spacing: Theme.product_panel_spacing

                Text {
                    objectName: "serial_units_title"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    text: "Serial Units"
                    textFormat: Text.PlainText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font.pixelSize: Theme.font_small
                    font.weight: Theme.weight_bold
                    color: Theme.product_heading
                    verticalAlignment: Text.AlignVCenter
                }

                Item {
                    objectName: "add_unit_button"
                    Layout.preferredWidth: Theme.unit_add_button_size
                    Layout.preferredHeight: Theme.unit_add_button_size
                    Layout.alignment: Qt.AlignTop
                    opacity: panel.unit_creation_pending ? Theme.unit_add_busy_opacity : 1

                    Rectangle {
                        objectName: "add_unit_button_fill"
                        anchors.fill: parent
                        radius: Theme.product_button_radius
                        color: panel.unit_creation_pending ? Theme.accent_busy : Theme.accent

                        MouseArea {
                            objectName: "add_unit_button_area"
                            anchors.fill: parent
                            cursorShape: panel.unit_creation_pending ? Qt.ArrowCursor : Qt.PointingHandCursor
                            onClicked: panel.open_new_unit_row()
                        }

                        Text {
                            anchors.centerIn: parent
                            text: "+"
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            font.pixelSize: Theme.font_caption
                            color: Theme.title_text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
            }

            Loader {
                objectName: "no_units_state_slot"
                Layout.fillWidth: true
                active: panel.unit_count === 0 && !panel.adding_unit
                visible: active
                sourceComponent: Component {
                    NoUnitsState {
                        width: content_column.width
                    }
                }
            }

            Repeater {
                id: unit_repeater
                model: panel.units

                SerialUnitRow {
                    required property int index
                    required property var record

                    Layout.fillWidth: true
                    Layout.preferredHeight: Theme.unit_row_height
                    unit_index: index
                    serial_id: record.serial_id
                    unit_state: record.state
                    assigned_card_id: record.assigned_card_id
                    selected: index === panel.selected_unit_index
                    onClicked: panel.toggle_unit(index, record.serial_id)
                }
            }

            Loader {
                objectName: "add_serial_unit_row_slot"
                Layout.fillWidth: true
                Layout.preferredHeight: Theme.unit_entry_height
                active: panel.adding_unit
                visible: active
                sourceComponent: Component {
                    AddSerialUnitRow {
                        serial: panel.new_unit_serial
                        onSerial_edited: text => panel.new_unit_serial = text
                        onAccepted: panel.submit_new_unit()
                        onCancelled: panel.adding_unit = false
                    }
                }
            }
        }
    }

    Rectangle {
        objectName: "archive_product_button"
        x: Theme.product_panel_margin
        y: panel.height - Theme.archive_product_bottom
        width: Theme.product_panel_width - 2 * Theme.product_panel_margin
        height: Theme.archive_product_height
        radius: Theme.product_button_radius
        border.width: 1
        border.color: Theme.archive_product
        color: archive_area.pressed ? Theme.archive_product
                                    : archive_area.containsMouse ? Theme.archive_product_hover : Theme.transparent

        Text {
            anchors.fill: parent
            text: "Archive product"
            textFormat: Text.PlainText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.font_caption
            color: archive_area.pressed ? Theme.title_text : Theme.archive_product
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }

        MouseArea {
            id: archive_area
            objectName: "archive_product_area"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.archive_product(panel.product_id)
        }
    }
}
