// The headless core end to end: a configuration in a temporary home, the fake
// `gh` first on PATH (GitHub Project, issues, comments) and a loopback Shopify
// shop. One sync pass fills parvelo.db; a later client's flusher pushes the
// edits the pass queued.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/sync/card_issue_sync.h"
#include "app/live_client.h"
#include "app/startup.h"
#include "app/testing/eventually.h"
#include "app/testing/temp_home.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/github/testing/project_responses.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The `config.toml` written below names no repository, so this value has to equal the one the
// program itself passes to gh after `--repo`; the argument checks compare against it.
const std::string repo = "Kestrova/ulvane-outgoing";

// One `fieldValues` node of a text field. A single-select field such as Purpose carries `name` and
// `color` instead of `text`, so it is written out by hand in `project_items`.
json text_value(const std::string& field, const std::string& text) {
    return {{"field", {{"name", field}}}, {"text", text}};
}

// The answer to the project items query. `hasNextPage` is false so that one request ends the
// paging; the rules would give this same page to a second request too.
json project_items() {
    // The 1001 that ends the profile URL is also the customer id of order 5001 in
    // `shopify_orders`, and the test expects that order on alice's card. Change the two together.
    json alice = {{"id", "PVTI_alice"},
                  {"fieldValues",
                   {{"nodes",
                     {text_value("Title", "alice"),
                      text_value("Shopify Profile URL", "https://admin.shopify.com/store/kestrova/customers/1001/"),
                      text_value("discord_username", "alice_d"),
                      {{"field", {{"name", "Purpose"}}}, {"name", "Creator"}, {"color", "RED"}}}}}}};
    // bob has a title and nothing else, which is why the issue body expected for him later holds
    // nulls and an empty recipient key.
    json bob = {{"id", "PVTI_bob"}, {"fieldValues", {{"nodes", {text_value("Title", "bob")}}}}};
    // An item without any field has no title to name a recipient by. The test expects two
    // recipients from these three items, so this one must be passed over. `json::array()` is
    // spelled out because a bare `{}` would not give an empty list.
    json nameless = {{"id", "PVTI_blank"}, {"fieldValues", {{"nodes", json::array()}}}};
    return {{"data",
             {{"node",
               {{"items",
                 {{"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}},
                  {"nodes", {alice, bob, nameless}}}}}}}}};
}

// The body goes through the program's own `render_issue_body`, so the fixture follows the issue
// format when that changes. Number 11 and the title come back as the stored product's issue number
// and name.
json product_issues() {
    const ProductIssueBody body{.schema_version = 1,
                                .product_id = "prod-1",
                                .image_url = "https://img.example/shoe.jpg",
                                .shopify_product_url = std::nullopt};
    return json::array({{{"number", 11},
                         {"title", "Trail Shoes"},
                         {"body", render_issue_body(to_json(body))},
                         {"url", "https://github.com/" + repo + "/issues/11"}}});
}

// One order for each outcome: 5001 is fulfilled and belongs to alice, so her card turns
// "Delivered"; 5002 belongs to customer 2002, whom no project item mentions, so it is delivered as
// the card `unassigned:order:5002` and not stored.
json shopify_orders() {
    return {{"orders",
             {{{"id", 5001},
               {"tags", "par-velo"},
               {"fulfillment_status", "fulfilled"},
               {"customer", {{"id", 1001}, {"first_name", "Alice"}, {"last_name", "A"}, {"email", "alice@example.com"}}}},
              {{"id", 5002},
               {"tags", "par-velo"},
               {"fulfillment_status", nullptr},
               {"customer",
                {{"id", 2002}, {"first_name", "Carol"}, {"last_name", "Stranger"}, {"email", "carol@example.com"}}}}}}};
}

// The narrower graphql rule stands ahead of the general one, because the items query would match
// both; keep that order when adding rules. The 42 in the `issue create` answer is the number the
// test expects on bob's card, and 9042 answers the `--jq` request made for the new issue's
// database id.
json gh_rules() {
    return json::array({
        {{"prefix", {"api", "graphql"}}, {"has_substring", {"items(first: 100"}}, {"stdout", project_items().dump()}},
        {{"prefix", {"api", "graphql"}}, {"stdout", gh_testing::purpose_fields().dump()}},
        {{"prefix", {"issue", "list"}}, {"has", {"pv-product"}}, {"stdout", product_issues().dump()}},
        {{"prefix", {"api"}}, {"has_substring", {"/sub_issues"}}, {"stdout", "[]"}},
        {{"prefix", {"issue", "create"}}, {"stdout", "https://github.com/" + repo + "/issues/42\n"}},
        {{"prefix", {"api"}}, {"has", {"--jq"}}, {"stdout", "9042\n"}},
        {{"prefix", {"issue", "comment"}}, {"stdout", "https://github.com/" + repo + "/issues/42#issuecomment-1\n"}},
        {{"prefix", {"issue", "view"}}, {"stdout", R"({"comments":[]})"}},
        {{"prefix", {"issue", "edit"}}, {"stdout", ""}},
    });
}

// The pointer leads into `cards`, so it is good only while that vector lives unchanged; null when
// no card has the id.
const Card* find_card(const std::vector<Card>& cards, const std::string& id) {
    const auto it = std::find_if(cards.begin(), cards.end(), [&](const Card& card) { return card.card_id == id; });
    return it == cards.end() ? nullptr : &*it;
}

// Each test gets a fresh temporary home, fake gh and shop. `SetUp` writes the configuration and
// the cache an earlier run would have left, and a test then starts the core with
// `startup_options()`, which points Shopify requests at the loopback server.
class HeadlessEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        home.prepend_path(fake_gh.bin_dir());
        // Both spellings are set because HTTP clients differ in which one they read. Without them
        // a proxy configured on the machine could catch the requests meant for the loopback shop.
        home.set_env("no_proxy", "127.0.0.1");
        home.set_env("NO_PROXY", "127.0.0.1");
        fake_gh.set_rules(gh_rules());
        shop.on_get("/admin/api/2024-01/orders.json", testing::CannedResponse{}.with_body(shopify_orders().dump()));
        // The reference must match `shopify_secret_ref` in the configuration below, and the token
        // is the one the test looks for in the request header.
        ASSERT_TRUE(secrets->set_secret("wincred:shopify/token", "shpat-test"));

        std::filesystem::create_directories(home.parvelo_dir());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything reads it.
        std::ofstream(home.parvelo_dir() / "config.toml")
            << "shopify_store_slug = \"kestrova\"\n"
               "shopify_secret_ref = \"wincred:shopify/token\"\n"
               "github_project_node_id = \"PVT_e2e\"\n";
        // Last on purpose: the database needs the directory made above, and a failed `ASSERT`
        // inside the helper returns only from the helper. googletest still skips the test body
        // after a fatal failure here.
        seed_cards();
    }

    // What an earlier run left in the cache: alice's card with its issue, a
    // product chosen in the window and a note; bob's card without an issue.
    void seed_cards() {
        auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
        ASSERT_TRUE(store) << store.error().debug_text();
        Card alice;
        alice.card_id = "alice";
        alice.recipient_name = "alice";
        // Order number and status differ from what the shop reports, so the pass has something to
        // change: 5000 becomes 5001 and "Unfulfilled" becomes "Delivered". Both new values appear
        // in the edits pushed later.
        alice.shopify_order_id = "5000";
        alice.shipment_status = "Unfulfilled";
        alice.product_names = {"Trail Shoes"};
        // `prod-1` is the product id in `product_issues`, so the reference points at a product the
        // pass also stores.
        alice.product_refs_json = R"([{"product_id":"prod-1","serial_id":null}])";
        alice.notes = {Note{"2026-01-02", "Sized up"}};
        ASSERT_TRUE((*store)->save_card(alice));
        // With an issue number the card is updated through queued edits; bob's card, left without
        // one, has its issue created during the pass.
        ASSERT_TRUE((*store)->set_card_issue_number("alice", 7));
        Card bob;
        bob.card_id = "bob";
        bob.recipient_name = "bob";
        ASSERT_TRUE((*store)->save_card(bob));
        ASSERT_TRUE((*store)->insert_note("bob", Note{"2026-01-03", "Needs size 9"}));
    }

    StartupOptions startup_options() {
        StartupOptions options;
        options.secrets = secrets;
        // The lambda holds its own share of the secret store and a copy of the base URL, so it
        // does not depend on the fixture's members when the client calls it later.
        options.live.sync.build_clients = [secrets = secrets, base = shop.base_url()](const AppConfig& config,
                                                                                      const GhRunnerOptions& gh) {
            return build_sync_clients(config, *secrets, base, gh);
        };
        options.live.flush_interval = std::chrono::hours(1);  // this run only syncs
        return options;
    }

    // Declared first and so destroyed last: the temporary home outlives the fake gh, the shop and
    // the secret store.
    testing_support::TempHome home;
    gh_testing::FakeGh fake_gh;
    testing::LoopbackServer shop;
    std::shared_ptr<const SecretStore> secrets =
        std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
};

