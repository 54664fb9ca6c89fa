// Job results come back on the UI thread, by card id, and only while the
// window and the dashboard still exist.
#include "app/dashboard/background_job.h"

#include "app/dashboard/testing/dashboard_fixture.h"

#include <QCoreApplication>

#include <atomic>
#include <future>
#include <thread>

namespace parvelo {
namespace {

using namespace testing_support;

class Jobs : public Dashboard {
protected:
    /** Starts a job that posts one result for `card_id` marking the card's
     *  contact label, and waits until the job has posted. */
    void run_job_for(const std::string& card_id) {
        auto posted = std::make_shared<std::promise<void>>();
        auto done = posted->get_future();
        start_job(*context_, JobKind::DiscordDmOpen, [link = job_link(*context_), card_id, posted, this] {
            post_card_result(link, card_id, [this](CardData& card) {
                applied_on.push_back(std::this_thread::get_id());
                card.contact_label = "from the job";
            });
            posted->set_value();
        });
        done.wait();
    }
    [[nodiscard]] std::string contact_label_of(const std::string& card_id) const {
        const int row = row_of(card_id);
        if (row < 0) return "<no row>";
        return window_->get_cards()[static_cast<std::size_t>(row)].contact_label;
    }

    std::vector<std::thread::id> applied_on;
};

TEST_F(Jobs, ResultIsAppliedOnTheUiThreadToTheCardItWasStartedFor) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    run_job_for("b");
    EXPECT_TRUE(applied_on.empty());  // nothing runs before the event loop does
    quietly([] { QCoreApplication::processEvents(); });
    ASSERT_EQ(applied_on.size(), 1U);
    EXPECT_EQ(applied_on[0], std::this_thread::get_id());
    EXPECT_EQ(contact_label_of("b"), "from the job");
    EXPECT_NE(contact_label_of("a"), "from the job");
}

TEST_F(Jobs, ResultFollowsItsCardWhenTheRowsReorder) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    ASSERT_EQ(row_of("b"), 1);
    run_job_for("b");
    // A sync lands first and puts a new card before "b"; the same name twice.
    quietly([&] {
        on_sync_complete(*context_, {card("b", "bob", "Delivered"), card("c", "bob", "Delivered"),
                                     card("a", "ann", "Delivered")},
                         connection_status::connected, "shop");
    });
    quietly([] { QCoreApplication::processEvents(); });
    ASSERT_EQ(applied_on.size(), 1U);
    EXPECT_EQ(contact_label_of("b"), "from the job");
    EXPECT_NE(contact_label_of("c"), "from the job");
    EXPECT_NE(contact_label_of("a"), "from the job");
}

TEST_F(Jobs, NothingIsAppliedWhenTheCardIsGone) {
    client_->cards = {card("a", "ann", "Delivered"), card("b", "bob", "Delivered")};
    start();
    run_job_for("b");
    quietly([&] { on_sync_complete(*context_, {card("a", "ann", "Delivered")}, connection_status::connected, "shop"); });
    quietly([] { QCoreApplication::processEvents(); });
    EXPECT_TRUE(applied_on.empty());
    EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a"}));
    EXPECT_NE(contact_label_of("a"), "from the job");
}

TEST_F(Jobs, ResultIsDroppedOnceTheWindowIsGone) {
    client_->cards = {card("a", "ann", "Delivered")};
    start();
    run_job_for("a");  // queued while the window exists
    window_.reset();
    run_job_for("a");  // posted after the window went
    quietly([] { QCoreApplication::processEvents(); });
    EXPECT_TRUE(applied_on.empty());
}

TEST_F(Jobs, PostToUiRunsTheClosureWithTheContextOnTheUiThread) {
    client_->cards = {};
    start();
    auto posted = std::make_shared<std::promise<void>>();
    auto done = posted->get_future();
    std::atomic<bool> ran{false};
    const auto ui_thread = std::this_thread::get_id();
    start_job(*context_, JobKind::DiscordDmOpen, [link = job_link(*context_), posted, &ran, ui_thread, this] {
        post_to_ui(link, [&ran, ui_thread, this](DashboardContext& context) {
            EXPECT_EQ(&context, context_.get());
            EXPECT_EQ(std::this_thread::get_id(), ui_thread);
            ran = true;
        });
        posted->set_value();
    });
    done.wait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace parvelo
