import QtQuick

// Slot of the window for a screen of its own; it draws nothing yet.
Item {
    objectName: "archived_results_footer"
}
