/*
 * Runs the Shopify client and order listing against an in-process HTTP server and checks both
 * sides of the exchange: the requests the server recorded and the orders or error that came back.
 * The helpers build pages with consecutive ids, so one comparison of ids shows a lost, repeated or
 * reordered page. In the paged tests the page_info value is the page's index, and each answer's
 * Link header decides whether another request follows. Handlers must be registered before the
 * listing starts. Many tests pair the id check with a request count, because a needless extra
 * request would not show in the ids.
 */
#include "integrations/shopify/shopify_orders.h"

#include "integrations/http/testing/loopback_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>

namespace parvelo {
namespace {

using testing::CannedResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;

// Some tests also search error messages for this text to prove the token does not leak into them,
// so it should stay distinctive enough not to occur in a message by chance.
constexpr const char* kToken = "shpat_secret";
constexpr const char* kOrdersPath = "/admin/api/2024-01/orders.json";

// Ids run on from first_id: orders_page(4, 2) holds orders 4 and 5, with customers 9004 and 9005.
// Choosing each page's first_id to continue the page before lets a whole listing be compared with
// one expected_ids range.
std::string orders_page(int first_id, int count) {
    nlohmann::json orders = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        // The numeric customer id is required: parse_order gives nothing for an order without one,
        // and the page would then seem empty.
        orders.push_back({{"id", first_id + i},
                          {"tags", "par-velo"},
                          {"customer", {{"id", 9000 + first_id + i}, {"first_name", "F"}, {"last_name", "L"}}}});
    }
    return nlohmann::json{{"orders", orders}}.dump();
}

// The base is a parameter so that a test can also build a link to a foreign origin. The query
// carries only limit and page_info, not the status and tag of the first request.
std::string next_link(const std::string& base, const std::string& page_info) {
    return "<" + base + kOrdersPath + "?limit=250&page_info=" + page_info + ">; rel=\"next\"";
}

// Points the client at the loopback server instead of the host made from the slug. It returns the
// client by value, so a test can keep its own and call set_limits on it before fetching.
ShopifyClient client_for(const LoopbackServer& server) {
    auto client = ShopifyClient::create_with_base_url("par-store", kToken, server.base_url());
    EXPECT_TRUE(client.has_value());
    return *client;
}

// Serves the listing in pages; page_info names the page ("" for the first).
void serve_pages(LoopbackServer& server, std::vector<std::function<CannedResponse(const std::string& base)>> pages) {
    // Taken out before the handler is made, so the handler holds its own copy and does not refer
    // back to the server.
    const std::string base = server.base_url();
    server.on_get(kOrdersPath, [pages = std::move(pages), base](const RecordedRequest& request) {
        const auto at = request.query.find("page_info=");
        // The 10 is the length of "page_info=". For "limit=250&page_info=2" the match is at 10, so
        // the text from 20 on, "2", gives index 2. The first request has no page_info and gets
        // index 0.
        const std::size_t index = at == std::string::npos ? 0 : std::stoul(request.query.substr(at + 10));
        // A request past the last page gets a 404 rather than an access outside the vector, so a
        // listing that runs on too far fails visibly.
        if (index >= pages.size()) {
            return CannedResponse{}.with_status(404);
        }
        return pages[index](base);
    });
}

// Keeps order and duplicates, so comparing the result also catches pages joined in the wrong order
// or read twice.
std::vector<std::string> ids_of(const std::vector<ShopifyOrder>& orders) {
    std::vector<std::string> ids;
    for (const auto& order : orders) {
        ids.push_back(order.order_id);
    }
    return ids;
}

// Ids are text because order_id is text: expected_ids(3, 2) gives "3" and "4".
std::vector<std::string> expected_ids(int first, int count) {
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        ids.push_back(std::to_string(first + i));
    }
    return ids;
}

