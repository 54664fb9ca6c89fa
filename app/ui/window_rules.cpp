/*
 * Holds the main window's rules as plain functions: what a key press does, where cards and the
 * toast sit, which view is shown, and the texts and colours that go with a state. They keep no
 * state and touch no window, so the same arguments give the same answer. The card functions share
 * one set of measures, a 12 gap and a 208 row pitch, and must be changed together.
 */
#include "app/ui/window_rules.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace parvelo {
namespace {

// Qt gives every key without a printable meaning (Escape, Tab, arrows, Home,
// Page Up, F1..F35, the modifiers, media keys) a code at or above this value.
constexpr int first_special_key = 0x01000000;

bool is_text(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned) {
            return false;
        }
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    return graphemes.toNextBoundary() > 0;
}

}  // namespace

KeyAction classify_key(const KeyPress& press, const KeyContext& context) {
    // The fixed keys are settled before focus, overlays or modifiers are looked at, so F5
    // refreshes even with the lookup open. Moving the check below above this switch would end
    // that.
    switch (press.key) {
        case Qt::Key_Up:
            return KeyAction::PreviousTab;
        case Qt::Key_Down:
            return KeyAction::NextTab;
        case Qt::Key_Escape:
            return KeyAction::Escape;
        case Qt::Key_Home:
            return KeyAction::Home;
        case Qt::Key_End:
            return KeyAction::End;
        case Qt::Key_F5:
            return KeyAction::RefreshAll;
        default:
            break;
    }
    if (context.search_has_focus || context.lookup_open || context.settings_open || press.control ||
        press.alt || press.meta) {
        return KeyAction::PassOn;
    }
    // The code is tested as well as the text because a special key may still carry text, such as a
    // private-use character on an arrow key.
    if (press.key >= first_special_key || !is_text(press.text)) {
        return KeyAction::PassOn;
    }
    return KeyAction::TypeToSearch;
}

int card_view_height(bool group_cards_view) { return group_cards_view ? 596 : 628; }

double card_list_end_content_y(double content_height, double visible_height) {
    // Content shorter than the view stays at the top: 220 - 628 is negative and becomes 0, while
    // 1000 - 628 gives 372.
    return std::max(0.0, content_height - visible_height);
}

int card_list_width(bool product_detail_open, bool grid_view) {
    return product_detail_open && !grid_view ? 798 : 1128;
}

TilePlacement card_tile_placement(int index, int list_width) {
    // The 48 is four gaps of 12: both edges and the two between columns. At width 1128 a tile is
    // 360 wide, so index 7 (column 1, row 2) sits at x = 12 + 372 = 384 and y = 12 + 416 = 428.
    // Any remainder of the division is left at the right edge.
    const int width = (list_width - 48) / 3;
    const int column = index % 3;
    const int row = index / 3;
    return TilePlacement{12 + column * (width + 12), 12 + row * 208, width, 196};
}

int card_grid_content_height(int row_count) {
    // Adding 2 before dividing rounds up to whole rows: 4 cards make 2 rows, 428 high. A negative
    // count is taken as 0 and leaves 12.
    const int rows = (std::max(row_count, 0) + 2) / 3;
    return rows * 208 + 12;
}

std::string connection_status_color(int status) {
    switch (status) {
        case connection_status::not_configured:
            return "#666666";
        case connection_status::connecting:
        case connection_status::connected_no_shopify:
            return "#f0c040";
        case connection_status::connected:
            return "#4caf50";
        // Any code not named above gets this colour, so a new status shows it until it has its own
        // case.
        default:
            return "#e05050";
    }
}

ToastGeometry toast_geometry(bool has_undo, bool is_error) {
    // Undo is asked first and wins when both flags are set. In each pair x is (1200 - width) / 2,
    // so the two numbers must change together.
    if (has_undo) {
        return {420, 360};
    }
    if (is_error) {
        return {400, 400};
    }
    return {470, 260};
}

std::string pending_edits_text(int count) {
    // Only exactly 1 is singular; 0 reads "0 edits pending".
    if (count == 1) {
        return "1 edit pending";
    }
    return std::to_string(count) + " edits pending";
}

int search_box_width(int pending_edit_count) { return pending_edit_count > 0 ? 816 : 974; }

ViewArea view_area(bool grid_view, bool recipient_grid_view, bool product_detail_open) {
    // The recipient flag counts only in the grid view and the detail flag only outside it.
    if (grid_view) {
        return recipient_grid_view ? ViewArea::RecipientGrid : ViewArea::ProductsView;
    }
    return product_detail_open ? ViewArea::CardGridWithDetail : ViewArea::CardGrid;
}

}  // namespace parvelo
