// The real window over a cache of 10,000 cards beside the same window over an
// empty cache, each started in a child process of this program so that both
// run in one go and each has its own peak memory. Each is measured at its
// second start, over the archive file its first start left:
//   start-up   from main() to the first frame that shows cards (any frame for
//              the empty cache): the store read and the card rows (on
//              another thread while the QML window is made), the first
//              filter pass and the first render;
//   keystroke  one character typed into the search box, and one Backspace,
//              to the next frame;
//   sync       one sync result (the same cards, 100 of them with a new status)
//              read from the store and applied on the UI thread, as a result
//              the window wrote under is, and to the next frame; then one
//              built on the sync thread, landing while frames are drawn;
//   tabs       Down to each next tab (ship dates, the recipients' grid, the
//              products' grid), to the next frame;
//   scroll     the slowest of ten steps of one row down the grid, to the
//              next frame.
//   memory     the peak resident memory of the whole run (its sync results
//              land beside the window's cards), and the peak up to the
//              first frame.
// Run offscreen: window_bench sets QT_QPA_PLATFORM=offscreen when it is unset.
// To profile one window: `window_bench --fill-cache DB COUNT`, then
// `window_bench --child DB ARCHIVE` twice (the first leaves the archive file);
// with PARVELO_BENCH_STARTUP_ONLY set, the child stops after the first frame;
// with PARVELO_BENCH_MORE_LANDINGS=N it lands N more sync results at the end,
// each printed as the first is (one landing is too short to sample).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

#include "app/dashboard/dashboard_handlers.h"
#include "app/dashboard/sync_results.h"
#include "app/data_client.h"
#include "app/sync/sync_pass.h"
#include "app/sync/sync_thread.h"
#include "app/ui/main_window.h"
#include "bench/window/child_process.h"
#include "common/log/log_line.h"
#include "platform/heap/heap.h"
#include "platform/tempfiles/private_temp_dir.h"
#include "service/db/sqlite_store.h"

extern char** environ;