TEST(StoreSlug, OnlyPlainLowerCaseLabelsAreAccepted) {
    // "a-" is accepted while "-shop" below is not: a hyphen is refused at the start but not at the
    // end.
    for (const std::string slug : {"par-store", "a", "0", "shop-2-b", "a-"}) {
        EXPECT_TRUE(validate_store_slug(slug).has_value()) << slug;
    }
    // Each of these would change or break a URL host if pasted into it, or is simply outside
    // lower-case letters, digits and hyphens. "shop\n" checks that a trailing line break is not
    // overlooked, and "caf\xC3\xA9" that bytes above ASCII do not count as letters.
    for (const std::string slug : {"", "-shop", "Shop", "shop.evil.com", "evil.com/x", "shop?x=", "shop#",
                                   "shop@evil", "shop:1", "sh op", "shop\n", "caf\xC3\xA9", "shop_1"}) {
        auto valid = validate_store_slug(slug);
        // ASSERT rather than EXPECT, because error() on the next line may only be read when there
        // is no value.
        ASSERT_FALSE(valid.has_value()) << slug;
        EXPECT_NE(valid.error().find("Invalid Shopify store slug"), std::string::npos);
    }
}

// A host label ends at 63 characters; the refusal of a longer slug does not
// quote it, so a slug of megabytes is not copied into every message.
TEST(StoreSlug, SixtyThreeCharactersAtMostAndALongerOneIsNotQuoted) {
    EXPECT_TRUE(validate_store_slug(std::string(63, 'a')).has_value());
    // 64 is the first refused length. The second is 20971520 characters, and its whole message is
    // still one short line holding that number.
    for (const std::size_t length : {64u, 20u * 1024u * 1024u}) {
        auto valid = validate_store_slug(std::string(length, 'a'));
        ASSERT_FALSE(valid.has_value()) << length;
        EXPECT_EQ(valid.error(), "Invalid Shopify store slug: " + std::to_string(length) +
                                     " characters long, at most 63");
    }
}

TEST(ShopifyClient, ProductionFormUsesTheShopsOwnHost) {
    auto client = ShopifyClient::create("par-store", kToken);
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client->shop_base_url(), "https://par-store.myshopify.com");
    EXPECT_EQ(client->api_base(), "https://par-store.myshopify.com/admin/api/2024-01");
    EXPECT_EQ(client->store_slug(), "par-store");
    EXPECT_EQ(client->access_token(), kToken);
    EXPECT_EQ(shopify_shop_base_url("x1"), "https://x1.myshopify.com");
}

TEST(ShopifyClient, BadSlugIsRefusedBeforeAnyRequest) {
    LoopbackServer server;
    // Put in front of ".myshopify.com", this slug's "#" would start a URL fragment and leave
    // evil.com as the host, so the slug has to be checked before a URL is built from it.
    EXPECT_FALSE(ShopifyClient::create("evil.com#", kToken).has_value());
    EXPECT_FALSE(ShopifyClient::create_with_base_url("Bad Slug", kToken, server.base_url()).has_value());
    EXPECT_FALSE(shopify_shop_base_url("a/b").has_value());
    EXPECT_EQ(server.request_count(), 0U);
}

// Paths such as /admin/api/2024-01/shop.json are given separately, so the base may hold scheme,
// host and port only. A lone trailing "/" is tolerated and removed; kept, it would double the
// slash before the path.
TEST(ShopifyClient, BaseUrlMustBeAnOriginOnly) {
    EXPECT_FALSE(ShopifyClient::create_with_base_url("s", kToken, "http://127.0.0.1:1/path").has_value());
    EXPECT_FALSE(ShopifyClient::create_with_base_url("s", kToken, "ftp://127.0.0.1").has_value());
    auto trimmed = ShopifyClient::create_with_base_url("s", kToken, "http://127.0.0.1:1/");
    ASSERT_TRUE(trimmed.has_value());
    EXPECT_EQ(trimmed->shop_base_url(), "http://127.0.0.1:1");
}

TEST(ShopifyClient, GetSendsTheTokenAndHonoursATimeOut) {
    LoopbackServer server;
    server.on_get("/admin/api/2024-01/shop.json", CannedResponse{}.with_body("{}"));
    // The 3 second delay exceeds the 1 second timeout given below, so that call must time out,
    // while the 8 second timeout of the other call leaves ample room.
    server.on_get("/admin/api/2024-01/slow.json", CannedResponse{}.with_body("{}").with_delay(std::chrono::seconds(3)));
    const auto client = client_for(server);
    auto shop = client.get("/admin/api/2024-01/shop.json", HttpRequestOptions{.timeout = std::chrono::seconds(8)});
    ASSERT_TRUE(shop.has_value()) << shop.error().message;
    auto slow = client.get("/admin/api/2024-01/slow.json", HttpRequestOptions{.timeout = std::chrono::seconds(1)});
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(slow.error().kind, HttpError::Kind::TimedOut);
    EXPECT_EQ(slow.error().message.find(kToken), std::string::npos);
    const auto requests = server.requests();
    // The request that timed out is recorded too: it reached the server, and only its answer came
    // too late.
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].header("X-Shopify-Access-Token"), kToken);
    // The same path is served when it begins with "/", so the missing slash alone makes this call
    // fail.
    EXPECT_FALSE(client.get("admin/api/2024-01/shop.json").has_value());
}

