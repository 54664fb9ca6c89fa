// The real windowed program's start-up over a cache of 10,000 cards while
// `gh` hangs on every network call (as on a network that drops packets),
// beside the same start while `gh` answers at once. Each start runs in a
// child process of this program, the real start-up of app/dashboard/
// window_program.h with a `gh` script first on PATH, and is measured from
// main() to the first frame that shows cards; each mode is started once to
// leave its archive file, then timed over several starts (the median).
// The first frame must not wait for the network: the ratio should stay
// within 1.1x.
// Run offscreen: the bench sets QT_QPA_PLATFORM=offscreen when it is unset.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/window_program.h"
#include "app/ui/main_window.h"
#include "bench/window/child_process.h"
#include "common/log/log_line.h"
#include "platform/secrets/memory_secret_backend.h"
#include "platform/tempfiles/private_temp_dir.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

extern char** environ;

namespace parvelo {
namespace {

constexpr int cached_cards = 10'000;
constexpr int timed_starts = 5;

[[noreturn]] void die(const std::string& what) {
    log_parts("startup_offline_bench: ", what);
    std::exit(1);
}

void fill_cache(const std::filesystem::path& path) {
    auto opened = SqliteStore::open(path);
    if (!opened) die(opened.error().debug_text());
    std::vector<Card> cards;
    cards.reserve(cached_cards);
    for (int i = 0; i < cached_cards; ++i) {
        const auto n = std::to_string(i);
        Card card;
        card.card_id = "card-" + n;
        card.shopify_order_id = "58" + n;
        card.recipient_name = "Person " + n;
        card.shipment_status = i % 3 == 0 ? "Delivered" : "In Transit";
        card.last_updated_at = 1767225600 + i;
        card.product_names = {"Lens " + std::to_string(i % 40)};
        card.github_issue_number = i + 1;  // no issue to make at the first pass
        cards.push_back(std::move(card));
    }
    if (auto written = (*opened)->save_cards(cards); !written) die(written.error().debug_text());
}

// A `gh` that finds itself at once (finding the tool is local) and then
// either hangs on every call or answers every one at once: an empty Project
// with no "Purpose" field, and empty issue lists.
void write_gh(const std::filesystem::path& folder, bool hangs) {
    std::filesystem::create_directories(folder);
    const auto path = folder / "gh";
    std::ofstream script(path);
    script << "#!/bin/sh\n"
              "if [ \"$1\" = --version ]; then echo 'gh version 2.23.0'; exit 0; fi\n";
    if (hangs) {
        script << "exec sleep 60\n";
    } else {
        script << "if [ \"$1\" = api ]; then echo '{\"data\":{\"node\":{\"items\":{\"pageInfo\":{\"hasNextPage\":false,"
                  "\"endCursor\":null},\"nodes\":[]},\"fields\":{\"nodes\":[]}}}}'; exit 0; fi\n"
                  "echo '[]'\n";
    }
    script.close();
    ::chmod(path.c_str(), 0700);
}

// One program start: prints "startup_ms=" once the first frame with cards is out, then closes.
int run_child(int argc, char** argv) {
    QElapsedTimer since_main;
    since_main.start();
    QGuiApplication app(argc, argv);
    WindowProgramOptions options;
    options.startup.secrets = std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    options.before_run = [&since_main](MainWindow& window, DashboardContext&) {
        QQuickWindow* view = window.quick_window();
        QObject::connect(view, &QQuickWindow::frameSwapped, view, [&since_main, &window, view] {
            if (window.get_cards().empty()) return;
            std::cout << "startup_ms=" << static_cast<double>(since_main.nsecsElapsed()) / 1e6 << std::endl;
            view->close();
        }, Qt::QueuedConnection);
        QTimer::singleShot(120'000, view, [] { die("no frame with cards within two minutes"); });
    };
    return run_window_program(std::move(options));
}

double start_once(const std::filesystem::path& gh_folder) {
    const std::string path = "PATH=" + gh_folder.string() + ":" + std::getenv("PATH");
    std::vector<std::string> env_storage{path};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string(*entry).starts_with("PATH=")) env_storage.emplace_back(*entry);
    }
    std::vector<char*> env;
    for (auto& entry : env_storage) env.push_back(entry.data());
    env.push_back(nullptr);
    const std::string output = bench::spawn_self({}, env.data(), die).output;
    const auto at = output.find("startup_ms=");
    if (at == std::string::npos) die("the child gave no start-up time:\n" + output);
    return std::stod(output.substr(at + 11));
}

double median_start(const std::filesystem::path& gh_folder) {
    (void)start_once(gh_folder);  // leaves the archive file every later start finds
    std::vector<double> times;
    for (int i = 0; i < timed_starts; ++i) times.push_back(start_once(gh_folder));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int run_parent() {
    auto dir = platform::PrivateTempDir::create();
    if (!dir) die(dir.error());
    setenv("XDG_CONFIG_HOME", (dir->path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir->path() / "data").c_str(), 1);
    setenv("HOME", dir->path().c_str(), 1);
    const auto parvelo = dir->path() / "config" / "Parvelo";
    std::filesystem::create_directories(parvelo);
    std::ofstream(parvelo / "config.toml") << "shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n";
    fill_cache(parvelo / "parvelo.db");
    write_gh(dir->path() / "gh-hangs", true);
    write_gh(dir->path() / "gh-answers", false);

    const double answering = median_start(dir->path() / "gh-answers");
    const double hanging = median_start(dir->path() / "gh-hangs");
    std::printf("start-up of the real window over %d cached cards, to the first frame with cards (median of %d)\n",
                cached_cards, timed_starts);
    std::printf("  gh answers at once   %10.1f ms\n", answering);
    std::printf("  gh hangs             %10.1f ms   (%.2fx, target <= 1.1x)\n", hanging, hanging / answering);
    return 0;
}

}  // namespace
}  // namespace parvelo

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 2 && std::string(argv[1]) == "--child") return parvelo::run_child(argc, argv);
    return parvelo::run_parent();
}
