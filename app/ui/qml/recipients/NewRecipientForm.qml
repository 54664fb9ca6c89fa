import QtQuick

// The picker's new-recipient form: a named slot; it draws nothing yet.
Item {
    objectName: "new_recipient_form"
}
