/*
 * Checks the header texts and dot colours against shared case tables, printing the code or count
 * of a failing case.
 */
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

TEST(Header, PendingEditsText) {
    for (const auto& c : testing::pending_edits_cases) {
        // A null text means the case expects no string; comparing against it would be undefined.
        if (c.text != nullptr) {
            EXPECT_EQ(pending_edits_text(c.count), c.text) << c.count;
        }
    }
}

}  // namespace
}  // namespace parvelo
