import QtQuick

// How many cards the search and filters leave: "1 result", "<n> results".
// Its cell in the search box is always 80 px, so the input keeps its width.
Text {
    property int result_count: 0

    objectName: "result_count_label"
    width: Theme.result_count_width
    height: Theme.header_height
    text: result_count === 1 ? "1 result" : result_count + " results"
    textFormat: Text.PlainText
    color: Theme.secondary_text
    font.pixelSize: Theme.font_small
    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignVCenter
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
