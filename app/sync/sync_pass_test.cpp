/*
 * Tests a sync pass from its pure rules up to whole runs. The rule tests call the functions
 * directly; the store tests run `sync_once` or `run_sync_pass` on a real SQLite file, a fake
 * Project and a loopback server that plays the shop. Data goes from Project rows and order JSON
 * through the pass, and is then checked in three places: the returned or held lists, the stored
 * rows and the requests the server recorded. Later tests add stops, refused writes and dashboard
 * saves that overlap a pass. Rounds of a table test may share one store, so their order can
 * matter.
 */
#include "app/sync/sync_pass.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/connection_status.h"
#include "app/sync/card_snapshots.h"
#include "app/sync/recipient_field_writes.h"
#include "app/sync/sync_thread.h"
#include "app/testing/eventually.h"
#include "app/sync/testing/sync_fixture.h"
#include "app/testing/temp_home.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/http/testing/loopback_server.h"
#include "service/db/sqlite_store.h"
#include "service/entities/testing/fake_project_client.h"

namespace parvelo {
namespace {

// One address and the id expected from it; `std::nullopt` means the address must give no id at
// all, which is different from an empty one.
struct CustomerIdCase {
    std::string url;
    std::optional<std::string> id;
};

class ExtractCustomerId : public ::testing::TestWithParam<CustomerIdCase> {};

// The query and the fragment are left out before the last segment is judged, and slashes at the
// end are skipped. So "customers/7001///" gives "7001", while "customers/?id=5" gives none: the 5
// is in the query and the segment left is not a number. A single other character, as in "70a1" or
// "-12", rejects the whole segment instead of giving part of it.
TEST_P(ExtractCustomerId, TakesTheTrailingDigits) {
    EXPECT_EQ(extract_customer_id(GetParam().url), GetParam().id) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ExtractCustomerId,
    ::testing::Values(CustomerIdCase{"https://admin.shopify.com/store/s/customers/7001", "7001"},
                      CustomerIdCase{"https://admin.shopify.com/store/s/customers/7001?tab=orders", "7001"},
                      CustomerIdCase{"https://admin.shopify.com/store/s/customers/7001#notes", "7001"},
                      CustomerIdCase{"https://admin.shopify.com/store/s/customers/7001///", "7001"},
                      CustomerIdCase{"7001", "7001"},
                      CustomerIdCase{"https://admin.shopify.com/store/s/customers/70a1", std::nullopt},
                      CustomerIdCase{"https://admin.shopify.com/store/s/customers/", std::nullopt},
                      CustomerIdCase{"https://admin.shopify.com/store/s/customers/?id=5", std::nullopt},
                      CustomerIdCase{"", std::nullopt},
                      CustomerIdCase{"https://x/customers/-12", std::nullopt}));

// `fulfillment` is optional because an order may carry no status; that case has its own card text,
// "Unfulfilled".
struct StatusCase {
    std::optional<std::string> fulfillment;
    std::string status;
};

class ShipmentStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ShipmentStatus, FollowsTheFulfilmentStatus) {
    EXPECT_EQ(shipment_status_from_fulfillment(GetParam().fulfillment), GetParam().status);
}

// Only the exact lower-case words "partial", "fulfilled" and "restocked" are translated. Any other
// text here reaches the card unchanged, which is why "Fulfilled" stays "Fulfilled" and does not
// become "Delivered".
INSTANTIATE_TEST_SUITE_P(Statuses, ShipmentStatus,
                         ::testing::Values(StatusCase{std::nullopt, "Unfulfilled"}, StatusCase{"partial", "In Transit"},
                                           StatusCase{"fulfilled", "Delivered"}, StatusCase{"restocked", "Returned"},
                                           StatusCase{"Fulfilled", "Fulfilled"}, StatusCase{"Partial", "Partial"},
                                           StatusCase{"on_hold", "on_hold"}));

// Builds a recipient with enough fields filled to see which ones a card takes over. `key` is moved
// into the recipient, so the item id is made from it before the move and the Discord name from
// `r.recipient_key` after it; swapping these lines would read a moved-from string.
ProjectRecipient recipient(std::string key, std::optional<std::string> shopify_url) {
    ProjectRecipient r;
    r.github_item_id = "item-" + key;
    r.recipient_key = std::move(key);
    r.shopify_profile_url = std::move(shopify_url);
    r.product_names = {"Lens A", "Lens B"};
    r.product_shopify_urls = {"https://shop/products/1"};
    r.discord_username = "disc-" + r.recipient_key;
    r.purpose = "Review";
    r.purpose_color = "#e05050";
    r.vision_rx_od = "-1.25";
    return r;
}

CardSnapshot snapshot_with_id(std::string card_id) {
    CardSnapshot snapshot;
    snapshot.card_id = std::move(card_id);
    return snapshot;
}

// A page of the order listing. A `next_link` becomes a `Link` header with rel="next", which is how
// the client learns of a further page; left empty, the header is missing and the listing ends with
// this page.
testing::CannedResponse page(std::string body, std::string next_link = {}, int status = 200) {
    testing::CannedResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!next_link.empty()) response.headers.emplace_back("Link", "<" + next_link + R"(>; rel="next")");
    return response;
}

// The names carry a space at the front and at the end on purpose: a card must show "Ada Lovelace",
// so the expected names below also prove the trimming.
ShopifyOrder order(std::string order_id, std::string customer_id, std::optional<std::string> fulfillment = {}) {
    ShopifyOrder o;
    o.order_id = std::move(order_id);
    o.customer_id = std::move(customer_id);
    o.first_name = " Ada";
    o.last_name = "Lovelace ";
    o.email = "ada@example.com";
    o.fulfillment_status = std::move(fulfillment);
    return o;
}

// The map holds positions in the recipient list, so it is only valid with the very list it was
// built from. Alice and bob both have customer 11 and alice comes first, so 11 gives 0. Carol's
// "x9" and dave's missing address add no entry but still take up a position, so erin's 12 gives 4.
TEST(CustomerMap, FirstRecipientOfAnIdKeepsIt) {
    const std::vector<ProjectRecipient> recipients{
        recipient("alice", "https://admin.shopify.com/customers/11"),
        recipient("bob", "https://admin.shopify.com/customers/11/"),
        recipient("carol", "https://admin.shopify.com/customers/x9"),
        recipient("dave", std::nullopt),
        recipient("erin", "https://admin.shopify.com/customers/12?x=1"),
    };
    const auto map = build_customer_map(recipients);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("11"), 0u);
    EXPECT_EQ(map.at("12"), 4u);
}

