#include "app/ui/window_geometry.h"
#include "app/ui/window_texts.h"

#include <gtest/gtest.h>

#include "app/ui/testing/window_rule_cases.h"

#include <string>
#include <vector>

namespace parvelo {
namespace {

TEST(ConnectionStatus, TextAndDotByCode) {
    for (const auto& c : window_rule_cases::connection_status) {
        EXPECT_EQ(connection_status_text(c.status), c.text) << c.status;
        EXPECT_EQ(connection_status_color(c.status), c.color) << c.status;
    }
}

TEST(Header, PendingEditsTextAndSearchWidth) {
    for (const auto& c : window_rule_cases::pending_edits) {
        if (c.text != nullptr) {
            EXPECT_EQ(pending_edits_text(c.count), c.text) << c.count;
        }
        EXPECT_EQ(search_box_width(c.count), c.search_width) << c.count;
    }
}

}  // namespace
}  // namespace parvelo
