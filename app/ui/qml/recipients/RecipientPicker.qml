import QtQuick

// The picker's recipient list: a named slot; it draws nothing yet.
Item {
    objectName: "recipient_picker"
}
