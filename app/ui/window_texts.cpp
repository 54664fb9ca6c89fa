/*
 * Maps a connection status code to the colour of its dot and an edit count to its header text,
 * keeping no state.
 */
#include "app/ui/window_texts.h"

namespace parvelo {

std::string connection_status_color(int status) {
    switch (status) {
        case connection_status::not_configured:
            return "#666666";
        case connection_status::connecting:
        case connection_status::connected_no_shopify:
            return "#f0c040";
        case connection_status::connected:
            return "#4caf50";
        default:
            // Any other code, even one not yet known here, shows red.
            return "#e05050";
    }
}

std::string pending_edits_text(int count) {
    if (count == 1) {
        return "1 edit pending";
    }
    return std::to_string(count) + " edits pending";
}

}  // namespace parvelo