// Customer 11 leads to position 0, so order 5001 becomes alice's card: its id is the recipient
// key, not the order id, and the profile fields come from her Project row. Customer 99 is in no
// row, so order 5002 gets an id made from the order and carries no recipient fields.
TEST(CardsFromOrders, MatchesByCustomerIdAndKeepsStrangersUnassigned) {
    const std::vector<ProjectRecipient> recipients{recipient("alice", "https://s/customers/11")};
    const auto map = build_customer_map(recipients);
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    const auto cards =
        cards_from_orders(recipients, map, {order("5001", "11", "partial"), order("5002", "99", "fulfilled")}, now);

    ASSERT_EQ(cards.matched.size(), 1u);
    const auto& matched = cards.matched.front();
    EXPECT_EQ(matched.card_id, "alice");
    EXPECT_EQ(matched.recipient_name, "alice");
    EXPECT_EQ(matched.shopify_order_id, "5001");
    EXPECT_EQ(matched.shopify_customer_id, "11");
    EXPECT_EQ(matched.shipment_status, "In Transit");
    EXPECT_EQ(matched.email, "ada@example.com");
    EXPECT_EQ(matched.recipient_product_names, (std::vector<std::string>{"Lens A", "Lens B"}));
    EXPECT_EQ(matched.discord_username, "disc-alice");
    EXPECT_EQ(matched.purpose_color, "#e05050");
    EXPECT_EQ(matched.vision_rx_od, "-1.25");
    // These two tell the kinds of card apart: a matched card has no customer name of its own, even
    // though the order carried one.
    EXPECT_FALSE(matched.unassigned_customer_name.has_value());
    EXPECT_FALSE(matched.is_unassigned);
    EXPECT_EQ(matched.last_updated_at, now);

    ASSERT_EQ(cards.unassigned.size(), 1u);
    const auto& stranger = cards.unassigned.front();
    EXPECT_EQ(stranger.card_id, "unassigned:order:5002");
    EXPECT_EQ(stranger.recipient_name, "Ada Lovelace");
    EXPECT_EQ(stranger.unassigned_customer_name, "Ada Lovelace");
    EXPECT_EQ(stranger.shipment_status, "Delivered");
    EXPECT_TRUE(stranger.is_unassigned);
    EXPECT_TRUE(stranger.recipient_product_names.empty());
    EXPECT_FALSE(stranger.discord_username.has_value());
    EXPECT_FALSE(stranger.purpose.has_value());
}

// With no recipients and an empty map the order can only be unassigned. The customer name must
// then be present but empty, not absent: comparing an optional that holds nothing with "" would
// fail.
TEST(CardsFromOrders, NamelessCustomerGivesAnEmptyName) {
    auto nameless = order("5003", "42");
    nameless.first_name.clear();
    nameless.last_name.clear();
    const auto cards = cards_from_orders({}, {}, {nameless}, {});
    ASSERT_EQ(cards.unassigned.size(), 1u);
    EXPECT_EQ(cards.unassigned.front().recipient_name, "");
    EXPECT_EQ(cards.unassigned.front().unassigned_customer_name, "");
    EXPECT_EQ(unassigned_card_id("5003"), "unassigned:order:5003");
}

// The snapshot has a new shipment status but no products, notes or recipient link. The status must
// therefore change from "In Transit" to "Delivered" while the rest survives from the stored card;
// otherwise each pass would wipe what was entered in the dashboard.
TEST(CardToStore, KeepsWhatTheStoredCardAlreadyHas) {
    CardSnapshot matched;
    matched.card_id = "alice";
    matched.recipient_name = "alice";
    matched.shipment_status = "Delivered";

    Card stored;
    stored.card_id = "alice";
    stored.recipient_id = "alice";
    stored.product_names = {"Lens A"};
    stored.product_refs_json = R"([{"product_id":"p1","serial_id":"s1"}])";
    stored.notes = {Note{"2026-01-02", "called"}};
    stored.shipment_status = "In Transit";

    const auto card = card_to_store(matched, &stored);
    EXPECT_EQ(card.product_names, stored.product_names);
    EXPECT_EQ(card.product_refs_json, stored.product_refs_json);
    EXPECT_EQ(card.notes, stored.notes);
    EXPECT_EQ(card.recipient_id, "alice");
    EXPECT_EQ(card.shipment_status, "Delivered");

    // With no stored card there is nothing to fall back on: the product references become an empty
    // JSON array, so the column still holds valid JSON, and the recipient link stays unset
    // although the card id is a recipient key.
    const auto fresh = card_to_store(matched, nullptr);
    EXPECT_TRUE(fresh.notes.empty());
    EXPECT_EQ(fresh.product_refs_json, "[]");
    EXPECT_FALSE(fresh.recipient_id.has_value());
}

// Both pointers are null here, so the check for the Project client has to come before the first
// use of the store.
TEST(SyncOnce, WithoutAProjectClientFailsAtOnce) {
    SyncPassInputs inputs;  // no store either: nothing may be touched
    const auto outcome = sync_once(inputs);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), "No GitHub client available");

    SyncSnapshotHolder holder;
    // The holder starts with one entry in each list, so a failed pass that published empty lists
    // would show up in the counts below.
    holder.replace({snapshot_with_id("unassigned:order:1")}, {RecipientOption{"a", "a", "I_a", false}});
    const auto result = run_sync_pass(inputs, holder);
    EXPECT_FALSE(result.succeeded);
    EXPECT_FALSE(result.shopify_token_available);
    EXPECT_EQ(holder.unassigned_snapshots().size(), 1u) << "a failed pass keeps the last lists";
    EXPECT_EQ(holder.recipient_options().size(), 1u);
}


