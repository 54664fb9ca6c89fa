// Start-up's threads: the results the core posts before the window exists,
// and the cache read while the window is being made.
#include "app/dashboard/testing/dashboard_fixture.h"

#include <future>
#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

TEST_F(Dashboard, APendingReceiverDeliversWhatArrivedBeforeTheWindowFirstAndInOrder) {
    client_->cards = {card("a", "ann", "Delivered")};
    PendingSyncReceiver pending;
    const auto receiver = pending.receiver();
    std::vector<std::string> ran;
    auto snapshot = card("b", "bob", "Delivered");
    snapshot.shopify_order_id = "1001";
    std::thread sync_thread([&] {
        receiver.post_to_ui([&ran] { ran.push_back("first"); });
        receiver.post_to_ui([&ran, receiver, snapshot] {
            ran.push_back("result");
            receiver.on_sync_complete({snapshot}, connection_status::connected);
        });
    });
    sync_thread.join();
    start();
    quietly([] { QCoreApplication::processEvents(); });
    EXPECT_TRUE(ran.empty()) << "held work ran before the receiver had a window";
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));

    pending.attach(context_);
    receiver.post_to_ui([&ran] { ran.push_back("later"); });
    quietly([] { QCoreApplication::processEvents(); });
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "result", "later"}));
    EXPECT_EQ(window_->get_connection_status(), connection_status::connected);
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(window_->get_cards()[0].shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
}

TEST_F(Dashboard, StartUpFillsTheWindowFromRowsReadOnAnotherThread) {
    auto lens = card("a", "ann", "Delivered", {"Lens"});
    lens.product_refs = {{"P-1", std::nullopt}};
    client_->cards = {lens, card("b", "bob", "Returned"), card("c", "cem", "In Transit")};
    auto reading = std::async(std::launch::async, [this] { return read_cached_rows(client_.get(), "shop", now_); });
    context_ = make_dashboard_context(*window_, client_, nullptr, AppConfig{"shop", "", "node", {}, {}, {}},
                                      archive_path_);
    register_dashboard_handlers(*window_, context_);
    quietly([&] { initial_fill(*context_, reading.get()); });

    // The returned card starts archived, and is kept as such in the file.
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(window_->get_archived_hidden_count(), 1);
    EXPECT_NE(archive_file().find("\"b\""), std::string::npos);
    // The product references came along with the rows.
    quietly([&] { window_->raise_search_changed("P-1"); });
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace parvelo
