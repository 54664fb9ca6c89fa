#include "app/ui/model_slice.h"

#include "app/ui/row_model.h"
#include "app/ui/row_records.h"
#include "app/ui/testing/model_test_failures.h"
#include "app/ui/testing/qt_app.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace parvelo {
namespace {

// `count` tiles, five a grid row, with a free row above each group of `group` tiles.
std::vector<RecipientTileData> tiles(int count, int group = 1000000) {
    std::vector<RecipientTileData> rows;
    int row = 0;
    for (int i = 0; i < count; ++i) {
        if (i % group == 0) {
            row += i == 0 ? 1 : 2;  // a group starts under its heading row
        } else if ((i % group) % 5 == 0) {
            ++row;
        }
        rows.push_back({"", "A", "name " + std::to_string(i), i % group == 0 ? "A" : "", (i % group) % 5, row, false});
    }
    return rows;
}

class ModelSliceTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::qt_app();
        failures_.emplace();
    }
    void TearDown() override {
        tester_.reset();
        EXPECT_EQ(testing::ModelTestFailures::count(), 0);
        failures_.reset();
    }

    // A slice over `source`, watched by the model tester, showing [from, to).
    void watch(ModelSlice& slice, QAbstractItemModel& source, int from, int to) {
        tester_.emplace(&slice, QAbstractItemModelTester::FailureReportingMode::Warning);
        slice.set_source(&source);
        slice.set_from(from);
        slice.set_to(to);
    }

    // The names the slice shows, read through its roles.
    static std::vector<std::string> names(const ModelSlice& slice) {
        const int role = slice.roleNames().key("name");
        std::vector<std::string> shown;
        for (int i = 0; i < slice.rowCount(); ++i) shown.push_back(slice.data(slice.index(i), role).toString().toStdString());
        return shown;
    }
    static std::vector<std::string> names_of(int first, int last) {
        std::vector<std::string> expected;
        for (int i = first; i < last; ++i) expected.push_back("name " + std::to_string(i));
        return expected;
    }

private:
    std::optional<testing::ModelTestFailures> failures_;
    std::optional<QAbstractItemModelTester> tester_;
};

TEST_F(ModelSliceTest, AMovedRangeSignalsOnlyTheRowsThatEnterAndLeave) {
    RowModel<RecipientTileData> source;
    source.set_rows(tiles(100));
    ModelSlice slice;
    watch(slice, source, 10, 20);
    EXPECT_EQ(names(slice), names_of(10, 20));
    EXPECT_EQ(slice.data(slice.index(0), slice.roleNames().key("source_row")).toInt(), 10);

    QSignalSpy inserted(&slice, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&slice, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&slice, &QAbstractItemModel::modelReset);
    slice.set_from(15);  // five leave at the start
    slice.set_to(27);    // seven enter at the end
    EXPECT_EQ(names(slice), names_of(15, 27));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 4);
    ASSERT_EQ(inserted.size(), 1);  // after the five left: rows 5 to 11 of the slice
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(inserted[0][2].toInt(), 11);
    slice.set_from(12);  // back up: three enter at the start
    slice.set_to(18);    // nine leave at the end
    EXPECT_EQ(names(slice), names_of(12, 18));
    EXPECT_EQ(inserted.size(), 2);
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(reset.size(), 0);

    // Past the end and before the start the range is cut to the source's
    // rows; a jump past the shown rows shows the new ones.
    slice.set_from(-40);
    slice.set_to(3);
    EXPECT_EQ(names(slice), names_of(0, 3));
    slice.set_from(60);
    slice.set_to(70);
    EXPECT_EQ(names(slice), names_of(60, 70));
    slice.set_from(95);
    slice.set_to(400);
    EXPECT_EQ(names(slice), names_of(95, 100));
    slice.set_to(90);
    EXPECT_EQ(slice.count(), 0);
}

TEST_F(ModelSliceTest, APositionRoleTakesTheRowsWhosePositionIsInTheRange) {
    RowModel<RecipientTileData> source;
    // Groups of 7: rows 1 (5 tiles), 2 (2 tiles), 4 (5), 5 (2), 7 (5)...
    source.set_rows(tiles(70, 7));
    ModelSlice slice;
    slice.set_position_role(QStringLiteral("row"));
    watch(slice, source, 2, 5);  // rows 2 and 4; 3 is a heading row with no tile
    EXPECT_EQ(names(slice), names_of(5, 12));
    slice.set_from(3);
    slice.set_to(4);
    EXPECT_EQ(slice.count(), 0);
    slice.set_from(-5);
    slice.set_to(2);
    EXPECT_EQ(names(slice), names_of(0, 5));
    slice.set_from(25);  // the last two groups, rows 25 and 26, 28 and 29
    slice.set_to(1000);
    EXPECT_EQ(names(slice), names_of(56, 70));
    const int last_row = source.rows().back().row;
    EXPECT_EQ(slice.data(slice.index(slice.count() - 1), slice.roleNames().key("row")).toInt(), last_row);
    EXPECT_EQ(slice.data(slice.index(slice.count() - 1), slice.roleNames().key("source_row")).toInt(), 69);

    // A role the source lacks shows nothing rather than every row.
    slice.set_position_role(QStringLiteral("no_such_role"));
    EXPECT_EQ(slice.count(), 0);
}

TEST_F(ModelSliceTest, TheSourcesNewRowsAreShownOnceTheSourceStands) {
    RowModel<RecipientTileData> source;
    source.set_rows(tiles(50));
    ModelSlice slice;
    watch(slice, source, 0, 10);
    QSignalSpy reset(&slice, &QAbstractItemModel::modelReset);

    // Every other tile goes: many runs of removal in the source, one reset here.
    std::vector<RecipientTileData> kept;
    for (int i = 0; i < 50; i += 2) kept.push_back(tiles(50)[static_cast<std::size_t>(i)]);
    source.set_rows(kept);
    QCoreApplication::processEvents();
    EXPECT_EQ(reset.size(), 1);
    std::vector<std::string> expected;
    for (int i = 0; i < 20; i += 2) expected.push_back("name " + std::to_string(i));
    EXPECT_EQ(names(slice), expected);

    // A value changed in place reaches the slice's row at once.
    QSignalSpy changed(&slice, &QAbstractItemModel::dataChanged);
    auto renamed = source.rows()[3];
    renamed.name = "renamed";
    source.set_row(3, renamed);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(names(slice)[3], "renamed");
    // One outside the range signals nothing.
    auto far = source.rows()[20];
    far.name = "far";
    source.set_row(20, far);
    EXPECT_EQ(changed.size(), 1);

    source.set_rows({});
    QCoreApplication::processEvents();
    EXPECT_EQ(slice.count(), 0);
}

}  // namespace
}  // namespace parvelo
