import QtQuick
import Parvelo.Core as Core

// The product detail panel beside the narrowed card grid: a named slot; it draws nothing yet.
Item {
    required property Core.MainWindow shell

    objectName: "product_detail_panel"
}
