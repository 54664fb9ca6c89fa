/*
 * Reads a Shopify shop's tagged orders page by page and turns the JSON into plain order records.
 * fetch_orders drives the work: it builds the first address, sends it through
 * ShopifyClient::get_url, hands the body to parse_orders_page and takes the next address from the
 * response's link header through next_page_link. The client is made through its two factories,
 * which check the slug before a client exists. Failures travel as values: a broken page ends the
 * listing but keeps the orders already gathered, while an unusable order is skipped and the rest
 * of its page still counts.
 */
#include "integrations/shopify/shopify_orders.h"

#include "common/text/trim.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace parvelo {
namespace {

constexpr std::string_view kAccessTokenHeader = "X-Shopify-Access-Token";

// Only a non-negative JSON integer is an id; texts, fractions and negative
// numbers are not.
std::optional<std::string> non_negative_integer(const nlohmann::json& value) {
    // The unsigned test comes first so that ids above the int64 maximum keep their exact value.
    // The parser stores plain non-negative integers as unsigned; a number too large even for
    // uint64 becomes a floating-point value and so yields no id.
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    // Reached by values stored as signed: a parsed -5 ends as no id, while an integer set in code
    // from a signed 7 gives "7".
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= 0) {
            return std::to_string(number);
        }
    }
    return std::nullopt;
}

// Treats a missing key, a null and a value of another type alike: {"first_name": null} gives "".
// The is_string test matters because get<std::string> throws on any other type.
std::string text_or_empty(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
        return it->get<std::string>();
    }
    return {};
}