TEST(FetchOrders, FirstRequestHasTheExactPathQueryAndToken) {
    LoopbackServer server;
    serve_pages(server, {[](const std::string&) { return CannedResponse{}.with_body(orders_page(1, 2)); }});
    const auto orders = fetch_orders(client_for(server), "par-velo").orders;
    EXPECT_EQ(ids_of(orders), expected_ids(1, 2));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    // Pins the order of the parameters as well as their values. The test of a link back to the
    // first page writes out the same query by hand, so a change here must be made there too.
    EXPECT_EQ(requests[0].target, "/admin/api/2024-01/orders.json?status=any&tag=par-velo&limit=250");
    EXPECT_EQ(requests[0].header("X-Shopify-Access-Token"), kToken);
    EXPECT_EQ(requests[0].header_count("X-Shopify-Access-Token"), 1U);
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_EQ(requests[0].method, "GET");
}

TEST(FetchOrders, TagAndUpdateBoundArePercentEncoded) {
    LoopbackServer server;
    serve_pages(server, {[](const std::string&) { return CannedResponse{}.with_body(orders_page(1, 1)); }});
    // Unencoded, the tag would end at "a" and add a second limit parameter, and the "+" of the
    // time offset could be read as a space. The expected query therefore has %26, %3D and %2B, and
    // %20 for the space.
    const auto orders = fetch_orders(client_for(server), "a&limit=1 b", "2024-01-01T00:00:00+01:00").orders;
    EXPECT_EQ(orders.size(), 1U);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].query,
              "status=any&tag=a%26limit%3D1%20b&limit=250&updated_at_min=2024-01-01T00%3A00%3A00%2B01%3A00");
}

TEST(FetchOrders, TwoPagesFollowTheNextLink) {
    LoopbackServer server;
    serve_pages(server, {
                            [](const std::string& base) {
                                return CannedResponse{}.with_body(orders_page(1, 3)).with_headers({{"Link", next_link(base, "1")}});
                            },
                            [](const std::string& base) {
                                // A previous link alone ends the listing.
                                return CannedResponse{}.with_body(orders_page(4, 2)).with_headers({{"link", "<" + base + kOrdersPath + "?page_info=0>; rel=\"previous\""}});
                            },
                        });
    // Orders 1 to 3 come from the first page and 4 to 5 from the second, so the joined listing
    // must read 1 to 5.
    const auto listing = fetch_orders(client_for(server), "par-velo");
    EXPECT_EQ(ids_of(listing.orders), expected_ids(1, 5));
    EXPECT_FALSE(listing.error.has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // The second request uses the link's own query unchanged; status and tag are not added again.
    EXPECT_EQ(requests[1].target, std::string(kOrdersPath) + "?limit=250&page_info=1");
    EXPECT_EQ(requests[1].header("X-Shopify-Access-Token"), kToken);
}

TEST(FetchOrders, SixHundredOrdersInThreePages) {
    LoopbackServer server;
    serve_pages(server, {
                            [](const std::string& base) {
                                return CannedResponse{}.with_body(orders_page(1, 250)).with_headers({{"Link", next_link(base, "1")}});
                            },
                            [](const std::string& base) {
                                // Both links share one header, with the previous one first. Taking
                                // the first address regardless of its rel would lead back to page
                                // 0 instead of on to page 2.
                                return CannedResponse{}.with_body(orders_page(251, 250)).with_headers({{"Link", "<" + base + kOrdersPath + "?page_info=0>; rel=\"previous\", " +
                                                             next_link(base, "2")}});
                            },
                            [](const std::string&) { return CannedResponse{}.with_body(orders_page(501, 100)); },
                        });
    const auto orders = fetch_orders(client_for(server), "par-velo").orders;
    // 250 + 250 + 100 orders: two pages filled to the requested limit and a shorter last one.
    EXPECT_EQ(ids_of(orders), expected_ids(1, 600));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].target, std::string(kOrdersPath) + "?limit=250&page_info=2");
}

