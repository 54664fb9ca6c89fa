#include "app/data_client.h"

#include <vector>

#include <gtest/gtest.h>

namespace parvelo {
namespace {

// The kind is what handlers act on, so it must survive the trip from the
// entity store unchanged whatever the text says; the text stays the store's
// diagnostic form that the window shows.
TEST(EditErrorOf, KeepsTheStoreKindAndItsDiagnosticText) {
    struct Case {
        EntityStoreError store;
        EditError expected;
    };
    const std::vector<Case> cases = {
        {{EntityStoreErrorKind::Conflict, "item x version conflict: expected 5 got 3"},
         {EditError::Kind::Conflict, R"(Conflict("item x version conflict: expected 5 got 3"))"}},
        {{EntityStoreErrorKind::NotFound, "item conflict-7 not found"},
         {EditError::Kind::NotFound, R"(NotFound("item conflict-7 not found"))"}},
        {{EntityStoreErrorKind::Unavailable, "conflict"}, {EditError::Kind::Failed, R"(Unavailable("conflict"))"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edit_error_of(c.store), c.expected) << c.store.text;
    }
}

}  // namespace
}  // namespace parvelo
