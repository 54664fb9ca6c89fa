import QtQuick

// Slot of the settings dialog: a full-window element that always exists (its
// panel comes with the settings screen). The window forwards its callbacks.
Item {
    property var shell
    signal save_settings()
    signal cancel_settings()
    signal save_discord_token()
    signal clear_discord_token()
    signal clear_shopify_token()

    objectName: "settings_dialog"
    x: 0
    y: 0
    width: Theme.window_width
    height: Theme.window_height
}