// A Project of fixed rows, or a failing one.
/** A Project that gives these rows (or this failure) and accepts every write. */
std::shared_ptr<const ProjectClient> fake_project(std::expected<std::vector<ProjectRow>, ProjectClientError> rows) {
    auto project = std::make_shared<testing_support::FakeProjectClient>();
    project->items = std::move(rows);
    project->field_id = std::nullopt;
    project->field_update = {};
    project->options = std::vector<SelectOption>{};
    project->draft_item = std::string("draft");
    return project;
}

// An empty `shopify_url` leaves the field out of the row altogether, as for a recipient without a
// shop customer. The products are separated by a comma and a space here, while the stored
// recipient is expected to hold "Lens A,Lens B".
ProjectRow project_row(std::string item, std::string title, std::string shopify_url) {
    ProjectRow row;
    row.item_id = std::move(item);
    row.fields["Title"] = std::move(title);
    if (!shopify_url.empty()) row.fields["Shopify Profile URL"] = std::move(shopify_url);
    row.fields["product_names"] = "Lens A, Lens B";
    return row;
}

// `fulfillment` is pasted in as raw JSON, so the caller passes null bare and a word with its own
// quotes, as in "\"partial\"". The ids are JSON numbers, yet the cards carry them as text: 5001
// comes back as "5001".
std::string order_json(int id, int customer, const char* fulfillment) {
    return R"({"id":)" + std::to_string(id) + R"(,"customer":{"id":)" + std::to_string(customer) +
           R"(,"first_name":"Ada","last_name":"Lovelace","email":"ada@example.com"},"fulfillment_status":)" +
           fulfillment + "}";
}

// Gives each test a fresh database and its own shop server. Members are destroyed in reverse
// order, so the client and the store are released before the server and the home directory they
// use; keep that order when adding members.
class SyncOnceStore : public ::testing::Test {
protected:
    // A failed ASSERT in `SetUp` keeps the test body from running, so the tests can use `store_`
    // and `shopify_` without checking them.
    void SetUp() override {
        auto opened = SqliteStore::open(home_.root() / "parvelo.db");
        ASSERT_TRUE(opened.has_value()) << opened.error().debug_text();
        store_ = *opened;
        // A proxy set in the environment of the machine would otherwise be asked for the loopback
        // address. Both spellings are set because programs differ in which one they read.
        home_.set_env("no_proxy", "127.0.0.1");
        home_.set_env("NO_PROXY", "127.0.0.1");
        auto shopify = ShopifyClient::create_with_base_url("demo", "token-1", server_.base_url());
        ASSERT_TRUE(shopify.has_value()) << shopify.error();
        shopify_ = std::make_shared<const ShopifyClient>(std::move(*shopify));
    }

    // The plain pass: Project, shop and store, with no issue phase, no stop flag and no record of
    // dashboard saves. Tests that need one of these change the returned copy, so the fixture
    // itself stays as it is.
    SyncPassInputs inputs(std::shared_ptr<const ProjectClient> project) const {
        return SyncPassInputs{.store = store_, .project = std::move(project), .shopify = shopify_, .issues = nullptr,
                              .github_project_node_id = "PVT_1", .stop = nullptr,
                              .recipient_writes = nullptr};
    }

    // Customer 11 is alice and customer 12 is bob, whose address ends in a slash. The orders of
    // customers 98 and 99 in the tests below therefore match nobody.
    static std::shared_ptr<const ProjectClient> two_recipients() {
        return fake_project(std::vector<ProjectRow>{
            project_row("I_a", "alice", "https://admin.shopify.com/store/demo/customers/11"),
            project_row("I_b", "bob", "https://admin.shopify.com/store/demo/customers/12/"),
        });
    }

    /** Answers the shop's order listing from its whole request target (path and query). */
    void answer_with(std::function<testing::CannedResponse(const std::string&)> answer) {
        // The handler is registered for the path alone, so the first page and later pages both
        // reach it, and `answer` tells them apart by the query in the target. Many callers capture
        // locals by reference, so requests must not arrive after those locals are gone.
        server_.on_get("/admin/api/2024-01/orders.json",
                       [answer = std::move(answer)](const testing::RecordedRequest& request) {
                           return answer(request.target);
                       });
    }

    testing_support::TempHome home_;
    testing::LoopbackServer server_;
    std::shared_ptr<SqliteStore> store_;
    std::shared_ptr<const ShopifyClient> shopify_;
};

TEST_F(SyncOnceStore, WritesMatchedCardsAndRecipientsAndReturnsStrangers) {
    // A card the dashboard already gave products and a note.
    Card stored;
    stored.card_id = "alice";
    stored.recipient_name = "alice";
    // The Project row lists Lens A and Lens B while this card has only Lens A, so the comparison
    // after the pass shows that the stored list was kept and not filled from the Project.
    stored.product_names = {"Lens A"};
    stored.product_refs_json = R"([{"product_id":"p1","serial_id":null}])";
    stored.notes = {Note{"2026-01-02", "called"}};
    ASSERT_TRUE(store_->save_card(stored).has_value());

    // The first address carries the status and tag filters; the second is the one given in the
    // Link header and must be requested exactly as given. Alice has order 5001 on page one and
    // 5003 on page two, so the pass also has to settle two orders for one card across pages.
    const std::string first = "/admin/api/2024-01/orders.json?status=any&tag=par-velo&limit=250";
    const std::string second = "/admin/api/2024-01/orders.json?page_info=two&limit=250";
    const std::string next = server_.base_url() + second;
    answer_with([&](const std::string& target) {
        if (target == first) {
            return page(R"({"orders":[)" + order_json(5001, 11, "null") + "," + order_json(5002, 99, "\"fulfilled\"") +
                            "]}",
                        next);
        }
        if (target == second) return page(R"({"orders":[)" + order_json(5003, 11, "\"restocked\"") + "]}");
        return page("{}", {}, 404);
    });

    const auto outcome = sync_once(inputs(two_recipients()));
    ASSERT_TRUE(outcome.has_value()) << outcome.error();

    ASSERT_EQ(outcome->unassigned.size(), 1u);
    EXPECT_EQ(outcome->unassigned.front().card_id, "unassigned:order:5002");
    EXPECT_EQ(outcome->unassigned.front().recipient_name, "Ada Lovelace");
    ASSERT_EQ(outcome->recipient_options.size(), 2u);
    EXPECT_EQ(outcome->recipient_options[0],
              (RecipientOption{.key = "alice", .label = "alice", .github_item_id = "I_a", .has_shopify_customer = true}));
    EXPECT_EQ(outcome->recipient_options[1].key, "bob");

    const auto cards = store_->load_cards();
    ASSERT_TRUE(cards.has_value());
    ASSERT_EQ(cards->size(), 1u) << "bob has no order and the stranger stays in memory";
    const auto& alice = cards->front();
    EXPECT_EQ(alice.shopify_order_id, "5003") << "the last order of a recipient wins";
    EXPECT_EQ(alice.shipment_status, "Returned");
    EXPECT_EQ(alice.product_names, stored.product_names);
    EXPECT_EQ(alice.product_refs_json, stored.product_refs_json);
    EXPECT_EQ(alice.notes, stored.notes);
    EXPECT_TRUE(alice.last_updated_at.has_value());

    const auto recipients = store_->list_recipients();
    ASSERT_TRUE(recipients.has_value());
    ASSERT_EQ(recipients->size(), 2u);
    EXPECT_EQ(recipients->front().recipient_id, "alice");
    EXPECT_EQ(recipients->front().github_item_id, "I_a");
    EXPECT_EQ(recipients->front().product_names, "Lens A,Lens B");

    // The token has to go with the followed link as well as with the first request, and no third
    // request may be made, since page two names no next page.
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, first);
    EXPECT_EQ(requests[0].header("X-Shopify-Access-Token"), std::optional<std::string>("token-1"));
    EXPECT_EQ(requests[1].target, second);
    EXPECT_EQ(requests[1].header("X-Shopify-Access-Token"), std::optional<std::string>("token-1"));
}