// One way for the third page to fail, with the kind of error the listing must report. The name
// becomes part of the test's name, where GoogleTest allows only letters, digits and underscores.
struct StopCase {
    std::string name;
    CannedResponse third_page;
    OrderListingError::Kind kind;
};

class FetchOrdersStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(FetchOrdersStops, AFailedThirdPageKeepsTheFirstTwo) {
    LoopbackServer server;
    const CannedResponse third = GetParam().third_page;
    serve_pages(server, {
                            [](const std::string& base) {
                                return CannedResponse{}.with_body(orders_page(1, 2)).with_headers({{"Link", next_link(base, "1")}});
                            },
                            [](const std::string& base) {
                                return CannedResponse{}.with_body(orders_page(3, 2)).with_headers({{"Link", next_link(base, "2")}});
                            },
                            [third](const std::string& base) {
                                // The captured answer is const inside the lambda, so the Link
                                // header is added to a copy.
                                CannedResponse answer = third;
                                // A next link on a failed page must not keep the listing going.
                                answer.headers.emplace_back("Link", next_link(base, "3"));
                                return answer;
                            },
                            [](const std::string&) { return CannedResponse{}.with_body(orders_page(7, 2)); },
                        });
    const auto listing = fetch_orders(client_for(server), "par-velo");
    // Pages one and two hold orders 1 to 4. The fourth page exists only to be noticed: had the
    // listing gone on, orders 7 and 8 would be here too.
    EXPECT_EQ(ids_of(listing.orders), expected_ids(1, 4));
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_EQ(listing.error->kind, GetParam().kind);
    // Exactly three: the failed page is neither asked for again nor skipped in favour of the next.
    EXPECT_EQ(server.request_count(), 3U);
}

// The first two cases fail by HTTP status and count as Request errors, whatever their body. The
// last two arrive without an error status but cannot be parsed as JSON, which counts as
// Unreadable.
INSTANTIATE_TEST_SUITE_P(
    Failures, FetchOrdersStops,
    ::testing::Values(StopCase{"ServerError", CannedResponse{}.with_status(500).with_body("{}"),
                               OrderListingError::Kind::Request},
                      StopCase{"Unauthorized", CannedResponse{}.with_status(401).with_body(R"({"errors":"x"})"),
                               OrderListingError::Kind::Request},
                      StopCase{"MalformedBody", CannedResponse{}.with_body(R"({"orders": [)"),
                               OrderListingError::Kind::Unreadable},
                      StopCase{"HtmlBody", CannedResponse{}.with_body("<html>oops</html>").with_content_type("text/html"),
                               OrderListingError::Kind::Unreadable}),
    [](const auto& case_info) { return case_info.param.name; });

// With no earlier page to keep, the listing is empty, and only its error tells this from a shop
// without matching orders.
TEST(FetchOrders, UnauthorizedFirstPageGivesNoOrders) {
    LoopbackServer server;
    server.on_get(kOrdersPath, CannedResponse{}.with_status(401).with_body(R"({"errors":"[API] Invalid API key"})"));
    const auto listing = fetch_orders(client_for(server), "par-velo");
    EXPECT_TRUE(listing.orders.empty());
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_EQ(listing.error->message.find(kToken), std::string::npos);
    EXPECT_EQ(server.request_count(), 1U);
}

TEST(FetchOrders, BodyWithoutOrdersArrayAddsNothingButPagingGoesOn) {
    LoopbackServer server;
    serve_pages(server, {
                            [](const std::string& base) {
                                // This is valid JSON of the wrong shape, unlike the cut-off body
                                // in the failure cases above. It counts as a page with no orders,
                                // so its next link is still followed.
                                return CannedResponse{}.with_body(R"({"orders": {"not": "a list"}})").with_headers({{"Link", next_link(base, "1")}});
                            },
                            [](const std::string&) { return CannedResponse{}.with_body(orders_page(10, 1)); },
                        });
    EXPECT_EQ(ids_of(fetch_orders(client_for(server), "par-velo").orders), expected_ids(10, 1));
}

