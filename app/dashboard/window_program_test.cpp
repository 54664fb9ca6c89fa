// The real windowed program, offscreen, in a throw-away home with the fake
// `gh` on PATH, a loopback Discord and shop and the in-memory keyring: what a
// user sees when the network hangs, and how soon closing the window ends it.
#include "app/dashboard/window_program.h"

#include "app/dashboard/dashboard_context.h"
#include "app/noop_client.h"
#include "app/testing/temp_home.h"
#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"
#include "app/ui/testing/qt_app.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/github/testing/project_responses.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// One page with no items: `hasNextPage` is false, so a reader that pages through the Project's
// items is done after this answer and the pass can go on to its next step.
json empty_project() {
    return {{"data",
             {{"node",
               {{"items", {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", json::array()}}}}}}}};
}

/** What one run of the program showed, and when, from its start. */
struct Watched {
    // Elapsed time from just before the program starts to the first look that found cards in the
    // window; it stays unset if none was ever seen, so tests assert it before they dereference it.
    std::optional<Clock::duration> cards_on_screen;
    std::optional<Clock::duration> purposes_arrived;
    // A point in time, unlike the two durations above, because the tests subtract it from their
    // own clock reading taken after the program has returned.
    std::optional<Clock::time_point> closed_at;
    std::size_t cards = 0;
};

// Each test gets its own home with a database of three cards. The test then sets the `gh` rules,
// the loopback answers, the secrets and `config.toml`, and only after that runs the program, which
// reads them during start-up. The program runs on the test's own thread and blocks until its
// window closes, so a test acts on the live window from callbacks and checks files and database
// afterwards.
class WindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)testing::qt_app();
        // Put in front of PATH, so that a real `gh` installed on the machine is not the one found.
        home.prepend_path(gh.bin_dir());
        // Keeps requests to the loopback servers from going through a proxy set in the developer's
        // environment. Both spellings are set because HTTP clients differ in which one they read.
        home.set_env("no_proxy", "127.0.0.1");
        home.set_env("NO_PROXY", "127.0.0.1");
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // come first.
        std::filesystem::create_directories(home.parvelo_dir());
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store) << store.error().debug_text();
        for (const char* id : {"alice", "bob", "carol"}) {
            Card card;
            card.card_id = id;
            card.recipient_name = id;
            card.shipment_status = "In Transit";
            card.github_issue_number = 7;  // no issue to create at the first pass
            ASSERT_TRUE((*store)->save_card(card));
        }
    }

    // The stream is a temporary: it is flushed and closed at the end of the statement, so the
    // whole text is on disk before a test starts the program. An existing file is replaced.
    void write_config(const std::string& text) { std::ofstream(home.parvelo_dir() / "config.toml") << text; }

    // Options that point the keyring, Discord and the shop at this fixture. A test may still
    // change them before the run, as the badge test does with the flush interval.
    WindowProgramOptions program_options() {
        WindowProgramOptions options;
        options.startup.secrets = secrets;
        options.startup.discord = DiscordEndpoints{.api_base = discord.base_url(), .cdn_base = discord.base_url()};
        // The captures are copies, the shared pointer and the shop's address as a string, so the
        // function does not depend on the fixture object. Inside it `shop` is that address and
        // hides the server member of the same name. The configuration comes with each call, so
        // clients built after a save use the new settings.
        options.startup.live.sync.build_clients = [secrets = secrets, shop = shop.base_url()](
                                                      const AppConfig& config, const GhRunnerOptions& runner) {
            return build_sync_clients(config, *secrets, shop, runner);
        };
        return options;
    }

    /** Runs the program; `close_when` is asked on every frame and every 20 ms,
     *  and the window is closed once it holds (or after a minute). */
    int run(WindowProgramOptions options, Watched& watched, std::function<bool(const Watched&)> close_when) {
        // Taken before the program is entered, so the measured durations include reading the cache
        // and making the window, not just the event loop.
        const auto started = Clock::now();
        // `watched` can be held by reference because `run_window_program` returns only after the
        // window's loop has ended, while the caller's object is still alive.
        options.before_run = [&watched, started, close_when](MainWindow& window, DashboardContext&) {
            QQuickWindow* view = window.quick_window();
            // The order matters: what this look finds is recorded first, so `close_when` already
            // sees it and the window can close on the same look.
            auto look = [&watched, &window, view, started, close_when] {
                if (!watched.cards_on_screen && !window.get_cards().empty()) {
                    watched.cards_on_screen = Clock::now() - started;
                    watched.cards = window.get_cards().size();
                }
                if (!watched.purposes_arrived && !window.get_purpose_options().empty()) {
                    watched.purposes_arrived = Clock::now() - started;
                }
                // Once `closed_at` is set the predicate is not asked again and the window is not
                // closed a second time, though frames and timer ticks may still arrive.
                if (!watched.closed_at && close_when(watched)) {
                    // Stamped before `close()`, so the time a test allows for shutting down
                    // includes the handling of the close itself.
                    watched.closed_at = Clock::now();
                    view->close();
                }
            };
            // With Qt's threaded render loop this signal comes from the render thread. The queued
            // connection moves the look to the thread of `view`, where the window's properties may
            // be read.
            QObject::connect(view, &QQuickWindow::frameSwapped, view, look, Qt::QueuedConnection);
            // Frames stop when nothing on screen changes, so the timer keeps asking about things
            // that draw nothing, such as a request reaching the shop. Being a child of the view,
            // it is deleted with it.
            auto* poll = new QTimer(view);
            QObject::connect(poll, &QTimer::timeout, view, look);
            poll->start(20);
            // The fallback for a condition that never holds. It stamps `closed_at` too, so the
            // test goes on to its checks and fails on the value that is missing instead of
            // hanging.
            QTimer::singleShot(60s, view, [view, &watched] {
                if (!watched.closed_at) watched.closed_at = Clock::now();
                view->close();
            });
        };
        return run_window_program(std::move(options));
    }

    testing_support::TempHome home;
    gh_testing::FakeGh gh;
    parvelo::testing::LoopbackServer discord;
    parvelo::testing::LoopbackServer shop;
    // The same store goes into the program's options, so a secret a test sets before the run is
    // the one start-up finds under the reference named in `config.toml`.
    std::shared_ptr<const SecretStore> secrets =
        std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
};

// GitHub and Discord hold every request, as on a network that drops packets
// (finding `gh` is local, and answers). The cached cards are on screen before
// anything the network says; the Purpose options and the guild come in when
// their answers do; and closing the window while the pass still waits on
// `gh` ends the program within seconds.
TEST_F(WindowProgramTest, TheCacheShowsAtOnceWhileTheNetworkHangsAndTheAnswersFillInLater) {
    // Both delayed answers use this one value, which is also the upper bound for the cards and the
    // lower bound for the Purpose options in the checks below.
    constexpr auto purpose_answer = 6s;
    // `lacks` keeps the Project items query out of the second rule, so it falls to the last one,
    // which has no condition and holds for 60 seconds. That leaves the pass waiting on `gh` when
    // the window closes, while the Purpose query is answered after 6 seconds.
    gh.set_rules(json::array({
        {{"args", {"--version"}}, {"stdout", "gh version 2.23.0\n"}},
        {{"prefix", {"api", "graphql"}},
         {"lacks", {"items(first"}},
         {"sleep_ms", std::chrono::milliseconds(purpose_answer).count()},
         {"stdout", gh_testing::purpose_fields().dump()}},
        {{"sleep_ms", 60000}, {"stdout", "{}"}},
    }));
    ASSERT_TRUE(secrets->set_secret("wincred:discord/bot-token", "bot-secret"));
    discord.on_get("/api/v10/users/@me/guilds",
                   parvelo::testing::CannedResponse{}.with_body(R"([{"id":"111","name":"First"}])").with_delay(purpose_answer));
    write_config("shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n"
                 "discord_bot_secret_ref = \"wincred:discord/bot-token\"\n");

    Watched watched;
    // Filled from `config.toml` as read back from disk, so it shows that the detected guild was
    // saved and not merely held in memory.
    std::optional<std::string> guild_in_file;
    ::testing::internal::CaptureStderr();
    // Both answers must have arrived before the window closes. A look at which the file does not
    // read or has no guild yet changes nothing, and the next look tries again.
    const int status = run(program_options(), watched, [&](const Watched& seen) {
        const auto config = load_config();
        if (config && config->discord_guild_id) guild_in_file = config->discord_guild_id;
        return seen.purposes_arrived && guild_in_file;
    });
    // Read straight after the program returns, so that neither collecting the log nor the checks
    // count as time spent shutting down.
    const auto ended = Clock::now();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(watched.cards_on_screen) << log;
    EXPECT_EQ(watched.cards, 3u);
    ASSERT_TRUE(watched.purposes_arrived) << "the Purpose options never came\n" << log;
    // Before the first answer of `gh` or Discord, whatever the machine's load:
    // both are held for the same time, so a window that waited for either
    // shows its cards after it.
    EXPECT_LT(*watched.cards_on_screen, purpose_answer) << "the window waited for the network";
    EXPECT_LT(*watched.cards_on_screen, *watched.purposes_arrived);
    // The clock started before the program did and the answer is held for 6 seconds, so an earlier
    // arrival would mean the options did not come from the delayed rule.
    EXPECT_GE(*watched.purposes_arrived, purpose_answer);
    EXPECT_EQ(guild_in_file, std::optional<std::string>("111"));
    EXPECT_NE(log.find("[discord] Auto-detected guild: First (111)\n"), std::string::npos) << log;
    ASSERT_TRUE(watched.closed_at);
    // The window closes soon after the 6-second answers, when the 60-second `gh` call still has
    // most of its time to run. Waiting for it to finish would take far longer than the 5 seconds
    // allowed.
    EXPECT_LT(ended - *watched.closed_at, 5s) << "the program lingered after its window closed\n" << log;
}

// The shop holds the orders page for a minute: closing the window cuts the
// transfer off, and the program ends within seconds, status 0.
TEST_F(WindowProgramTest, ClosingTheWindowWhileTheShopHoldsAPageEndsWithinSeconds) {
    // The items query is answered at once with an empty Project, so the pass gets beyond GitHub
    // and reaches the shop, which is where this test needs it to be stuck.
    gh.set_rules(json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"stdout", empty_project().dump()}},
        {{"prefix", {"api", "graphql"}}, {"stdout", gh_testing::purpose_fields().dump()}},
        {{"sleep_ms", 60000}, {"stdout", "[]"}},
    }));
    shop.on_get("/admin/api/2024-01/orders.json",
                parvelo::testing::CannedResponse{}.with_body(R"({"orders":[]})").with_delay(60s));
    ASSERT_TRUE(secrets->set_secret("wincred:shopify/token", "shpat-test"));
    write_config("shopify_store_slug = \"kestrova\"\nshopify_secret_ref = \"wincred:shopify/token\"\n"
                 "github_project_node_id = \"PVT_1\"\n");

    Watched watched;
    ::testing::internal::CaptureStderr();
    // The window closes at the first look after the request has reached the shop, which is while
    // the answer is still being held back.
    const int status = run(program_options(), watched, [this](const Watched&) { return shop.request_count() > 0; });
    const auto ended = Clock::now();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    // The one-minute fallback also closes the window and sets `closed_at`, so without this check a
    // pass that never asked the shop could go through unnoticed.
    ASSERT_GT(shop.request_count(), 0u) << "the pass never reached the shop\n" << log;
    ASSERT_TRUE(watched.closed_at);
    EXPECT_LT(ended - *watched.closed_at, 5s) << "the program lingered after its window closed\n" << log;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, so comparing it with expected text that is not empty fails.
