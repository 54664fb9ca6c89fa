// A card's refresh against the live client's real sync pass, with gh as the
// fake: the card says "Refreshing..." until the pass it asked for has ended,
// then how that pass ended.
#include "app/connection_status.h"
#include "app/dashboard/sync_results.h"
#include "app/dashboard/testing/live_client_fixture.h"
#include "app/live_client.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/gh_cli_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "integrations/shopify/shopify_orders.h"
#include "service/db/sqlite_store.h"

#include <nlohmann/json.hpp>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using testing_support::eventually;

// One Project item, the recipient of the card the test refreshes.
nlohmann::json project_items() {
    const nlohmann::json alice = {
        {"id", "PVTI_alice"},
        {"fieldValues", {{"nodes", {{{"field", {{"name", "Title"}}}, {"text", "alice"}}}}}}};
    return {{"data",
             {{"node",
               {{"items", {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", {alice}}}}}}}}};
}

class CardRefreshLive : public testing_support::LiveClientFixture {
protected:
    void SetUp() override { answer_passes(false); }

    // The Project listing the pass starts with: refused, or answered.
    void answer_passes(bool succeed) {
        fake_gh.set_rules(nlohmann::json::array(
            {succeed ? nlohmann::json{{"prefix", {"api", "graphql"}}, {"stdout", project_items().dump()}}
                     : nlohmann::json{{"prefix", {"api", "graphql"}}, {"stderr", "HTTP 502"}, {"exit", 1}}}));
    }

    // The real pass over a Project client on the fake gh; no issues, and a
    // shop only when one is given.
    std::shared_ptr<LiveClient> make_client(const testing::LoopbackServer* shop = nullptr) {
        LiveClientOptions options;
        options.sync.build_clients = [gh = fake_gh.gh_path().string(),
                                      shop_base = shop ? shop->base_url() : std::string()](
                                         const AppConfig&, const GhRunnerOptions& runner) {
            SyncClients clients;
            clients.project = std::make_shared<const GhCliClient>(GhRunner(gh, runner));
            if (!shop_base.empty()) {
                auto shopify = ShopifyClient::create_with_base_url("kestrova", "shpat-test", shop_base);
                if (shopify) {
                    shopify->obey_stop(runner.stop);
                    clients.shopify = std::make_shared<const ShopifyClient>(std::move(*shopify));
                }
            }
            return clients;
        };
        options.sync.run_pass = run_sync_pass;
        options.issues_client = [](const GhRunnerOptions&) -> std::expected<std::shared_ptr<const GhIssuesClient>, GhError> {
            return std::unexpected(GhError::transport("no issues in this test"));
        };
        options.flush_interval = 1h;
        return start_client(std::move(options), [this](std::vector<CardSnapshot> snapshots, std::int32_t status) {
            if (context) on_sync_complete(*context, std::move(snapshots), status, "kestrova", false);
        });
    }

    // Runs what the sync thread posts until `done` holds.
    template <typename Done>
    bool delivered(Done done) {
        return eventually([&] {
            queue->run_pending();
            return done();
        }, 20s);
    }

    [[nodiscard]] CardData row() const { return window->get_cards().at(0); }

    std::shared_ptr<DashboardContext> context;
};

TEST_F(CardRefreshLive, ARefreshShowsRefreshingUntilItsPassEndsThenTheFailureOrTheNormalState) {
    auto client = make_client();
    ASSERT_TRUE(client);
    ASSERT_TRUE(save_alice(*client));
    context = make_dashboard_context(*window, client, client->store(), config(), home.root() / "archive_store.json");
    ::testing::internal::CaptureStderr();
    initial_fill(*context);
    register_dashboard_handlers(*window, context);
    // The pass the client starts with, refused, before anything is asked.
    const bool first = delivered([&] { return window->get_connection_status() == connection_status::disconnected; });
    ASSERT_TRUE(first);
    ASSERT_EQ(window->get_cards().size(), 1U);
    EXPECT_FALSE(row().refresh_failed) << "a pass nobody asked for failed a card";

    const auto calls_before = fake_gh.calls().size();
    window->raise_refresh_card(0);
    EXPECT_TRUE(row().refreshing);
    EXPECT_EQ(row().refresh_label, "Refreshing...");
    const bool failed = delivered([&] { return !row().refreshing; });
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed);
    EXPECT_GT(fake_gh.calls().size(), calls_before) << "no pass ran for the refresh";
    EXPECT_TRUE(row().refresh_failed);
    EXPECT_TRUE(row().retry_visible);
    EXPECT_EQ(row().refresh_label, "Refresh");

    // The Project answers again; the Retry chip asks for the next pass.
    answer_passes(true);
    ::testing::internal::CaptureStderr();
    window->raise_refresh_card(0);
    EXPECT_TRUE(row().refreshing);
    EXPECT_FALSE(row().retry_visible);
    const bool succeeded = delivered([&] { return !row().refreshing; });
    (void)::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(succeeded);
    EXPECT_FALSE(row().refresh_failed);
    EXPECT_FALSE(row().retry_visible);
    EXPECT_EQ(row().refresh_label, "Refresh");
    EXPECT_EQ(window->get_connection_status(), connection_status::connected_no_shopify);
    client->shutdown();
    context.reset();
}

// A shop whose next link leads back to the page just read: the pass that
// "Refresh all" asked for ends, failed, the button is itself again, the cards
// offer "Refresh failed - retry", and a second "Refresh all" works alike.
TEST_F(CardRefreshLive, RefreshAllEndsWhenTheShopsPagesLoop) {
    home.set_env("no_proxy", "127.0.0.1");
    home.set_env("NO_PROXY", "127.0.0.1");
    testing::LoopbackServer shop;
    const std::string again = shop.base_url() + "/admin/api/2024-01/orders.json?limit=250&page_info=again";
    shop.on_get("/admin/api/2024-01/orders.json",
                testing::CannedResponse{}.with_body(R"({"orders":[]})").with_headers(
                    {{"Link", "<" + again + ">; rel=\"next\""}}));
    answer_passes(true);
    auto client = make_client(&shop);
    ASSERT_TRUE(client);
    ASSERT_TRUE(save_alice(*client));
    context = make_dashboard_context(*window, client, client->store(), config(), home.root() / "archive_store.json");
    ::testing::internal::CaptureStderr();
    initial_fill(*context);
    register_dashboard_handlers(*window, context);
    const bool first =
        delivered([&] { return window->get_connection_status() == connection_status::shop_pages_endless; });
    ASSERT_TRUE(first) << "the first pass never ended";
    ASSERT_EQ(window->get_cards().size(), 1U);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto asked_before = shop.request_count();
        window->refresh_all_button_clicked();
        EXPECT_TRUE(window->get_refresh_all_busy());
        EXPECT_EQ(window->get_refresh_all_label(), "Refreshing...");
        const bool ended = delivered([&] { return !window->get_refresh_all_busy(); });
        ASSERT_TRUE(ended) << "\"Refresh all\" stayed \"Refreshing...\"";
        EXPECT_EQ(window->get_refresh_all_label(), "Refresh all");
        EXPECT_EQ(window->get_connection_status(), connection_status::shop_pages_endless);
        EXPECT_EQ(shop.request_count(), asked_before + 2) << "one pass reads each page once";
        EXPECT_TRUE(row().refresh_failed);
        EXPECT_TRUE(row().retry_visible);
    }
    (void)::testing::internal::GetCapturedStderr();
    client->shutdown();
    context.reset();
}

}  // namespace
}  // namespace parvelo
