#pragma once
/** The main window's sizes and placements, and the view-area choice: the QML
 * binds to them through `Core.Geometry` (window_geometry_qml.h), and the
 * tests check them here, without font metrics. Pure functions: any thread. */

namespace parvelo {

/** Visible height of the card list: 596 while the breadcrumb bar shows, else 628. */
[[nodiscard]] int card_view_height(bool group_cards_view);

/** Scroll position (content y, 0 at the top) that shows the end of the card
 *  list; content shorter than the view stays at the top. */
[[nodiscard]] double card_list_end_content_y(double content_height, double visible_height);

/** Width of the card grid: 798 beside the product detail panel, else 1128. */
[[nodiscard]] int card_list_width(bool product_detail_open, bool grid_view);

struct TilePlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/** Where card tile `index` sits in a grid `list_width` wide: three columns. */
[[nodiscard]] TilePlacement card_tile_placement(int index, int list_width);

/** Height of the card grid's content for `row_count` cards. */
[[nodiscard]] int card_grid_content_height(int row_count);

struct ToastGeometry {
    int x = 0;
    int width = 0;
};

/** Undo wins over error: an Undo toast is 360 wide whatever its style. */
[[nodiscard]] ToastGeometry toast_geometry(bool has_undo, bool is_error);

/** 974, or 816 while the pending-edits badge shows. */
[[nodiscard]] int search_box_width(int pending_edit_count);

/** What the view area shows. */
enum class ViewArea {
    CardGrid = 0,
    CardGridWithDetail,
    RecipientGrid,
    ProductsView,
};

[[nodiscard]] ViewArea view_area(bool grid_view, bool recipient_grid_view, bool product_detail_open);

}  // namespace parvelo
