#include "app/ui/window_geometry.h"
#include "app/ui/window_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvelo {
namespace {

TEST(ConnectionStatus, TextAndDotByCode) {
    struct Case {
        int status;
        const char* text;
        const char* color;
    };
    const std::vector<Case> cases = {
        {0, "Not configured", "#666666"},
        {1, "Connecting...", "#f0c040"},
        {2, "Connected", "#4caf50"},
        {3, "Disconnected", "#e05050"},
        {4, "Connected (no Shopify)", "#f0c040"},
        {5, "Disconnected", "#e05050"},
        {-1, "Disconnected", "#e05050"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connection_status_text(c.status), c.text) << c.status;
        EXPECT_EQ(connection_status_color(c.status), c.color) << c.status;
    }
}

TEST(Header, PendingEditsTextAndSearchWidth) {
    EXPECT_EQ(pending_edits_text(1), "1 edit pending");
    EXPECT_EQ(pending_edits_text(2), "2 edits pending");
    EXPECT_EQ(pending_edits_text(1000), "1000 edits pending");
    EXPECT_EQ(search_box_width(0), 974);
    EXPECT_EQ(search_box_width(-3), 974);
    EXPECT_EQ(search_box_width(1), 816);
}

}  // namespace
}  // namespace parvelo
