#pragma once
/** The Shopify Admin API client of the sync pass: the shop's address and
 * token, and the listing of every order that carries a tag.
 *
 * The store slug is the first label of the host that receives the access
 * token, so only slugs of lower-case letters, digits and "-" (not starting
 * with "-") are accepted, before any request is made.
 */
#include "integrations/http/http_client.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** Shopify's shop domain: a shop's own host is "{slug}.myshopify.com". */
inline constexpr std::string_view kShopifyShopDomain = "myshopify.com";
/** The Admin API version path every request starts with. */
inline constexpr std::string_view kShopifyApiPath = "/admin/api/2024-01";

/** The limit for any one request to the shop, a page of orders among them:
 *  the client's whole-transfer limit, which a page of 250 orders keeps with
 *  room to spare on any working line. */
inline constexpr std::chrono::milliseconds shopify_request_timeout = http_transfer_timeout;

/** The most pages one order listing reads. At 250 orders a page that is half
 *  a million orders carrying the tag: a team that ships units by hand tags a
 *  few thousand a year, so a listing this long is a shop whose next links
 *  never end, and stopping it keeps every pass finite (at most this many
 *  pages, each within `shopify_request_timeout`). */
inline constexpr std::size_t shopify_max_order_pages = 2000;

/** How far the shop may hold a pass; the defaults are the constants above,
 *  and tests lower them. */
struct ShopifyLimits {
    std::chrono::milliseconds request_timeout = shopify_request_timeout;
    std::size_t max_order_pages = shopify_max_order_pages;
};

/** The longest store slug: the slug is a host name's first label. */
inline constexpr std::size_t kMaxStoreSlugLength = 63;

/** Succeeds for a slug of the form [a-z0-9][a-z0-9-]* of at most 63
 *  characters; otherwise a text that says why. */
[[nodiscard]] std::expected<void, std::string> validate_store_slug(std::string_view store_slug);

/** "https://{slug}.myshopify.com" for a valid slug. */
[[nodiscard]] std::expected<std::string, std::string> shopify_shop_base_url(std::string_view store_slug);

/** The shop's slug and Admin API token, and where the shop is reached. */
class ShopifyClient {
public:
    /** The real shop at "https://{slug}.myshopify.com". */
    [[nodiscard]] static std::expected<ShopifyClient, std::string> create(
        std::string store_slug, std::string access_token);

    /** The same client reached at `shop_base_url` ("scheme://host[:port]", no path) instead of
     * the shop's own host; for loopback servers in tests, never a user setting. */
    [[nodiscard]] static std::expected<ShopifyClient, std::string> create_with_base_url(
        std::string store_slug, std::string access_token, std::string shop_base_url);

    [[nodiscard]] const std::string& store_slug() const { return store_slug_; }
    [[nodiscard]] const std::string& access_token() const { return access_token_; }
    /** "https://{slug}.myshopify.com" (or the base given to create_with_base_url). */
    [[nodiscard]] const std::string& shop_base_url() const { return shop_base_url_; }
    /** shop_base_url() followed by "/admin/api/2024-01". */
    [[nodiscard]] std::string api_base() const;

    /** Makes every later request give way to `stop`, the owner's stop flag
     *  (see `HttpClientSettings::stop`); a stopped request fails as `Stopped`. */
    void obey_stop(std::shared_ptr<const std::atomic<bool>> stop) { stop_ = std::move(stop); }

    /** Replaces the limits every later request and listing keeps. */
    void set_limits(const ShopifyLimits& limits) { limits_ = limits; }
    [[nodiscard]] const ShopifyLimits& limits() const { return limits_; }

    /** One GET of shop_base_url() + `path_and_query` (which starts with "/") with the
     * "X-Shopify-Access-Token" header, through a freshly built HttpClient whose
     * whole-transfer limit is `limits().request_timeout`. */
    [[nodiscard]] std::expected<HttpResponse, HttpError> get(
        std::string_view path_and_query, const HttpRequestOptions& options = {}) const;

    /** The same for an absolute address; refused unless it has the shop's own scheme, host and port. */
    [[nodiscard]] std::expected<HttpResponse, HttpError> get_url(
        const std::string& url, const HttpRequestOptions& options = {}) const;

private:
    ShopifyClient(std::string store_slug, std::string access_token, std::string shop_base_url);
    std::string store_slug_;
    std::string access_token_;
    std::string shop_base_url_;
    std::shared_ptr<const std::atomic<bool>> stop_;
    ShopifyLimits limits_;
};

struct ShopifyOrder {
    std::string order_id;
    std::string customer_id;
    std::string first_name;
    std::string last_name;
    std::vector<std::string> tags;
    std::optional<std::string> email;
    std::optional<std::string> fulfillment_status;

    friend bool operator==(const ShopifyOrder&, const ShopifyOrder&) = default;
};

/** Why an order listing stopped before its last page. */
struct OrderListingError {
    enum class Kind {
        /** A page's request failed (no answer, a status of 400 or above, a refused address, a stop). */
        Request,
        /** A page's body was no JSON: "unreadable orders page". */
        Unreadable,
        /** A next link named a page already read: "{url}: the next page link repeats a page already read". */
        PageRepeated,
        /** Still a next link after `max_order_pages` pages: "stopped after {n} pages: the next links do not end". */
        TooManyPages,
        /** A page outlived `request_timeout`: the request's `TimedOut` message. */
        PageTimedOut,
    };
    Kind kind = Kind::Request;
    std::string message;
};

/** The orders of every page read, and why the listing stopped early when it did. */
struct OrderListing {
    std::vector<ShopifyOrder> orders;
    std::optional<OrderListingError> error;
};

/** Every order tagged `tag` (optionally updated at or after `updated_at_min`), over all pages,
 * in Shopify's order. A failed page or unreadable body ends the listing with the orders read
 * so far and says why; a next link to another scheme, host or port is refused, which ends it
 * the same way. So that every listing ends, a next link to a page already read, a listing
 * longer than the client's `max_order_pages` and a page that outlives its `request_timeout`
 * end it too, before any further request. */
[[nodiscard]] OrderListing fetch_orders(const ShopifyClient& client, std::string_view tag,
                                        std::optional<std::string_view> updated_at_min = std::nullopt);

/** The address marked rel="next" in a "link" header value, or none. */
[[nodiscard]] std::optional<std::string> next_page_link(std::optional<std::string_view> link_header);

/** The orders of one page's body, skipping every element `parse_order` refuses; an empty list
 *  when the body is JSON without an "orders" array; none when the body is no JSON. */
[[nodiscard]] std::optional<std::vector<ShopifyOrder>> parse_orders_page(std::string_view body);

/** One element of a page's "orders" array; none without a non-negative integer order id and customer id. */
[[nodiscard]] std::optional<ShopifyOrder> parse_order(const nlohmann::json& order);

}  // namespace parvelo