// Every pass lists every card and recipient again; one that finds them all
// as stored writes no row of the store.
TEST_F(SyncOnceStore, APassThatFindsEverythingAsStoredWritesNoRow) {
    // Each recipient has exactly one order, so the store holds two cards, and neither card changes
    // its order within a pass.
    answer_with([](const std::string&) {
        return page(R"({"orders":[)" + order_json(5001, 11, "null") + "," + order_json(5004, 12, "\"fulfilled\"") +
                    "]}");
    });
    ASSERT_TRUE(sync_once(inputs(two_recipients())));
    const auto stamps = [](const std::vector<Card>& cards) {
        std::vector<std::optional<std::int64_t>> times;
        for (const auto& card : cards) times.push_back(card.last_updated_at);
        return times;
    };
    // A pass stamps its cards with the second it ran in, and a new second is
    // a new time to store: the pass that must write nothing is one that ran
    // in the second of the pass before it, which a few tries find however
    // loaded the machine is.
    bool same_second = false;
    // An attempt that crossed into a new second has stored new times, so the next attempt loads
    // the cards again and compares with those. After five misses the test fails below instead of
    // passing without having checked anything.
    for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
        const auto first_cards = store_->load_cards();
        ASSERT_TRUE(first_cards);
        ASSERT_EQ(first_cards->size(), 2u);

        // This is a running total, so only the difference across the second pass counts. SQLite
        // counts an update that writes the same values as a change too, so a difference of 0 means
        // the rows were left alone and not rewritten with equal content.
        const auto before = store_->total_changes();
        const auto again = sync_once(inputs(two_recipients()));
        ASSERT_TRUE(again) << again.error();
        const auto cards = store_->load_cards();
        ASSERT_TRUE(cards);
        if (stamps(*cards) != stamps(*first_cards)) continue;
        same_second = true;
        EXPECT_EQ(store_->total_changes() - before, 0);
        EXPECT_EQ(*cards, *first_cards);
    }
    ASSERT_TRUE(same_second) << "no two passes ran within one second";
    EXPECT_EQ(store_->list_recipients()->size(), 2u);
}

// A token that keeps failing must not leave the window without recipients or
// cards for the whole run: the pass shows "Disconnected" and still publishes
// what it read.
TEST_F(SyncOnceStore, AFailedOrderListingFailsThePassButPublishesWhatWasRead) {
    // `unassigned` is what the holder must publish and `stored` the card ids in the database after
    // the round.
    struct Case {
        const char* name;
        bool first_page_fails;
        std::vector<std::string> unassigned;
        std::vector<std::string> stored;
    };
    const std::vector<Case> table{
        {"token refused", true, {}, {}},
        {"second page fails", false, {"unassigned:order:5002"}, {"bob"}},
    };
    // Both rounds use the same store, so their order matters: the refused token comes first and
    // must leave no card, then the second round adds bob's. The other way round, bob's card would
    // still be there when an empty store is expected.
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        const std::string next = server_.base_url() + "/admin/api/2024-01/orders.json?page_info=two";
        // In the second round page one gives order 5001 of customer 12, which is bob's, and order
        // 5002 of nobody. Page two then answers 500, and both orders must survive that failure.
        answer_with([&](const std::string& target) {
            if (c.first_page_fails) return page(R"({"errors":"Invalid API key or access token"})", {}, 401);
            if (target.find("page_info=two") != std::string::npos) return page("{}", {}, 500);
            return page(R"({"orders":[)" + order_json(5001, 12, "\"partial\"") + "," +
                            order_json(5002, 99, "null") + "]}",
                        next);
        });

        SyncSnapshotHolder holder;
        // This old entry must be gone after both rounds, even when no order was read: the failed
        // listing still replaces the list, here with an empty one.
        holder.replace({snapshot_with_id("unassigned:order:1")}, {});
        const auto result = run_sync_pass(inputs(two_recipients()), holder);
        EXPECT_FALSE(result.succeeded) << "orders could not be read: not Connected";
        EXPECT_TRUE(result.stored) << "the recipients and cards were written: the window reads them again";
        EXPECT_EQ(sync_status_code(result), connection_status::disconnected);
        EXPECT_TRUE(result.shopify_token_available);
        EXPECT_TRUE(result.error.starts_with("Shopify order listing failed: ")) << result.error;

        std::vector<std::string> unassigned;
        for (const auto& snapshot : holder.unassigned_snapshots()) unassigned.push_back(snapshot.card_id);
        EXPECT_EQ(unassigned, c.unassigned);
        std::vector<std::string> options;
        for (const auto& option : holder.recipient_options()) options.push_back(option.key);
        EXPECT_EQ(options, (std::vector<std::string>{"alice", "bob"}));

        const auto cards = store_->load_cards();
        ASSERT_TRUE(cards.has_value());
        std::vector<std::string> stored;
        for (const auto& card : *cards) stored.push_back(card.card_id);
        EXPECT_EQ(stored, c.stored);
    }
}