namespace parvelo {
namespace {

constexpr int cached_cards = 10'000;
// The shop of the configuration: start-up reads the cache with it and every
// sync result is built with it, as in the program, so a card a pass left
// unchanged keeps its record.
constexpr const char* store_slug = "shop";

[[noreturn]] void die(const std::string& what) {
    log_parts("window_bench: ", what);
    std::exit(1);
}

// The store's cards as the live client lists them; the bench needs nothing else.
class CacheClient final : public DataClient {
public:
    explicit CacheClient(std::shared_ptr<SqliteStore> store) : store_(std::move(store)) {}
    std::vector<CardSnapshot> list_cards() const override { return list_card_snapshots(*store_, holder_); }
    void for_each_card_in_parts(std::size_t parts, const std::function<void(std::size_t, CardSnapshot&&)>& visit,
                                const std::function<void()>& drop) const override {
        for_each_card_snapshot_in_parts(*store_, holder_, parts, visit, drop);
    }
    std::optional<CardSnapshot> card(const std::string& card_id) const override {
        return card_snapshot(*store_, holder_, card_id);
    }
    std::expected<void, std::string> request_sync() override { return {}; }
    std::expected<void, std::string> request_resync() override { return {}; }
    std::expected<std::string, EditError> create_item(const std::string&, const std::string&,
                                                      const std::optional<std::string>&,
                                                      const std::optional<std::string>&) override {
        return std::unexpected(EditError{.kind = EditError::Kind::Failed, .text = "not in the bench"});
    }
    std::expected<void, EditError> deactivate_item(const std::string&) override { return {}; }
    std::expected<void, EditError> update_item_field(const std::string&, const std::string&) override { return {}; }
    std::expected<void, EditError> add_note(const std::string&, const std::string&) override { return {}; }
    std::vector<CatalogItem> search_items(const std::string&) const override { return {}; }
    std::optional<RecipientDetail> recipient_detail(const std::string&) const override { return std::nullopt; }
    std::expected<void, std::string> set_card_products(const std::string&, const std::vector<std::string>&,
                                                       const std::vector<ProductRef>&) override {
        return {};
    }
    std::vector<RecipientOption> recipient_options() const override { return {}; }
    std::expected<std::string, std::string> assign_card_recipient(const std::string&, const std::string&) override {
        return std::unexpected("not used");
    }

private:
    std::shared_ptr<SqliteStore> store_;
    SyncSnapshotHolder holder_;
};

void fill_cache(const std::filesystem::path& path, int count) {
    auto opened = SqliteStore::open(path);
    if (!opened) die(opened.error().debug_text());
    auto store = *opened;
    static const char* first[] = {"Anna", "Bram", "Chloé", "Dev", "Elif", "Farid", "Greta", "Hana",
                                  "Ivan", "Jonas", "Karin", "Liam", "Mona", "Nils", "Oskar", "Zoë"};
    static const char* statuses[] = {"Unfulfilled", "In Transit", "Delivered", "Returned", "Return In Transit"};
    const int recipients = count / 4 + 1;
    for (int r = 0; r < recipients; ++r) {
        Recipient recipient;
        recipient.recipient_id = "recipient-" + std::to_string(r);
        recipient.purpose = r % 2 ? "Research" : "Outreach";
        recipient.purpose_color = r % 2 ? "#2a9d8f" : "#e76f51";
        if (auto written = store->upsert_recipient(recipient); !written) die(written.error().debug_text());
    }
    std::vector<Card> cards;
    for (int i = 0; i < count; ++i) {
        const auto n = std::to_string(i);
        Card card;
        card.card_id = "card-" + n;
        card.recipient_id = "recipient-" + std::to_string(i % recipients);
        card.shopify_order_id = "58" + n;
        card.recipient_name = std::string(first[i % 16]) + " " + n;
        card.email = "person" + n + "@example.com";
        card.shipment_status = statuses[i % 5];
        card.shipment_status_date = "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
        card.last_updated_at = 1767225600 + i;
        card.product_refs_json = R"([{"product_id":"p)" + std::to_string(i % 500) + R"(","serial_id":null}])";
        card.product_names = {"Lens " + std::to_string(i % 40), "Case"};
        card.notes = {{"2026-03-01", "Shipped with tracking " + n}};
        cards.push_back(std::move(card));
    }
    if (auto written = store->save_cards(cards); !written) die(written.error().debug_text());
}

// Waits for the window's next frame; the time it took to come, in ms.
double wait_for_frame(QQuickWindow& view, const std::function<bool()>& done = [] { return true; }) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(120'000, &loop, [&] { die("no frame within two minutes"); });
    view.update();
    loop.exec();
    QObject::disconnect(connection);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QQuickItem* find_item(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (auto* found = find_item(child, name)) return found;
    }
    return nullptr;
}

void type_key(QQuickWindow& view, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &release);
}

double ms_since(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

// What the UI thread has spent so far: its page faults (the kernel handing it
// fresh pages) and its time in the kernel, where a profile of its own
// instructions does not look.
struct ThreadUsage {
    long minor_faults = 0;
    double system_ms = 0;
    double user_ms = 0;
};

ThreadUsage thread_usage() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return {usage.ru_minflt, ms(usage.ru_stime), ms(usage.ru_utime)};
}

void print_usage_since(const char* phase, const ThreadUsage& before) {
    const auto now = thread_usage();
    // The monotonic clock, as `perf record -k mono` stamps its samples.
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    std::cout << phase << "_end_mono_s=" << std::fixed << static_cast<double>(clock.tv_sec) + static_cast<double>(clock.tv_nsec) / 1e9
              << std::defaultfloat << '\n';
    std::cout << phase << "_faults=" << now.minor_faults - before.minor_faults << '\n'
              << phase << "_system_ms=" << now.system_ms - before.system_ms << '\n'
              << phase << "_user_ms=" << now.user_ms - before.user_ms << '\n';
}

// The process's peak resident memory so far, in KiB (0 where unknown): the
// whole run's peak comes from the parent's wait, this one splits off start-up.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return 0;
}

// ---- sync results as the program gets them ----

/** The program's sync thread over the bench's store: its first pass fails at
 *  once (gh signed out); each pass asked for later writes 100 cards with a
 *  new status, as a pass does, and succeeds. Results reach the window
 *  through the window's own receiver; `on_posted` wraps each posted work. */
