#pragma once
/** The handlers of the product lookup overlay (open, search, pick, create,
 *  close) and the product side of the Add Product to Card dialog.
 *
 *  The overlay works on the card whose "+" opened it, by its id
 *  (`lookup_card_id`); the row index the window passes with a pick or a
 *  create is not used. A product added to a card is stored with the card
 *  (card_product_additions.h), so it outlives the next sync.
 *
 *  A card shows each product once: a pick of a name the card already shows
 *  (ASCII letter case aside) adds nothing. A stored card's products are
 *  written before its chips change; a failed write is an error toast and
 *  adds no chip.
 *
 *  "Create" makes a real product, as the Add Product dialog makes one (the
 *  same job: its "pv-product" issue, then the stored product), and adds it to
 *  the card; a failure shows in the form's error line. With a Shopify URL the
 *  product's image is looked up first. The look-up waits on the network, so
 *  it runs as a job with a time-out, with the configured store slug and the
 *  stored Shopify token, while the form shows "Fetching image...". One
 *  creation runs at a time (a second "Create" says so), and the card of a
 *  creation whose overlay was closed or opened again meanwhile is left as it
 *  is. */
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/products/add_product_handlers.h"
#include "integrations/shopify/shopify_products.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace parvelo {

class MainWindow;
class SecretStore;

/** Most stored products the overlay lists for one search. */
inline constexpr std::size_t lookup_product_limit = 20;

/** What the lookup handlers reach besides the window; tests replace each. */
struct ProductLookupServices {
    /** The desktop keyring when null. */
    std::shared_ptr<const SecretStore> secrets;
    /** "scheme://host[:port]" standing in for the shop's own host; tests aim
     *  it at a loopback server. */
    std::optional<std::string> shop_base_url;
    std::chrono::milliseconds image_timeout = shopify_image_timeout;
    /** How "Create" makes its product: the Add Product dialog's services. */
    AddProductServices product_creation;
};

/** The form's line while a creation still runs. */
inline constexpr std::string_view lookup_create_running_text =
    "The product is still being created. Please wait.";

/** The lookup handlers' own UI-thread state. */
struct ProductLookupSession {
    ProductLookupServices services;
    /** Counts openings and closings; an image look-up applies only while it
     *  is still the latest of them. */
    std::uint64_t generation = 0;
    /** A new product is being made: its image looked up or its issue created. */
    bool creating = false;
};

/** Registers the lookup handlers, `add_product_to_card` and `close_add_to_card`. */
void register_product_lookup_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                      ProductLookupServices services = {});

void handle_open_product_lookup(DashboardContext& context, ProductLookupSession& session, int card_index);
void handle_lookup_search_changed(DashboardContext& context, const std::string& text);
void handle_lookup_pick_product(DashboardContext& context, const std::string& product_id, const std::string& name,
                                const std::string& image_url);
void handle_lookup_create_product(DashboardContext& context, const std::shared_ptr<ProductLookupSession>& session,
                                  const std::string& name, const std::string& shopify_url);
void handle_close_product_lookup(DashboardContext& context, ProductLookupSession& session);

/** Adds the stored product to the card `card_id` (`lookup_card_id` when
 *  empty) unless the card already refers to it, then closes the dialog. */
void handle_add_product_to_card(DashboardContext& context, const std::string& product_id, const std::string& card_id);
void handle_close_add_to_card(DashboardContext& context);

}  // namespace parvelo
