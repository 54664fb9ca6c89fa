// The product dialogs' handlers through the MainWindow facade (no view): a
// real store in a throw-away folder, a scripted data client (optionally
// writing card products to that store), the fake gh, a loopback shop and the
// in-memory keyring.
#include "app/dashboard/products/add_product_handlers.h"
#include "app/dashboard/products/product_lookup_handlers.h"

#include "app/card_products.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/products/serial_units.h"
#include "app/dashboard/testing/dashboard_fixture.h"
#include "app/dashboard/testing/products_fixture.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/testing/fake_gh.h"
#include "integrations/http/testing/loopback_server.h"
#include "platform/secrets/memory_secret_backend.h"
#include "service/db/sqlite_store.h"
#include "service/secrets/secret_store.h"

#include <QCoreApplication>

#include <climits>
#include <functional>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using gh_testing::FakeGh;
using nlohmann::json;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing_support::card;
using testing_support::FakeClient;
using testing_support::settle;

// The product number 812 is the last part of the address below, so a request for this path shows
// that the number was taken out of it correctly.
const std::string image_path = "/admin/api/2024-01/products/812.json";
// Ends in a slash on purpose: the number must be found in front of it, and the stored address
// keeps the slash.
const std::string shopify_url = "https://admin.shopify.com/store/par-store/products/812/";
// Names the place of the token in the secret store. The configuration holds this reference, and
// the token itself is put under it in SetUp.
const std::string token_ref = "wincred:shopify/token";
// The number at the end of the printed address becomes the product's issue number, 42, in spite of
// the line break after it.
const json created_issue = {{"prefix", {"issue", "create"}},
                            {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/42\n"}};
// Handed out in place of a random id, so that issue bodies, stored products and references can be
// compared word for word.
const char* const new_id = "0b0e6c1e-4a8f-4c55-9d0b-2f1f4e8a9c31";
const std::string cant_save = "Could not save the card's products: the card is not in the local database.";

/** The scripted client with a catalogue, a record of created entries, and
 *  (when given a store) card products written and cards listed through it. */
class ScriptedClient : public FakeClient {
public:
    std::vector<CatalogItem> catalogue;
    struct Created {
        std::string card_id;
        std::string name;
        std::optional<std::string> image_url;
        std::optional<std::string> code;
        friend bool operator==(const Created&, const Created&) = default;
    };
    std::vector<Created> created;
    // Decides how the client works. While it is null, cards come from the list in memory and
    // writes are only recorded; once set, cards are read from the store and card products are
    // written to it.
    std::shared_ptr<SqliteStore> store;

    // The store is read afresh at each call, so products written for a card show up the next time
    // the cards are listed.
    std::vector<CardSnapshot> list_cards() const override {
        if (!store) return cards;
        std::vector<CardSnapshot> out;
        auto stored_cards = store->load_cards().value();
        for (auto& stored : stored_cards) out.push_back(CardSnapshot::from_card(std::move(stored), nullptr));
        return out;
    }
    // Returns the whole catalogue whatever the text is. The search tests must therefore expect
    // catalogue items that do not match what was typed.
    std::vector<CatalogItem> search_items(const std::string&) const override { return catalogue; }
    std::expected<std::string, EditError> create_item(const std::string& card_id, const std::string& name,
                                                      const std::optional<std::string>& image_url,
                                                      const std::optional<std::string>& code) override {
        created.push_back({card_id, name, image_url, code});
        return std::string("item-1");
    }
    std::expected<void, std::string> set_card_products(const std::string& card_id,
                                                       const std::vector<std::string>& names,
                                                       const std::vector<ProductRef>& refs) override {
        // The attempt is recorded before the store is asked, so product_writes counts failed
        // writes too. The result handed back is then the store's, which lets a test make the write
        // fail.
        auto recorded = FakeClient::set_card_products(card_id, names, refs);
        if (!store) return recorded;
        return store_card_products(*store, card_id, names, refs);
    }
};

// Leaves out the shop address and the issue number, which the pick and search tests do not need.
Product product(std::string id, std::string name, std::optional<std::string> image = std::nullopt) {
    return Product{std::move(id), std::move(name), std::move(image), std::nullopt, std::nullopt};
}

// SetUp prepares only the folder, the store, the token and two cards; nothing is shown until a
// test calls start(). That leaves each test room to change the cards, the gh rules or the time
// limit first.
class ProductDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the path has to be a writable string that ends
        // in them; afterwards it holds the name of the new folder.
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "products-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        auto opened = SqliteStore::open(dir_ / "cache.db");
        ASSERT_TRUE(opened.has_value());
        store_ = *opened;
        ASSERT_TRUE(secrets_->set_secret(token_ref, "shpat_stored").has_value());
        // Ann already shows a Lens and Bob shows nothing, so tests can tell adding to a list from
        // starting one.
        client_->cards = {card("ann", "Ann", "In Transit", {"Lens"}), card("bob", "Bob", "Pending")};
    }
    void TearDown() override {
        // The context was built on the window, so it goes before the window does.
        context_.reset();
        window_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Some tests call this once per case. A new context then replaces the old one, the cards are
    // filled again from the client, and the handlers are registered anew on the same window.
    void start() {
        context_ = make_dashboard_context(*window_, client_, store_, AppConfig{"par-store", token_ref, "node", {}, {}, {}},
                                          dir_ / "archive_store.json");
        initial_fill(*context_);
        AddProductServices add;
        // A factory, so the missing gh shows up when a client is asked for and not at the start.
        // Its error text is what the log check for the "no gh" case looks for.
        add.issues_client = [this]() -> std::expected<GhIssuesClient, GhError> {
            if (!gh_available_) return std::unexpected(GhError::transport("gh not found"));
            return GhIssuesClient(GhRunner(gh_.gh_path().string()));
        };
        add.new_product_id = [] { return std::string(new_id); };
        ProductLookupServices lookup;
        lookup.secrets = secrets_;
        lookup.shop_base_url = shop_.base_url();
        // Copied here, so a test that wants a shorter limit has to set image_timeout_ before it
        // calls start().
        lookup.image_timeout = image_timeout_;
        // The lookup's "Create" gets the same services as the Add Product dialog, with the same gh
        // and the same fixed id. They are copied, so they must be complete before this line.
        lookup.product_creation = add;
        register_product_lookup_handlers(*window_, context_, lookup);
        register_add_product_handlers(*window_, context_, add);
    }

    // Lets every job end and its posted result run: nothing may change after `drain` returns.
    void drain() { ASSERT_TRUE(testing_support::jobs_settled()) << "a job never ended"; }
    // Returns what was written to stderr while the action ran. If a background job writes the line
    // of interest, the action itself has to wait for that job, since later output is not in the
    // result.
    template <typename Action>
    std::string quietly(Action action) {
        ::testing::internal::CaptureStderr();
        action();
        return ::testing::internal::GetCapturedStderr();
    }

    // The position among the rows the window shows, or -1 when the card is not among them. It is
    // looked up at each use because a refill can move the rows.
    [[nodiscard]] int row_of(const std::string& card_id) const {
        const auto& rows = window_->get_cards();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].card_id == card_id) return static_cast<int>(i);
        }
        return -1;
    }
    // Reads the full card list, not the rows on screen, so a filter cannot hide a card from it. An
    // unknown card and a card without chips both give an empty list.
    [[nodiscard]] std::vector<std::string> chips_of(const std::string& card_id) const {
        for (const auto& row : context_->card_list.all_cards) {
            if (row.card_id == card_id) return badge_names(row);
        }
        return {};
    }
    // The pointer leads into the card list, so use it at once and look it up again after anything
    // that may change the list; it is null for an unknown card.
    [[nodiscard]] const CardData* entry(const std::string& card_id) const {
        for (const auto& row : context_->card_list.all_cards) {
            if (row.card_id == card_id) return &row;
        }
        return nullptr;
    }
    // A card without an entry in the map gives an empty list, so callers need not tell "no entry"
    // from "no references".
    [[nodiscard]] std::vector<ProductRef> refs_of(const std::string& card_id) const {
        const auto refs = context_->card_list.product_refs.find(card_id);
        return refs == context_->card_list.product_refs.end() ? std::vector<ProductRef>{} : refs->second;
    }
    // Lets the lookup's creation finish: the overlay closes, or the form shows why not.
    [[nodiscard]] bool creation_done() {
        // Both endings give true. The caller checks the error line afterwards to learn which one
        // it was.
        return settle([&] { return !window_->get_lookup_open() || !window_->get_lookup_error().empty(); });
    }
    [[nodiscard]] std::vector<std::string> lookup_names() const {
        std::vector<std::string> names;
        for (const auto& row : window_->get_lookup_products()) names.push_back(row.name);
        return names;
    }
    // The asserts end only this helper and not the calling test, which goes on with the failure
    // recorded.
    void open_for(const std::string& card_id) {
        window_->raise_open_product_lookup(row_of(card_id));
        ASSERT_TRUE(window_->get_lookup_open());
        ASSERT_EQ(window_->get_lookup_card_id(), card_id);
    }
    // The delay holds back the shop's answer, which gives a test time to press again or close the
    // overlay while the look-up is running.
    void serve_image(std::chrono::milliseconds delay = 0ms) {
        shop_.on_get(image_path, CannedResponse{}
                                     .with_body(R"({"product":{"image":{"src":"https://cdn.example/812.jpg"}}})")
                                     .with_delay(delay));
    }

    // The one gh call made the "Widget " product issue, with the Shopify URL in its body.
    void expect_one_widget_issue() {
        const auto calls = gh_.calls();
        ASSERT_EQ(calls.size(), 1u);
        // The title keeps the blank after "Widget": the name goes into the issue as typed, unlike
        // the address, which loses the blanks around it.
        EXPECT_EQ(gh_testing::normalized_args(calls[0].args),
                  (std::vector<std::string>{"issue", "create", "--repo", "Kestrova/ulvane-outgoing", "--title", "Widget ",
                                            "--label", "pv-product", "--body-file", "<file:par-velo-issue-body.txt>"}));
        // Compared as exact text, so a change in key order or indentation fails too. The missing
        // picture is written as null, not left out.
        EXPECT_EQ(calls[0].body, "```json\n"
                                 "{\n"
                                 "  \"image_url\": null,\n"
                                 "  \"product_id\": \"0b0e6c1e-4a8f-4c55-9d0b-2f1f4e8a9c31\",\n"
                                 "  \"schema_version\": 1,\n"
                                 "  \"shopify_product_url\": \"https://admin.shopify.com/store/par-store/products/812\"\n"
                                 "}\n"
                                 "```");
    }
    // A pending card with a Lens in the store, as a previous run left it; whether the store took it.
    [[nodiscard]] bool save_pending_card(const std::string& card_id, const std::string& recipient) {
        Card stored;
        stored.card_id = card_id;
        stored.recipient_name = recipient;
        stored.shipment_status = "Pending";
        stored.product_names = {"Lens"};
        return store_->save_card(stored).has_value();
    }
    // A new window and context over the same database, as at the next start.
    std::shared_ptr<ScriptedClient> start_again() {
        // Context and window go before the new ones are made, so nothing shown can survive from
        // the first run.
        context_.reset();
        window_ = std::make_unique<MainWindow>();
        // The new client starts with no cards in memory and reads from its own connection to the
        // database file. What the window shows after this can only come from what was saved.
        auto reopened = std::make_shared<ScriptedClient>();
        reopened->store = SqliteStore::open(dir_ / "cache.db").value();
        client_ = reopened;
        start();
        return reopened;
    }

    std::filesystem::path dir_;
    std::shared_ptr<SqliteStore> store_;
    std::shared_ptr<ScriptedClient> client_ = std::make_shared<ScriptedClient>();
    std::shared_ptr<const SecretStore> secrets_ =
        std::make_shared<const SecretStore>(std::make_shared<platform::MemorySecretBackend>());
    LoopbackServer shop_;
    FakeGh gh_;
    // Read when a gh client is asked for; false stands for a computer without gh.
    bool gh_available_ = true;
    // Long enough for the 300 ms delays in the tests to pass. The test for a slow shop lowers it
    // to 300 ms against an answer that takes 3000 ms.
    std::chrono::milliseconds image_timeout_ = 5000ms;
    std::unique_ptr<MainWindow> window_ = std::make_unique<MainWindow>();
    std::shared_ptr<DashboardContext> context_;
};

