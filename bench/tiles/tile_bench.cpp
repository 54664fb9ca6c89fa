// Times the card tiles of the real window, offscreen, in one process:
//   page     the grid jumps a screen of rows at a time to rows it has not
//            shown, so every tile on screen is destroyed and made again; the
//            time to the next frame per tile made, median of the jumps;
//   update   every card on screen gets a new status and a new note (one
//            list replacement of all cards, as a sync result that changed
//            them), to the next frame, median of the rounds;
//   filter   the list narrowed to every fifth card and widened again, as a
//            search typed and cleared, to the next frame each, median;
//   frame    a frame with nothing changed, for scale.
// Prints "name=value" lines.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "platform/heap/heap.h"

namespace parvelo {
namespace {

constexpr int card_count = 10'000;
constexpr int rounds = 25;

[[noreturn]] void die(const std::string& what) {
    std::cerr << "tile_bench: " << what << '\n';
    std::exit(1);
}

// A card with what a cached card of the program shows: two products, a note,
// a purpose, a status and its date.
CardData card(int i, int revision) {
    CardData row;
    const std::string n = std::to_string(i);
    row.card_id = "card-" + n;
    row.recipient_name = "Recipient " + n;
    row.initials = "R" + std::to_string(i % 10);
    row.email = "recipient" + n + "@example.com";
    row.contact_label = row.email;
    row.recipient_key = "recipient-" + n;
    row.purpose = i % 3 == 0 ? "Trial" : "Order";
    row.purpose_color = Rgba{40, 120, 200, 255};
    static const char* statuses[] = {"In Transit", "Delivered", "Label Created", "Out for Delivery", "Exception"};
    row.shipment_status = statuses[(i + revision) % 5];
    row.shipment_status_date = "2026-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
    row.product_summary = "Lens " + std::to_string(i % 40) + ", Case";
    row.product_names = {"Lens " + std::to_string(i % 40), "Case"};
    row.product_badges = {NameBadgeData{"Lens " + std::to_string(i % 40), "", "L", "Lens", i % 7, false},
                          NameBadgeData{"Case", "", "C", "Case", 3, false}};
    row.note = "Shipped with tracking " + n + (revision > 0 ? " (" + std::to_string(revision) + ")" : "");
    row.latest_note = row.note;
    row.shipped_date = "2026-03-01";
    return row;
}

// Every card, the first `changed` of them at `revision`, the rest as first shown.
std::vector<CardData> cards(int revision, int changed = card_count) {
    std::vector<CardData> rows;
    rows.reserve(card_count);
    for (int i = 0; i < card_count; ++i) rows.push_back(card(i, i < changed ? revision : 0));
    return rows;
}

double ms_since(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e6; }

void wait_for_frame(QQuickWindow& view) {
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] { loop.quit(); });
    QTimer::singleShot(120'000, &loop, [] { die("no frame within two minutes"); });
    view.update();
    loop.exec();
    QObject::disconnect(connection);
}

QQuickItem* find_item(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (auto* found = find_item(child, name)) return found;
    }
    return nullptr;
}

int tiles_shown(QQuickItem* item) {
    int shown = item->objectName().startsWith(QStringLiteral("card_row_")) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) shown += tiles_shown(child);
    return shown;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `only` names one figure to time alone (for a profiler), with its number
// of rounds after it; empty times all.
int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int asked = argc > 2 ? std::atoi(argv[2]) : 400;
    const int page_rounds = only.isEmpty() ? rounds : only == QStringLiteral("page") ? asked : 0;
    const int update_rounds = only.isEmpty() ? rounds : only == QStringLiteral("update") ? asked : 0;
    const int filter_rounds = only.isEmpty() ? rounds : only == QStringLiteral("filter") ? asked : 0;
    QQmlEngine engine;
    auto created = MainWindow::create(engine);
    if (!created) die(created.error());
    MainWindow& window = **created;
    QQuickWindow& view = *window.quick_window();
    view.show();
    wait_for_frame(view);
    window.set_cards(cards(0));
    wait_for_frame(view);
    QQuickItem* grid = find_item(view.contentItem(), QStringLiteral("card_grid_flickable"));
    if (grid == nullptr) die("no card grid");
    const int per_page = tiles_shown(view.contentItem());
    if (per_page == 0) die("no tiles shown");

    std::vector<double> frames;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        wait_for_frame(view);
        frames.push_back(ms_since(timer));
    }

    // Each jump goes past the rows on screen, so no tile stays.
    const double page_height = grid->height() * 2;
    std::vector<double> pages;
    for (int i = 1; i <= page_rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        grid->setProperty("contentY", i * page_height);
        wait_for_frame(view);
        pages.push_back(ms_since(timer) / per_page);
    }

    grid->setProperty("contentY", 0.0);
    wait_for_frame(view);
    std::vector<double> updates;
    for (int i = 1; i <= update_rounds; ++i) {
        auto next = cards(i, per_page);
        QElapsedTimer timer;
        timer.start();
        window.set_cards(std::move(next));
        wait_for_frame(view);
        updates.push_back(ms_since(timer));
    }

    // A search that keeps every fifth card, then cleared: the tiles of the
    // cards that go, and of those that come back, as a keystroke makes them.
    const auto all_cards = cards(0);
    std::vector<CardData> narrowed;
    for (int i = 0; i < card_count; i += 5) narrowed.push_back(all_cards[static_cast<std::size_t>(i)]);
    window.set_cards(all_cards);
    wait_for_frame(view);
    std::vector<double> filters;
    for (int i = 1; i <= filter_rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        window.set_cards(narrowed);
        wait_for_frame(view);
        window.set_cards(all_cards);
        wait_for_frame(view);
        filters.push_back(ms_since(timer) / 2);
    }

    std::cout << "heap=" << platform::heap_description() << '\n'
              << "tiles_on_screen=" << per_page << '\n'
              << "frame_ms=" << median(frames) << '\n'
              << "page_ms_per_tile=" << (pages.empty() ? 0.0 : median(pages)) << '\n'
              << "update_screen_ms=" << (updates.empty() ? 0.0 : median(updates)) << '\n'
              << "filter_pass_ms=" << (filters.empty() ? 0.0 : median(filters)) << '\n';
    return 0;
}

}  // namespace
}  // namespace parvelo

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return parvelo::run(argc, argv);
}
