/*
 * Forwards the QML's layout questions to the free functions of the parvelo namespace and reshapes
 * their structs into single ints or a map that QML can read. No rule is worked out here, so QML
 * and C++ get the same numbers.
 */
#include "app/ui/window_geometry_qml.h"

#include "app/ui/window_geometry.h"

namespace parvelo {

WindowGeometry::WindowGeometry(QObject* parent) : QObject(parent) {}

int WindowGeometry::toast_x(bool has_undo, bool is_error) const { return toast_geometry(has_undo, is_error).x; }

int WindowGeometry::toast_width(bool has_undo, bool is_error) const {
    return toast_geometry(has_undo, is_error).width;
}

int WindowGeometry::search_box_width(int pending_edit_count) const {
    // The parvelo:: prefix is required: the member of the same name hides the free function, so an
    // unqualified call would be this method calling itself.
    return parvelo::search_box_width(pending_edit_count);
}

QVariantMap WindowGeometry::card_tile_placement(int index, int list_width) const {
    const auto tile = parvelo::card_tile_placement(index, list_width);
    return {{QStringLiteral("x"), tile.x},
            {QStringLiteral("y"), tile.y},
            {QStringLiteral("width"), tile.width},
            {QStringLiteral("height"), tile.height}};
}

int WindowGeometry::card_grid_content_height(int row_count) const {
    return parvelo::card_grid_content_height(row_count);
}

int WindowGeometry::card_view_height(bool group_cards_view) const {
    return parvelo::card_view_height(group_cards_view);
}

double WindowGeometry::card_list_end_content_y(double content_height, bool group_cards_view) const {
    // The flag becomes a visible height first: 1000 of content in the group view gives 1000 - 596
    // = 404.
    return parvelo::card_list_end_content_y(content_height, parvelo::card_view_height(group_cards_view));
}

}  // namespace parvelo
