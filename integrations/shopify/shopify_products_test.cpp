/*
 * Tests the Shopify product lookup in three parts: which texts count as a product id, how an id is
 * cut from a product URL, and how the image address is fetched. The fetch tests run a real client
 * against a loopback HTTP server, which holds canned answers by path and records the requests it
 * receives. Checks therefore cover both the value returned and what was sent. A failed fetch is
 * expected as an empty optional, whatever the cause.
 */
#include "integrations/shopify/shopify_products.h"

#include "integrations/http/testing/loopback_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace parvelo {
namespace {

using namespace std::chrono_literals;
using testing::CannedResponse;
using testing::LoopbackServer;

constexpr const char* kToken = "shpat_secret";

ShopifyClient client_for(const LoopbackServer& server) {
    auto client = ShopifyClient::create_with_base_url("par-store", kToken, server.base_url());
    EXPECT_TRUE(client.has_value());
    return *client;
}

// The id becomes part of the request path, so signs, spaces, slashes, percent escapes, query marks
// and non-ASCII bytes are all refused.
TEST(ShopifyProductId, OnlyDigitsAreAnId) {
    EXPECT_TRUE(is_shopify_product_id("0"));
    EXPECT_TRUE(is_shopify_product_id("8123456789"));
    for (const char* refused : {"", " 12", "12 ", "12a", "-1", "+1", "1/2", "1%2F", "../1", "1?x=2", "\xd9\xa3"}) {
        EXPECT_FALSE(is_shopify_product_id(refused)) << refused;
    }
}

TEST(ShopifyProductId, LastSegmentAfterTrailingSlashes) {
    struct Case {
        const char* url;
        const char* id;
    };
    // Trailing slashes are dropped before the last segment is taken, so "812//" gives "812" and
    // "///" gives an empty text. Nothing is trimmed or validated here: "9 " keeps its space, and
    // is_shopify_product_id is what turns such a text down.
    for (const Case& c : std::vector<Case>{
             {"https://admin.shopify.com/store/par/products/812", "812"},
             {"https://admin.shopify.com/store/par/products/812//", "812"},
             {"812", "812"},
             {"///", ""},
             {"", ""},
             {" https://x/products/9 ", "9 "},
         }) {
        EXPECT_EQ(shopify_product_id_of_url(c.url), c.id) << c.url;
    }
}

TEST(ShopifyProductImage, ReadsTheImageSourceWithTheToken) {
    LoopbackServer server;
    server.on_get("/admin/api/2024-01/products/812.json",
                  CannedResponse{}.with_body(R"({"product":{"id":812,"image":{"src":"https://cdn.example/p.jpg"}}})"));
    EXPECT_EQ(fetch_shopify_product_image(client_for(server), "812"), "https://cdn.example/p.jpg");
    const auto requests = server.requests();
    // Stops the test here if the count is wrong, since the next lines index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/admin/api/2024-01/products/812.json");
    EXPECT_EQ(requests[0].header("X-Shopify-Access-Token"), kToken);
}

TEST(ShopifyProductImage, EveryFailureGivesNoAddress) {
    struct Case {
        const char* name;
        CannedResponse answer;
    };
    const std::vector<Case> cases = {
        {"not found", CannedResponse{}.with_status(404)},
        {"server error", CannedResponse{}.with_status(500)},
        {"not json", CannedResponse{}.with_body("<html>")},
        {"no product", CannedResponse{}.with_body(R"({"products":[]})")},
        {"null image", CannedResponse{}.with_body(R"({"product":{"image":null}})")},
        {"src not text", CannedResponse{}.with_body(R"({"product":{"image":{"src":5}}})")},
    };
    for (const Case& c : cases) {
        // A new server for each case keeps one case's answer from serving the next.
        LoopbackServer server;
        server.on_get("/admin/api/2024-01/products/7.json", c.answer);
        EXPECT_EQ(fetch_shopify_product_image(client_for(server), "7"), std::nullopt) << c.name;
    }
}

TEST(ShopifyProductImage, RefusedIdSendsNothing) {
    LoopbackServer server;
    for (const char* id : {"", "7/../../orders", "7?fields=x", "abc"}) {
        EXPECT_EQ(fetch_shopify_product_image(client_for(server), id), std::nullopt) << id;
    }
    // An empty result alone could also come from a failed request; the zero count shows the id was
    // refused before anything was sent.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(ShopifyProductImage, SlowShopTimesOut) {
    LoopbackServer server;
    // The body has the shape of a good answer, so the empty result comes from the 200 ms limit
    // ending before the 3 s delay.
    server.on_get("/admin/api/2024-01/products/7.json",
                  CannedResponse{}.with_body(R"({"product":{"image":{"src":"x"}}})").with_delay(3s));
    EXPECT_EQ(fetch_shopify_product_image(client_for(server), "7", 200ms), std::nullopt);
}

}  // namespace
}  // namespace parvelo
