// A list of shared records: an edit through one list never changes a record
// another list holds, on this thread or on another one reading it meanwhile.
#include "app/ui/shared_rows.h"

#include "app/ui/row_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace parvelo {
namespace {

using CardRows = SharedRows<CardData>;

CardRows two_cards() {
    std::vector<CardData> rows(2);
    rows[0].card_id = "c0";
    rows[0].note = "first note";
    rows[1].card_id = "c1";
    return CardRows(std::move(rows));
}

struct Edit {
    const char* name;
    std::function<void(CardRows&, std::size_t, const std::function<void(CardData&)>&)> run;
};

const std::vector<Edit> edits = {
    {"update", [](CardRows& rows, std::size_t i, const auto& edit) { (void)rows.update(i, edit); }},
    {"edit_unshared", [](CardRows& rows, std::size_t i, const auto& edit) { rows.edit_unshared(i, edit); }},
};

void PrintTo(const Edit& edit, std::ostream* out) { *out << edit.name; }

class SharedRowsEdit : public ::testing::TestWithParam<Edit> {};

TEST_P(SharedRowsEdit, LeavesTheRecordAnotherListHoldsAsItWas) {
    CardRows edited = two_cards();
    const CardRows other = edited;
    GetParam().run(edited, 0, [](CardData& row) { row.note = "second note"; });
    EXPECT_EQ(edited[0].note, "second note");
    EXPECT_EQ(other[0].note, "first note");
    EXPECT_NE(edited.ref(0), other.ref(0));
    // The row not edited is still the one record both lists hold.
    EXPECT_EQ(edited.ref(1), other.ref(1));
}

TEST_P(SharedRowsEdit, ChangesARecordNoOtherListHolds) {
    CardRows edited = two_cards();
    GetParam().run(edited, 0, [](CardData& row) { row.note = "second note"; });
    EXPECT_EQ(edited[0].note, "second note");
    EXPECT_EQ(edited[1].note, "");
}

// The records are read on another thread without a lock (the sync thread
// builds a result over the window's list): the edits on this thread must
// never write a record that thread reads. ThreadSanitizer sees a write into
// it; without it the reader sees the text change.
TEST_P(SharedRowsEdit, AListReadOnAnotherThreadNeverSeesAnEditMadeThroughAnother) {
    CardRows edited = two_cards();
    const CardRows read_there = edited;
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::atomic<int> changes_seen{0};
    std::thread reader([&] {
        reading.store(true);
        while (!done.load()) {
            if (read_there[0].note != "first note") changes_seen.fetch_add(1);
        }
    });
    while (!reading.load()) std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
        GetParam().run(edited, 0, [i](CardData& row) { row.note = "note " + std::to_string(i); });
    }
    done.store(true);
    reader.join();
    EXPECT_EQ(changes_seen.load(), 0);
    EXPECT_EQ(read_there[0].note, "first note");
    EXPECT_EQ(edited[0].note, "note 1999");
}

INSTANTIATE_TEST_SUITE_P(Edits, SharedRowsEdit, ::testing::ValuesIn(edits),
                         [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace parvelo
