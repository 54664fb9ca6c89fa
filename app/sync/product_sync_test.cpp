/*
 * Runs the product sync against canned gh answers, the fixture's store and a loopback shop server.
 * A test queues an answer for each kind of gh call, runs sync_products, then checks the rows in
 * the store and, where it matters, the recorded arguments or requests. Several tests turn on when
 * a stored product may be removed: after a whole listing, but not after one that is full, has
 * malformed rows or failed. The URL parser is tested alone with a table.
 */
#include "app/sync/product_sync.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/sync/testing/sync_fixture.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/shopify/shopify_orders.h"
#include "integrations/http/testing/loopback_server.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

// Compared literally with the recorded gh arguments, so it has to match the repository the
// fixture's client is set up with.
constexpr const char* repo = "Kestrova/ulvane-outgoing";

// Carries the four fields the listing asks for with --json; a case that needs a malformed row
// builds its own.
nlohmann::json issue_row(std::int64_t number, const std::string& title, const std::string& body) {
    return {{"number", number}, {"title", title}, {"body", body}, {"url", "https://github.com/x/" + std::to_string(number)}};
}

// The parameters come in the opposite order to the struct's fields: the shop URL is given more
// often, so it is first here, while ProductIssueBody takes the image before it.
std::string product_body(const std::string& id, std::optional<std::string> shopify_url = std::nullopt,
                         std::optional<std::string> image = std::nullopt) {
    return render_issue_body(to_json(ProductIssueBody{1, id, std::move(image), std::move(shopify_url)}));
}

// Goes through the same body type the sync parses, as a unit in state "Created" with no card
// assigned.
std::string unit_body(const std::string& serial, const std::string& product) {
    return render_issue_body(to_json(ProductUnitIssueBody{1, serial, product, "Created", std::nullopt}));
}

// Covers a plain URL, a query to cut off, a bare id, an empty segment and two segments that are
// not digits. "77a?x=1" is cut to "77a" and refused whole, not shortened to 77.
TEST(ShopifyProductId, TakesTheDigitsOfTheLastSegment) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> table{
        {"https://shop.example/products/777", "777"},
        {"https://admin.shopify.com/store/s/products/777?variant=1", "777"},
        {"777", "777"},
        {"https://shop.example/products/", std::nullopt},
        {"https://shop.example/products/lens-a", std::nullopt},
        {"https://shop.example/products/77a?x=1", std::nullopt},
    };
    for (const auto& [url, id] : table) EXPECT_EQ(shopify_product_id_from_url(url), id) << url;
}

class ProductSync : public testing_support::SyncFixture {
protected:
    void SetUp() override {
        SyncFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // Keeps a proxy set in the environment from taking the requests meant for the loopback
        // server. Both spellings are set because HTTP clients differ in which one they read.
        home_.set_env("no_proxy", "127.0.0.1");
        home_.set_env("NO_PROXY", "127.0.0.1");
    }

