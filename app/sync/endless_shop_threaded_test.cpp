// The sync thread's real pass against the fake gh and a loopback shop whose
// order listing would never end by itself: each pass ends, failed, in a
// bounded number of requests, the status says why, the next pass asked for
// runs and ends the same way, and a stop still cuts a held page short.
#include "app/sync/sync_thread.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/connection_status.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

namespace parvelo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kOrdersPath = "/admin/api/2024-01/orders.json";

// A Project without items, and "[]" for every other gh call of the issue phase.
nlohmann::json empty_project_rules() {
    const nlohmann::json empty_project = {
        {"data",
         {{"node",
           {{"items",
             {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}, {"nodes", nlohmann::json::array()}}}}}}}};
    return nlohmann::json::array({
        {{"args", {"--version"}}, {"stdout", "gh version 2.23.0\n"}},
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first"}}, {"stdout", empty_project.dump()}},
        {{"stdout", "[]"}},
    });
}

std::string one_order_page(int id) {
    return nlohmann::json{{"orders", {{{"id", id}, {"customer", {{"id", 9000 + id}, {"first_name", "Ada"}}}}}}}.dump();
}

class EndlessShop : public ::testing::Test {
protected:
    void SetUp() override {
        home.set_env("no_proxy", "127.0.0.1");
        home.set_env("NO_PROXY", "127.0.0.1");
        gh.set_rules(empty_project_rules());
        home.prepend_path(gh.bin_dir());
        auto opened = SqliteStore::open(home.root() / "parvelo.db");
        ASSERT_TRUE(opened) << opened.error().debug_text();
        store = *opened;
        ASSERT_TRUE(secrets->set_secret("wincred:shopify/token", "shpat-test"));
    }

    void TearDown() override {
        if (thread) thread->stop();
        if (capturing) (void)::testing::internal::GetCapturedStderr();
    }

    // The real clients on the fake gh and the loopback shop, with the shop's
    // request limit lowered to `request_timeout`.
    void start(std::chrono::milliseconds request_timeout) {
        SyncThreadOptions options;
        options.poll_interval = 10ms;
        options.max_polls = 100000;
        options.build_clients = [secrets = secrets, base = shop.base_url(), request_timeout](
                                    const AppConfig& settings, const GhRunnerOptions& runner) {
            auto clients = build_sync_clients(settings, *secrets, base, runner);
            if (clients.shopify) {
                auto limited = *clients.shopify;
                limited.set_limits(ShopifyLimits{.request_timeout = request_timeout});
                clients.shopify = std::make_shared<const ShopifyClient>(std::move(limited));
            }
            return clients;
        };
        SyncResultReceiver receiver{
            .post_to_ui = [queue = queue](std::function<void()> closure) { queue->post(std::move(closure)); },
            .on_sync_complete = [this](CardListing, std::int32_t status) { statuses.push_back(status); },
        };
        ::testing::internal::CaptureStderr();
        capturing = true;
        thread = std::make_shared<SyncThread>(config, store, std::make_shared<SyncSnapshotHolder>(), flag,
                                              std::move(receiver), std::move(options));
        ASSERT_TRUE(thread->start());
    }

    // Runs what the thread posts until `count` passes were delivered.
    bool delivered(std::size_t count, std::chrono::milliseconds within) {
        return testing_support::eventually(
            [&] {
                queue->run_pending();
                return statuses.size() >= count;
            },
            within);
    }

    testing_support::TempHome home;
    gh_testing::FakeGh gh;
    testing::LoopbackServer shop;
    std::shared_ptr<const SecretStore> secrets =
        std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    AppConfig config{.shopify_store_slug = "kestrova",
                     .shopify_secret_ref = "wincred:shopify/token",
                     .github_project_node_id = "PVT_1",
                     .github_project_url = std::nullopt,
                     .discord_bot_secret_ref = std::nullopt,
                     .discord_guild_id = std::nullopt};
    std::shared_ptr<SqliteStore> store;
    SyncFlag flag = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<testing_support::UiQueue> queue = std::make_shared<testing_support::UiQueue>();
    std::shared_ptr<SyncThread> thread;
    bool capturing = false;
    std::vector<std::int32_t> statuses;  // test thread only
};

struct ShopCase {
    const char* name;
    // The answer to page_info=1, the second page; the first page links to it.
    std::function<testing::CannedResponse(const std::string& base)> second_page;
    std::int32_t status;
    const char* text;
};

class EndlessShopPass : public EndlessShop, public ::testing::WithParamInterface<ShopCase> {};

TEST_P(EndlessShopPass, EveryPassEndsFailedAndTheStatusSaysWhy) {
    const auto& c = GetParam();
    const std::string base = shop.base_url();
    const std::string second = base + kOrdersPath + "?limit=250&page_info=1";
    shop.on_get(kOrdersPath, [&c, base, second](const testing::RecordedRequest& request) {
        if (request.query.find("page_info=1") != std::string::npos) return c.second_page(base);
        return testing::CannedResponse{}.with_body(one_order_page(1)).with_headers(
            {{"Link", "<" + second + ">; rel=\"next\""}});
    });
    start(3s);

    ASSERT_TRUE(delivered(1, 20s)) << "the first pass never ended";
    EXPECT_EQ(statuses[0], c.status);
    EXPECT_EQ(connection_status_text(statuses[0]), c.text);
    EXPECT_FALSE(connection_status::pass_succeeded(statuses[0]));
    EXPECT_EQ(shop.request_count(), 2U) << "the listing asked for a page again";

    // A refresh asked for afterwards runs a pass of its own, which ends alike.
    flag->store(true);
    ASSERT_TRUE(delivered(2, 20s)) << "the pass asked for never ended";
    EXPECT_EQ(statuses[1], c.status);
    EXPECT_EQ(shop.request_count(), 4U);
}

INSTANTIATE_TEST_SUITE_P(
    Shops, EndlessShopPass,
    ::testing::Values(
        ShopCase{"NextLinkToItself",
                 [](const std::string& base) {
                     return testing::CannedResponse{}.with_body(one_order_page(2)).with_headers(
                         {{"Link", "<" + base + kOrdersPath + "?limit=250&page_info=1>; rel=\"next\""}});
                 },
                 connection_status::shop_pages_endless, "Shopify orders not read: the shop's pages do not end"},
        ShopCase{"TricklingPage",
                 [](const std::string&) {
                     return testing::CannedResponse{}.with_body(std::string(4000, ' ')).with_trickle(4, 50ms);
                 },
                 connection_status::shop_page_too_slow, "Shopify orders not read: a page took too long"}),
    [](const ::testing::TestParamInfo<ShopCase>& param) { return std::string(param.param.name); });

// The limits end a pass on their own; a close still ends a trickling page
// within the stop's grace, long before its limit.
TEST_F(EndlessShop, AStopCutsATricklingPageShortOfItsLimit) {
    auto asked = std::make_shared<std::atomic<int>>(0);
    shop.on_get(kOrdersPath, [asked](const testing::RecordedRequest&) {
        ++*asked;
        return testing::CannedResponse{}.with_body(std::string(100000, ' ')).with_trickle(4, 50ms);
    });
    start(120s);
    ASSERT_TRUE(testing_support::eventually([&] { return asked->load() == 1; }, 20s)) << "the pass never asked";
    const auto stopping = std::chrono::steady_clock::now();
    thread->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 6s);
    thread.reset();
}

}  // namespace
}  // namespace parvelo
