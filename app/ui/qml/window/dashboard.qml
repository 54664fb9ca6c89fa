import QtQuick

// Root file of the UI: the window itself is the MainWindow component.
MainWindow {
}
