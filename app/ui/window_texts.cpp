#include "app/ui/window_texts.h"

namespace parvelo {

std::string connection_status_text(int status) {
    switch (status) {
        case 0:
            return "Not configured";
        case 1:
            return "Connecting...";
        case 2:
            return "Connected";
        case 4:
            return "Connected (no Shopify)";
        default:
            return "Disconnected";
    }
}

std::string connection_status_color(int status) {
    switch (status) {
        case 0:
            return "#666666";
        case 1:
        case 4:
            return "#f0c040";
        case 2:
            return "#4caf50";
        default:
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
