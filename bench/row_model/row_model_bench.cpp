// RowModel<CardData>::set_rows over 10,000 and 50,000 cards, each pass going
// back and forth between two lists: the same list, a reorder (a block of cards
// moved and two cards swapped), and every row changed. The floor beside them
// builds the role map of every row once, what a reset costs at least.
#include "app/ui/row_model.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace parvelo {
namespace {

// Everything follows from the index, so two calls with the same count give equal lists;
// `BM_SetRows` needs this to have only the chosen change between its two lists. Card 13, for
// example, is "In Transit" (13 % 6 = 1), dated "2024-05-13", with purpose "Research".
std::vector<CardData> make_cards(std::size_t count) {
    static const std::array<const char*, 6> statuses{"Unfulfilled", "In Transit", "Delivered", "Returned",
                                                     "Return In Transit", "Not Shipped"};
    std::vector<CardData> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        CardData row;
        row.card_id = "card-" + std::to_string(i);
        row.recipient_name = "Recipient " + std::to_string(i % 997);
        row.email = "person" + std::to_string(i) + "@example.com";
        row.shipment_status = statuses[i % statuses.size()];
        row.shipment_status_date = "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
        row.product_names = {"Headset", "Lens Case"};
        row.product_summary = "Headset, Lens Case";
        row.purpose = (i % 2) ? "Research" : "Outreach";
        row.last_updated_at = static_cast<std::int64_t>(1'700'000'000 + i);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The order is fixed by `BM_SetRows`: it casts the benchmark argument 0, 1 or 2 to this type and
// uses the same number to pick the label.
enum class Change { none, reorder, every_row };

std::vector<CardData> changed(std::vector<CardData> rows, Change change) {
    switch (change) {
        case Change::none:
            break;
        case Change::reorder: {
            const auto n = static_cast<std::ptrdiff_t>(rows.size());
            // With 10,000 rows, rows 1000 to 1099 move to 4900 to 4999 and rows 1100 to 4999 slide
            // up by 100. The swap then exchanges rows 1 and 9998, far outside the block, so the
            // changed positions span nearly the whole list.
            std::rotate(rows.begin() + n / 10, rows.begin() + n / 10 + n / 100, rows.begin() + n / 2);
            std::swap(rows[1], rows[rows.size() - 2]);
            break;
        }
        case Change::every_row:
            for (auto& row : rows) {
                row.shipment_status = "Delivered";
            }
            break;
    }
    return rows;
}

void BM_SetRows(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto change = static_cast<Change>(state.range(1));
    const std::array<std::vector<CardData>, 2> lists{make_cards(count), changed(make_cards(count), change)};
    RowModel<CardData> model;
    // The model starts with list 0 and `next` with 1, so the first timed pass already switches
    // lists.
    model.set_rows(lists[0]);
    std::size_t next = 1;
    for (auto _ : state) {
        state.PauseTiming();
        // `set_rows` is given its rows by move, so each pass needs its own copy; it is made while
        // the timer stands still.
        auto rows = lists[next];
        state.ResumeTiming();
        model.set_rows(std::move(rows));
        next = 1 - next;
    }
    benchmark::DoNotOptimize(model.rowCount());
    static const std::array<const char*, 3> names{"nothing changed", "reorder", "every row changed"};
    state.SetLabel(names[static_cast<std::size_t>(state.range(1))]);
}
BENCHMARK(BM_SetRows)
    ->ArgsProduct({{10'000, 50'000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The maps are built and destroyed inside the timed pass; `reserve` keeps regrowth of the vector
// out of it.
void BM_Baseline_RoleMaps(benchmark::State& state) {
    const auto rows = make_cards(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<QVariantMap> maps;
        maps.reserve(rows.size());
        for (const auto& row : rows) {
            maps.push_back(to_variant_map(row));
        }
        benchmark::DoNotOptimize(maps.data());
    }
}
BENCHMARK(BM_Baseline_RoleMaps)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parvelo

int main(int argc, char** argv) {
    // Must come before the application object, which chooses the platform plugin when built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
