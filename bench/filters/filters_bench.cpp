// apply_filters over 1,000, 10,000 and 50,000 cards on each tab with a search
// text, against a baseline that only lower-cases the same names, keeps those
// containing the search and sorts them: a filter pass should stay within a
// few times the baseline at every size. Run with 2>/dev/null: apply_filters
// logs three lines a pass.
#include "app/dashboard/card_filters.h"
#include "common/text/case.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/dashboard_context.h"
#include "app/ui/main_window.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <map>
#include <random>

namespace parvelo {
namespace {

// Must be lower case: the baseline looks for it in lower-cased names, so "An" would match nothing.
// It hits names such as "Hana Berg" and "Nils Jansen".
const std::string search = "an";

// The generator has a fixed seed, so each run of the same build works on the same cards. A draw
// added or removed in the loop shifts every later value, and timings from before and after are
// then not over the same data.
std::vector<CardSnapshot> make_snapshots(std::size_t card_count) {
    static const std::array<const char*, 16> first{"Anna",  "Bram", "Chloé", "Dev",   "Elif",  "Farid",
                                                   "Greta", "Hana", "Ivan",  "Jonas", "Karin", "Liam",
                                                   "Mona",  "Nils", "Oskar", "Zoë"};
    static const std::array<const char*, 12> last{"Andersen", "Berg",   "Costa",  "Duval",  "Eklund", "Fischer",
                                                  "Garcia",   "Hansen", "Ishida", "Jansen", "Kowal",  "Larsen"};
    static const std::array<const char*, 8> products{"Headset", "Vision Kit Pro", "Lens Case", "Cable",
                                                     "Frame Mini", "Dock", "Strap", "Charger"};
    static const std::array<const char*, 5> statuses{"Unfulfilled", "In Transit", "Delivered", "Returned",
                                                     "Return In Transit"};
    std::mt19937 random(7);
    std::vector<CardSnapshot> snapshots;
    snapshots.reserve(card_count);
    for (std::size_t i = 0; i < card_count; ++i) {
        CardSnapshot snapshot;
        snapshot.card_id = "card-" + std::to_string(i);
        snapshot.recipient_name = std::string(first[random() % first.size()]) + " " + last[random() % last.size()];
        snapshot.shipment_status = statuses[random() % statuses.size()];
        // Months 1 to 9 and days 10 to 19 give a valid date of fixed width: draws of 4 and 7 make
        // "2024-05-17".
        snapshot.shipment_status_date = "2024-0" + std::to_string(1 + random() % 9) + "-1" + std::to_string(random() % 10);
        // None, one or two products. The count is drawn once, in the loop's first part; in the
        // condition it would be drawn again on each turn.
        for (std::size_t p = 0, n = random() % 3; p < n; ++p) snapshot.product_names.push_back(products[random() % products.size()]);
        // Only 500 ids, so at 50,000 cards about 100 share a product and the product grid has real
        // groups to form.
        snapshot.product_refs = {{"prod-" + std::to_string(random() % 500), std::nullopt}};
        snapshot.purpose = (random() % 2) ? "Research" : "Outreach";
        snapshot.last_updated_at = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + random() % 100'000));
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

// Builds each size once and keeps it. `made` is true only when the key is new, and a std::map
// never moves its elements, so references handed out stay valid when another size is added.
const std::vector<CardSnapshot>& snapshots(std::size_t card_count) {
    static std::map<std::size_t, std::vector<CardSnapshot>> by_count;
    auto [at, made] = by_count.try_emplace(card_count);
    if (made) at->second = make_snapshots(card_count);
    return at->second;
}

// Same cache as `snapshots`, over the rows built from them.
const std::vector<CardData>& cards(std::size_t card_count) {
    static std::map<std::size_t, std::vector<CardData>> by_count;
    auto [at, made] = by_count.try_emplace(card_count);
    if (made) {
        at->second = collect_card_data(build_card_rows(snapshots(card_count), "shop", std::chrono::system_clock::now(),
                                                       [](const std::string&) { return std::nullopt; }));
    }
    return at->second;
}

// Each size of the card list, and each tab at each size.
void sizes(benchmark::internal::Benchmark* bench) {
    for (const std::int64_t count : {1'000, 10'000, 50'000}) bench->Arg(count);
}
// The mode is `range(0)` and the count `range(1)`; `sizes` passes the count as `range(0)`.
void tabs_and_sizes(benchmark::internal::Benchmark* bench) {
    for (const std::int64_t count : {1'000, 10'000, 50'000}) {
        for (std::int64_t mode = 0; mode <= 3; ++mode) bench->Args({mode, count});
    }
}

TabState searching_tab(int mode) {
    TabState tab;
    tab.search_text = search;
    if (mode >= 2) tab.detail_open = false;  // the grid tabs show their grid
    return tab;
}

// The floor: lower-case each name, keep those that contain the search, sort them.
void BM_Baseline_LowerMatchSort(benchmark::State& state) {
    std::vector<std::string> names;
    // The names are copied out before the loop, so the baseline times no access to the rows.
    for (const auto& row : cards(static_cast<std::size_t>(state.range(0)))) names.push_back(row.recipient_name);
    for (auto _ : state) {
        std::vector<std::string> kept;
        for (const auto& name : names) {
            auto lower = unicode_lower(name);
            if (lower.find(search) != std::string::npos) kept.push_back(std::move(lower));
        }
        std::sort(kept.begin(), kept.end());
        benchmark::DoNotOptimize(kept.data());
    }
}
BENCHMARK(BM_Baseline_LowerMatchSort)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The filter logic on ready views (search, status, purpose, archive, sort, grids).
void BM_FilterViews(benchmark::State& state) {
    // Relies on the `ViewMode` values 0 to 3 being the modes that `tabs_and_sizes` passes.
    const auto mode = static_cast<ViewMode>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    std::vector<CardView> views;
    for (std::size_t i = 0; i < cards(count).size(); ++i) {
        views.push_back(card_view_from_card_data(cards(count)[i]));
        // Pairs row and snapshot by position, so the rows must keep the order and number of the
        // snapshots.
        views.back().product_refs = snapshots(count)[i].product_refs;
    }
    const auto tab = searching_tab(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto outcome = filter_views(views, tab, mode);
        benchmark::DoNotOptimize(outcome.shown.data());
    }
    state.SetLabel(view_mode_name(mode));
}
BENCHMARK(BM_FilterViews)->Apply(tabs_and_sizes)->Unit(benchmark::kMillisecond);

// The whole apply_filters: rows to views, the filters, and the window's models
// (a pass that changes nothing: the models compare and notify nobody).
void BM_ApplyFilters(benchmark::State& state) {
    // Declared before the context, which gets only a weak handle: the window has to live through
    // every pass.
    MainWindow window;
    DashboardContext context;
    context.window = window.weak_handle();
    const auto count = static_cast<std::size_t>(state.range(1));
    context.card_list.all_cards = cards(count);
    for (const auto& snapshot : snapshots(count)) context.card_list.product_refs[snapshot.card_id] = snapshot.product_refs;
    // The tab is selected first, because the next line writes into the state of whichever tab is
    // current.
    context.state.select_tab(static_cast<int>(state.range(0)));
    context.state.current_tab_state() = searching_tab(static_cast<int>(state.range(0)));
    // One untimed pass fills the models, so the timed passes find them already up to date.
    apply_filters(context);
    for (auto _ : state) apply_filters(context);
    state.SetLabel(view_mode_name(context.state.current_tab));
}
BENCHMARK(BM_ApplyFilters)->Apply(tabs_and_sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parvelo

int main(int argc, char** argv) {
    // Has to be set before the application object is built, since Qt picks its platform plugin
    // there. With "offscreen" the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