struct BenchSyncThread {
    std::shared_ptr<SyncThread> thread;
    SyncFlag flag = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<int>> passes = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<double>> build_ms = std::make_shared<std::atomic<double>>(0);
    // Set, the next build is followed by one card written, as when a note is
    // saved while the sync thread builds the result.
    std::shared_ptr<std::atomic<bool>> write_after_build = std::make_shared<std::atomic<bool>>(false);
};

/** One stored card written again with a note added, as saving a note writes it. */
void write_one_card(SqliteStore& store) {
    auto card = store.load_card("card-0");
    if (!card || !*card) die("no card-0 to write");
    // A note of its own at each run: the same note again would change nothing.
    (*card)->notes.push_back({"2026-12-01", "Saved while the sync thread built its result, at " +
                                                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())});
    if (!store.save_card(**card)) die("note write failed");
}

/** Gives 100 of the stored cards, spread over the list, a new status and
 *  update time, as a sync pass writes them. Only the cards it writes are
 *  kept: this stands in for the program's pass, and a copy of every card
 *  here would be the bench's memory, not the program's. */
void write_changed_cards(SqliteStore& store) {
    std::vector<Card> changed;
    std::size_t step = 1;
    std::size_t at = 0;
    const auto read = store.for_each_card(
        [&step](std::size_t count) { step = std::max<std::size_t>(1, count / 100); },
        [&](Card&& card) {
            if (at++ % step != 0 || changed.size() >= 100) return;
            card.shipment_status = card.shipment_status == "Delivered" ? "In Transit" : "Delivered";
            card.last_updated_at = std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
            changed.push_back(std::move(card));
        });
    if (!read) die(read.error().debug_text());
    if (!store.save_cards(changed, NoteMerge::KeepUnlisted, ProductMerge::KeepStored)) die("pass write failed");
}

BenchSyncThread start_sync_thread(const std::shared_ptr<SqliteStore>& store,
                                  const std::shared_ptr<DashboardContext>& context,
                                  std::function<std::function<void()>(std::function<void()>)> on_posted) {
    BenchSyncThread sync;
    SyncThreadOptions options;
    options.poll_interval = std::chrono::milliseconds(5);
    options.max_polls = 1'000'000;
    options.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
    options.run_pass = [store, passes = sync.passes](const SyncPassInputs&, SyncSnapshotHolder&) {
        if (passes->fetch_add(1) == 0) {
            return SyncPassResult{.succeeded = false, .shopify_token_available = false,
                                  .error = "GitHub ingest failed: Unauthorized"};
        }
        write_changed_cards(*store);
        return SyncPassResult{.succeeded = true, .shopify_token_available = true, .error = {}, .stored = true};
    };
    auto receiver = make_sync_result_receiver(context, std::nullopt, false);
    auto prepare = receiver.prepare_on_sync_thread;
    receiver.prepare_on_sync_thread = [prepare, build_ms = sync.build_ms, write = sync.write_after_build,
                                       store](CardListing listing, std::int32_t status, const std::string& slug) {
        QElapsedTimer timer;
        timer.start();
        auto work = prepare(std::move(listing), status, slug);
        build_ms->store(ms_since(timer));
        if (write->exchange(false)) write_one_card(*store);
        return work;
    };
    receiver.post_to_ui = [post = receiver.post_to_ui, on_posted = std::move(on_posted)](std::function<void()> work) {
        post(on_posted(std::move(work)));
    };
    AppConfig config;
    config.shopify_store_slug = store_slug;
    auto holder = std::make_shared<SyncSnapshotHolder>();
    sync.thread = std::make_shared<SyncThread>(config, store, holder, sync.flag, std::move(receiver), std::move(options));
    if (!sync.thread->start()) die("cannot start the sync thread");
    return sync;
}

/** One pass's result from the sync thread to the window, with frames drawn
 *  all along: the UI thread's part, the longest gap between frames from the
 *  pass's start until it has landed against the median gap of the frames
 *  before, and of that, the gap of the frame the result lands in and the
 *  longest while the sync thread builds it. */
