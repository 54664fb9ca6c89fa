/*
 * Brings the stored products and units in line with the open product issues, in steps whose order
 * matters. Each readable issue is upserted first and its sub-issues are read right after, so a
 * unit finds its product's row in place. Stored products that the listing did not show are removed
 * next, provided the listing was complete. Given a Shopify client, a last step looks up images for
 * products with a shop URL but no image, and writes them to the store and the issue. The stop flag
 * is polled between these steps and inside their loops.
 */
#include "app/sync/product_sync.h"

#include <nlohmann/json.hpp>
#include <unordered_set>

#include "common/log/log_line.h"
#include "common/text/decimal.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/issues_client.h"
#include "integrations/shopify/shopify_orders.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

// Trouble here is logged and does not reach the caller: a product whose sub-issues cannot be
// listed still counts as synced.
void sync_units(const GhIssuesClient& issues, SqliteStore& store, std::int64_t product_issue, const StopFlag& stop) {
    auto units = issues.list_sub_issues(product_issue);
    if (!units) {
        log_line("Failed to list subissues for product #" + std::to_string(product_issue) + ": " +
                 units.error().debug_text());
        return;
    }
    for (const auto& unit_issue : *units) {
        // A plain return is enough, since sync_products polls the same flag before the next issue
        // and again before it removes anything.
        if (stop_requested(stop)) return;
        // The owning product is taken from the unit's own body, not from the issue it hangs under.
        auto unit = parse_product_unit_issue_body(unit_issue.body);
        if (!unit) {
            log_line("Skipping unit issue #" + std::to_string(unit_issue.number) + ": " + unit.error());
            continue;
        }
        // A unit of a product that is not stored is refused by the store; nothing to tell.
        (void)store.upsert_serial_instance(SerialInstance{
            .serial_id = unit->serial_id,
            .product_id = unit->product_id,
            .state = unit->state,
            .assigned_card_id = unit->assigned_card_id,
            .assigned_at = std::nullopt,
            .github_issue_number = unit_issue.number,
        });
    }
}

void fetch_missing_images(const GhIssuesClient& issues, SqliteStore& store, const ShopifyClient& shopify,
                          const StopFlag& stop) {
    // Read afresh, because the caller's list was taken before its removals and still names the
    // products just deleted.
    auto products = store.list_products();
    if (!products) return;
    // Taken by value: the copy gets the image below and is then written back as a whole row.
    for (auto product : *products) {
        if (stop_requested(stop)) return;
        // A set but empty image_url counts as an image, so it causes no request.
        if (product.image_url || !product.shopify_product_url) continue;
        const auto& url = *product.shopify_product_url;
        const auto shopify_id = shopify_product_id_from_url(url);
        if (!shopify_id) {
            log_line("[sync] Could not parse Shopify product_id from URL: " + url + " (skipping image fetch)");
            continue;
        }
        auto response =
            shopify.get(std::string(kShopifyApiPath) + "/products/" + *shopify_id + ".json?fields=images");
        if (!response) {
            log_line("[sync] Failed to fetch Shopify product images for " + product.product_id + ": " +
                     response.error().message);
            continue;
        }
        nlohmann::json body;
        try {
            // A body that is not JSON makes parse throw; catching it here costs this one product
            // its image, not the rest of the loop.
            body = nlohmann::json::parse(response->body);
        } catch (const nlohmann::json::exception& error) {
            log_line("[sync] Failed to parse Shopify product JSON for " + product.product_id + ": " + error.what());
            continue;
        }
        // contains() answers false when a level is missing or the images array is empty, so the
        // at() calls after it cannot throw.
        const auto pointer = nlohmann::json::json_pointer("/product/images/0/src");
        if (!body.contains(pointer) || !body.at(pointer).is_string()) continue;
        const auto image = body.at(pointer).get<std::string>();
        log_line("[sync] Auto-fetched Shopify image for product " + product.name + ": " + image);

        // The request above may have taken a while, so the flag is read again before anything is
        // written.
        if (stop_requested(stop)) return;
        product.image_url = image;
        (void)store.upsert_product(product);
        if (!product.github_issue_number) continue;
        const auto number = *product.github_issue_number;
        // The edit replaces the whole issue body, so the id and shop URL are repeated beside the
        // new image; leaving them out would erase them from the issue.
        const ProductIssueBody record{
            .schema_version = 1,
            .product_id = product.product_id,
            .image_url = image,
            .shopify_product_url = product.shopify_product_url,
        };
        // A failed edit is logged only; the row written to the store above is not rolled back.
        if (auto edited = issues.edit_issue_body(number, render_pretty_json(to_json(record))); !edited) {
            log_line("[sync] Failed to update GH Issue #" + std::to_string(number) + " with image_url: Failed to update issue #" +
                     std::to_string(number) + " body: " + edited.error().debug_text());
        }
    }
}

}  // namespace