TEST(FetchOrders, NextLinkToAnotherHostOrPortIsNotFollowed) {
    LoopbackServer server;
    LoopbackServer other;
    // The other server would answer with order 50, so a followed link would show both in the ids
    // and in that server's request count.
    other.on_get(kOrdersPath, CannedResponse{}.with_body(orders_page(50, 1)));
    const std::string other_base = other.base_url();
    // Reaches the same server under another name, which must still be refused: the comparison is
    // on the host as written, not on where it leads.
    const std::string localhost_base = "http://localhost:" + std::to_string(server.port());
    for (const std::string& foreign : {other_base, localhost_base, std::string("https://127.0.0.1:") + std::to_string(server.port())}) {
        // Clears the record so that the request count checked below belongs to this address alone.
        server.clear_requests();
        server.on_get(kOrdersPath, CannedResponse{}.with_body(orders_page(1, 2)).with_headers({{"Link", next_link(foreign, "1")}}));
        const auto listing = fetch_orders(client_for(server), "par-velo");
        EXPECT_EQ(ids_of(listing.orders), expected_ids(1, 2)) << foreign;
        ASSERT_TRUE(listing.error.has_value()) << foreign;
        EXPECT_NE(listing.error->message.find("refused, not on the shop's own host"), std::string::npos) << foreign;
        EXPECT_EQ(server.request_count(), 1U) << foreign;
    }
    // The client sends its token with its requests, so a followed link would have handed it to the
    // other host. No request at all means no token was sent there.
    EXPECT_EQ(other.request_count(), 0U);
}

// A shop whose page n (page_info=n, the first page 0) holds two orders of its
// own and links on to `next_of(n)`, or to nothing.
void serve_linked_pages(LoopbackServer& server, std::function<std::optional<int>(int)> next_of) {
    const std::string base = server.base_url();
    server.on_get(kOrdersPath, [base, next_of = std::move(next_of)](const RecordedRequest& request) {
        const auto at = request.query.find("page_info=");
        const int index = at == std::string::npos ? 0 : std::stoi(request.query.substr(at + 10));
        // Page n holds orders 2n+1 and 2n+2, for example 7 and 8 on page 3. Reading the first k
        // pages in turn therefore gives ids 1 to 2k, which the tests below rely on.
        auto answer = CannedResponse{}.with_body(orders_page(1 + 2 * index, 2));
        // Without a next page the answer carries no Link header, which is a normal end of the
        // listing.
        if (const auto next = next_of(index)) {
            answer = answer.with_headers({{"Link", next_link(base, std::to_string(*next))}});
        }
        return answer;
    });
}

// Every listing ends: a next link back to a page already read stops it
// before that page is asked for again, with each page's orders once.
struct LoopCase {
    const char* name;
    std::function<std::optional<int>(int)> next_of;
    // Number of distinct pages reachable from the first one, which is also the number of requests
    // expected.
    std::size_t pages;
};

class FetchOrdersLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FetchOrdersLoop, ANextLinkToAPageAlreadyReadEndsTheListing) {
    const auto& c = GetParam();
    LoopbackServer server;
    serve_linked_pages(server, c.next_of);
    const auto listing = fetch_orders(client_for(server), "par-velo");
    EXPECT_EQ(server.request_count(), c.pages);
    // A page read twice would repeat its two ids and break the unbroken range.
    EXPECT_EQ(ids_of(listing.orders), expected_ids(1, static_cast<int>(2 * c.pages)));
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_EQ(listing.error->kind, OrderListingError::Kind::PageRepeated);
    EXPECT_NE(listing.error->message.find(": the next page link repeats a page already read"), std::string::npos)
        << listing.error->message;
}

// The first case goes 0, 1 and then finds page 1 linking to itself: 2 requests, orders 1 to 4. The
// second goes 0, 1, 2, 3 and finds a link back to 1: 4 requests, orders 1 to 8. The second loop
// skips over pages, so comparing a link with only the current page would miss it.
INSTANTIATE_TEST_SUITE_P(
    Loops, FetchOrdersLoop,
    ::testing::Values(LoopCase{"PageLinksToItself", [](int n) { return std::optional<int>(n == 0 ? 1 : n); }, 2},
                      LoopCase{"LastPageLinksBackToTheSecond",
                               [](int n) { return std::optional<int>(n < 3 ? n + 1 : 1); }, 4}),
    [](const ::testing::TestParamInfo<LoopCase>& param) { return std::string(param.param.name); });