void measure_sync_landing(QQuickWindow& view, BenchSyncThread& sync, const std::shared_ptr<bool>& landed,
                          const std::shared_ptr<double>& ui_ms, const std::string& prefix = "") {
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> swaps;
    qint64 landed_at = -1;
    // The first frame drawn after the result's work ran on the UI thread.
    std::size_t landed_swap = 0;
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        swaps.push_back(clock.nsecsElapsed());
        if (*landed && landed_at < 0) {
            landed_at = clock.nsecsElapsed();
            landed_swap = swaps.size() - 1;
        }
        if (landed_at >= 0 && swaps.size() > 4 && swaps[swaps.size() - 4] > landed_at) loop.quit();
        if (swaps.size() == 30) sync.flag->store(true);
        view.update();
    });
    QTimer::singleShot(120'000, &loop, [&] { die("no sync landing within two minutes"); });
    view.update();
    loop.exec();
    QObject::disconnect(connection);
    const auto gap = [&swaps](std::size_t i) { return static_cast<double>(swaps[i] - swaps[i - 1]) / 1e6; };
    std::vector<double> before;
    for (std::size_t i = 1; i < 30; ++i) before.push_back(gap(i));
    std::sort(before.begin(), before.end());
    double landing = 0;
    double building = 0;
    for (std::size_t i = 30; i < swaps.size(); ++i) {
        landing = std::max(landing, gap(i));
        if (i < landed_swap) building = std::max(building, gap(i));
    }
    std::cout << prefix << "sync_thread_build_ms=" << sync.build_ms->load() << '\n'
              << prefix << "sync_thread_ui_ms=" << *ui_ms << '\n'
              << prefix << "frame_gap_median_ms=" << before[before.size() / 2] << '\n'
              << prefix << "frame_gap_landing_ms=" << landing << '\n'
              << prefix << "frame_gap_landing_frame_ms=" << (landed_swap >= 30 ? gap(landed_swap) : 0.0) << '\n'
              << prefix << "frame_gap_building_ms=" << building << '\n';
}