// A shop whose second page never lets the listing end fails the pass with
// why, in a bounded number of requests, and still publishes what it read.
TEST_F(SyncOnceStore, AListingCutOffSoThatThePassEndsFailsItAndSaysWhy) {
    using namespace std::chrono_literals;
    // `requests` bounds how far the listing may go, and `cause` is the part of the error that
    // names the page and the reason.
    struct Case {
        const char* name;
        testing::CannedResponse second_page;
        std::size_t requests;
        std::int32_t status;
        const char* cause;
    };
    const std::string second = server_.base_url() + "/admin/api/2024-01/orders.json?page_info=two";
    const std::string first_orders =
        R"({"orders":[)" + order_json(5001, 12, "\"partial\"") + "," + order_json(5002, 99, "null") + "]}";
    // When page two links to itself, the client has read two pages and finds the next address
    // among them, so it stops at 2 requests. The slow page keeps sending a few bytes at a time, so
    // the connection is never idle for long; only a limit on the whole answer can end it. The 3 s
    // in the expected text is the request timeout set below, and the two must change together.
    const std::vector<Case> table{
        {"second page links to itself", page(R"({"orders":[]})", second), 2, connection_status::shop_pages_endless,
         "page_info=two: the next page link repeats a page already read"},
        {"second page trickles in", page(std::string(2000, ' ')).with_trickle(4, 50ms), 2,
         connection_status::shop_page_too_slow, "page_info=two: no full answer within 3 s"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // The server keeps its record across rounds, so without this the second round would count
        // the requests of the first as well.
        server_.clear_requests();
        answer_with([&](const std::string& target) {
            return target.find("page_info=two") != std::string::npos ? c.second_page : page(first_orders, second);
        });
        // The shared client is const and used by the fixture, so the short timeout is set on a
        // copy that only this pass gets.
        auto shop = *shopify_;
        shop.set_limits(ShopifyLimits{.request_timeout = 3s});
        auto cut_off = inputs(two_recipients());
        cut_off.shopify = std::make_shared<const ShopifyClient>(std::move(shop));

        SyncSnapshotHolder holder;
        const auto started = std::chrono::steady_clock::now();
        const auto result = run_sync_pass(cut_off, holder);
        // The limit leaves room above the 3 s timeout for a loaded machine, yet still fails a
        // listing that waits for the slow page to finish.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_EQ(server_.request_count(), c.requests);
        EXPECT_FALSE(result.succeeded);
        EXPECT_TRUE(result.stored);
        EXPECT_EQ(sync_status_code(result), c.status);
        EXPECT_TRUE(result.error.starts_with("Shopify order listing failed: ")) << result.error;
        EXPECT_NE(result.error.find(c.cause), std::string::npos) << result.error;

        std::vector<std::string> unassigned;
        for (const auto& snapshot : holder.unassigned_snapshots()) unassigned.push_back(snapshot.card_id);
        EXPECT_EQ(unassigned, (std::vector<std::string>{"unassigned:order:5002"}));
        const auto cards = store_->load_cards();
        ASSERT_TRUE(cards.has_value());
        ASSERT_EQ(cards->size(), 1u);
        EXPECT_EQ(cards->front().card_id, "bob");
    }
}

// Only a listing cut off so that the pass ends says so; a shop that failed
// otherwise is "Disconnected", and `gh` itself missing still comes first.
TEST(SyncStatusCode, AFailedListingShowsWhyItWasCutOff) {
    using Kind = OrderListingError::Kind;
    struct Case {
        std::optional<Kind> failure;
        GhAccess gh;
        std::int32_t status;
    };
    // A request that failed and an answer that could not be read share the plain "Disconnected",
    // while a repeated link and too many pages share one status. The last two rows combine a
    // cut-off listing with a `gh` problem, whether missing or signed out, and there the `gh`
    // status has to win.
    const std::vector<Case> table{
        {std::nullopt, GhAccess::Usable, connection_status::disconnected},
        {Kind::Request, GhAccess::Usable, connection_status::disconnected},
        {Kind::Unreadable, GhAccess::Usable, connection_status::disconnected},
        {Kind::PageRepeated, GhAccess::Usable, connection_status::shop_pages_endless},
        {Kind::TooManyPages, GhAccess::Usable, connection_status::shop_pages_endless},
        {Kind::PageTimedOut, GhAccess::Usable, connection_status::shop_page_too_slow},
        {Kind::PageTimedOut, GhAccess::NotFound, connection_status::gh_not_found},
        {Kind::PageRepeated, GhAccess::SignedOut, connection_status::gh_signed_out},
    };
    for (const auto& c : table) {
        const SyncPassResult failed{.succeeded = false, .shopify_token_available = true, .error = "x", .stored = true,
                                    .order_listing_failure = c.failure};
        EXPECT_EQ(sync_status_code(failed, c.gh), c.status)
            << (c.failure ? static_cast<int>(*c.failure) : -1) << " " << static_cast<int>(c.gh);
    }
}

// A cache that refuses a write (a full disk does) fails the pass on screen,
// whichever write it refused; the lists read are published all the same.
TEST_F(SyncOnceStore, AWriteTheCacheRefusesFailsThePass) {
    // `trigger` says which inserts fail, `names` is how the error must go on after "SQLite write
    // error for ", and `stored_cards` lists what still reaches the table.
    struct Case {
        const char* name;
        const char* trigger;
        const char* names;
        std::vector<std::string> stored_cards;
    };
    // One refused card must not stop the others: with bob's insert failing, alice is still stored.
    // Refused recipients leave both cards in place, so the two kinds of write fail apart from each
    // other. Where every card is refused, the expected text ends at "card " and so does not fix
    // which one is named.
    const std::vector<Case> table{
        {"every card", "BEFORE INSERT ON cards", "card ", {}},
        {"one card", "BEFORE INSERT ON cards WHEN NEW.card_id = 'bob'", "card bob", {"alice"}},
        {"the recipients", "BEFORE INSERT ON recipients", "recipient ", {"alice", "bob"}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // A trigger is part of the database file, so each round opens its own file; in a shared
        // one the refusals of earlier rounds would still be in force.
        auto fresh = SqliteStore::open(home_.root() / (std::string(c.name) + ".db"));
        ASSERT_TRUE(fresh) << fresh.error().debug_text();
        {
            // The trigger is added over a second connection to the same file and applies to the
            // store's connection too. RAISE(ABORT) makes the insert fail with the given text,
            // which gives the failure of a full disk without filling one.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open((home_.root() / (std::string(c.name) + ".db")).c_str(), &db), SQLITE_OK);
            const std::string sql = std::string("CREATE TRIGGER disk_full ") + c.trigger +
                                    " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;";
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
            sqlite3_close(db);
        }
        answer_with([](const std::string&) {
            return page(R"({"orders":[)" + order_json(5001, 11, "null") + "," + order_json(5004, 12, "\"fulfilled\"") +
                        "]}");
        });
        auto pass = inputs(two_recipients());
        pass.store = *fresh;
        SyncSnapshotHolder holder;
        const auto result = run_sync_pass(pass, holder);
        EXPECT_FALSE(result.succeeded);
        EXPECT_TRUE(result.store_write_failed);
        EXPECT_EQ(sync_status_code(result), connection_status::store_write_failed);
        EXPECT_FALSE(connection_status::pass_succeeded(sync_status_code(result)));
        EXPECT_TRUE(result.error.starts_with(std::string("SQLite write error for ") + c.names)) << result.error;
        EXPECT_NE(result.error.find("database or disk is full"), std::string::npos) << result.error;
        EXPECT_EQ(holder.recipient_options().size(), 2u);
        const auto cards = (*fresh)->load_cards();
        ASSERT_TRUE(cards);
        std::vector<std::string> stored;
        for (const auto& card : *cards) stored.push_back(card.card_id);
        EXPECT_EQ(stored, c.stored_cards);
    }
}

// Having no shop client is a normal setup and not a failure: the pass succeeds, reports that no
// token was available and publishes an empty unassigned list. The recipients come from the Project
// alone and are still stored.
TEST_F(SyncOnceStore, WithoutShopifyStillStoresRecipientsAndSucceeds) {
    auto plain = inputs(two_recipients());
    plain.shopify = nullptr;
    SyncSnapshotHolder holder;
    const auto result = run_sync_pass(plain, holder);
    EXPECT_TRUE(result.succeeded) << result.error;
    EXPECT_FALSE(result.shopify_token_available);
    EXPECT_TRUE(holder.unassigned_snapshots().empty());
    EXPECT_EQ(holder.recipient_options().size(), 2u);
    EXPECT_TRUE(server_.requests().empty());
    const auto recipients = store_->list_recipients();
    ASSERT_TRUE(recipients.has_value());
    EXPECT_EQ(recipients->size(), 2u);
}

/** A Project read in pages: after its first page it waits (with a deadline)
 *  until the shop has been asked for its orders, then gives the rest of
 *  `inner`'s listing, or fails with a transport error. */
class PagedProject final : public ProjectClient {
public:
    // An empty `later_transport_failure` means the read succeeds after its first page. The shop is
    // held by reference, so the server must outlive this object, also when the pass keeps a shared
    // pointer to it.
    PagedProject(std::shared_ptr<const ProjectClient> inner, const testing::LoopbackServer& shop,
                 std::string later_transport_failure = {})
        : inner_(std::move(inner)), shop_(shop), later_failure_(std::move(later_transport_failure)) {}

    std::expected<std::vector<ProjectRow>, ProjectClientError> fetch_items(const std::string& id) const override {
        return inner_->fetch_items(id);
    }
    // The pass has to start the order listing from the `first_page_read` call, and on another
    // thread, since this method then blocks until the server has seen a request. If the listing
    // began only after the read returned, the wait would run to its deadline and leave the flag
    // false, rather than hang the test.
    std::expected<std::vector<ProjectRow>, ProjectClientError> fetch_items_notifying(
        const std::string& id, const std::function<void()>& first_page_read) const override {
        first_page_read();
        orders_asked_while_reading =
            testing_support::eventually([this] { return !shop_.requests().empty(); });
        if (!later_failure_.empty()) return std::unexpected(ProjectClientError::transport(later_failure_));
        return inner_->fetch_items(id);
    }
    std::expected<std::optional<std::string>, ProjectClientError> fetch_field_id(const std::string& id,
                                                                                const std::string& name) const override {
        return inner_->fetch_field_id(id, name);
    }
    std::expected<void, ProjectClientError> update_field_text(const std::string& id, const std::string& item,
                                                              const std::string& field,
                                                              const std::string& value) const override {
        return inner_->update_field_text(id, item, field, value);
    }
    std::expected<std::vector<SelectOption>, ProjectClientError> fetch_single_select_options(
        const std::string& id, const std::string& name) const override {
        return inner_->fetch_single_select_options(id, name);
    }
    std::expected<void, ProjectClientError> update_field_single_select(const std::string& id, const std::string& item,
                                                                       const std::string& field,
                                                                       const std::string& option) const override {
        return inner_->update_field_single_select(id, item, field, option);
    }
    std::expected<std::string, ProjectClientError> create_draft_item(const std::string& id,
                                                                     const std::string& title) const override {
        return inner_->create_draft_item(id, title);
    }

    // Mutable because the client's methods are const while the test still needs to learn what the
    // wait saw.
    mutable bool orders_asked_while_reading = false;  // the pass's thread only

private:
    std::shared_ptr<const ProjectClient> inner_;
    const testing::LoopbackServer& shop_;
    std::string later_failure_;
};

// Listing the orders early must not change the result: they can only be matched once all
// recipients are known, so order 5001 still finds alice. The single request at the end shows that
// the early listing is used and not repeated after the read.
TEST_F(SyncOnceStore, TheOrdersAreListedWhileTheProjectIsStillRead) {
    answer_with([](const std::string&) {
        return page(R"({"orders":[)" + order_json(5001, 11, "\"partial\"") + "," + order_json(5002, 99, "null") +
                    "]}");
    });
    const auto project = std::make_shared<PagedProject>(two_recipients(), server_);
    const auto outcome = sync_once(inputs(project));
    EXPECT_TRUE(project->orders_asked_while_reading);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    // What a pass reading one after the other gives.
    ASSERT_EQ(outcome->unassigned.size(), 1u);
    EXPECT_EQ(outcome->unassigned.front().card_id, "unassigned:order:5002");
    EXPECT_EQ(outcome->recipient_options.size(), 2u);
    const auto cards = store_->load_cards();
    ASSERT_TRUE(cards.has_value());
    ASSERT_EQ(cards->size(), 1u);
    EXPECT_EQ(cards->front().card_id, "alice");
    EXPECT_EQ(cards->front().shipment_status, "In Transit");
    EXPECT_EQ(server_.requests().size(), 1u);
}

// By the time page two fails, the shop has already been asked for its orders. Both tables must
// stay empty all the same, so no write may happen until the whole Project has been read.
TEST_F(SyncOnceStore, AProjectReadFailingAfterItsFirstPageWritesNothingWhateverTheOrders) {
    answer_with([](const std::string&) { return page(R"({"orders":[)" + order_json(5001, 11, "null") + "]}"); });
    const auto project =
        std::make_shared<PagedProject>(two_recipients(), server_, "page 2");
    const auto outcome = sync_once(inputs(project));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), R"(GitHub ingest failed: Transport("page 2"))");
    const auto cards = store_->load_cards();
    ASSERT_TRUE(cards.has_value());
    EXPECT_TRUE(cards->empty());
    const auto recipients = store_->list_recipients();
    ASSERT_TRUE(recipients.has_value());
    EXPECT_TRUE(recipients->empty());
}