// Two clients run one after the other on the same database. The first syncs but does not flush,
// which leaves its queued edits open to inspection; the second flushes but does not sync, so the
// gh calls recorded then come from the flusher alone.
TEST_F(HeadlessEndToEndTest, OnePassFillsTheCacheAndTheFlusherPushesItsEdits) {
    // --- Start-up and the first pass ---
    auto loop = std::make_shared<HeadlessEventLoop>();
    // Filled without a lock, since the receiver's closures are posted to `loop` and this thread is
    // the one that runs it.
    std::vector<std::pair<std::vector<CardSnapshot>, std::int32_t>> results;
    SyncResultReceiver receiver{
        .post_to_ui = [loop](std::function<void()> closure) { loop->post(std::move(closure)); },
        .on_sync_complete = [&results](CardListing listing, std::int32_t status) {
            // The listing reads cards from the store as it is walked, so it is turned into a
            // vector here, inside the callback, and checked later.
            results.emplace_back(std::move(listing).to_vector(), status);
        },
    };
    auto core = start_core(std::move(receiver), startup_options());
    ASSERT_TRUE(core) << core.error();
    ASSERT_TRUE(core->live_client);
    // The value right after start-up, before a pass has reported; a completed pass gives 2 and one
    // that could not read the orders gives 3.
    EXPECT_EQ(core->connection_status, 1);
    EXPECT_EQ(fetch_purpose_options(*core->config, {}, core->live_client->gh_options()),
              (std::vector<SelectOption>{{"opt-c", "Creator", "RED"}}));
    ASSERT_TRUE(core->live_client->gh_issues());

    // The loop runs in slices of 50 ms so that the wait ends soon after the result arrives, while
    // a slow machine still has a minute.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (results.empty() && std::chrono::steady_clock::now() < deadline) loop->run_for(50ms);
    ASSERT_EQ(results.size(), 1u) << "no sync result reached the UI thread";
    const auto live = core->live_client;
    // The client stops before the loop it posts to is closed, and the checks below then look at a
    // database and a call log the first run has finished with.
    live->shutdown();
    loop->close();

    EXPECT_EQ(results[0].second, 2) << "Connected";
    std::vector<std::string> delivered;
    for (const auto& snapshot : results[0].first) delivered.push_back(snapshot.card_id);
    EXPECT_EQ(delivered, (std::vector<std::string>{"alice", "bob", "unassigned:order:5002"}));
    // Unassigned cards follow the stored ones, so the stranger's card is the last.
    const CardSnapshot& carol = results[0].first.back();
    EXPECT_TRUE(carol.is_unassigned);
    EXPECT_EQ(carol.recipient_name, "Carol Stranger");
    EXPECT_EQ(results[0].first.front().purpose, std::optional<std::string>("Creator"));

    // The request went to the shop's order listing with the token.
    const auto requests = shop.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].target, "/admin/api/2024-01/orders.json?status=any&tag=par-velo&limit=250");
    EXPECT_EQ(requests[0].header("x-shopify-access-token"), std::optional<std::string>("shpat-test"));

    // --- What the pass left in parvelo.db ---
    auto store = SqliteStore::open(home.parvelo_dir() / "parvelo.db");
    ASSERT_TRUE(store);
    auto cards = (*store)->load_cards();
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 2u) << "unassigned orders are never stored";
    const Card* alice = find_card(*cards, "alice");
    ASSERT_NE(alice, nullptr);
    EXPECT_EQ(alice->shipment_status, std::optional<std::string>("Delivered"));
    EXPECT_EQ(alice->shopify_order_id, std::optional<std::string>("5001"));
    EXPECT_EQ(alice->email, std::optional<std::string>("alice@example.com"));
    EXPECT_EQ(alice->github_issue_number, std::optional<std::int64_t>(7));
    EXPECT_EQ(alice->product_names, std::vector<std::string>{"Trail Shoes"}) << "the pass dropped stored products";
    ASSERT_EQ(alice->notes.size(), 1u);
    const Card* bob = find_card(*cards, "bob");
    ASSERT_NE(bob, nullptr);
    // 42 is parsed from the issue URL that the fake `issue create` prints.
    EXPECT_EQ(bob->github_issue_number, std::optional<std::int64_t>(42)) << "bob's card issue was not created";
    auto bob_unsynced = (*store)->list_unsynced_notes("bob");
    ASSERT_TRUE(bob_unsynced);
    EXPECT_TRUE(bob_unsynced->empty()) << "the new issue's note was not posted";

    auto recipients = (*store)->list_recipients();
    ASSERT_TRUE(recipients);
    ASSERT_EQ(recipients->size(), 2u);
    EXPECT_EQ((*recipients)[0].recipient_id, "alice");
    EXPECT_EQ((*recipients)[0].github_item_id, std::optional<std::string>("PVTI_alice"));
    EXPECT_EQ((*recipients)[0].discord_username, std::optional<std::string>("alice_d"));
    EXPECT_EQ((*recipients)[1].recipient_id, "bob");

    auto products = (*store)->list_products();
    ASSERT_TRUE(products);
    ASSERT_EQ(products->size(), 1u);
    EXPECT_EQ((*products)[0].product_id, "prod-1");
    EXPECT_EQ((*products)[0].name, "Trail Shoes");
    EXPECT_EQ((*products)[0].github_issue_number, std::optional<std::int64_t>(11));

    // bob has no queued edit because his issue was created with its full content during the pass.
    // The types are sorted before comparing, so the queue's own order is not tested here.
    auto edits = (*store)->list_pending_edits();
    ASSERT_TRUE(edits);
    std::vector<std::string> edit_types;
    for (const auto& edit : *edits) {
        EXPECT_EQ(edit.entity_id, "alice");
        edit_types.push_back(edit.edit_type);
    }
    std::sort(edit_types.begin(), edit_types.end());
    EXPECT_EQ(edit_types, (std::vector<std::string>{"UpdateCardBody", "UpdateCardTitle"}));

    // Creating bob's issue: exact arguments, then its database id, then the note.
    const auto calls = fake_gh.calls();
    const auto create = std::find_if(calls.begin(), calls.end(), [](const gh_testing::FakeGhCall& call) {
        return call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "create";
    });
    ASSERT_NE(create, calls.end());
    // The tenth argument is the path of the body file, which varies, so only the nine before it
    // are compared; the file's content is checked through `body`.
    ASSERT_EQ(create->args.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(create->args.begin(), create->args.begin() + 9),
              (std::vector<std::string>{"issue", "create", "--repo", repo, "--title", "bob - (no products)",
                                        "--label", "pv-card", "--body-file"}));
    // bob's card: no products, no order, no recipient id and no status in the fixture.
    EXPECT_EQ(create->body,
              "```json\n"
              "{\n"
              "  \"card_id\": \"bob\",\n"
              "  \"product_refs\": [],\n"
              "  \"recipient_key\": \"\",\n"
              "  \"schema_version\": 1,\n"
              "  \"shipment_status\": null,\n"
              "  \"shipment_status_date\": null,\n"
              "  \"shopify_order_id\": null\n"
              "}\n"
              "```");
    const auto comment = std::find_if(calls.begin(), calls.end(), [](const gh_testing::FakeGhCall& call) {
        return call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "comment";
    });
    ASSERT_NE(comment, calls.end());
    EXPECT_EQ(std::vector<std::string>(comment->args.begin(), comment->args.begin() + 6),
              (std::vector<std::string>{"issue", "comment", "42", "--repo", repo, "--body-file"}));
    // The note's date, 2026-01-03 in the seed, is not part of the comment.
    EXPECT_EQ(comment->body, "`pv-note`\n\n> _Needs size 9_");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const gh_testing::FakeGhCall& call) {
                                return call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "edit";
                            }),
              0)
        << "the first client's flusher pushed before its interval";

    // --- The next run's flusher pushes the queued edits ---
    fake_gh.clear_calls();
    // The pass fails at once and the sync clients are empty, so this run adds no edits and only
    // the flusher, now on a 50 ms interval, has work to do.
    LiveClientOptions flush_only;
    flush_only.sync.build_clients = [](const AppConfig&, const GhRunnerOptions&) { return SyncClients{}; };
    flush_only.sync.run_pass = [](const SyncPassInputs&, SyncSnapshotHolder&) {
        return SyncPassResult{.succeeded = false, .shopify_token_available = false, .error = "not in this run"};
    };
    flush_only.flush_interval = 50ms;
    auto next = LiveClient::create(*load_config(), SyncResultReceiver{}, std::move(flush_only));
    ASSERT_TRUE(next) << next.error();
    ASSERT_TRUE((*next)->flusher_running());
    // Polls through the test's own store connection. A failed read counts as "not yet" and is
    // tried again until the 30 seconds are over.
    EXPECT_TRUE(testing_support::eventually(
        [&] {
            auto left = (*store)->list_pending_edits();
            return left && left->empty();
        },
        30s))
        << "the queued edits were not flushed";
    (*next)->shutdown();

    std::vector<gh_testing::FakeGhCall> flushed;
    for (auto& call : fake_gh.calls()) {
        if (call.args != std::vector<std::string>{"--version"}) flushed.push_back(std::move(call));  // finding gh
    }
    // alice's note, saved by an earlier run and never posted, goes out after the
    // two edits the pass queued before it.
    ASSERT_EQ(flushed.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(flushed[2].args.begin(), flushed[2].args.begin() + 3),
              (std::vector<std::string>{"issue", "comment", "7"}));
    EXPECT_EQ(flushed[2].body, "`pv-note`\n\n> _Sized up_");
    // The two edits are told apart by their flag, not by position, so either may go out first.
    const auto body_edit = std::find_if(flushed.begin(), flushed.end(), [](const gh_testing::FakeGhCall& call) {
        return std::find(call.args.begin(), call.args.end(), "--body-file") != call.args.end();
    });
    const auto title_edit = std::find_if(flushed.begin(), flushed.end(), [](const gh_testing::FakeGhCall& call) {
        return std::find(call.args.begin(), call.args.end(), "--title") != call.args.end();
    });
    ASSERT_NE(body_edit, flushed.end());
    ASSERT_NE(title_edit, flushed.end());
    ASSERT_EQ(body_edit->args.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(body_edit->args.begin(), body_edit->args.begin() + 6),
              (std::vector<std::string>{"issue", "edit", "7", "--repo", repo, "--body-file"}));
    // alice's card: order 5001 fulfilled ("Delivered", no status date in the order),
    // the stored product reference kept, no recipient id.
    EXPECT_EQ(body_edit->body,
              "```json\n"
              "{\n"
              "  \"card_id\": \"alice\",\n"
              "  \"product_refs\": [\n"
              "    {\n"
              "      \"product_id\": \"prod-1\",\n"
              "      \"serial_id\": null\n"
              "    }\n"
              "  ],\n"
              "  \"recipient_key\": \"\",\n"
              "  \"schema_version\": 1,\n"
              "  \"shipment_status\": \"Delivered\",\n"
              "  \"shipment_status_date\": null,\n"
              "  \"shopify_order_id\": \"5001\"\n"
              "}\n"
              "```");
    ASSERT_TRUE(body_edit->body);
    EXPECT_NE(body_edit->body->find("Delivered"), std::string::npos);
    // A title is the recipient, the products and the order number in brackets; bob's, with neither
    // product nor order, was "bob - (no products)".
    EXPECT_EQ(title_edit->args,
              (std::vector<std::string>{"issue", "edit", "7", "--repo", repo, "--title", "alice - Trail Shoes [#5001]"}));
    EXPECT_NE(title_edit->args.back().find("5001"), std::string::npos) << title_edit->args.back();
}