// One window over the cache at `db`: prints "name=value" lines.
int run_child(int argc, char** argv, const std::filesystem::path& db, const std::filesystem::path& archive) {
    QElapsedTimer since_main;
    since_main.start();
    QGuiApplication app(argc, argv);
    // As the program does: the cache and the archive file are read, and the
    // cards readied for the window, on other threads while the window is made.
    struct Cache {
        std::shared_ptr<SqliteStore> store;
        std::shared_ptr<CacheClient> client;
        BuiltCardRows rows;
        ArchiveStore archive;
    };
    auto loading_archive = std::async(std::launch::async, [&archive] { return ArchiveStore::load(archive); });
    auto reading = std::async(std::launch::async, [&db, &loading_archive] {
        auto opened = SqliteStore::open(db);
        if (!opened) die(opened.error().debug_text());
        Cache cache{*opened, std::make_shared<CacheClient>(*opened), {}, {}};
        const auto now = std::chrono::system_clock::now();
        cache.rows = read_cached_rows(cache.client.get(), store_slug, now);
        cache.archive = loading_archive.get();
        ready_cached_rows(cache.rows, cache.archive, now);
        return cache;
    });
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    if (!created) die(created.error());
    MainWindow& window = **created;
    std::cout << "window_made_ms=" << ms_since(since_main) << '\n';
    auto cache = reading.get();
    auto store = cache.store;
    auto client = cache.client;
    std::cout << "cache_read_ms=" << ms_since(since_main) << '\n';
    const auto before_fill = thread_usage();
    auto context = make_dashboard_context(window, client, store, std::nullopt, std::move(cache.archive));
    initial_fill(*context, std::move(cache.rows));
    std::cout << "cards_filled_ms=" << ms_since(since_main) << '\n';
    print_usage_since("fill", before_fill);
    const auto before_frame = thread_usage();
    register_dashboard_handlers(window, context);
    // The sync thread's first pass fails at once while the window opens.
    auto landed = std::make_shared<bool>(false);
    auto sync_ui_ms = std::make_shared<double>(0);
    auto sync = start_sync_thread(store, context, [landed, sync_ui_ms](std::function<void()> work) {
        return [work = std::move(work), landed, sync_ui_ms] {
            QElapsedTimer timer;
            timer.start();
            work();
            *sync_ui_ms = ms_since(timer);
            *landed = true;
        };
    });
    QQuickWindow& view = *window.quick_window();
    const bool expect_cards = !window.get_cards().empty();
    view.show();
    const QString first_tile =
        expect_cards ? QStringLiteral("card_row_") + QString::fromStdString(window.get_cards().front().card_id) : QString();
    wait_for_frame(view, [&] { return !expect_cards || find_item(view.contentItem(), first_tile) != nullptr; });
    std::cout << "startup_ms=" << ms_since(since_main) << '\n';
    print_usage_since("first_frame", before_frame);
    std::cout << "startup_peak_kb=" << peak_resident_kb() << '\n';
    std::cout << "cards=" << window.get_cards().size() << '\n';
    if (qEnvironmentVariableIsSet("PARVELO_BENCH_STARTUP_ONLY")) {
        sync.thread->stop();
        return 0;
    }

    window.focus_search();
    wait_for_frame(view);
    for (const auto& [name, key, text] : std::vector<std::tuple<std::string, int, QString>>{
             {"keystroke_a_ms", Qt::Key_A, QStringLiteral("a")},
             {"keystroke_n_ms", Qt::Key_N, QStringLiteral("n")},
             {"keystroke_backspace_ms", Qt::Key_Backspace, QString()}}) {
        QElapsedTimer timer;
        timer.start();
        type_key(view, key, text);
        const double handled = ms_since(timer);
        wait_for_frame(view);
        std::cout << name << '=' << ms_since(timer) << '\n' << name << "_handler=" << handled << '\n';
        std::cout << name << "_shown=" << window.get_cards().size() << '\n';
    }
    window.search_box_edited(QString());  // back to every card
    window.focus_key_handler();
    wait_for_frame(view);
    std::cout << "search_cleared_shown=" << window.get_cards().size() << '\n';

    // A result read again on the UI thread, as when the window wrote to the
    // store while the sync thread built it: the store read is its part.
    write_changed_cards(*store);
    const SyncSnapshotHolder no_unassigned;
    QElapsedTimer timer;
    timer.start();
    on_sync_complete(*context, stored_card_listing(*store, no_unassigned), connection_status::connected, store_slug,
                     false);
    const double applied = ms_since(timer);
    wait_for_frame(view);
    std::cout << "sync_ms=" << applied << '\n' << "sync_to_frame_ms=" << ms_since(timer) << '\n';

    // The grid makes tiles only for the rows on screen: each row scrolled
    // into view makes its tiles then. The slowest of ten steps of one row.
    double slowest_scroll = 0;
    if (QQuickItem* grid = find_item(view.contentItem(), QStringLiteral("card_grid_flickable"))) {
        for (int step = 1; step <= 10; ++step) {
            QElapsedTimer scrolled;
            scrolled.start();
            grid->setProperty("contentY", step * 208.0);
            wait_for_frame(view);
            slowest_scroll = std::max(slowest_scroll, ms_since(scrolled));
        }
    }
    std::cout << "scroll_row_ms=" << slowest_scroll << '\n';

    *landed = false;
    measure_sync_landing(view, sync, landed, sync_ui_ms);
    // A note saved while the sync thread builds the result.
    if (expect_cards) {
        *landed = false;
        sync.write_after_build->store(true);
        measure_sync_landing(view, sync, landed, sync_ui_ms, "written_");
    }
    // More landings for a profiler to see (one is too short to sample).
    for (int more = qEnvironmentVariableIntValue("PARVELO_BENCH_MORE_LANDINGS"); more > 0; --more) {
        *landed = false;
        measure_sync_landing(view, sync, landed, sync_ui_ms);
    }
    sync.thread->stop();

    // Down goes to the next tab: the ship dates, the recipients' grid, the
    // products' grid.
    for (const char* name : {"tab_ship_date_ms", "tab_recipients_ms", "tab_products_ms"}) {
        QElapsedTimer to_frame;
        to_frame.start();
        type_key(view, Qt::Key_Down, QString());
        const double handled = ms_since(to_frame);
        wait_for_frame(view);
        std::cout << name << '=' << ms_since(to_frame) << '\n' << name << "_handler=" << handled << '\n';
    }
    return 0;
}

struct ChildResult {
    std::map<std::string, std::string> values;
    long peak_kb = 0;
};

ChildResult spawn_child(const std::filesystem::path& db, const std::filesystem::path& archive) {
    const bench::ChildRun run = bench::spawn_self({db.string(), archive.string()}, environ, die);
    ChildResult result;
    result.peak_kb = run.usage.ru_maxrss;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) result.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return result;
}