// ---- Opening and searching -------------------------------------------------

TEST_F(ProductDialogs, OpeningListsTheFirstTwentyStoredProductsAndClearsTheLastImage) {
    for (int i = 0; i < 25; ++i) {
        // Padded to two digits so that the order of the names is the order of the numbers. Without
        // the zero, "Item 10" would come before "Item 2" and the twentieth row would not be "Item
        // 19".
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        ASSERT_TRUE(store_->upsert_product(product("p" + n, "Item " + n, i == 0 ? "https://img/0" : "")).has_value());
    }
    start();
    // Leftovers of an earlier opening, put there by hand; opening for Bob has to clear all three.
    window_->set_lookup_image_url("https://old/image.jpg");
    window_->set_lookup_search_text("old");
    window_->set_lookup_create_open(true);
    open_for("bob");
    const auto& rows = window_->get_lookup_products();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), (ProductLookupData{"Item 00", "https://img/0", "p00"}));
    EXPECT_EQ(rows.back().name, "Item 19");
    EXPECT_EQ(window_->get_lookup_card_index(), row_of("bob"));
    EXPECT_EQ(window_->get_lookup_image_url(), "");
    EXPECT_EQ(window_->get_lookup_search_text(), "");
    EXPECT_FALSE(window_->get_lookup_create_open());
    // The request is a counter that goes up by one per opening, here from 0 to 1.
    EXPECT_EQ(window_->get_lookup_focus_request(), 1);
}