// A stop that comes while the issue phase runs ends the pass as stopped: the
// window is not told it succeeded, and the lists it read are not published.
TEST_F(SyncOnceStore, AStopMetInTheIssuePhaseReportsStoppedAndPublishesNothing) {
    answer_with([](const std::string&) {
        return page(R"({"orders":[)" + order_json(5001, 12, "\"partial\"") + "," + order_json(5002, 99, "null") + "]}");
    });
    // The phase's product sync asks the shop for a missing picture; the stop comes with its answer.
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    // The handler runs while the pass waits for its answer, so the flag is atomic and shared with
    // the pass by pointer. Setting it here places the stop inside the issue phase every time,
    // without timing.
    server_.on_get("/admin/api/2024-01/products/777.json", [stop](const testing::RecordedRequest&) {
        stop->store(true);
        return testing::CannedResponse{}.with_body(R"({"product":{"images":[{"src":"https://cdn.example/a.jpg"}]}})");
    });
    testing_support::SyncGh gh;
    // The product address ends in 777, the product that the handler above answers for. Were that
    // request not made, the stop would never be set, and the first check after the pass reports
    // exactly that.
    const auto product_issue = render_issue_body(to_json(ProductIssueBody{1, "p1", std::nullopt, "https://shop/products/777"}));
    gh.answer("issue-list", 0,
              nlohmann::json::array({{{"number", 10}, {"title", "Lens A"}, {"body", product_issue},
                                      {"url", "https://github.com/x/10"}}})
                  .dump());
    gh.answer("api-subissues", 0, "[]");
    // The edit is given a good answer although it must not be called: a phase that went on after
    // the stop would then get through it and be caught by the recorded calls at the end, instead
    // of failing earlier for another reason.
    gh.answer("issue-edit-body", 0);

    auto stoppable = inputs(two_recipients());
    stoppable.issues = gh.client();
    stoppable.stop = stop;
    SyncSnapshotHolder holder;
    // The old entry tells a pass that published nothing from one that published an empty list.
    holder.replace({snapshot_with_id("unassigned:order:1")}, {});
    const auto result = run_sync_pass(stoppable, holder);

    ASSERT_TRUE(stop->load()) << "the issue phase never asked for the picture";
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.error, sync_stopped_text);
    std::vector<std::string> unassigned;
    for (const auto& snapshot : holder.unassigned_snapshots()) unassigned.push_back(snapshot.card_id);
    EXPECT_EQ(unassigned, (std::vector<std::string>{"unassigned:order:1"})) << "the stopped pass published its cards";
    EXPECT_TRUE(holder.recipient_options().empty()) << "the stopped pass published its recipients";
    // Looks for a call that starts with "issue edit". The size is checked first because a recorded
    // call may have fewer than two arguments.
    for (const auto& call : gh.arg_lists()) {
        EXPECT_FALSE(call.size() > 1 && call[0] == "issue" && call[1] == "edit") << "the phase went on after the stop";
    }
}

