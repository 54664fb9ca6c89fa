/*
 * Computes the window's pixel sizes and positions from a few flags and counts, without keeping
 * state. The card functions describe one grid and must change together. The list width feeds tile
 * placement, and the 208 row step sets both tile tops and content height.
 */
#include "app/ui/window_geometry.h"

#include <algorithm>

namespace parvelo {

int card_view_height(bool group_cards_view) { return group_cards_view ? 596 : 628; }

double card_list_end_content_y(double content_height, double visible_height) {
    return std::max(0.0, content_height - visible_height);
}

int card_list_width(bool product_detail_open, bool grid_view) {
    return product_detail_open && !grid_view ? 798 : 1128;
}

TilePlacement card_tile_placement(int index, int list_width) {
    // The 48 is four gaps of 12. Width 1128 gives 360 per tile, so index 4 lands at 384, 220.
    const int width = (list_width - 48) / 3;
    const int column = index % 3;
    const int row = index / 3;
    return TilePlacement{12 + column * (width + 12), 12 + row * 208, width, 196};
}

int card_grid_content_height(int row_count) {
    // Rounds up: 4 cards need 2 rows, height 428.
    const int rows = (std::max(row_count, 0) + 2) / 3;
    return rows * 208 + 12;
}

ToastGeometry toast_geometry(bool has_undo, bool is_error) {
    if (has_undo) {
        return {420, 360};
    }
    if (is_error) {
        return {400, 400};
    }
    return {470, 260};
}

int search_box_width(int pending_edit_count) { return pending_edit_count > 0 ? 816 : 974; }

ViewArea view_area(bool grid_view, bool recipient_grid_view, bool product_detail_open) {
    if (grid_view) {
        return recipient_grid_view ? ViewArea::RecipientGrid : ViewArea::ProductsView;
    }
    return product_detail_open ? ViewArea::CardGridWithDetail : ViewArea::CardGrid;
}

}  // namespace parvelo