std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** Every file under `folder` with its bytes ("<folder>" for a folder). */
std::map<std::string, std::string> folder_bytes(const std::filesystem::path& folder) {
    // Keyed by path relative to `folder`. Two snapshots are equal only if they hold the same names
    // with the same bytes, so a file that was added or removed shows up just like a changed one.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        files[entry.path().lexically_relative(folder).string()] =
            entry.is_regular_file() ? read_bytes(entry.path()) : "<folder>";
    }
    return files;
}

// An item that is not found gives the same empty string as an item without text. A test waiting
// for text simply looks again; one waiting for text to go cannot tell the two apart.
QString item_text(MainWindow& window, const char* name) {
    QQuickItem* item = parvelo::testing::find_named(window.quick_window()->contentItem(), name);
    return item ? item->property("text").toString() : QString();
}

/** Runs the program; `look` is asked on the UI thread right before the event
 *  loop starts (the window as start-up filled it) and then every 20 ms until
 *  it says the test has seen what it waits for, and the window is then closed
 *  (after a minute at the latest). Gives the exit status and whether `look`
 *  was done. */
std::pair<int, bool> run_looking(WindowProgramOptions options,
                                 std::function<bool(MainWindow&, DashboardContext&)> look) {
    // Captured by reference in callbacks that run inside `run_window_program`, which does not
    // return before the event loop has ended.
    bool done = false;
    options.before_run = [&done, look](MainWindow& window, DashboardContext& context) {
        QQuickWindow* view = window.quick_window();
        // This first look comes before any queued event has been handled, so a test can see here
        // what start-up itself put in the window, before background work reports anything.
        if (look(window, context)) {
            done = true;
            // The event loop is not running yet. The zero timer makes the close one of the loop's
            // first events, so that the loop is there to end because of it.
            QTimer::singleShot(0, view, [view] { view->close(); });
            return;
        }
        auto* poll = new QTimer(view);
        QObject::connect(poll, &QTimer::timeout, view, [&done, &window, &context, view, look] {
            // `done` is checked first, so that after the close `look` is not called again and
            // cannot overwrite what the test recorded.
            if (done || !look(window, context)) return;
            done = true;
            view->close();
        });
        poll->start(20);
        // Leaves `done` false, which is how a test tells a timeout from a window that showed what
        // it waited for.
        QTimer::singleShot(60s, view, [view] { view->close(); });
    };
    const int status = run_window_program(std::move(options));
    return {status, done};
}

