import QtQuick
import QtQuick.Layouts
import Parvelo.Core as Core

// The settings dialog over the whole window: store slug, Project URL, the
// Shopify and Discord token sections, Cancel and "Save Settings". It reads and
// writes the window's settings properties and raises its five callbacks; its
// own state is the three flags below, which outlive the visible content.
DialogScope {
    id: dialog

    required property Core.MainWindow shell

    // "Clear" pressed once, waiting for "Confirm Clear".
    property bool shopify_confirm_clear: false
    property bool discord_confirm_clear: false
    // A Discord bot token is being typed.
    property bool discord_token_editing: false

    signal save_settings()
    signal cancel_settings()
    signal save_discord_token()
    signal clear_discord_token()
    signal clear_shopify_token()

    objectName: "settings_dialog"
    open: shell.settings_open
    // The keys are the dialog's own while no field has them, also after a
    // save that left it open.
    onEscape_key: dialog.reset_and_cancel()
    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height

    // Cancel, the backdrop and Escape on the dialog itself forget what was
    // being typed or armed before the window's cancel runs.
    function reset_and_cancel() {
        dialog.shell.shopify_token_editing = false
        dialog.shopify_confirm_clear = false
        dialog.shell.shopify_token_input = ""
        dialog.discord_token_editing = false
        dialog.discord_confirm_clear = false
        dialog.shell.discord_token_input = ""
        dialog.cancel_settings()
    }

    function save_clicked() {
        if (!dialog.shell.settings_saving)
            dialog.save_settings()
    }

    Loader {
        objectName: "settings_content_slot"
        anchors.fill: parent
        active: dialog.shell.settings_open
        sourceComponent: Component {
            Rectangle {
                id: backdrop
                objectName: "settings_backdrop"
                x: 0
                y: 0
                width: dialog.width
                height: dialog.height
                color: Theme.dialog_backdrop

                readonly property bool shopify_box_shown: !dialog.shell.shopify_token_configured
                                                          || dialog.shell.shopify_token_editing
                readonly property bool discord_none_shown: !dialog.shell.discord_token_configured
                                                           && !dialog.discord_token_editing
                readonly property bool discord_stored_shown: dialog.shell.discord_token_configured
                                                             && !dialog.discord_token_editing

                Timer {
                    objectName: "shopify_confirm_timer"
                    interval: 3000
                    running: dialog.shopify_confirm_clear
                    onTriggered: dialog.shopify_confirm_clear = false
                }

                Timer {
                    objectName: "discord_confirm_timer"
                    interval: 3000
                    running: dialog.discord_confirm_clear
                    onTriggered: dialog.discord_confirm_clear = false
                }

                MouseArea {
                    objectName: "settings_backdrop_area"
                    anchors.fill: parent
                    onClicked: dialog.reset_and_cancel()
                }

                FocusScope {
                    id: key_handler
                    objectName: "settings_key_handler"
                    anchors.fill: parent
                    activeFocusOnTab: true
                    Component.onCompleted: forceActiveFocus()
                    Keys.onPressed: (event) => {
                        if (event.text === "\u001b") {
                            event.accepted = true
                            dialog.reset_and_cancel()
                        } else {
                            event.accepted = false
                        }
                    }
                }

                Rectangle {
                    id: panel
                    objectName: "settings_panel"
                    x: (backdrop.width - Theme.settings_panel_width) / 2
                    y: (backdrop.height - Theme.settings_panel_height) / 2
                    width: Theme.settings_panel_width
                    height: Theme.settings_panel_height
                    color: Theme.raised_surface
                    radius: Theme.radius_panel

                    // Clicks on the panel's background never reach the backdrop.
                    MouseArea {
                        anchors.fill: parent
                    }

                    Text {
                        objectName: "settings_title"
                        x: Theme.settings_margin
                        y: 20
                        text: "Settings"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_title
                        font.weight: Theme.weight_bold
                        color: Theme.primary_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        x: Theme.settings_margin
                        y: 60
                        text: "Shopify Store Slug"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.secondary_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    SettingsTextBox {
                        objectName: "store_slug_box"
                        field_name: "store_slug_field"
                        x: Theme.settings_margin
                        y: 78
                        text: dialog.shell.settings_store_slug
                        placeholder: "e.g. my-store"
                        input_enabled: !dialog.shell.settings_saving
                        busy_text: dialog.shell.settings_saving ? "Saving..." : ""
                        onText_edited: (text) => dialog.shell.settings_store_slug = text
                        onEscape_pressed: dialog.cancel_settings()
                    }

                    Text {
                        x: Theme.settings_margin
                        y: 126
                        text: "GitHub Project URL"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.secondary_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    SettingsTextBox {
                        objectName: "project_url_box"
                        field_name: "project_url_field"
                        x: Theme.settings_margin
                        y: 144
                        text: dialog.shell.settings_project_url
                        placeholder: "https://github.com/orgs/my-org/projects/1"
                        input_enabled: !dialog.shell.settings_saving
                        busy_text: dialog.shell.settings_saving ? "Saving..." : ""
                        onText_edited: (text) => dialog.shell.settings_project_url = text
                        onEscape_pressed: dialog.cancel_settings()
                    }

                    Text {
                        objectName: "project_url_hint"
                        x: Theme.settings_margin
                        y: 184
                        width: Theme.settings_content_width
                        height: 28
                        text: "Paste the URL from your GitHub Projects board"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.muted_text
                        wrapMode: Text.WordWrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        x: Theme.settings_margin
                        y: 218
                        text: "Shopify Access Token"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.secondary_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        objectName: "shopify_keyring_note"
                        x: Theme.settings_margin
                        y: 234
                        text: "Stored securely in the system keyring"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.muted_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Loader {
                        objectName: "shopify_token_input_slot"
                        x: Theme.settings_margin
                        y: 252
                        active: backdrop.shopify_box_shown
                        sourceComponent: Component {
                            ShopifyTokenInput {
                                text: dialog.shell.shopify_token_input
                                input_enabled: !dialog.shell.settings_saving
                                busy_text: dialog.shell.settings_saving ? "Saving..." : ""
                                onText_edited: (text) => dialog.shell.shopify_token_input = text
                                onEscape_pressed: dialog.cancel_settings()
                            }
                        }
                    }

                    Loader {
                        objectName: "shopify_token_status_row_slot"
                        x: Theme.settings_margin
                        y: 252
                        active: !backdrop.shopify_box_shown
                        sourceComponent: Component {
                            ShopifyTokenStatusRow {
                                confirm_clear: dialog.shopify_confirm_clear
                                onChange_token: {
                                    dialog.shell.shopify_token_editing = true
                                    dialog.shell.shopify_token_input = ""
                                }
                                onClear_clicked: {
                                    if (!dialog.shopify_confirm_clear) {
                                        dialog.shopify_confirm_clear = true
                                        return
                                    }
                                    dialog.clear_shopify_token()
                                    dialog.shopify_confirm_clear = false
                                }
                            }
                        }
                    }

                    Text {
                        x: Theme.settings_margin
                        y: 340
                        text: "Discord Bot Token"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.secondary_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Text {
                        objectName: "discord_keyring_note"
                        x: Theme.settings_margin
                        y: 356
                        text: "Stored securely in the system keyring"
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.muted_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }

                    Loader {
                        objectName: "discord_token_hint_slot"
                        x: Theme.settings_margin
                        y: 374
                        active: backdrop.discord_none_shown
                        sourceComponent: Component {
                            DiscordTokenHint {}
                        }
                    }

                    Loader {
                        objectName: "add_token_button_slot"
                        x: Theme.settings_margin
                        y: 394
                        active: backdrop.discord_none_shown
                        sourceComponent: Component {
                            AddTokenButton {
                                onClicked: dialog.discord_token_editing = true
                            }
                        }
                    }

                    Loader {
                        objectName: "discord_token_input_slot"
                        x: Theme.settings_margin
                        y: 374
                        active: dialog.discord_token_editing
                        sourceComponent: Component {
                            DiscordTokenInput {
                                text: dialog.shell.discord_token_input
                                onText_edited: (text) => dialog.shell.discord_token_input = text
                                onEscape_pressed: dialog.cancel_settings()
                            }
                        }
                    }

                    Loader {
                        objectName: "token_edit_actions_slot"
                        x: Theme.settings_margin
                        y: 416
                        active: dialog.discord_token_editing
                        sourceComponent: Component {
                            TokenEditActions {
                                onSave_token: {
                                    dialog.save_discord_token()
                                    dialog.discord_token_editing = false
                                }
                                onDiscard_changes: {
                                    dialog.discord_token_editing = false
                                    dialog.shell.discord_token_input = ""
                                }
                            }
                        }
                    }

                    Loader {
                        objectName: "token_configured_note_slot"
                        x: Theme.settings_margin
                        y: 374
                        active: backdrop.discord_stored_shown
                        sourceComponent: Component {
                            TokenConfiguredNote {}
                        }
                    }

                    Loader {
                        objectName: "discord_token_status_row_slot"
                        x: Theme.settings_margin
                        y: 394
                        active: backdrop.discord_stored_shown
                        sourceComponent: Component {
                            DiscordTokenStatusRow {
                                confirm_clear: dialog.discord_confirm_clear
                                onChange_token: {
                                    dialog.discord_token_editing = true
                                    dialog.shell.discord_token_input = ""
                                }
                                onClear_clicked: {
                                    if (!dialog.discord_confirm_clear) {
                                        dialog.discord_confirm_clear = true
                                        return
                                    }
                                    dialog.clear_discord_token()
                                    dialog.discord_confirm_clear = false
                                }
                            }
                        }
                    }

                    // A message longer than the room down to the buttons (the
                    // unreadable settings file's path and reason) is cut short
                    // there; the window's notice and assistive tools keep it whole.
                    Text {
                        objectName: "settings_message_line"
                        x: Theme.settings_margin
                        // Below the Discord token's Save/Discard row while it shows,
                        // which would otherwise cover the message's first line.
                        y: dialog.discord_token_editing ? 452 : 440
                        width: Theme.settings_content_width
                        height: settings_button_row.y - y
                        visible: dialog.shell.settings_message.length > 0
                        text: dialog.shell.settings_message
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.font_caption
                        color: Theme.error_text
                        wrapMode: Text.WordWrap
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignTop
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: text
                    }

                    RowLayout {
                        id: settings_button_row
                        objectName: "settings_button_row"
                        x: Theme.settings_margin
                        y: 530
                        width: Theme.settings_content_width
                        height: Theme.settings_field_height
                        spacing: 12

                        Item {
                            Layout.fillWidth: true
                        }

                        DialogButton {
                            objectName: "settings_cancel_button"
                            Layout.preferredWidth: 80
                            Layout.preferredHeight: Theme.settings_field_height
                            caption: "Cancel"
                            onClicked: dialog.reset_and_cancel()
                        }

                        DialogButton {
                            objectName: "settings_save_button"
                            Layout.preferredWidth: 120
                            Layout.preferredHeight: Theme.settings_field_height
                            caption: dialog.shell.settings_saving ? "Saving..." : "Save Settings"
                            caption_color: Theme.title_text
                            rest_fill: dialog.shell.settings_saving ? Theme.plain_button_hover : Theme.accent
                            hover_fill: dialog.shell.settings_saving ? Theme.plain_button_hover : Theme.accent_hover
                            border_width: 0
                            onClicked: dialog.save_clicked()
                        }
                    }
                }
            }
        }
    }
}