TEST(FetchOrders, ANextLinkToTheFirstPageItselfEndsTheListing) {
    LoopbackServer server;
    // This is the address the client builds for its own first request. It has no page_info, so the
    // repeat is noticed only if that first address is remembered along with the followed links.
    const std::string first =
        server.base_url() + std::string(kOrdersPath) + "?status=any&tag=par-velo&limit=250";
    server.on_get(kOrdersPath,
                  CannedResponse{}.with_body(orders_page(1, 2)).with_headers({{"Link", "<" + first + ">; rel=\"next\""}}));
    const auto listing = fetch_orders(client_for(server), "par-velo");
    EXPECT_EQ(server.request_count(), 1U);
    EXPECT_EQ(ids_of(listing.orders), expected_ids(1, 2));
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_EQ(listing.error->kind, OrderListingError::Kind::PageRepeated);
    EXPECT_EQ(listing.error->message, first + ": the next page link repeats a page already read");
}

// Links that never repeat still end at the client's page limit; a shop of
// exactly that many pages is read whole.
struct PageLimitCase {
    const char* name;
    // Counted from 0, so a last page of 4 means a shop of five pages.
    std::optional<int> last_page;  ///< none: every page links on
    std::size_t requests;
    bool fails;
};

class FetchOrdersPageLimit : public ::testing::TestWithParam<PageLimitCase> {};

TEST_P(FetchOrdersPageLimit, ListingStopsAtThePageLimit) {
    const auto& c = GetParam();
    LoopbackServer server;
    serve_linked_pages(server, [last = c.last_page](int n) {
        // With a last page of 2, pages 0 and 1 link on and page 2 does not, giving 3 requests.
        // Without a last page each page links to the next for ever.
        return last && n >= *last ? std::nullopt : std::optional<int>(n + 1);
    });
    auto client = client_for(server);
    // A low limit keeps the endless case short. It must be set before fetch_orders is called with
    // this client.
    client.set_limits(ShopifyLimits{.max_order_pages = 5});
    const auto listing = fetch_orders(client, "par-velo");
    EXPECT_EQ(server.request_count(), c.requests);
    EXPECT_EQ(ids_of(listing.orders), expected_ids(1, static_cast<int>(2 * c.requests)));
    // Reads the message only when there is an error, since the case may go wrong in either
    // direction.
    ASSERT_EQ(listing.error.has_value(), c.fails) << (listing.error ? listing.error->message : "");
    if (c.fails) {
        EXPECT_EQ(listing.error->kind, OrderListingError::Kind::TooManyPages);
        EXPECT_EQ(listing.error->message, "stopped after 5 pages: the next links do not end");
    }
}

// The first two cases both make 5 requests. They differ in whether the fifth page still has a next
// link: only then is reaching the limit an error.
INSTANTIATE_TEST_SUITE_P(Limits, FetchOrdersPageLimit,
                         ::testing::Values(PageLimitCase{"EndlessLinks", std::nullopt, 5, true},
                                           PageLimitCase{"ExactlyTheLimit", 4, 5, false},
                                           PageLimitCase{"BelowTheLimit", 2, 3, false}),
                         [](const ::testing::TestParamInfo<PageLimitCase>& param) { return std::string(param.param.name); });

