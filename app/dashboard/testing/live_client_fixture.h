#pragma once
// A window over the real LiveClient with gh as the fake, in a throw-away
// home. What the sync thread posts waits in a queue until the test runs it,
// so the test decides when results reach the window.
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/live_client.h"
#include "app/testing/temp_home.h"
#include "app/testing/ui_queue.h"
#include "integrations/github/testing/fake_gh.h"
#include "service/db/sqlite_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace parvelo::testing_support {

class LiveClientFixture : public ::testing::Test {
protected:
    AppConfig config() const {
        AppConfig config;
        config.shopify_store_slug = "kestrova";
        config.github_project_node_id = "PVT_1";
        return config;
    }

    // Polls often enough that a pass a test waits for starts at once.
    std::shared_ptr<LiveClient> start_client(
        LiveClientOptions options, std::function<void(std::vector<CardSnapshot>, std::int32_t)> on_sync_complete) {
        using namespace std::chrono_literals;
        options.sync.poll_interval = 10ms;
        options.sync.max_polls = 100000;
        SyncResultReceiver receiver{
            .post_to_ui = [queue = queue](std::function<void()> closure) { queue->post(std::move(closure)); },
            .on_sync_complete =
                [on_sync_complete = std::move(on_sync_complete)](CardListing listing, std::int32_t status) {
                    on_sync_complete(std::move(listing).to_vector(), status);
                },
        };
        auto client = LiveClient::create(config(), receiver, options);
        EXPECT_TRUE(client) << (client ? "" : client.error());
        return client ? *client : nullptr;
    }

    // The one card these tests act on; whether the store took it.
    static bool save_alice(const LiveClient& client) {
        Card alice;
        alice.card_id = "alice";
        alice.recipient_name = "alice";
        return client.store()->save_card(alice).has_value();
    }

    TempHome home;
    gh_testing::FakeGh fake_gh;
    std::shared_ptr<UiQueue> queue = std::make_shared<UiQueue>();
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
};

}  // namespace parvelo::testing_support
