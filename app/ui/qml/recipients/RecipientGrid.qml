import QtQuick
import Parvelo.Core as Core

// The recipients screen's grid: a named slot in the view area; it draws nothing yet.
Item {
    required property Core.MainWindow shell

    objectName: "recipient_grid"
}