// Here the read fails before any page has arrived, so the shop must not be asked at all. The
// quotes inside the message come out escaped in the error text.
TEST_F(SyncOnceStore, AFailedProjectPullWritesNothing) {
    auto failing = fake_project(std::unexpected(ProjectClientError::transport("boom \"x\"")));
    const auto outcome = sync_once(inputs(failing));
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error(), R"(GitHub ingest failed: Transport("boom \"x\""))");
    EXPECT_TRUE(server_.requests().empty());
    const auto recipients = store_->list_recipients();
    ASSERT_TRUE(recipients.has_value());
    EXPECT_TRUE(recipients->empty());
}

}  // namespace
}  // namespace parvelo

namespace parvelo {
namespace {

// An order the dashboard assigned is its recipient's stored card; a pass that
// still cannot map its customer, and a listing over a pass that read the
// cards before the assignment, show it once.
TEST_F(SyncOnceStore, AnOrderAStoredCardHoldsIsNotOfferedAsUnassigned) {
    // Bob's stored card holds order 5002, whose customer 99 is nobody's in the Project. The
    // customer map alone would offer that order as unassigned again, so the pass also has to look
    // at the orders of the stored cards; 5004 is held by no card and stays on offer.
    Card assigned;
    assigned.card_id = "bob";
    assigned.recipient_id = "bob";
    assigned.recipient_name = "bob";
    assigned.shopify_order_id = "5002";
    ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "bob"}));
    ASSERT_TRUE(store_->save_card(assigned));
    answer_with([&](const std::string&) {
        return page(R"({"orders":[)" + order_json(5002, 99, "null") + "," + order_json(5004, 98, "null") + "]}");
    });

    const auto outcome = sync_once(inputs(two_recipients()));
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    std::vector<std::string> unassigned;
    for (const auto& snapshot : outcome->unassigned) unassigned.push_back(snapshot.card_id);
    EXPECT_EQ(unassigned, std::vector<std::string>{"unassigned:order:5004"});

    // The holder here has the list of a pass from before the assignment. The listing compares
    // order ids with the stored cards and leaves the old entry out, so bob's order appears once,
    // with stored cards ahead of unassigned ones.
    auto stale = snapshot_with_id("unassigned:order:5002");
    stale.shopify_order_id = "5002";
    SyncSnapshotHolder holder;
    holder.replace({outcome->unassigned.front(), stale}, {});
    std::vector<std::string> listed;
    for (const auto& snapshot : list_card_snapshots(*store_, holder)) listed.push_back(snapshot.card_id);
    EXPECT_EQ(listed, (std::vector<std::string>{"bob", "unassigned:order:5004"}));
}