// A page that trickles in a few bytes at a time ends the listing at the
// client's request limit, keeping the pages read before it.
TEST(FetchOrders, APageThatTricklesInEndsTheListingAtTheRequestLimit) {
    using namespace std::chrono_literals;
    LoopbackServer server;
    serve_pages(server, {
                            [](const std::string& base) {
                                return CannedResponse{}.with_body(orders_page(1, 2)).with_headers({{"Link", next_link(base, "1")}});
                            },
                            [](const std::string&) {
                                // Fifty orders make over 4000 bytes, so at 4 bytes every 50 ms the
                                // page would need more than 50 seconds. Bytes keep arriving all
                                // the while, so a limit on the gap between reads would not
                                // trigger; the 800 ms must cover the whole request.
                                return CannedResponse{}.with_body(orders_page(3, 50)).with_trickle(4, 50ms);
                            },
                        });
    auto client = client_for(server);
    client.set_limits(ShopifyLimits{.request_timeout = 800ms});
    // A steady clock is not moved by changes to the system time, which could otherwise spoil the
    // measured duration.
    const auto started = std::chrono::steady_clock::now();
    const auto listing = fetch_orders(client, "par-velo");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(ids_of(listing.orders), expected_ids(1, 2));
    ASSERT_TRUE(listing.error.has_value());
    EXPECT_EQ(listing.error->kind, OrderListingError::Kind::PageTimedOut);
    EXPECT_NE(listing.error->message.find("page_info=1: no full answer within 800 ms"), std::string::npos)
        << listing.error->message;
    EXPECT_EQ(listing.error->message.find(kToken), std::string::npos);
    EXPECT_EQ(server.request_count(), 2U);
    // Far above the 800 ms limit, to allow for a slow machine, yet far below the time the full
    // page would take.
    EXPECT_LT(took, 5s);

    // Every other request of the shop keeps the same limit.
    server.on_get("/admin/api/2024-01/products/1.json", CannedResponse{}.with_body(std::string(1000, ' ')).with_trickle(4, 50ms));
    // No options are passed, so the client's own limit applies. The 1000 byte body would need 250
    // pieces at 50 ms, or 12.5 seconds, and must be cut off at 800 ms.
    const auto product = client.get("/admin/api/2024-01/products/1.json");
    ASSERT_FALSE(product.has_value());
    EXPECT_EQ(product.error().kind, HttpError::Kind::TimedOut);
}

TEST(NextPageLink, FindsTheNextLinkOnly) {
    // Each pair is a header and the address expected from it. The address must stand in angle
    // brackets and rel must be exactly "next", quoted and in lower case. An entry without brackets
    // is passed over, and a good one after it is still found. The last case shows that bytes which
    // are not valid UTF-8 come through unchanged.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {R"(<https://s/next>; rel="next")", "https://s/next"},
        {R"(<https://s/prev>; rel="previous", <https://s/next>; rel="next")", "https://s/next"},
        {R"(<https://s/next>; rel="next", <https://s/prev>; rel="previous")", "https://s/next"},
        {R"(<https://s/prev>; rel="previous")", std::nullopt},
        {R"(https://s/next; rel="next")", std::nullopt},
        {R"(https://s/bad; rel="next", <https://s/good>; rel="next")", "https://s/good"},
        {R"(<https://s/next>; rel="NEXT")", std::nullopt},
        {R"(<https://s/next>; rel=next)", std::nullopt},
        {R"(  <https://s/x?a=1&page_info=abc>;  rel="next"  )", "https://s/x?a=1&page_info=abc"},
        // An address, or a quoted parameter, may hold commas of its own.
        {R"(<https://s/x?fields=id,tags&page_info=a>; rel="next")", "https://s/x?fields=id,tags&page_info=a"},
        {R"(<https://s/p?fields=a,b>; rel="previous", <https://s/n?fields=a,b>; rel="next")", "https://s/n?fields=a,b"},
        {R"(<https://s/p>; title="a, \"b\", c"; rel="previous", <https://s/n>; rel="next")", "https://s/n"},
        {"<https://sd\xff,\xff>; rel=\"next\"", "https://sd\xff,\xff"},
    };
    for (const auto& [header, expected] : cases) {
        // Keeps a missing header distinct from an empty one. The view points into the string held
        // by cases, which outlives the call.
        const std::optional<std::string_view> view = header ? std::optional<std::string_view>(*header) : std::nullopt;
        EXPECT_EQ(next_page_link(view), expected) << header.value_or("<none>");
    }
}

struct ParseCase {
    std::string name;
    std::string json;
    // None means the order must be dropped as a whole, as opposed to kept with some fields empty.
    std::optional<ShopifyOrder> expected;
};

class ParseOrder : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseOrder, ReadsTheFieldsTheSyncNeeds) {
    // Compares the whole result at once, so a case states what is expected of the optional fields
    // as well as the ids.
    EXPECT_EQ(parse_order(nlohmann::json::parse(GetParam().json)), GetParam().expected);
}

// Fills ShopifyOrder by position, so the arguments must follow the order of its fields. Swapping
// two of the same type would still compile.
ShopifyOrder order(std::string id, std::string customer, std::string first, std::string last,
                   std::vector<std::string> tags, std::optional<std::string> email,
                   std::optional<std::string> status) {
    return ShopifyOrder{std::move(id), std::move(customer), std::move(first), std::move(last),
                        std::move(tags), std::move(email), std::move(status)};
}