    // The 0 marks the call as successful; AFailedListingChangesNothing passes 1 and an error text
    // instead.
    void list_issues(const nlohmann::json& rows) { gh_.answer("issue-list", 0, rows.dump()); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a read
    // error the list is empty, so a caller's check for a nonzero size fails as well.
    std::vector<Product> products() {
        auto listed = store_->list_products();
        EXPECT_TRUE(listed.has_value());
        return listed.value_or(std::vector<Product>{});
    }
};

TEST_F(ProductSync, StoresProductsAndUnitsAndRemovesStaleOnes) {
    // Issue 5 is not in the listing below, which makes this product stale; the next one has no
    // issue number at all.
    ASSERT_TRUE(store_->upsert_product(Product{"stale", "Old", std::nullopt, std::nullopt, 5}).has_value());
    ASSERT_TRUE(store_->upsert_product(Product{"local", "Local only", std::nullopt, std::nullopt, std::nullopt}));
    // Issue 11 has a body that does not parse. It is a well-formed row all the same, so it does
    // not block the removal of "stale", and the count comes to 2 out of 3.
    list_issues(nlohmann::json::array({issue_row(10, "Lens A", product_body("p1")),
                                       issue_row(11, "Broken", "no json here"),
                                       issue_row(12, "Lens B", product_body("p2", "https://shop/products/2"))}));
    // Sub-issue 21 has an unreadable body and must be passed over, leaving S-1 as the single unit
    // of p1.
    gh_.answer("api-subissues", 0,
                nlohmann::json::array({{{"number", 20}, {"id", 1}, {"title", "u"}, {"body", unit_body("S-1", "p1")}},
                                       {{"number", 21}, {"id", 2}, {"title", "u"}, {"body", "bad"}}})
                    .dump());
    gh_.answer("api-subissues", 0, "[]", "", 1);

    const auto synced = sync_products(*gh_.client(), *store_, nullptr);
    ASSERT_TRUE(synced.has_value()) << synced.error();
    EXPECT_EQ(*synced, 2);

    const auto stored = products();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], (Product{"p1", "Lens A", std::nullopt, std::nullopt, 10}));
    EXPECT_EQ(stored[1], (Product{"p2", "Lens B", std::nullopt, "https://shop/products/2", 12}));
    EXPECT_EQ(stored[2].product_id, "local") << "a product without an issue is never removed";

    const auto units = store_->list_serial_instances("p1");
    ASSERT_TRUE(units.has_value());
    ASSERT_EQ(units->size(), 1u);
    EXPECT_EQ(units->front().serial_id, "S-1");
    EXPECT_EQ(units->front().github_issue_number, 20);

    // The exact list also shows what was not called: issue 11 gets no sub-issue request, because
    // its body failed to parse first.
    EXPECT_EQ(gh_.arg_lists(),
              (std::vector<std::vector<std::string>>{
                  {"issue", "list", "--repo", repo, "--label", "pv-product", "--state", "open", "--limit", "1000",
                   "--json", "number,title,body,url"},
                  {"api", "repos/Kestrova/ulvane-outgoing/issues/10/sub_issues", "--paginate"},
                  {"api", "repos/Kestrova/ulvane-outgoing/issues/12/sub_issues", "--paginate"},
              }));
}

TEST_F(ProductSync, AListingAtItsLimitRemovesNothing) {
    ASSERT_TRUE(store_->upsert_product(Product{"maybe-live", "Beyond the limit", std::nullopt, std::nullopt, 5000}));
    auto rows = nlohmann::json::array();
    // As many rows as open_issue_listing_limit, numbered 1 to 1000, so issue 5000 is not among
    // them. Their unreadable bodies keep the store as it was and spare a thousand sub-issue calls.
    for (int i = 0; i < 1000; ++i) rows.push_back(issue_row(i + 1, "P", "not a product body"));
    list_issues(rows);
    const auto synced = sync_products(*gh_.client(), *store_, nullptr);
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(*synced, 0);
    ASSERT_EQ(products().size(), 1u) << "the listing may have cut off this product's open issue";
}