// For ".../products/777?variant=1" the first cut leaves "777?variant=1" and the second "777".
// Without a "?" find gives npos and substr keeps the whole text.
std::optional<std::string> shopify_product_id_from_url(std::string_view url) {
    if (const auto slash = url.rfind('/'); slash != std::string_view::npos) url.remove_prefix(slash + 1);
    url = url.substr(0, url.find('?'));
    // An empty id would address the product listing itself, not one product.
    if (!is_ascii_digits(url)) return std::nullopt;
    return std::string(url);
}

std::expected<int, std::string> sync_products(const GhIssuesClient& issues, SqliteStore& store,
                                              const ShopifyClient* shopify, const StopFlag& stop) {
    auto read = issues.read_open_issues("pv-product");
    // Leaves before the first store write, so a failed listing changes nothing.
    if (!read) return std::unexpected("Failed to list pv-product issues: " + read.error().debug_text());
    const std::vector<GhIssueRow>* listed = &read->rows;

    // Counts issues, not distinct products: two issues naming the same product id add two here but
    // one entry to seen.
    int count = 0;
    std::unordered_set<std::string> seen;
    for (const auto& issue : *listed) {
        // Stopped part-way, the products seen so far are not the whole listing:
        // the removal below must not run.
        if (stop_requested(stop)) return std::unexpected(std::string(sync_stopped_text));
        auto record = parse_product_issue_body(issue.body);
        if (!record) {
            log_line("Skipping product issue #" + std::to_string(issue.number) + ": " + record.error());
            continue;
        }
        // The name comes from the issue's title, the rest from its body. A store error ends the
        // pass, unlike an unreadable body, which costs one issue; products stored before it stay.
        if (auto stored = store.upsert_product(Product{
                .product_id = record->product_id,
                .name = issue.title,
                .image_url = record->image_url,
                .shopify_product_url = record->shopify_product_url,
                .github_issue_number = issue.number,
            });
            !stored) {
            return std::unexpected(stored.error().display_text());
        }
        seen.insert(record->product_id);
        sync_units(issues, store, issue.number, stop);
        ++count;
    }

    // The loop polls the flag only at the start of a turn, so a stop raised while the last
    // product's units were read is noticed here.
    if (stop_requested(stop)) return std::unexpected(std::string(sync_stopped_text));
    auto products = store.list_products();
    if (!products) return std::unexpected(products.error().display_text());

    // A listing that reached its limit may have left out open issues; removing
    // what it did not show would delete live products and their units.
    // A skipped row is an open product issue whose product is unknown: it
    // cannot be told apart from a stale one, so nothing is removed.
    const std::size_t listed_rows = listed->size() + read->skipped.size();
    // Skipped rows used up places in the listing too: 990 read and 10 skipped make 1000, which
    // counts as cut short.
    if (listed_rows >= open_issue_listing_limit) {
        log_line("[sync] Product listing reached " + std::to_string(open_issue_listing_limit) +
                 " issues; stale products are kept this pass");
    } else if (!read->skipped.empty()) {
        log_line("[sync] Product listing skipped " + std::to_string(read->skipped.size()) +
                 " malformed issues; stale products are kept this pass");
    } else {
        for (const auto& product : *products) {
            // A product without an issue number never came from a listing, so its absence there
            // says nothing.
            if (!product.github_issue_number || seen.contains(product.product_id)) continue;
            log_line("[sync] Removed stale product: " + product.name + " (GH Issue no longer open)");
            (void)store.delete_product(product.product_id);
        }
    }

    // A stop during the image step still returns the count, as the products themselves are already
    // stored.
    if (shopify != nullptr) fetch_missing_images(issues, store, *shopify, stop);
    return count;
}

}  // namespace parvelo