/** A damaged file in the user's folder, and what the window says of it. */
struct DamagedFileCase {
    // Becomes the last part of the test's name, so it must be unique among the cases and made of
    // characters GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    /** Damages the folder; gives the file the window must name. */
    std::function<std::filesystem::path(const std::filesystem::path& folder)> damage;
    // Compared as a whole, while the entries of `says` are each searched for inside the notice.
    const char* connection_text;
    /** Parts of the notice, after the file's path. */
    std::vector<std::string> says;
    /** The settings dialog opens with the same words. */
    bool settings_open;
};

// Written by the database cases too, so that the database is the one thing wrong in their folder.
const std::string valid_config = "shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n";

// Replaces what is there, such as the database made by `SetUp`. It returns the path so that a case
// can write its file and name it in one statement.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const std::vector<DamagedFileCase>& damaged_file_cases() {
    static const std::vector<DamagedFileCase> cases{
        {"TruncatedDatabase",
         [](const std::filesystem::path& folder) {
             write_file(folder / "config.toml", valid_config);
             const auto db = folder / "parvelo.db";
             // Keeps the first third of the file: SQLite's header at the start survives while
             // later pages are gone. The next case has no valid header at all.
             std::filesystem::resize_file(db, std::filesystem::file_size(db) / 3);
             return db;
         },
         "Local database will not open",
         {"The file is damaged or is not a Parvelo database",
          "Parvelo has not changed the file; until it opens, nothing is saved or synced."},
         false},
        {"DatabaseOfRandomBytes",
         [](const std::filesystem::path& folder) {
             write_file(folder / "config.toml", valid_config);
             std::string bytes(32 * 1024, '\0');
             // A fixed start value gives the same bytes on each run, so a failure can be repeated.
             // The arithmetic is unsigned and wraps at 32 bits, which C++ defines.
             std::uint32_t state = 0x9E3779B9u;
             for (auto& byte : bytes) {
                 state = state * 1664525u + 1013904223u;
                 // Takes the top 8 bits, since the low bits of a generator that wraps at a power
                 // of two repeat after short periods.
                 byte = static_cast<char>(state >> 24);
             }
             return write_file(folder / "parvelo.db", bytes);
         },
         "Local database will not open",
         {"The file is damaged or is not a Parvelo database", "move it aside and start Parvelo again"},
         false},
        {"DatabaseOfANewerVersion",
         [](const std::filesystem::path& folder) {
             write_file(folder / "config.toml", valid_config);
             sqlite3* db = nullptr;
             // `EXPECT` and not `ASSERT`: GoogleTest's fatal checks return without a value, which
             // a function that gives back a path cannot do.
             EXPECT_EQ(sqlite3_open((folder / "parvelo.db").c_str(), &db), SQLITE_OK);
             // The history then claims that schema version 23 was applied, and the notice has to
             // quote that number. The tables themselves stay as `SetUp` made them.
             EXPECT_EQ(sqlite3_exec(db, "INSERT INTO schema_history VALUES (23, 'later', '2031-01-01T00:00:00Z', '7')",
                                    nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
             return folder / "parvelo.db";
         },
         "Local database will not open",
         {"It was written by a newer version of Parvelo (database schema version 23; this version reads up to ",
          "Start that newer version"},
         false},
        {"MalformedConfig",
         [](const std::filesystem::path& folder) {
             return write_file(folder / "config.toml",
                               "shopify_store_slug = \"kestrova\"\ngithub_project_node_id = [\"PVT_1\"\n");
         },
         "Settings file could not be read",
         {", line 2: Error while parsing array", "Save Settings keeps a copy of the old file as config.toml.bad"},
         true},
        {"ConfigOfWrongTypes",
         [](const std::filesystem::path& folder) {
             return write_file(folder / "config.toml",
                               "shopify_store_slug = \"kestrova\"\ngithub_project_node_id = \"PVT_1\"\n"
                               "discord_guild_id = 123\n");
         },
         "Settings file could not be read",
         {", line 3: invalid type for field `discord_guild_id`: expected a string"},
         true},
        {"ConfigWithATwentyMegabyteSlug",
         [](const std::filesystem::path& folder) {
             // `20 << 20` is 20 * 1048576 = 20971520, the length the notice must give. The slug
             // itself must not be repeated, which the limits on the notice and the log check.
             return write_file(folder / "config.toml", "github_project_node_id = \"PVT_1\"\nshopify_store_slug = \"" +
                                                           std::string(20 << 20, 'k') + "\"\n");
         },
         "Settings file could not be read",
         {", line 2: field `shopify_store_slug`: Invalid Shopify store slug: 20971520 characters long, at most 63"},
         true},
    };
    return cases;
}

// Takes the seeded home and the options from the fixture above, so each case damages a folder that
// was in order just before.
class WindowDamagedFileTest : public WindowProgramTest, public ::testing::WithParamInterface<DamagedFileCase> {};

// The real window, offscreen: it opens, says what failed, with the file's
// path and what to do, and closes with status 0; no byte of the user's folder
// changed, the damaged file included, and the log stays short.
TEST_P(WindowDamagedFileTest, TheWindowSaysWhatFailedAndNothingOfTheUsersChanges) {
    const auto& c = GetParam();
    const auto file = c.damage(home.parvelo_dir());
    // Taken after the damage and before the program starts, so any later difference was made by
    // the run.
    const auto before = folder_bytes(home.parvelo_dir());

    // Values are copied out of the window because it no longer exists when the checks run. Each
    // look overwrites them, so they end as the last look found them.
    struct Seen {
        QString notice;
        QString connection;
        QString settings_message;
        bool settings_open = false;
        QAccessible::Role role = QAccessible::NoRole;
        QString accessible_name;
        int connection_status = -1;
    } seen;
    ::testing::internal::CaptureStderr();
    const auto [status, done] = run_looking(program_options(), [&seen](MainWindow& window, DashboardContext&) {
        seen.notice = item_text(window, "startup_problem_text");
        seen.connection = item_text(window, "connection_text");
        seen.settings_open = window.get_settings_open();
        seen.settings_message = QString::fromStdString(window.get_settings_message());
        seen.connection_status = window.get_connection_status();
        // Searches visible items only: a notice that exists but is hidden leaves the accessible
        // name empty, and the look is then not counted as done.
        if (QQuickItem* notice = parvelo::testing::find_named(window.quick_window()->contentItem(),
                                                              "startup_problem_notice", parvelo::testing::Only::visible)) {
            if (QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(notice)) {
                seen.role = accessible->role();
                seen.accessible_name = accessible->text(QAccessible::Name);
            }
        }
        return !seen.notice.isEmpty() && !seen.accessible_name.isEmpty();
    });
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    ASSERT_TRUE(done) << "the window never said what failed\n" << log.substr(0, 4000);
    const std::string notice = seen.notice.toStdString();
    EXPECT_TRUE(notice.find(file.string()) != std::string::npos) << notice;
    for (const auto& part : c.says) EXPECT_NE(notice.find(part), std::string::npos) << part << "\n" << notice;
    EXPECT_EQ(seen.connection.toStdString(), c.connection_text);
    EXPECT_EQ(seen.role, QAccessible::AlertMessage);
    EXPECT_EQ(seen.accessible_name, seen.notice);
    EXPECT_EQ(seen.settings_open, c.settings_open);
    // In the database cases the dialog stays closed, so there is no message in it to compare.
    if (c.settings_open) {
        EXPECT_EQ(seen.settings_message, seen.notice);
    }
    EXPECT_LT(notice.size(), 1000u);
    EXPECT_LT(log.size(), 64u * 1024u) << "the log took the file's size";
    // A plain comparison inside `EXPECT_TRUE`: `EXPECT_EQ` would print both maps on failure, and
    // in one case they hold a configuration of about 20 MB.
    EXPECT_TRUE(folder_bytes(home.parvelo_dir()) == before) << "a file of the user's changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowDamagedFileTest, ::testing::ValuesIn(damaged_file_cases()),
                         [](const ::testing::TestParamInfo<DamagedFileCase>& param) {
                             return std::string(param.param.name);
                         });

// "Save Settings" over a config.toml that does not read first keeps it, byte
// for byte, as config.toml.bad.
TEST_F(WindowProgramTest, SavingOverAnUnreadableConfigKeepsTheOldFileFirst) {
    // The array is opened and never closed, so the file does not parse, and its exact bytes are
    // what the copy is compared with.
    const std::string broken = "shopify_store_slug = \"kestrova\"\ngithub_project_node_id = [\n";
    write_config(broken);
    gh.set_rules(json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"stdout", empty_project().dump()}},
        {{"prefix", {"api", "graphql"}}, {"stdout", gh_testing::purpose_fields().dump()}},
    }));
    // Step 0 waits for the dialog and the notice, fills in the form and saves once; step 1 waits
    // for the result of that save.
    int step = 0;
    ::testing::internal::CaptureStderr();
    const auto [status, done] = run_looking(program_options(), [&step](MainWindow& window, DashboardContext&) {
        if (step == 0) {
            if (!window.get_settings_open() || item_text(window, "startup_problem_text").isEmpty()) return false;
            window.set_settings_store_slug("kestrova");
            // Differs from the id used in the other tests, so the final check shows that the value
            // came from the form.
            window.set_settings_project_url("PVT_2");
            window.raise_save_settings();
            step = 1;
            return false;
        }
        // The notice is checked both as a property and as the text on screen. `run_window_program`
        // clears it when a client with a store is installed, so this also waits for the database
        // to have been opened with the new settings.
        return !window.get_settings_open() && window.get_connection_status() != connection_status::config_unreadable &&
               window.get_startup_problem().empty() && item_text(window, "startup_problem_text").isEmpty();
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(done) << log.substr(0, 4000);
    EXPECT_EQ(read_bytes(home.parvelo_dir() / "config.toml.bad"), broken);
    const auto saved = load_config();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->github_project_node_id, "PVT_2");
}