// Only the order listing fails; the gh answers stay those of `SetUp`. The receiver sets no
// `on_sync_status`, so even a pass that stored nothing would report through `on_sync_complete`.
TEST_F(HeadlessEndToEndTest, UnreadableOrderListingReportsDisconnected) {
    // Registered again for the path `SetUp` already answers, before the core starts, so that the
    // first pass meets the 500.
    shop.on_get("/admin/api/2024-01/orders.json",
                testing::CannedResponse{}.with_status(500).with_body(R"({"errors":"boom"})"));
    auto loop = std::make_shared<HeadlessEventLoop>();
    std::vector<std::int32_t> statuses;
    SyncResultReceiver receiver{
        .post_to_ui = [loop](std::function<void()> closure) { loop->post(std::move(closure)); },
        .on_sync_complete = [&statuses](CardListing, std::int32_t status) { statuses.push_back(status); },
    };
    auto core = start_core(std::move(receiver), startup_options());
    ASSERT_TRUE(core) << core.error();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (statuses.empty() && std::chrono::steady_clock::now() < deadline) loop->run_for(50ms);
    core->live_client->shutdown();
    loop->close();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], 3) << "a pass whose orders could not be read must not say Connected";
    // The two are the seeded alice and bob. `core` still owns the client, so it can list them
    // after `shutdown()`.
    EXPECT_TRUE(core->live_client->list_cards().size() >= 2u) << "the stored cards are still listed";
}

}  // namespace
}  // namespace parvelo
