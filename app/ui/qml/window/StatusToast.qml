import QtQuick

// The one-line status pill above the chip row. The window creates it while
// `toast_visible` is true and places it (its width and x follow the flags,
// Undo first); it shows the message and raises `undo_clicked`.
Item {
    id: toast

    property string text
    property bool is_error: false
    property bool has_undo: false
    signal undo_clicked()

    objectName: "status_toast"
    y: Theme.toast_y
    height: Theme.toast_height

    Rectangle {
        objectName: "status_toast_pill"
        width: toast.width
        height: Theme.toast_height
        radius: Theme.radius_pill
        color: toast.is_error ? Theme.toast_error : Theme.toast_normal

        Loader {
            active: !toast.has_undo
            sourceComponent: Component {
                StatusToastPart {
                    width: toast.width
                    text: toast.text
                }
            }
        }

        Loader {
            active: toast.has_undo
            sourceComponent: Component {
                UndoButton {
                    width: toast.width
                    text: toast.text
                    onUndo_clicked: toast.undo_clicked()
                }
            }
        }
    }
}