ProjectRow alice_row(const std::string& od) {
    auto row = project_row("I_a", "alice", "");
    row.fields["Vision Rx - OD"] = od;
    return row;
}

// A failed read, a missing row and an unset field all give none. The callers compare with a value,
// so each of these fails their check.
std::optional<std::string> stored_od(SqliteStore& store) {
    auto alice = store.get_recipient("alice");
    return alice && *alice ? (*alice)->vision_rx_od : std::nullopt;
}

// A saved field stays in the recipient's row through every pass whose read
// may be older than the write, and follows the Project again from the first
// read made after it.
TEST_F(SyncOnceStore, ASavedFieldStaysUntilAPassReadsTheProjectAfterTheWrite) {
    // The same object goes into each pass because it remembers which saves are still open; a new
    // one per pass would know of none and let the old Project value through.
    auto writes = std::make_shared<RecipientFieldWrites>();
    auto with_writes = [&](const std::string& od) {
        auto made = inputs(fake_project(std::vector<ProjectRow>{alice_row(od)}));
        made.shopify = nullptr;
        made.recipient_writes = writes;
        return made;
    };
    // The first pass also creates alice's row, which `begin` needs, since it refuses a recipient
    // that is not in the store.
    ASSERT_TRUE(sync_once(with_writes("-1.00")));
    ASSERT_EQ(stored_od(*store_), "-1.00");

    // `begin` changes the row at once, before the Project has been written, and the ticket names
    // this save when its outcome is reported later.
    const auto ticket = writes->begin(*store_, "alice", RecipientField::vision_rx_od, {"-2.00", std::nullopt});
    ASSERT_TRUE(ticket) << ticket.error();
    EXPECT_EQ(stored_od(*store_), "-2.00");
    // The write is under way: the Project still answers the old value.
    ASSERT_TRUE(sync_once(with_writes("-1.00")));
    EXPECT_EQ(stored_od(*store_), "-2.00");

    // The time is taken before `written`, so it stands for a read that began earlier but ends
    // later. Its "-1.00" must not overwrite the saved "-2.00", even though the save is already
    // finished when the read is stored.
    const auto before_write = RecipientFieldWrites::Clock::now();
    writes->written(*ticket);
    // A read that began before the write finished cannot have seen it.
    Recipient old_read{.recipient_id = "alice", .github_item_id = "I_a", .vision_rx_od = "-1.00"};
    ASSERT_TRUE(writes->upsert_read_all(*store_, {old_read}, before_write));
    EXPECT_EQ(stored_od(*store_), "-2.00");

    // Reads after the write: the Project's value, whatever it has become.
    ASSERT_TRUE(sync_once(with_writes("-2.00")));
    EXPECT_EQ(stored_od(*store_), "-2.00");
    // The Project now differs from the saved value and wins, so the save no longer holds the field
    // once a later read has been stored.
    ASSERT_TRUE(sync_once(with_writes("-3.00")));
    EXPECT_EQ(stored_od(*store_), "-3.00");
}

TEST_F(SyncOnceStore, AFailedSaveGivesTheRowBackWhatItHeld) {
    ASSERT_TRUE(store_->upsert_recipient({.recipient_id = "alice", .purpose = "Review", .purpose_color = "#ff0000"}));
    RecipientFieldWrites writes;
    EXPECT_EQ(writes.begin(*store_, "zed", RecipientField::purpose, {"Gift", "#00ff00"}).error(),
              "Recipient 'zed' not found in SQLite");

    // The value and its colour are saved as a pair, and a failure has to bring both back: "Gift"
    // with "#00ff00" returns to "Review" with "#ff0000". Restoring one alone would leave a mixed
    // pair in the row.
    const auto first = writes.begin(*store_, "alice", RecipientField::purpose, {"Gift", "#00ff00"});
    ASSERT_TRUE(first);
    auto alice = *store_->get_recipient("alice");
    EXPECT_EQ(alice->purpose, "Gift");
    EXPECT_EQ(alice->purpose_color, "#00ff00");
    writes.failed(*store_, *first);
    alice = *store_->get_recipient("alice");
    EXPECT_EQ(alice->purpose, "Review");
    EXPECT_EQ(alice->purpose_color, "#ff0000");

    // A later save of the field owns it: the earlier one's failure leaves it.
    const auto earlier = writes.begin(*store_, "alice", RecipientField::vision_rx_os, {"-1", std::nullopt});
    // Two saves of one field are open and the row holds "-2" from the later one. When the save of
    // "-1" fails, putting back what it had replaced would erase the newer value, so its ticket
    // must no longer change the row.
    const auto later = writes.begin(*store_, "alice", RecipientField::vision_rx_os, {"-2", std::nullopt});
    ASSERT_TRUE(earlier && later);
    writes.failed(*store_, *earlier);
    EXPECT_EQ((*store_->get_recipient("alice"))->vision_rx_os, "-2");
}

}  // namespace
}  // namespace parvelo