TEST_F(ProductDialogs, FocusRequestSaturatesAndAMissingRowChangesNothing) {
    start();
    // Starts the counter at the largest int, where adding one would overflow. It has to stay there
    // while the overlay opens as usual.
    window_->set_lookup_focus_request(INT_MAX);
    open_for("ann");
    EXPECT_EQ(window_->get_lookup_focus_request(), INT_MAX);
    window_->set_lookup_open(false);
    // Far beyond the last row, so no card can be found: the overlay stays closed and the card id
    // is still the one from Ann's opening.
    window_->raise_open_product_lookup(99);
    EXPECT_FALSE(window_->get_lookup_open());
    EXPECT_EQ(window_->get_lookup_card_id(), "ann");
}

TEST_F(ProductDialogs, SearchListsMatchingStoredProductsThenNewCatalogueItems) {
    for (const auto& p : {product("w", "Widget"), product("m", "Mini widget"), product("g", "Gadget"),
                          product("s", "STRASSE")}) {
        ASSERT_TRUE(store_->upsert_product(p).has_value());
    }
    // These try the rule for repeated names, which compares exact spelling: c1 repeats the stored
    // "Widget", c2 differs from it in letter case, and c4 repeats c3.
    client_->catalogue = {{"c1", "Widget", std::nullopt, std::nullopt},
                          {"c2", "widget", std::string("https://img/c2"), std::nullopt},
                          {"c3", "Widget Pro", std::nullopt, std::nullopt},
                          {"c4", "Widget Pro", std::nullopt, std::nullopt}};
    start();
    open_for("ann");
    struct Case {
        std::string text;
        std::vector<std::string> names;
    };
    // For "wid" the two stored matches come first, by name; then c1 is dropped as already listed,
    // c2 stays, and c3 stays but not c4. For "strasse" the stored "Widget" is not listed, so c1
    // now stays. An empty text lists the stored products alone.
    for (const Case& c : std::vector<Case>{
             {"wid", {"Mini widget", "Widget", "widget", "Widget Pro"}},
             {"strasse", {"STRASSE", "Widget", "widget", "Widget Pro"}},
             {"", {"Gadget", "Mini widget", "STRASSE", "Widget"}},
         }) {
        window_->raise_lookup_search_changed(c.text);
        EXPECT_EQ(lookup_names(), c.names) << c.text;
    }
    window_->raise_lookup_search_changed("wid");
    EXPECT_EQ(window_->get_lookup_products()[2], (ProductLookupData{"widget", "https://img/c2", "c2"}));
    // The handler works from the text it is handed and does not write it to the window's property,
    // which is still empty.
    EXPECT_EQ(window_->get_lookup_search_text(), "");
}

TEST_F(ProductDialogs, SearchStopsAfterTwentyStoredProducts) {
    for (int i = 0; i < 25; ++i) {
        // Numbers from 100 to 124 all have three digits, so sorting by name keeps them in order
        // and the first twenty end at 119.
        ASSERT_TRUE(store_->upsert_product(product("p" + std::to_string(100 + i), "Lens " + std::to_string(100 + i)))
                        .has_value());
    }
    client_->catalogue = {{"c1", "Lens cloth", std::nullopt, std::nullopt}};
    start();
    window_->raise_lookup_search_changed("lens");
    // The limit of twenty counts the stored products only; the catalogue item comes on top and
    // makes 21.
    ASSERT_EQ(window_->get_lookup_products().size(), 21u);
    EXPECT_EQ(window_->get_lookup_products()[19].name, "Lens 119");
    EXPECT_EQ(window_->get_lookup_products()[20].name, "Lens cloth");
}

