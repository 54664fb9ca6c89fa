import QtQuick

// The one-line status pill above the chip row. It exists only while
// `toast_visible` is true; its width and x follow the flags (Undo first).
Item {
    id: toast

    property var shell

    objectName: "status_toast"
    x: shell.toast_x(shell.toast_has_undo, shell.toast_is_error)
    y: Theme.toast_y
    width: shell.toast_width(shell.toast_has_undo, shell.toast_is_error)
    height: Theme.toast_height

    Rectangle {
        objectName: "status_toast_pill"
        width: toast.width
        height: Theme.toast_height
        radius: Theme.radius_pill
        color: toast.shell.toast_is_error ? Theme.toast_error : Theme.toast_normal

        Loader {
            active: !toast.shell.toast_has_undo
            sourceComponent: Component {
                StatusToastPart {
                    width: toast.width
                    text: toast.shell.toast_text
                }
            }
        }

        Loader {
            active: toast.shell.toast_has_undo
            sourceComponent: Component {
                UndoButton {
                    width: toast.width
                    text: toast.shell.toast_text
                    onUndo_clicked: toast.shell.undo_clicked()
                }
            }
        }
    }
}