// Edits waiting for GitHub are counted in the badge from the first frame;
// with every write refused they stay counted (a note saved meanwhile adds
// one), and once GitHub takes them the badge goes.
TEST_F(WindowProgramTest, ThePendingEditsBadgeCountsTheEditsWaitingForGitHub) {
    write_config(valid_config);
    // Both rounds use the same home. The first ends with three edits waiting, so the second clears
    // the queue and seeds it again to start from two as well.
    for (const bool refusing : {true, false}) {
        SCOPED_TRACE(refusing ? "GitHub refuses every write" : "GitHub takes them");
        {
            // The inner block ends the test's use of the database before the program opens it.
            auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
            ASSERT_TRUE(store) << store.error().debug_text();
            auto old = (*store)->list_pending_edits();
            ASSERT_TRUE(old);
            for (const auto& edit : *old) ASSERT_TRUE((*store)->delete_pending_edit(edit.id));
            ASSERT_TRUE((*store)->enqueue_pending_edit("card", "alice", "UpdateCardBody", R"({"issue_number":7,"body":"b"})"));
            ASSERT_TRUE((*store)->enqueue_pending_edit("card", "bob", "UpdateCardTitle", R"({"issue_number":7,"title":"t"})"));
        }
        const json refused = {{"exit", 1}, {"stderr", "HTTP 502: Bad Gateway (https://api.github.com/graphql)\n"}};
        json edit = {{"prefix", {"issue", "edit"}}};
        json comment = {{"prefix", {"issue", "comment"}}};
        // Merges the exit code and the error text into both rules, so edits and comments fail
        // alike. Otherwise `issue edit` answers with the issue's address and the comment rule
        // stays as it is.
        if (refusing) {
            edit.update(refused);
            comment.update(refused);
        } else {
            edit["stdout"] = "https://github.com/Kestrova/ulvane-outgoing/issues/7\n";
        }
        gh.set_rules(json::array({
            {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"stdout", empty_project().dump()}},
            {{"prefix", {"api", "graphql"}}, {"stdout", gh_testing::purpose_fields().dump()}},
            edit,
            comment,
        }));
        auto options = program_options();
        // Short, so that refused edits are tried again within the test's time.
        options.startup.live.flush_interval = 30ms;
        // A history of the badge's texts without repeats in a row. In the refusing round it should
        // go from "2 edits pending" to "3 edits pending", and it is printed if the wait fails.
        std::vector<std::string> badges;
        // -1 means not read yet. The first look fills it before the event loop starts, so the
        // count is the one start-up read from the database.
        int at_start = -1;
        bool note_saved = false;
        ::testing::internal::CaptureStderr();
        const auto [status, done] = run_looking(options, [&](MainWindow& window, DashboardContext&) {
            if (at_start < 0) at_start = window.get_pending_edit_count();
            const auto badge = item_text(window, "pending_edits_badge").toStdString();
            if (badges.empty() || badges.back() != badge) badges.push_back(badge);
            if (!refusing) return window.get_pending_edit_count() == 0 && badge.empty();
            const auto calls = gh.calls();
            // Counts the `gh issue edit` calls made so far. The size check comes first because
            // other calls, such as `--version`, have a single argument.
            const auto pushes = std::count_if(calls.begin(), calls.end(), [](const auto& call) {
                return call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "edit";
            });
            // Waits for two refused pushes, so the note is added to edits that GitHub has already
            // turned down. `note_saved` keeps later looks from saving it again, which would raise
            // the count past three.
            if (!note_saved && pushes >= 2 && !window.get_cards().empty()) {
                window.raise_save_card_note(0, "Left at the door");
                note_saved = true;
            }
            return note_saved && badge == "3 edits pending";
        });
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 0);
        ASSERT_TRUE(done) << ::testing::PrintToString(badges) << "\n" << log.substr(0, 6000);
        EXPECT_EQ(at_start, 2) << "the badge waited for the flusher";
        EXPECT_EQ(badges.front(), "2 edits pending");
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store);
        // Counted in the database after the program has ended: 2 seeded edits + 1 note = 3 when
        // refused, and 0 when GitHub took them.
        auto waiting = (*store)->count_pending_edits();
        ASSERT_TRUE(waiting);
        EXPECT_EQ(*waiting, refusing ? 3 : 0) << "what the badge said is not what waits";
        if (refusing) {
            // The note waits beside the two edits, for a GitHub that takes it.
            auto edits = (*store)->list_pending_edits();
            ASSERT_TRUE(edits);
            // Drops the two seeded edits, so what remains must be the one note.
            std::erase_if(*edits, [](const PendingEdit& e) { return e.edit_type != "SaveNote"; });
            ASSERT_EQ(edits->size(), 1u);
            EXPECT_NE(edits->front().payload.find("Left at the door"), std::string::npos);
        }
    }
}