// ---- Picking ---------------------------------------------------------------

TEST_F(ProductDialogs, PickAddsToTheCardItWasOpenedForAndStoresIt) {
    ASSERT_TRUE(store_->upsert_product(product("p-widget", "Widget")).has_value());
    start();
    open_for("ann");
    // The row index the window passes is not used: a sync may have moved the card.
    window_->raise_lookup_pick_product("p-widget", "Widget", row_of("bob"), "https://img/w.jpg");
    EXPECT_EQ(chips_of("ann"), (std::vector<std::string>{"Lens", "Widget"}));
    // The stored Widget has no picture, so this address can only come from the pick itself.
    EXPECT_EQ(entry("ann")->product_badges.back().image_url, "https://img/w.jpg");
    // The summary gives the first product and the number of the others, so two products read "Lens
    // +1".
    EXPECT_EQ(entry("ann")->product_summary, "Lens +1");
    EXPECT_EQ(chips_of("bob"), std::vector<std::string>{});
    ASSERT_EQ(client_->product_writes.size(), 1u);
    // The write carries the full list of names, the old Lens included, but one reference only: the
    // Lens came with the card and never had one.
    EXPECT_EQ(client_->product_writes[0],
              (FakeClient::ProductWrite{"ann", {"Lens", "Widget"}, {ProductRef{"p-widget", std::nullopt}}}));
    EXPECT_EQ(client_->created, (std::vector<ScriptedClient::Created>{
                                    {"ann", "Widget", std::string("https://img/w.jpg"), std::nullopt}}));
    EXPECT_FALSE(window_->get_lookup_open());
    EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("ann"))].product_summary, "Lens +1");

    // A name the card shows already, in any letter case, adds nothing.
    for (const char* again : {"Widget", "wIDGET ", "lens"}) {
        // The overlay closes even when nothing is added. With "lens" the id is still that of the
        // Widget, which shows that the name decides what counts as a repeat.
        open_for("ann");
        window_->raise_lookup_pick_product("p-widget", again, 0, "");
        EXPECT_FALSE(window_->get_lookup_open()) << again;
    }
    EXPECT_EQ(chips_of("ann"), (std::vector<std::string>{"Lens", "Widget"}));
    EXPECT_EQ(refs_of("ann"), (std::vector<ProductRef>{{"p-widget", std::nullopt}}));
    EXPECT_EQ(client_->product_writes.size(), 1u);
    EXPECT_EQ(client_->created.size(), 1u);
}

TEST_F(ProductDialogs, PickOfACatalogueItemAddsTheNameWithoutAReference) {
    start();
    open_for("bob");
    // No stored product has the id c7, so a reference to it would point to nothing; the card gets
    // the bare name.
    window_->raise_lookup_pick_product("c7", "Cloth", 0, "");
    ASSERT_EQ(client_->product_writes.size(), 1u);
    EXPECT_EQ(client_->product_writes[0], (FakeClient::ProductWrite{"bob", {"Cloth"}, {}}));
}

TEST_F(ProductDialogs, PickIsRefusedForAGoneCardOrABlankName) {
    start();
    open_for("ann");
    // The no-break space counts as blank too. A trim that knew only ASCII blanks would leave one
    // character and add a chip that looks empty.
    window_->raise_lookup_pick_product("x", " \t\u00a0", 0, "");
    EXPECT_TRUE(window_->get_lookup_open());
    // Takes the card away while the overlay is open for it. The pick must find the card by its id,
    // notice that it is gone, and write nothing.
    context_->card_list.all_cards.erase_if([](const CardData& row) { return row.card_id == "ann"; });
    window_->raise_lookup_pick_product("x", "Widget", 0, "");
    EXPECT_TRUE(window_->get_lookup_open());
    EXPECT_TRUE(client_->product_writes.empty());
    EXPECT_TRUE(client_->created.empty());
}