// Folds "" into none, so callers see one form of absence whether the key is missing, null or an
// empty text.
std::optional<std::string> non_empty_text(const nlohmann::json& object, const char* key) {
    std::string text = text_or_empty(object, key);
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

// Cuts the comma-separated "tags" text into trimmed, non-empty tags, keeping their order and any
// duplicates: "vip, wholesale,," gives "vip" and "wholesale".
std::vector<std::string> split_tags(const nlohmann::json& order) {
    std::vector<std::string> tags;
    const auto it = order.find("tags");
    if (it == order.end() || !it->is_string()) {
        return tags;
    }
    // Bound by reference, since the views below point into this text; emplace_back then copies
    // each piece, so the result doesn't depend on `order` staying alive.
    const std::string& text = it->get_ref<const std::string&>();
    std::string_view rest(text);
    while (true) {
        const auto comma = rest.find(',');
        // For the last piece `comma` is npos, and substr(0, npos) takes all that is left.
        const auto piece = trim_ascii_space(rest.substr(0, comma));
        if (!piece.empty()) {
            tags.emplace_back(piece);
        }
        if (comma == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(comma + 1);
    }
    return tags;
}

// The comma that ends one link of a "link" value: an address may hold commas
// of its own between "<" and ">", and so may a quoted parameter.
std::size_t next_link_separator(std::string_view value) {
    bool in_address = false;
    bool in_quotes = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (in_address) {
            in_address = c != '>';
        } else if (in_quotes) {
            // A backslash inside quotes skips the character after it, so an escaped quote doesn't
            // end the quoted text and expose a later comma as a separator.
            if (c == '\\') {
                ++i;
            } else {
                in_quotes = c != '"';
            }
        } else if (c == '<') {
            in_address = true;
        } else if (c == '"') {
            in_quotes = true;
        } else if (c == ',') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::expected<void, std::string> validate_store_slug(std::string_view store_slug) {
    // A host label holds at most 63 characters; a longer slug names no shop,
    // and quoting it back would put all of it into every message.
    if (store_slug.size() > kMaxStoreSlugLength) {
        // Gives only the length, unlike the message below, which can quote the slug because it is
        // known by then to be at most 63 characters.
        return std::unexpected("Invalid Shopify store slug: " + std::to_string(store_slug.size()) +
                               " characters long, at most " + std::to_string(kMaxStoreSlugLength));
    }
    const auto allowed = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; };
    // The slug becomes the first label of the host that receives the access
    // token; anything beyond a plain label could point the token elsewhere.
    if (store_slug.empty() || store_slug.front() == '-' ||
        !std::all_of(store_slug.begin(), store_slug.end(), allowed)) {
        return std::unexpected("Invalid Shopify store slug '" + std::string(store_slug) +
                               "': use only lower-case letters, digits and '-', starting with a letter or digit");
    }
    return {};
}

std::expected<std::string, std::string> shopify_shop_base_url(std::string_view store_slug) {
    if (auto valid = validate_store_slug(store_slug); !valid) {
        return std::unexpected(valid.error());
    }
    return "https://" + std::string(store_slug) + "." + std::string(kShopifyShopDomain);
}

ShopifyClient::ShopifyClient(std::string store_slug, std::string access_token, std::string shop_base_url)
    : store_slug_(std::move(store_slug)),
      access_token_(std::move(access_token)),
      shop_base_url_(std::move(shop_base_url)) {}

std::expected<ShopifyClient, std::string> ShopifyClient::create(std::string store_slug,
                                                                std::string access_token) {
    // The base is built while `store_slug` is still intact; the return below moves the slug away.
    auto base = shopify_shop_base_url(store_slug);
    if (!base) {
        return std::unexpected(base.error());
    }
    return ShopifyClient(std::move(store_slug), std::move(access_token), std::move(*base));
}

std::expected<ShopifyClient, std::string> ShopifyClient::create_with_base_url(std::string store_slug,
                                                                              std::string access_token,
                                                                              std::string shop_base_url) {
    if (auto valid = validate_store_slug(store_slug); !valid) {
        return std::unexpected(valid.error());
    }
    while (shop_base_url.ends_with('/')) {
        shop_base_url.pop_back();
    }
    const auto origin = url_origin(shop_base_url);
    const auto scheme_end = shop_base_url.find("://");
    if (!origin || scheme_end == std::string::npos ||
        shop_base_url.find('/', scheme_end + 3) != std::string::npos) {
        return std::unexpected("Invalid Shopify base URL '" + shop_base_url + "': expected scheme://host[:port]");
    }
    return ShopifyClient(std::move(store_slug), std::move(access_token), std::move(shop_base_url));
}

std::string ShopifyClient::api_base() const { return shop_base_url_ + std::string(kShopifyApiPath); }

std::expected<HttpResponse, HttpError> ShopifyClient::get(std::string_view path_and_query,
                                                          const HttpRequestOptions& options) const {
    const std::string url = shop_base_url_ + std::string(path_and_query);
    // The leading "/" ends the host part of the joined address. Without it, ".example/x" would
    // lengthen the host name instead of naming a path.
    if (!path_and_query.starts_with('/')) {
        return std::unexpected(HttpError{HttpError::Kind::Transport, 0, url + ": path must start with '/'"});
    }
    return get_url(url, options);
}

std::expected<HttpResponse, HttpError> ShopifyClient::get_url(const std::string& url,
                                                              const HttpRequestOptions& options) const {
    // The token goes only to the shop's own host.
    const auto origin = url_origin(url);
    // An address without an origin is refused before the comparison, so two missing origins can't
    // pass as a match.
    if (!origin || origin != url_origin(shop_base_url_)) {
        return std::unexpected(
            HttpError{HttpError::Kind::Transport, 0, url + ": refused, not on the shop's own host"});
    }
    // A fresh client per request: Shopify pages are fetched on new connections.
    HttpClient http(HttpClientSettings{.transfer_timeout = limits_.request_timeout, .stop = stop_});
    return http.get(url, {HttpHeader{std::string(kAccessTokenHeader), access_token_}}, options);
}

OrderListing fetch_orders(const ShopifyClient& client, std::string_view tag,
                          std::optional<std::string_view> updated_at_min) {
    // Both values are encoded because they sit inside a query: a raw "&" in a tag would start a
    // new parameter, and a raw "+" in a time's zone offset could be read as a space.
    std::string url = client.api_base() + "/orders.json?status=any&tag=" + percent_encode(tag) + "&limit=250";
    if (updated_at_min) {
        url += "&updated_at_min=" + percent_encode(*updated_at_min);
    }

    OrderListing listing;
    // Moves the listing out with the orders gathered so far, so it can be called once only; each
    // use returns its result at once.
    const auto stop = [&listing](OrderListingError::Kind kind, std::string message) {
        listing.error = OrderListingError{kind, std::move(message)};
        return std::move(listing);
    };
    // Shopify's cursors name each page once; a link back to one already read
    // would have the listing read the same pages for ever.
    std::unordered_set<std::string> read;
    const auto max_pages = client.limits().max_order_pages;
    while (true) {
        // Tested before the page cap, so a loop is reported as PageRepeated even when the cap has
        // been reached too. Addresses are compared as exact text.
        if (read.contains(url)) {
            return stop(OrderListingError::Kind::PageRepeated, url + ": the next page link repeats a page already read");
        }
        // `read` holds one entry per page requested. With a cap of 2, a second page without a next
        // link completes normally, and one with a next link stops here before a third request.
        if (read.size() >= max_pages) {
            return stop(OrderListingError::Kind::TooManyPages,
                        "stopped after " + std::to_string(read.size()) + " pages: the next links do not end");
        }
        read.insert(url);
        auto response = client.get_url(url);
        if (!response) {
            const bool timed_out = response.error().kind == HttpError::Kind::TimedOut;
            return stop(timed_out ? OrderListingError::Kind::PageTimedOut : OrderListingError::Kind::Request,
                        std::move(response.error().message));
        }
        auto page = parse_orders_page(response->body);
        if (!page) return stop(OrderListingError::Kind::Unreadable, "unreadable orders page");
        std::move(page->begin(), page->end(), std::back_inserter(listing.orders));
        auto next = next_page_link(response->link);
        // The normal end: `error` stays unset, which is how a caller tells a complete listing from
        // a partial one.
        if (!next) {
            return listing;
        }
        // A next link elsewhere would carry the token off the shop; get_url
        // refuses it, which ends the listing like any failed page.
        url = std::move(*next);
    }
}

std::optional<std::string> next_page_link(std::optional<std::string_view> link_header) {
    if (!link_header) {
        return std::nullopt;
    }
    std::string_view rest = *link_header;
    while (true) {
        const auto comma = next_link_separator(rest);
        const auto piece = trim_ascii_space(rest.substr(0, comma));
        // The match is on exact text, so rel=next without quotes or in other letter case doesn't
        // count. A marked piece without a complete "<...>" is passed over and the search goes on.
        if (piece.find("rel=\"next\"") != std::string_view::npos) {
            const auto open = piece.find('<');
            if (open != std::string_view::npos) {
                const auto close = piece.find('>', open + 1);
                if (close != std::string_view::npos) {
                    // Leaves out both brackets: for "<abc>" `open` is 0 and `close` is 4, so three
                    // characters are taken from position 1.
                    return std::string(piece.substr(open + 1, close - open - 1));
                }
            }
        }
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(comma + 1);
    }
}

std::optional<std::vector<ShopifyOrder>> parse_orders_page(std::string_view body) {
    nlohmann::json page;
    try {
        page = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        // None is kept for a body that isn't JSON, which ends the listing; an empty list lets
        // fetch_orders go on to the next link.
        return std::nullopt;
    }
    std::vector<ShopifyOrder> orders;
    if (page.is_object()) {
        const auto list = page.find("orders");
        if (list != page.end() && list->is_array()) {
            for (const auto& element : *list) {
                if (auto order = parse_order(element)) {
                    orders.push_back(std::move(*order));
                }
            }
        }
    }
    return orders;
}

std::optional<ShopifyOrder> parse_order(const nlohmann::json& order) {
    if (!order.is_object()) {
        return std::nullopt;
    }
    const auto id = order.find("id");
    if (id == order.end()) {
        return std::nullopt;
    }
    auto order_id = non_negative_integer(*id);
    if (!order_id) {
        return std::nullopt;
    }
    const auto customer = order.find("customer");
    // An order whose "customer" is missing or null is dropped here, since a record needs both ids.
    if (customer == order.end() || !customer->is_object()) {
        return std::nullopt;
    }
    const auto customer_id_value = customer->find("id");
    if (customer_id_value == customer->end()) {
        return std::nullopt;
    }
    auto customer_id = non_negative_integer(*customer_id_value);
    if (!customer_id) {
        return std::nullopt;
    }

    // Both ids are settled by now, and nothing below refuses the order: absent names become "",
    // while an absent or empty email or fulfillment status becomes none. Names and email come from
    // the nested customer, tags and status from the order itself.
    ShopifyOrder result;
    result.order_id = std::move(*order_id);
    result.customer_id = std::move(*customer_id);
    result.first_name = text_or_empty(*customer, "first_name");
    result.last_name = text_or_empty(*customer, "last_name");
    result.tags = split_tags(order);
    result.email = non_empty_text(*customer, "email");
    result.fulfillment_status = non_empty_text(order, "fulfillment_status");
    return result;
}

}  // namespace parvelo
