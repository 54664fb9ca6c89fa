#include "app/ui/window_geometry.h"
#include "app/ui/window_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/testing/window_rule_cases.h"

namespace parvelo {
namespace {

TEST(ConnectionStatus, TextAndDotByCode) {
    for (const auto& c : testing::connection_status_cases) {
        EXPECT_EQ(connection_status_text(c.status), c.text) << c.status;
        EXPECT_EQ(connection_status_color(c.status), c.color) << c.status;
    }
}

TEST(Header, PendingEditsTextAndSearchWidth) {
    for (const auto& c : testing::pending_edits_cases) {
        if (c.text != nullptr) {
            EXPECT_EQ(pending_edits_text(c.count), c.text) << c.count;
        }
        EXPECT_EQ(search_box_width(c.count), c.search_width) << c.count;
    }
}

}  // namespace
}  // namespace parvelo
