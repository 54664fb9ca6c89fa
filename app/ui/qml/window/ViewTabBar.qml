import QtQuick
import QtQuick.Layouts

// The four view tabs down the left edge. It only shows `current_tab` and
// `tab_switch_flash`; a click raises `tab_clicked` and changes nothing itself.
Rectangle {
    id: bar

    property int current_tab: 0
    property bool tab_switch_flash: false
    signal tab_clicked(int index)

    readonly property var tabs: [
        { glyph: "●", tooltip: "Status Updated", tooltip_width: 110 },
        { glyph: "▶", tooltip: "Ship Date", tooltip_width: 90 },
        { glyph: "👤", tooltip: "Recipient", tooltip_width: 90 },
        { glyph: "📦", tooltip: "Product Shipped", tooltip_width: 120 }
    ]

    objectName: "view_tab_bar"
    width: Theme.tab_width
    height: 688
    color: Theme.base_panel

    Repeater {
        id: tab_repeater
        model: 4

        Rectangle {
            id: tab

            required property int index
            readonly property bool active: bar.current_tab === index
            readonly property bool hovered: click_area.containsMouse

            objectName: "view_tab_" + index
            x: 0
            y: 4 + index * Theme.tab_pitch
            width: Theme.tab_width
            height: Theme.tab_height
            color: active ? (bar.tab_switch_flash ? Theme.tab_flash : Theme.tab_active) : Theme.transparent

            Behavior on color {
                ColorAnimation {
                    duration: Theme.tab_animation_ms
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                }
            }

            Loader {
                objectName: "tab_marker_slot_" + tab.index
                active: tab.active
                sourceComponent: Component {
                    TabActiveMarker {}
                }
            }

            RowLayout {
                width: Theme.tab_width
                height: Theme.tab_height
                spacing: 0

                Text {
                    objectName: "view_tab_glyph_" + tab.index
                    Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
                    Layout.preferredHeight: Theme.tab_height
                    text: bar.tabs[tab.index].glyph
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.font_body
                    font.weight: Theme.weight_tab
                    color: tab.active ? Theme.title_text : Theme.secondary_text
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            MouseArea {
                id: click_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: bar.tab_clicked(tab.index)
            }
        }
    }

    // Tooltips come after the tabs so they draw above the view area's edge.
    Repeater {
        model: 4

        Loader {
            required property int index

            objectName: "tab_tooltip_slot_" + index
            x: 52
            y: 14 + index * Theme.tab_pitch
            // Reading count re-evaluates this once the tabs exist.
            active: tab_repeater.count > index && tab_repeater.itemAt(index).hovered
            sourceComponent: Component {
                TabTooltip {
                    text: bar.tabs[index].tooltip
                    width: bar.tabs[index].tooltip_width
                }
            }
        }
    }
}