// A missing or unusable id, of the order or the customer, drops the order; other unusable fields
// only become empty or none. BigIds holds 2^64-1, too large for a signed 64-bit number, and
// 2^53+1, which a double would round to 9007199254740992. In the trimming case "  a , ,b,, c  ,"
// splits into six pieces, three of them blank, leaving a, b and c. The order's own email is not
// used even when the customer's is empty.
INSTANTIATE_TEST_SUITE_P(
    Orders, ParseOrder,
    ::testing::Values(
        ParseCase{"Full",
                  R"({"id": 5001, "email": "order@x", "tags": "par-velo, vip", "fulfillment_status": "fulfilled",
                      "customer": {"id": 77, "first_name": "Ana", "last_name": "Lee", "email": "ana@x"}})",
                  order("5001", "77", "Ana", "Lee", {"par-velo", "vip"}, "ana@x", "fulfilled")},
        ParseCase{"BigIds", R"({"id": 18446744073709551615, "customer": {"id": 9007199254740993}})",
                  order("18446744073709551615", "9007199254740993", "", "", {}, std::nullopt, std::nullopt)},
        ParseCase{"TagsTrimmedEmptyPiecesDropped", R"({"id": 1, "tags": "  a , ,b,, c  ,", "customer": {"id": 2}})",
                  order("1", "2", "", "", {"a", "b", "c"}, std::nullopt, std::nullopt)},
        ParseCase{"TagsNotText", R"({"id": 1, "tags": ["a"], "customer": {"id": 2}})",
                  order("1", "2", "", "", {}, std::nullopt, std::nullopt)},
        ParseCase{"EmptyCustomerEmailIgnoresOrderEmail",
                  R"({"id": 1, "email": "order@x", "customer": {"id": 2, "email": ""}})",
                  order("1", "2", "", "", {}, std::nullopt, std::nullopt)},
        ParseCase{"NullFulfillment", R"({"id": 1, "fulfillment_status": null, "customer": {"id": 2}})",
                  order("1", "2", "", "", {}, std::nullopt, std::nullopt)},
        ParseCase{"EmptyFulfillment", R"({"id": 1, "fulfillment_status": "", "customer": {"id": 2}})",
                  order("1", "2", "", "", {}, std::nullopt, std::nullopt)},
        ParseCase{"PartialFulfillmentKept", R"({"id": 1, "fulfillment_status": "partial", "customer": {"id": 2}})",
                  order("1", "2", "", "", {}, std::nullopt, "partial")},
        ParseCase{"NamesNotText", R"({"id": 1, "customer": {"id": 2, "first_name": null, "last_name": 3}})",
                  order("1", "2", "", "", {}, std::nullopt, std::nullopt)},
        ParseCase{"IdIsText", R"({"id": "1", "customer": {"id": 2}})", std::nullopt},
        ParseCase{"IdNegative", R"({"id": -1, "customer": {"id": 2}})", std::nullopt},
        ParseCase{"IdFraction", R"({"id": 1.5, "customer": {"id": 2}})", std::nullopt},
        ParseCase{"IdMissing", R"({"customer": {"id": 2}})", std::nullopt},
        ParseCase{"CustomerNull", R"({"id": 1, "customer": null})", std::nullopt},
        ParseCase{"CustomerMissing", R"({"id": 1})", std::nullopt},
        ParseCase{"CustomerIdText", R"({"id": 1, "customer": {"id": "2"}})", std::nullopt},
        ParseCase{"CustomerIdNegative", R"({"id": 1, "customer": {"id": -2}})", std::nullopt},
        ParseCase{"NotAnObject", R"([1, 2])", std::nullopt}),
    [](const auto& case_info) { return case_info.param.name; });

TEST(FetchOrders, UnreadableOrdersAreDroppedOthersKeptInOrder) {
    LoopbackServer server;
    server.on_get(kOrdersPath, CannedResponse{}.with_body(R"({"orders": [
        {"id": 1, "customer": {"id": 10}},
        {"id": "2", "customer": {"id": 20}},
        {"id": 3, "customer": null},
        {"id": -4, "customer": {"id": 40}},
        {"id": 5, "customer": {"id": 50}}]})"));
    // Orders 2, 3 and 4 are dropped for a text id, a null customer and a negative id. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(ids_of(fetch_orders(client_for(server), "par-velo").orders), (std::vector<std::string>{"1", "5"}));
}

}  // namespace
}  // namespace parvelo