// A pass whose writes the cache refuses (as a full disk does) is a failed
// pass on screen, not "Connected"; the cache keeps what it held.
TEST_F(WindowProgramTest, APassWhoseCacheWritesFailIsShownAsFailed) {
    // One item with a title, so the pass has something to write; with an empty Project the trigger
    // below might never fire.
    json alice = {{"id", "PVTI_alice"},
                  {"fieldValues", {{"nodes", {{{"field", {{"name", "Title"}}}, {"text", "alice"}}}}}}};
    json project = {{"data",
                     {{"node",
                       {{"items",
                         {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", {alice}}}}}}}}};
    gh.set_rules(json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"stdout", project.dump()}},
        {{"prefix", {"api", "graphql"}}, {"stdout", gh_testing::purpose_fields().dump()}},
    }));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home.parvelo_dir() / "parvelo.db").c_str(), &db), SQLITE_OK);
        // The trigger is stored in the database file, so it also acts on the connection the
        // program opens later. It aborts each insert into `recipients` with the text SQLite uses
        // for a full disk.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER disk_full BEFORE INSERT ON recipients BEGIN "
                               "SELECT RAISE(ABORT, 'database or disk is full'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    write_config(valid_config);
    QString connection;
    ::testing::internal::CaptureStderr();
    const auto [status, done] = run_looking(program_options(), [&connection](MainWindow& window, DashboardContext&) {
        // Read in the same look as the status, so the text kept at the end belongs to the look
        // that found the pass finished.
        connection = item_text(window, "connection_text");
        // Stops at whatever follows "connecting", success included, so a pass wrongly shown as
        // connected fails on the text at once and not after a minute.
        return window.get_connection_status() != connection_status::connecting;
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(done) << log.substr(0, 4000);
    EXPECT_EQ(connection.toStdString(), "Could not save to the local database: check the free disk space") << log;
    auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
    ASSERT_TRUE(store);
    auto recipients = (*store)->list_recipients();
    ASSERT_TRUE(recipients);
    EXPECT_TRUE(recipients->empty());
    auto cards = (*store)->load_cards();
    ASSERT_TRUE(cards);
    // The Project listed only alice, yet all three seeded cards are still there: the failed pass
    // removed none of them.
    EXPECT_EQ(cards->size(), 3u);
}

// Start-up, "Save Settings" and "Clear" all install their client through
// `replace_current_client`; each new data client gets the background work
// once, and a new configuration for the same client (the guild found) none.
TEST(NewClientWork, EveryNewDataClientGetsItOnceAndTheSameClientNone) {
    auto context = std::make_shared<DashboardContext>();
    std::vector<const DataClient*> started_for;
    // Installed before the first replacement so that none is missed. The pointers are kept only to
    // be compared, and both clients outlive the list.
    context->on_new_client = [&started_for](DashboardContext& ui, const CurrentClient& client) {
        EXPECT_EQ(ui.current_client()->client, client.client) << "the work runs after the replacement";
        started_for.push_back(client.client.get());
    };
    const auto first = std::make_shared<NoopClient>();
    const auto second = std::make_shared<NoopClient>();
    AppConfig config;
    config.shopify_store_slug = "kestrova";
    context->replace_current_client({first, nullptr, config});
    config.discord_guild_id = "111";
    // Same client, changed configuration: no new entry is expected, so the guild that a look-up
    // saves does not set off the look-ups again.
    context->replace_current_client({first, nullptr, config});
    context->replace_current_client({second, nullptr, config});
    // A replacement without a client starts no work, so the list stays at two entries, `first` and
    // then `second`.
    context->replace_current_client({nullptr, nullptr, std::nullopt});
    EXPECT_EQ(started_for, (std::vector<const DataClient*>{first.get(), second.get()}));
}

}  // namespace
}  // namespace parvelo