double number(const ChildResult& result, const std::string& name) {
    const auto found = result.values.find(name);
    if (found == result.values.end()) die("the child gave no " + name);
    return std::stod(found->second);
}

/** The figures of the use targets, each a ratio from this one run: the
 *  keystroke at 10,000 cards against 100, start-up and memory at 10,000 and
 *  50,000 cards against the empty cache, a sync result's landing. */
void print_use_figures(const ChildResult& empty, const ChildResult& small, const ChildResult& full,
                       const ChildResult& large) {
    std::printf("\n%-34s %12s %12s %12s\n", "", "100 cards", "10,000 cards", "ratio");
    for (const char* name : {"keystroke_a_ms", "keystroke_n_ms", "keystroke_backspace_ms"}) {
        std::printf("%-34s %10.1f ms %10.1f ms %11.2fx  (target <= 1.3x)\n", name, number(small, name),
                    number(full, name), number(full, name) / number(small, name));
    }
    for (const char* name : {"tab_ship_date_ms", "tab_recipients_ms", "tab_products_ms"}) {
        std::printf("%-34s %10.1f ms %10.1f ms %11.2fx  (50,000 cards: %.1f ms)\n", name, number(small, name),
                    number(full, name), number(full, name) / number(small, name), number(large, name));
    }
    const double empty_start = number(empty, "startup_ms");
    std::printf("%-34s %10.1f ms (empty) %8.1f ms %6.2fx  (target <= 1.2x)\n", "start-up, 10,000 cards", empty_start,
                number(full, "startup_ms"), number(full, "startup_ms") / empty_start);
    std::printf("%-34s %10.1f ms (empty) %8.1f ms %6.2fx  (target <= 1.5x)\n", "start-up, 50,000 cards", empty_start,
                number(large, "startup_ms"), number(large, "startup_ms") / empty_start);
    const double per_thousand = static_cast<double>(large.peak_kb - full.peak_kb) / 1024.0 / 40.0;
    std::printf("%-34s %10.2f MB per 1,000 cards (10,000 to 50,000; target <= 2 MB)\n", "memory growth", per_thousand);
    // The whole run's peak is that of a sync result landing beside the
    // window's cards, not of start-up; both are shown.
    const double startup_per_thousand =
        (number(large, "startup_peak_kb") - number(full, "startup_peak_kb")) / 1024.0 / 40.0;
    std::printf("%-34s %10.2f MB per 1,000 cards (peak up to the first frame)\n", "  of which at start-up",
                startup_per_thousand);
    for (const auto* result : {&full, &large}) {
        const char* label = result == &full ? "10,000" : "50,000";
        std::printf("sync result at %s cards: built on the sync thread %.1f ms, UI thread %.1f ms (target <= 16 ms); "
                    "frame gap while it lands %.1f ms against %.1f ms (%.2fx, target <= 1.5x)\n",
                    label, number(*result, "sync_thread_build_ms"), number(*result, "sync_thread_ui_ms"),
                    number(*result, "frame_gap_landing_ms"), number(*result, "frame_gap_median_ms"),
                    number(*result, "frame_gap_landing_ms") / number(*result, "frame_gap_median_ms"));
        std::printf("  of which the frame it lands in %.1f ms, the slowest while the sync thread builds it %.1f ms\n",
                    number(*result, "frame_gap_landing_frame_ms"), number(*result, "frame_gap_building_ms"));
        std::printf("  with a note saved while it is built: UI thread %.1f ms; frame gap while it lands %.1f ms (%.2fx)\n",
                    number(*result, "written_sync_thread_ui_ms"), number(*result, "written_frame_gap_landing_ms"),
                    number(*result, "written_frame_gap_landing_ms") / number(*result, "written_frame_gap_median_ms"));
    }
}

