import QtQuick

// The result count of the card list.
Text {
    property int result_count: 0

    objectName: "result_count_label"
    height: Theme.header_height
    text: result_count === 1 ? "1 result" : result_count + " results"
    textFormat: Text.PlainText
    color: Theme.secondary_text
    font.pixelSize: Theme.font_caption
    verticalAlignment: Text.AlignVCenter
}
