import QtQuick

// Slot of the window for a screen of its own; empty until that screen lands.
Item {
    objectName: "no_search_results_state"
}