int run_parent() {
    auto dir = platform::PrivateTempDir::create();
    if (!dir) die(dir.error());
    // The children keep their configuration, archive and avatar files here.
    setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir->path() / "data").c_str(), 1);
    const auto empty_db = dir->path() / "empty.db";
    const auto full_db = dir->path() / "full.db";
    fill_cache(empty_db, 0);
    fill_cache(full_db, cached_cards);
    // Each window is started twice and the second start measured: every start
    // but the very first finds the archive file the last run left.
    (void)spawn_child(empty_db, dir->path() / "empty-archive.json");
    const auto empty = spawn_child(empty_db, dir->path() / "empty-archive.json");
    (void)spawn_child(full_db, dir->path() / "full-archive.json");
    const auto full = spawn_child(full_db, dir->path() / "full-archive.json");
    const auto small_db = dir->path() / "small.db";
    const auto large_db = dir->path() / "large.db";
    fill_cache(small_db, 100);
    fill_cache(large_db, 50'000);
    (void)spawn_child(small_db, dir->path() / "small-archive.json");
    const auto small = spawn_child(small_db, dir->path() / "small-archive.json");
    (void)spawn_child(large_db, dir->path() / "large-archive.json");
    const auto large = spawn_child(large_db, dir->path() / "large-archive.json");

    std::printf("heap: %s\n", platform::heap_description().c_str());
    std::printf("%-34s %12s %12s %10s\n", "", "empty cache", "10,000 cards", "target");
    const double empty_start = number(empty, "startup_ms");
    const double full_start = number(full, "startup_ms");
    std::printf("%-34s %10.1f ms %10.1f ms %10s  (%.2fx)\n", "start-up to the first frame with cards", empty_start,
                full_start, "<= 1.5x", full_start / empty_start);
    std::printf("%-34s %10.1f ms %10.1f ms\n", "  of which: window made", number(empty, "window_made_ms"),
                number(full, "window_made_ms"));
    std::printf("%-34s %10.1f ms %10.1f ms\n", "  then waiting for cache and archive",
                number(empty, "cache_read_ms") - number(empty, "window_made_ms"),
                number(full, "cache_read_ms") - number(full, "window_made_ms"));
    std::printf("%-34s %10.1f ms %10.1f ms\n", "  then states, filters and models",
                number(empty, "cards_filled_ms") - number(empty, "cache_read_ms"),
                number(full, "cards_filled_ms") - number(full, "cache_read_ms"));
    const double empty_mb = static_cast<double>(empty.peak_kb) / 1024.0;
    const double full_mb = static_cast<double>(full.peak_kb) / 1024.0;
    std::printf("%-34s %10.1f MB %10.1f MB %10s  (+%.1f MB)\n", "peak memory", empty_mb, full_mb, "+100 MB",
                full_mb - empty_mb);
    for (const char* name : {"keystroke_a_ms", "keystroke_n_ms", "keystroke_backspace_ms"}) {
        std::printf("%-34s %10.1f ms %10.1f ms %10s  (%s cards shown, handler %.1f ms)\n", name, number(empty, name),
                    number(full, name), "50 ms", full.values.at(std::string(name) + "_shown").c_str(),
                    number(full, std::string(name) + "_handler"));
    }
    std::printf("%-34s %10.1f ms %10.1f ms %10s\n", "sync result applied (UI thread)", number(empty, "sync_ms"),
                number(full, "sync_ms"), "100 ms");
    std::printf("%-34s %10.1f ms %10.1f ms\n", "sync result to the next frame", number(empty, "sync_to_frame_ms"),
                number(full, "sync_to_frame_ms"));
    std::printf("%-34s %10.1f ms %10.1f ms\n", "one row scrolled in, slowest of 10", number(empty, "scroll_row_ms"),
                number(full, "scroll_row_ms"));
    std::printf("cards shown at start: %s and %s\n", empty.values.at("cards").c_str(), full.values.at("cards").c_str());
    std::printf("start-up at 50,000 cards: window made %.1f ms, then waiting for cache and archive %.1f ms, "
                "then states, filters and models %.1f ms, then the first frame %.1f ms\n",
                number(large, "window_made_ms"), number(large, "cache_read_ms") - number(large, "window_made_ms"),
                number(large, "cards_filled_ms") - number(large, "cache_read_ms"),
                number(large, "startup_ms") - number(large, "cards_filled_ms"));
    print_use_figures(empty, small, full, large);
    return 0;
}

}  // namespace
}  // namespace parvelo

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::string(argv[1]) == "--child") {
        return parvelo::run_child(argc, argv, argv[2], argv[3]);
    }
    // A cache left for a profiler to run one child over by hand.
    if (argc == 4 && std::string(argv[1]) == "--fill-cache") {
        parvelo::fill_cache(argv[2], std::stoi(argv[3]));
        return 0;
    }
    return parvelo::run_parent();
}
