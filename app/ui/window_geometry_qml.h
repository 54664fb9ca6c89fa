#pragma once
/** The window's sizes and placements as the QML asks for them
 *  (Core.Geometry.toast_x(...) in the module Parvelo.Core), so a screen binds
 *  to the rules in window_geometry.h directly instead of through the
 *  `MainWindow` facade, which keeps the controller's state and callbacks.
 *
 *  No state of its own: each answer depends only on its arguments. The QML
 *  engine makes one per engine on its thread; C++ may make its own anywhere. */
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace parvelo {

class WindowGeometry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Geometry)
    QML_SINGLETON

public:
    explicit WindowGeometry(QObject* parent = nullptr);

    /** The toast's left edge and width; see `toast_geometry`. */
    Q_INVOKABLE int toast_x(bool has_undo, bool is_error) const;
    Q_INVOKABLE int toast_width(bool has_undo, bool is_error) const;
    Q_INVOKABLE int search_box_width(int pending_edit_count) const;
    /** `{x, y, width, height}` of card tile `index`; see `card_tile_placement`. */
    Q_INVOKABLE QVariantMap card_tile_placement(int index, int list_width) const;
    Q_INVOKABLE int card_grid_content_height(int row_count) const;
    Q_INVOKABLE int card_view_height(bool group_cards_view) const;
    /** Content y that shows the end of a card list `content_height` high,
     *  measured against the visible height of the layout `group_cards_view`
     *  picks. */
    Q_INVOKABLE double card_list_end_content_y(double content_height, bool group_cards_view) const;
};

}  // namespace parvelo