// A malformed row is an open issue the sync could not read; the product it
// holds may be the one that looks stale, so only a whole listing removes.
TEST_F(ProductSync, RemovesStaleProductsOnlyWhenNoRowWasSkipped) {
    using nlohmann::json;
    // Present in each case, so the expected count stays 1 whatever the extra row is.
    const json good = issue_row(10, "Lens A", product_body("p1"));
    struct Case {
        const char* name;
        json extra_row;  // listed after the good row; null for none
        bool stale_removed;
    };
    // Each malformed row has a single defect. Two of them name "stale" in their body: the product
    // that looks gone is the very one in the row that could not be read.
    const std::vector<Case> table{
        {"whole listing", nullptr, true},
        {"row not an object", json("not a row"), false},
        {"number missing", json{{"title", "Lens B"}, {"body", product_body("stale")}, {"url", "u"}}, false},
        {"number of the wrong kind", json{{"number", "11"}, {"title", "B"}, {"body", "b"}, {"url", "u"}}, false},
        {"title missing", json{{"number", 11}, {"body", product_body("stale")}, {"url", "u"}}, false},
        {"body not a text", json{{"number", 11}, {"title", "B"}, {"body", 5}, {"url", "u"}}, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // Stored again on each turn, since the first case removes it.
        ASSERT_TRUE(store_->upsert_product(Product{"stale", "Old", std::nullopt, std::nullopt, 5}).has_value());
        auto rows = json::array({good});
        if (!c.extra_row.is_null()) rows.push_back(c.extra_row);
        list_issues(rows);
        gh_.answer("api-subissues", 0, "[]");

        const auto synced = sync_products(*gh_.client(), *store_, nullptr);
        ASSERT_TRUE(synced.has_value()) << synced.error();
        EXPECT_EQ(*synced, 1);
        // Two layers: the outer one tells whether the read worked, the inner one whether the
        // product exists.
        const auto stale = store_->get_product("stale");
        ASSERT_TRUE(stale.has_value());
        EXPECT_EQ(!stale->has_value(), c.stale_removed);
        // value_or turns a read error into "absent", so either one fails the check.
        EXPECT_TRUE(store_->get_product("p1").value_or(std::nullopt).has_value());
    }
}

TEST_F(ProductSync, AFailedListingChangesNothing) {
    ASSERT_TRUE(store_->upsert_product(Product{"kept", "Kept", std::nullopt, std::nullopt, 5}));
    gh_.answer("issue-list", 1, "", "HTTP 502");
    const auto synced = sync_products(*gh_.client(), *store_, nullptr);
    ASSERT_FALSE(synced.has_value());
    EXPECT_EQ(synced.error(), R"(Failed to list pv-product issues: Transport("HTTP 502"))");
    EXPECT_EQ(products().size(), 1u);
}

TEST_F(ProductSync, FetchesMissingImagesAndRewritesTheIssueBody) {
    testing::LoopbackServer shop;
    shop.on_get("/admin/api/2024-01/products/777.json", [](const testing::RecordedRequest& request) {
        // The image is served for this exact query only; with another one the answer is 404 and
        // the image checks below fail.
        if (request.query == "fields=images") {
            return testing::CannedResponse{}.with_body(R"({"product":{"images":[{"src":"https://cdn.example/a.jpg"}]}})");
        }
        return testing::CannedResponse{}.with_status(404).with_body("{}");
    });
    auto shopify = ShopifyClient::create_with_base_url("demo", "token-1", shop.base_url());
    ASSERT_TRUE(shopify.has_value()) << shopify.error();

    // One product for each way through the image step: a numeric id to fetch, an empty id, a
    // non-numeric id, and an image that is set though empty.
    list_issues(nlohmann::json::array({
        issue_row(10, "Lens A", product_body("p1", "https://shop/products/777?variant=3")),
        issue_row(11, "Lens B", product_body("p2", "https://shop/products/")),
        issue_row(12, "Lens C", product_body("p3", "https://shop/products/lens-c")),
        issue_row(13, "Lens D", product_body("p4", "https://shop/products/778", "")),
    }));
    gh_.answer("api-subissues", 0, "[]");
    gh_.answer("issue-edit-body", 0);

    const auto synced = sync_products(*gh_.client(), *store_, &*shopify);
    ASSERT_TRUE(synced.has_value()) << synced.error();
    EXPECT_EQ(*synced, 4);

    const auto seen = shop.requests();
    ASSERT_EQ(seen.size(), 1u) << "no request for an empty or non-numeric id, nor for a set image";
    EXPECT_EQ(seen[0].target, "/admin/api/2024-01/products/777.json?fields=images");
    EXPECT_EQ(seen[0].header("X-Shopify-Access-Token"), std::optional<std::string>("token-1"));

    const auto stored = products();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[0].image_url, "https://cdn.example/a.jpg");
    EXPECT_FALSE(stored[1].image_url.has_value());

    const auto calls = gh_.calls();
    ASSERT_FALSE(calls.empty());
    // The edit is the last call because images are handled after the listing and the sub-issues.
    const auto& edit = calls.back();
    // The path of the body file is not known beforehand, so argument 6 is compared with itself;
    // the size check avoids reading past the end of a shorter list.
    EXPECT_EQ(edit.args, (std::vector<std::string>{"issue", "edit", "10", "--repo", repo, "--body-file",
                                                   edit.args.size() > 6 ? edit.args[6] : ""}));
    // nlohmann::json sorts object keys, hence the alphabetical order. The shop URL must come back
    // with its query intact.
    EXPECT_EQ(edit.body,
              "{\n  \"image_url\": \"https://cdn.example/a.jpg\",\n  \"product_id\": \"p1\",\n"
              "  \"schema_version\": 1,\n  \"shopify_product_url\": \"https://shop/products/777?variant=3\"\n}");
}

}  // namespace
}  // namespace parvelo
