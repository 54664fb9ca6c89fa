import QtQuick
import Parvelo.Core as Core

// The products screen: a named slot in the view area; it draws nothing yet.
Item {
    required property Core.MainWindow shell

    objectName: "products_view"
}
