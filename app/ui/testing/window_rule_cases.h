/*
 * Pairs inputs with literal expected results for six window rules: connection status, toast, tile
 * placement, view area, pending edits and end offset. Rows are filled by position, inputs first,
 * so reordering a struct's fields means reordering its rows. The tables are inline and const, so
 * all including sources share one unchanging copy.
 */
#pragma once
// The window's rules as tables of literal cases. The rule tests check the
// functions against them and the QML test checks the loaded window against
// the same rows, so the two can never drift apart.
#include "app/ui/window_geometry.h"

#include <vector>

namespace parvelo::testing {

struct ConnectionStatusCase {
    int status;
    const char* text;
    const char* color;
};

// Status -1 lies outside the run 0 to 12 and expects the same text and colour as 3 and 5.
inline const std::vector<ConnectionStatusCase> connection_status_cases = {
    {0, "Not configured", "#666666"},
    {1, "Connecting...", "#f0c040"},
    {2, "Connected", "#4caf50"},
    {3, "Disconnected", "#e05050"},
    {4, "Connected (no Shopify)", "#f0c040"},
    {5, "Disconnected", "#e05050"},
    {6, "GitHub CLI not found: install gh", "#e05050"},
    {7, "GitHub CLI not signed in: run gh auth login", "#e05050"},
    {8, "Shopify orders not read: the shop's pages do not end", "#e05050"},
    {9, "Shopify orders not read: a page took too long", "#e05050"},
    {10, "Could not save to the local database: check the free disk space", "#e05050"},
    {11, "Local database will not open", "#e05050"},
    {12, "Settings file could not be read", "#e05050"},
    {-1, "Disconnected", "#e05050"},
};

struct ToastGeometryCase {
    bool undo;
    bool error;
    int x;
    int width;
    const char* background;  // #aarrggbb
};

// Each toast is centred on x = 600, as in 470 + 260 / 2. Undo sets the width to 360 even for an
// error, while the background follows error alone.
inline const std::vector<ToastGeometryCase> toast_geometry_cases = {
    {false, false, 470, 260, "#e04a7cff"},
    {false, true, 400, 400, "#ccf0a030"},
    {true, false, 420, 360, "#e04a7cff"},
    {true, true, 420, 360, "#ccf0a030"},
};

struct TilePlacementCase {
    int index;
    int list_width;
    TilePlacement expected;
};

// Three columns with gaps of 12: (1128 - 4 * 12) / 3 = 360 and (798 - 48) / 3 = 250. Index 7 is
// row 2, column 1, so x = 12 + 372 and y = 12 + 2 * 208.
inline const std::vector<TilePlacementCase> tile_placement_cases = {
    {0, 1128, {12, 12, 360, 196}},  {1, 1128, {384, 12, 360, 196}}, {2, 1128, {756, 12, 360, 196}},
    {3, 1128, {12, 220, 360, 196}}, {4, 1128, {384, 220, 360, 196}}, {7, 1128, {384, 428, 360, 196}},
    {0, 798, {12, 12, 250, 196}},   {1, 798, {274, 12, 250, 196}},   {2, 798, {536, 12, 250, 196}},
    {4, 798, {274, 220, 250, 196}}, {5, 798, {536, 220, 250, 196}},
};

struct ViewAreaCase {
    bool grid;
    bool recipient;
    bool detail;
    ViewArea expected;
};

// All eight combinations: without grid only detail decides, with grid only recipient does.
inline const std::vector<ViewAreaCase> view_area_cases = {
    {false, false, false, ViewArea::CardGrid},          {false, true, false, ViewArea::CardGrid},
    {false, false, true, ViewArea::CardGridWithDetail}, {false, true, true, ViewArea::CardGridWithDetail},
    {true, true, false, ViewArea::RecipientGrid},       {true, true, true, ViewArea::RecipientGrid},
    {true, false, false, ViewArea::ProductsView},       {true, false, true, ViewArea::ProductsView},
};

struct PendingEditsCase {
    int count;
    // Check for null before making a string of it.
    const char* text;  // nullptr: no badge
    int search_width;
};

// Zero and negative counts show no badge; a badge narrows the search box by 158.
inline const std::vector<PendingEditsCase> pending_edits_cases = {
    {0, nullptr, 974},
    {-3, nullptr, 974},
    {1, "1 edit pending", 816},
    {2, "2 edits pending", 816},
    {1000, "1000 edits pending", 816},
};

struct EndOffsetCase {
    double content;
    bool group;
    // Content less 628, or less 596 in a group, and never below 0: 636 gives 8 or 40.
    double expected;
};

// Content heights that a card grid has (12 + 208 per row of three) come
// first; the QML test can only play those.
inline const std::vector<EndOffsetCase> end_offset_cases = {
    {1468, false, 840}, {1468, true, 872}, {636, false, 8}, {636, true, 40}, {220, false, 0}, {12, true, 0},
    {1000, false, 372}, {1000, true, 404}, {628, false, 0}, {597, true, 1},
};

}  // namespace parvelo::testing
