// The real windowed program, offscreen, in a throw-away home with the fake
// `gh` on PATH, a loopback Discord and shop and the in-memory keyring: what a
// user sees when the network hangs, and how soon closing the window ends it.
#include "app/dashboard/window_program.h"

#include "app/dashboard/dashboard_context.h"
#include "app/noop_client.h"
#include "app/testing/temp_home.h"
#include "app/ui/main_window.h"
#include "app/ui/testing/qt_app.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/github/testing/project_responses.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <optional>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

json empty_project() {
    return {{"data",
             {{"node",
               {{"items", {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", json::array()}}}}}}}};
}

/** What one run of the program showed, and when, from its start. */
struct Watched {
    std::optional<Clock::duration> cards_on_screen;
    std::optional<Clock::duration> purposes_arrived;
    std::optional<Clock::time_point> closed_at;
    std::size_t cards = 0;
};

class WindowProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)testing::qt_app();
        home.prepend_path(gh.bin_dir());
        home.set_env("no_proxy", "127.0.0.1");
        home.set_env("NO_PROXY", "127.0.0.1");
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

    void write_config(const std::string& text) { std::ofstream(home.parvelo_dir() / "config.toml") << text; }

    WindowProgramOptions program_options() {
        WindowProgramOptions options;
        options.startup.secrets = secrets;
        options.startup.discord = DiscordEndpoints{.api_base = discord.base_url(), .cdn_base = discord.base_url()};
        options.startup.live.sync.build_clients = [secrets = secrets, shop = shop.base_url()](
                                                      const AppConfig& config, const GhRunnerOptions& runner) {
            return build_sync_clients(config, *secrets, shop, runner);
        };
        return options;
    }

    /** Runs the program; `close_when` is asked on every frame and every 20 ms,
     *  and the window is closed once it holds (or after a minute). */
    int run(WindowProgramOptions options, Watched& watched, std::function<bool(const Watched&)> close_when) {
        const auto started = Clock::now();
        options.before_run = [&watched, started, close_when](MainWindow& window, DashboardContext&) {
            QQuickWindow* view = window.quick_window();
            auto look = [&watched, &window, view, started, close_when] {
                if (!watched.cards_on_screen && !window.get_cards().empty()) {
                    watched.cards_on_screen = Clock::now() - started;
                    watched.cards = window.get_cards().size();
                }
                if (!watched.purposes_arrived && !window.get_purpose_options().empty()) {
                    watched.purposes_arrived = Clock::now() - started;
                }
                if (!watched.closed_at && close_when(watched)) {
                    watched.closed_at = Clock::now();
                    view->close();
                }
            };
            QObject::connect(view, &QQuickWindow::frameSwapped, view, look, Qt::QueuedConnection);
            auto* poll = new QTimer(view);
            QObject::connect(poll, &QTimer::timeout, view, look);
            poll->start(20);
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
    std::shared_ptr<const SecretStore> secrets =
        std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
};

// GitHub and Discord hold every request, as on a network that drops packets
// (finding `gh` is local, and answers). The cached cards are on screen before
// anything the network says; the Purpose options and the guild come in when
// their answers do; and closing the window while the pass still waits on
// `gh` ends the program within seconds.
TEST_F(WindowProgramTest, TheCacheShowsAtOnceWhileTheNetworkHangsAndTheAnswersFillInLater) {
    constexpr auto purpose_answer = 6s;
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
    std::optional<std::string> guild_in_file;
    ::testing::internal::CaptureStderr();
    const int status = run(program_options(), watched, [&](const Watched& seen) {
        const auto config = load_config();
        if (config && config->discord_guild_id) guild_in_file = config->discord_guild_id;
        return seen.purposes_arrived && guild_in_file;
    });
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
    EXPECT_GE(*watched.purposes_arrived, purpose_answer);
    EXPECT_EQ(guild_in_file, std::optional<std::string>("111"));
    EXPECT_NE(log.find("[discord] Auto-detected guild: First (111)\n"), std::string::npos) << log;
    ASSERT_TRUE(watched.closed_at);
    EXPECT_LT(ended - *watched.closed_at, 5s) << "the program lingered after its window closed\n" << log;
}

// The shop holds the orders page for a minute: closing the window cuts the
// transfer off, and the program ends within seconds, status 0.
TEST_F(WindowProgramTest, ClosingTheWindowWhileTheShopHoldsAPageEndsWithinSeconds) {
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
    const int status = run(program_options(), watched, [this](const Watched&) { return shop.request_count() > 0; });
    const auto ended = Clock::now();
    const std::string log = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, 0);
    ASSERT_GT(shop.request_count(), 0u) << "the pass never reached the shop\n" << log;
    ASSERT_TRUE(watched.closed_at);
    EXPECT_LT(ended - *watched.closed_at, 5s) << "the program lingered after its window closed\n" << log;
}

// Start-up, "Save Settings" and "Clear" all install their client through
// `replace_current_client`; each new data client gets the background work
// once, and a new configuration for the same client (the guild found) none.
TEST(NewClientWork, EveryNewDataClientGetsItOnceAndTheSameClientNone) {
    auto context = std::make_shared<DashboardContext>();
    std::vector<const DataClient*> started_for;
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
    context->replace_current_client({first, nullptr, config});
    context->replace_current_client({second, nullptr, config});
    context->replace_current_client({nullptr, nullptr, std::nullopt});
    EXPECT_EQ(started_for, (std::vector<const DataClient*>{first.get(), second.get()}));
}

}  // namespace
}  // namespace parvelo