// The card's products are written before its chips change: a card the store
// cannot write keeps what it showed, says why, and nothing is queued for it.
TEST_F(ProductDialogs, AFailedCardWriteIsShownAndAddsNoChip) {
    ASSERT_TRUE(store_->upsert_product(product("p-widget", "Widget")).has_value());
    gh_.set_rules(json::array({created_issue}));
    struct Case {
        std::string name;
        std::function<void()> add;
    };
    // The create case has to wait because its product is made through gh first. The other two are
    // done when the raise returns, so they are checked without waiting.
    const std::vector<Case> cases = {
        {"lookup pick", [&] { window_->raise_lookup_pick_product("p-widget", "Widget", 0, ""); }},
        {"lookup create",
         [&] {
             window_->raise_lookup_create_product("Cloth", 0, "");
             ASSERT_TRUE(settle([&] { return !window_->get_lookup_open(); }));
         }},
        {"add product to card", [&] { window_->raise_add_product_to_card("p-widget", "ann"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Started while the client has no store, so Ann comes from the list in memory. The store
        // is set only afterwards, and since it never had her, the write fails with "Card not
        // found".
        start();
        // The window shows a stored card the store no longer has.
        client_->store = store_;
        open_for("ann");
        const auto log = quietly(c.add);
        EXPECT_TRUE(window_->get_toast_visible());
        EXPECT_TRUE(window_->get_toast_is_error());
        EXPECT_EQ(window_->get_toast_text(), cant_save);
        EXPECT_NE(log.find("Card not found: ann"), std::string::npos) << log;
        EXPECT_EQ(chips_of("ann"), std::vector<std::string>{"Lens"});
        EXPECT_EQ(window_->get_cards()[static_cast<std::size_t>(row_of("ann"))].product_summary, "Lens");
        EXPECT_TRUE(refs_of("ann").empty());
        EXPECT_TRUE(store_->list_pending_edits().value().empty());
        EXPECT_TRUE(client_->created.empty());
        // Without this the next start() would list the cards of the store, where Ann is missing,
        // and the overlay could not open for her.
        client_->store.reset();
    }
    // The product made by "Create" exists all the same, for this card or the next.
    EXPECT_TRUE(store_->get_product(new_id).value().has_value());
}

TEST_F(ProductDialogs, CloseResetsTheOverlayButKeepsTheList) {
    ASSERT_TRUE(store_->upsert_product(product("p", "Widget")).has_value());
    start();
    open_for("ann");
    window_->set_lookup_search_text("wi");
    window_->set_lookup_create_open(true);
    window_->set_lookup_fetching_image(true);
    window_->set_lookup_image_url("https://img/x");
    window_->raise_close_product_lookup();
    EXPECT_FALSE(window_->get_lookup_open());
    EXPECT_FALSE(window_->get_lookup_create_open());
    EXPECT_FALSE(window_->get_lookup_fetching_image());
    EXPECT_EQ(window_->get_lookup_image_url(), "");
    EXPECT_EQ(window_->get_lookup_search_text(), "");
    // The rows of the last listing stay; opening the overlay lists the products anew in any case.
    EXPECT_EQ(lookup_names(), std::vector<std::string>{"Widget"});
}

// ---- Creating from the lookup ----------------------------------------------

TEST_F(ProductDialogs, OpeningNamesTheCardByItsRecipientOrTheOrdersCustomer) {
    auto unassigned = card("unassigned:order:7", "unassigned:order:7", "Unfulfilled");
    unassigned.is_unassigned = true;
    // The card's recipient is only its technical id, so the label has to come from the customer's
    // name.
    unassigned.unassigned_customer_name = "Pat Doe";
    client_->cards.push_back(unassigned);
    start();
    open_for("ann");
    EXPECT_EQ(window_->get_lookup_card_label(), "Ann");
    open_for("unassigned:order:7");
    EXPECT_EQ(window_->get_lookup_card_label(), "Pat Doe");
}

TEST_F(ProductDialogs, ASecondCreateWhileOneRunsSaysSoAndAFailureShowsInTheForm) {
    // The failure takes 300 ms, so the second press arrives while the first job is still running.
    gh_.set_rules(json::array({{{"exit", 1}, {"stderr", "HTTP 502"}, {"sleep_ms", 300}}}));
    start();
    open_for("bob");
    window_->set_lookup_create_open(true);
    // The wait belongs inside, because the failure is logged when the job ends and not at the
    // press. The error line changes on the way: first it says that a creation is running, then
    // that saving failed.
    const auto log = quietly([&] {
        window_->raise_lookup_create_product("Lens", 0, "");
        window_->raise_lookup_create_product("Lens", 0, "");
        EXPECT_EQ(window_->get_lookup_error(), lookup_create_running_text);
        ASSERT_TRUE(settle([&] { return window_->get_lookup_error() == product_save_failed_text; }));
    });
    EXPECT_NE(log.find("Failed to create product GH Issue: Transport("), std::string::npos) << log;
    EXPECT_EQ(gh_.calls().size(), 1u);
    EXPECT_TRUE(window_->get_lookup_open());
    EXPECT_TRUE(window_->get_lookup_create_open());
    EXPECT_EQ(chips_of("bob"), std::vector<std::string>{});
    // A failed issue leaves no product behind in the store, so no product exists without its
    // issue.
    EXPECT_TRUE(store_->list_products().value().empty());
    // Closing clears the line; the next opening may create again.
    window_->raise_close_product_lookup();
    EXPECT_EQ(window_->get_lookup_error(), "");
}

TEST_F(ProductDialogs, CreateWithABlankNameOrAGoneCardDoesNothing) {
    start();
    open_for("bob");
    window_->set_lookup_create_open(true);
    // The ideographic space counts as blank. The shop address is given so that a press wrongly let
    // through would be seen as a request to the shop.
    window_->raise_lookup_create_product(" \u3000 ", 0, shopify_url);
    context_->card_list.all_cards.erase_if([](const CardData& row) { return row.card_id == "bob"; });
    window_->raise_lookup_create_product("Lens", 0, shopify_url);
    // Waits for jobs that should not exist: without it, the empty lists below could just mean that
    // a job had not got that far.
    drain();
    EXPECT_TRUE(window_->get_lookup_open());
    EXPECT_TRUE(window_->get_lookup_create_open());
    EXPECT_FALSE(window_->get_lookup_fetching_image());
    EXPECT_EQ(shop_.request_count(), 0u);
    EXPECT_TRUE(gh_.calls().empty());
}

TEST_F(ProductDialogs, CreateWithUrlFetchesTheImageAsAJobWithTheStoredToken) {
    // Holds the answer back for 300 ms, so that the state during the look-up can be checked and
    // the second press falls into it.
    serve_image(300ms);
    gh_.set_rules(json::array({created_issue}));
    start();
    open_for("bob");
    window_->set_lookup_create_open(true);
    window_->raise_lookup_create_product("Lens", 0, shopify_url);
    EXPECT_TRUE(window_->get_lookup_fetching_image());
    EXPECT_TRUE(window_->get_lookup_open());
    // A second press while the look-up runs makes nothing, and says so.
    window_->raise_lookup_create_product("Lens", 0, shopify_url);
    EXPECT_EQ(window_->get_lookup_error(), lookup_create_running_text);
    ASSERT_TRUE(settle([&] { return !window_->get_lookup_open(); }));
    drain();
    EXPECT_EQ(gh_.calls().size(), 1u);
    const auto requests = shop_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, image_path);
    // The token comes from the secret store by way of the reference in the configuration, and it
    // reaches the shop as this header.
    EXPECT_EQ(requests[0].header("X-Shopify-Access-Token"), "shpat_stored");
    EXPECT_EQ(chips_of("bob"), std::vector<std::string>{"Lens"});
    EXPECT_EQ(entry("bob")->product_badges.back().image_url, "https://cdn.example/812.jpg");
    EXPECT_EQ(refs_of("bob"), (std::vector<ProductRef>{{new_id, std::nullopt}}));
    // Stored as given, with the slash at the end, although the look-up took only the number 812
    // from it.
    EXPECT_EQ(store_->get_product(new_id).value()->shopify_product_url,
              "https://admin.shopify.com/store/par-store/products/812/");
    EXPECT_FALSE(window_->get_lookup_fetching_image());
    EXPECT_EQ(window_->get_lookup_image_url(), "");
}

TEST_F(ProductDialogs, ImageLookupFailuresStillAddTheProductWithoutAnImage) {
    struct Case {
        std::string name;
        std::string url;
        bool token;
        std::chrono::milliseconds delay;
        std::size_t requests;
    };
    // The first three cases never reach the shop: two ids are not all digits, the second of them
    // trying to climb to another path, and the third has no token to send. The slow shop gets its
    // one request, but the answer comes after the limit.
    const std::vector<Case> cases = {
        {"id not all digits", "https://admin.shopify.com/store/x/products/81a2", true, 0ms, 0},
        {"path in the id", "https://x/products/..%2F..%2Forders", true, 0ms, 0},
        {"no stored token", shopify_url, false, 0ms, 0},
        {"shop too slow", shopify_url, true, 3000ms, 1},
    };
    // Has to come before start(), which copies it into the services.
    image_timeout_ = 300ms;
    gh_.set_rules(json::array({created_issue}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gh_.clear_calls();
        if (!c.token) {
            ASSERT_TRUE(secrets_->delete_secret(token_ref).has_value());
        }
        shop_.clear_requests();
        serve_image(c.delay);
        client_->created.clear();
        // Starting again fills Bob's row from the client's cards, so his single Lens below belongs
        // to this case and not to the one before.
        start();
        open_for("bob");
        window_->raise_lookup_create_product("Lens", 0, c.url);
        ASSERT_TRUE(settle([&] { return !window_->get_lookup_open(); }));
        EXPECT_EQ(shop_.request_count(), c.requests);
        EXPECT_EQ(gh_.calls().size(), 1u);
        EXPECT_EQ(chips_of("bob"), std::vector<std::string>{"Lens"});
        EXPECT_TRUE(entry("bob")->product_badges.back().image_url.empty());
        if (!c.token) {
            // Put back, as the slow shop case that follows needs the token to get as far as the
            // shop.
            ASSERT_TRUE(secrets_->set_secret(token_ref, "shpat_stored").has_value());
        }
    }
}

TEST_F(ProductDialogs, ClosingDuringTheLookupDropsTheCreation) {
    serve_image(300ms);
    gh_.set_rules(json::array({created_issue}));
    start();
    open_for("bob");
    window_->raise_lookup_create_product("Lens", 0, shopify_url);
    // Closes while the shop is still holding back its answer, so the result arrives for an overlay
    // that is no longer waiting for it.
    window_->raise_close_product_lookup();
    EXPECT_FALSE(window_->get_lookup_fetching_image());
    // The request still reaches the shop after the close. Waiting for it and then for the job's
    // end makes sure that the late answer had its chance to create an issue.
    ASSERT_TRUE(settle([&] { return shop_.request_count() == 1u; }));
    drain();
    EXPECT_TRUE(gh_.calls().empty());
    EXPECT_EQ(chips_of("bob"), std::vector<std::string>{});
    // The next opening may create again at once.
    open_for("bob");
    window_->raise_lookup_create_product("Cloth", 0, "");
    ASSERT_TRUE(settle([&] { return !window_->get_lookup_open(); }));
    EXPECT_EQ(chips_of("bob"), std::vector<std::string>{"Cloth"});
}

// ---- Add Product to Card -----------------------------------------------------

TEST_F(ProductDialogs, AddProductToCardAddsAStoredProductOnceByCardId) {
    ASSERT_TRUE(store_->upsert_product(product("p-widget", "Widget")).has_value());
    start();
    // The writes are a running total over all steps, so a step that adds nothing repeats the
    // number of the step before.
    struct Step {
        std::string product_id;
        std::string card_id;
        std::size_t writes;
    };
    // The card to fall back on when the signal brings an empty card id.
    window_->set_lookup_card_id("bob");
    for (const Step& step : std::vector<Step>{
             {"p-widget", "ann", 1},   // by its argument
             {"p-widget", "ann", 1},   // already referenced: nothing
             {"p-widget", "", 2},      // empty: the lookup's card
             {"p-missing", "ann", 2},  // not a stored product
             {"p-widget", "gone", 2},  // no such card
         }) {
        window_->set_add_to_card_open(true);
        window_->raise_add_product_to_card(step.product_id, step.card_id);
        // The dialog closes whatever comes of the step, even for an unknown product or card.
        EXPECT_FALSE(window_->get_add_to_card_open()) << step.product_id << " " << step.card_id;
        EXPECT_EQ(client_->product_writes.size(), step.writes) << step.product_id << " " << step.card_id;
    }
    EXPECT_EQ(client_->product_writes[0],
              (FakeClient::ProductWrite{"ann", {"Lens", "Widget"}, {ProductRef{"p-widget", std::nullopt}}}));
    EXPECT_EQ(client_->product_writes[1],
              (FakeClient::ProductWrite{"bob", {"Widget"}, {ProductRef{"p-widget", std::nullopt}}}));
    window_->set_add_to_card_open(true);
    window_->raise_close_add_to_card();
    EXPECT_FALSE(window_->get_add_to_card_open());
}

// ---- Add Product dialog --------------------------------------------------------

TEST_F(ProductDialogs, DialogOpensClosesAndClearsItsErrorOnNameEdits) {
    start();
    window_->set_add_product_name("kept");
    window_->set_add_product_error("old");
    window_->raise_open_add_product();
    EXPECT_TRUE(window_->get_add_product_open());
    EXPECT_EQ(window_->get_add_product_error(), "");
    EXPECT_EQ(window_->get_add_product_name(), "kept");
    window_->set_add_product_error("e");
    // An edit of the address leaves the error in place; only an edit of the name clears it.
    window_->raise_add_product_url_edited("u");
    EXPECT_EQ(window_->get_add_product_error(), "e");
    window_->raise_add_product_name_edited("k");
    EXPECT_EQ(window_->get_add_product_error(), "");
    window_->set_add_product_url("https://x");
    window_->raise_close_add_product();
    EXPECT_FALSE(window_->get_add_product_open());
    EXPECT_EQ(window_->get_add_product_name(), "");
    EXPECT_EQ(window_->get_add_product_url(), "");
}

TEST_F(ProductDialogs, BlankNamesAreRefusedAfterTrimming) {
    start();
    // The last name is made of a no-break space and an em space, so the trimming has to know more
    // than the ASCII blanks.
    for (const char* name : {"", "   ", "\t\n", "\u00a0\u2003"}) {
        window_->raise_open_add_product();
        window_->set_add_product_name(name);
        window_->raise_create_product();
        EXPECT_EQ(window_->get_add_product_error(), "Product name is required") << name;
        EXPECT_TRUE(window_->get_add_product_open());
    }
    drain();
    EXPECT_TRUE(gh_.calls().empty());
}

TEST_F(ProductDialogs, CreatedProductIsAProductIssueAndAppearsInTheGrid) {
    gh_.set_rules(json::array({created_issue}));
    start();
    window_->raise_open_add_product();
    window_->set_add_product_name("Widget ");
    // The blanks around the address are dropped before it goes into the issue and the store, while
    // the blank after the name above is kept in both.
    window_->set_add_product_url("  https://admin.shopify.com/store/par-store/products/812  ");
    window_->raise_create_product();
    ASSERT_TRUE(settle([&] { return !window_->get_add_product_open(); }));
    // Stops the test if one of the helper's asserts failed, which those asserts cannot do by
    // themselves.
    ASSERT_NO_FATAL_FAILURE(expect_one_widget_issue());
    const auto stored = store_->get_product("0b0e6c1e-4a8f-4c55-9d0b-2f1f4e8a9c31");
    // Two levels to check: whether the store could be read, and whether it has the product.
    ASSERT_TRUE(stored.has_value() && stored->has_value());
    EXPECT_EQ(**stored, (Product{"0b0e6c1e-4a8f-4c55-9d0b-2f1f4e8a9c31", "Widget ", std::nullopt,
                                 std::string("https://admin.shopify.com/store/par-store/products/812"), 42}));
    ASSERT_EQ(window_->get_products().size(), 1u);
    EXPECT_EQ(window_->get_products()[0].name, "Widget ");
    EXPECT_EQ(window_->get_products()[0].product_id, "0b0e6c1e-4a8f-4c55-9d0b-2f1f4e8a9c31");
    EXPECT_EQ(window_->get_add_product_name(), "");
    EXPECT_EQ(window_->get_add_product_url(), "");
    EXPECT_EQ(window_->get_add_product_error(), "");
}

TEST_F(ProductDialogs, ABlankUrlIsNullInTheBody) {
    gh_.set_rules(json::array({created_issue}));
    start();
    window_->raise_open_add_product();
    window_->set_add_product_name("Widget");
    // Only blanks, which count as no address: null in the issue and an empty optional in the
    // store, not an empty string.
    window_->set_add_product_url(" \t ");
    window_->raise_create_product();
    ASSERT_TRUE(settle([&] { return !window_->get_add_product_open(); }));
    ASSERT_EQ(gh_.calls().size(), 1u);
    const auto body = parse_product_issue_body(gh_.calls()[0].body.value_or(""));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->shopify_product_url, std::nullopt);
    EXPECT_EQ(store_->get_product("0b0e6c1e-4a8f-4c55-9d0b-2f1f4e8a9c31").value()->shopify_product_url, std::nullopt);
}

TEST_F(ProductDialogs, FailureToReachGitHubShowsInTheErrorLine) {
    struct Case {
        std::string name;
        bool gh_available;
        json rules;
        std::string log;
    };
    // Both failures show the user the same line, so only the log tells them apart: in the first gh
    // runs and fails, in the second no client can be made.
    const std::vector<Case> cases = {
        {"issue not created", true, json::array({{{"exit", 1}, {"stderr", "HTTP 502"}}}),
         "Failed to create product GH Issue: Transport("},
        {"no gh", false, json::array(), "GhIssuesClient init failed: Transport(\"gh not found\")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gh_available_ = c.gh_available;
        gh_.set_rules(c.rules);
        start();
        window_->raise_open_add_product();
        window_->set_add_product_name("Widget");
        window_->set_add_product_url("https://x/products/1");
        const auto log = quietly([&] {
            window_->raise_create_product();
            ASSERT_TRUE(settle([&] { return !window_->get_add_product_error().empty(); }));
        });
        EXPECT_EQ(window_->get_add_product_error(),
                  "Could not save product to GitHub. Check your connection and try again.");
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The dialog stays open with everything typed still in it, so that the user can try again
        // without typing it anew.
        EXPECT_TRUE(window_->get_add_product_open());
        EXPECT_EQ(window_->get_add_product_name(), "Widget");
        EXPECT_EQ(window_->get_add_product_url(), "https://x/products/1");
        EXPECT_TRUE(store_->list_products().value().empty());
        // The next edit of the name clears the line; a retry is allowed.
        window_->raise_add_product_name_edited("Widget");
        EXPECT_EQ(window_->get_add_product_error(), "");
    }
}

TEST_F(ProductDialogs, ASecondPressWhileTheJobRunsDoesNothing) {
    json slow = created_issue;
    // Keeps the first job busy for 400 ms, so that the second press surely falls into it.
    slow["sleep_ms"] = 400;
    gh_.set_rules(json::array({slow}));
    start();
    window_->raise_open_add_product();
    window_->set_add_product_name("Widget");
    window_->raise_create_product();
    window_->raise_create_product();
    ASSERT_TRUE(settle([&] { return !window_->get_add_product_open(); }));
    // A second job, if one had started, would have ended by now and shown up as a second call.
    drain();
    EXPECT_EQ(gh_.calls().size(), 1u);
    // Once the job is done, the next product can be made.
    window_->raise_open_add_product();
    window_->set_add_product_name("Gadget");
    window_->raise_create_product();
    ASSERT_TRUE(settle([&] { return gh_.calls().size() == 2u; }));
}

// ---- Kept across a restart -----------------------------------------------------

TEST_F(ProductDialogs, AProductPickedForACardIsStillThereAfterARestart) {
    ASSERT_TRUE(store_->upsert_product(product("p-widget", "Widget")).has_value());
    ASSERT_TRUE(save_pending_card("unassigned-free", "Ann"));
    // Set before start(), so the first window already shows the card from the database and the
    // pick is written back to it.
    client_->store = store_;
    start();
    open_for("unassigned-free");
    window_->raise_lookup_pick_product("p-widget", "Widget", 0, "");

    auto reopened = start_again();
    EXPECT_EQ(chips_of("unassigned-free"), (std::vector<std::string>{"Lens", "Widget"}));
    const auto cards = reopened->store->load_cards().value();
    ASSERT_EQ(cards.size(), 1u);
    // The reference is read from the saved card itself, since a chip alone would show only that
    // the name was kept.
    EXPECT_EQ(parse_product_refs(cards[0].product_refs_json).value(),
              (std::vector<ProductRef>{{"p-widget", std::nullopt}}));
}

// "Create" in the lookup makes the product the Add Product dialog makes: the
// same issue, the same stored product; the card gets it, and after a restart
// it is in the products grid and can get a unit.
TEST_F(ProductDialogs, CreateMakesTheAddProductProductAndItOutlivesARestart) {
    ASSERT_TRUE(save_pending_card("cara", "Cara"));
    client_->store = store_;
    gh_.set_rules(json::array({created_issue}));
    start();
    open_for("cara");
    window_->set_lookup_create_open(true);
    // The same name and address, blanks included, as in the Add Product test, so the same helper
    // can check the issue.
    window_->raise_lookup_create_product("Widget ", 0, "  https://admin.shopify.com/store/par-store/products/812  ");
    ASSERT_TRUE(creation_done());
    EXPECT_EQ(window_->get_lookup_error(), "");

    ASSERT_NO_FATAL_FAILURE(expect_one_widget_issue());
    const Product made{new_id, "Widget ", std::nullopt,
                       std::string("https://admin.shopify.com/store/par-store/products/812"), 42};
    EXPECT_EQ(store_->list_products().value(), std::vector<Product>{made});
    // The chip shows the name trimmed, although the product and its issue keep the blank after
    // "Widget".
    EXPECT_EQ(chips_of("cara"), (std::vector<std::string>{"Lens", "Widget"}));
    EXPECT_EQ(refs_of("cara"), (std::vector<ProductRef>{{new_id, std::nullopt}}));
    ASSERT_EQ(window_->get_products().size(), 1u);

    auto reopened = start_again();
    EXPECT_EQ(chips_of("cara"), (std::vector<std::string>{"Lens", "Widget"}));
    ASSERT_EQ(window_->get_products().size(), 1u);
    EXPECT_EQ(window_->get_products()[0].product_id, new_id);
    EXPECT_EQ(parse_product_refs(reopened->store->load_card("cara").value()->product_refs_json).value(),
              (std::vector<ProductRef>{{new_id, std::nullopt}}));

    // Answers the four calls that make a unit: the look-up of units, the new issue 51, the
    // question for that issue's internal id, 9051, and the link to the product's issue.
    gh_.set_rules(json::array({
        testing_support::unit_lookup_rule(),
        {{"prefix", {"issue", "create"}}, {"stdout", "https://github.com/Kestrova/ulvane-outgoing/issues/51\n"}},
        {{"prefix", {"api", "repos/Kestrova/ulvane-outgoing/issues/51", "--jq", ".id"}}, {"stdout", "9051\n"}},
        {{"has", {"sub_issue_id=9051"}}, {"stdout", "{}"}},
    }));
    // Drops the call that created the product, so the count of four and the indexes below cover
    // the unit alone.
    gh_.clear_calls();
    quietly([&] {
        const auto created = create_unit(*reopened->store, GhIssuesClient(GhRunner(gh_.gh_path().string())),
                                         UnitRequest{new_id, "", std::nullopt});
        ASSERT_TRUE(created.has_value()) << created.error();
        // The product has no units yet, so the numbering starts at 001.
        EXPECT_EQ(created->unit.serial_id, "WID-001");
    });
    ASSERT_EQ(gh_.calls().size(), 4u);
    EXPECT_EQ(gh_.calls()[0].args, testing_support::unit_lookup_args());
    // The parent's number 42 comes from the reopened database, which shows that it was kept. The
    // child is named by its id 9051 and not by its number 51.
    EXPECT_EQ(gh_.calls()[3].args, (std::vector<std::string>{"api", "repos/Kestrova/ulvane-outgoing/issues/42/sub_issues",
                                                            "--method", "POST", "-F", "sub_issue_id=9051"}));
}

}  // namespace
}  // namespace parvelo
