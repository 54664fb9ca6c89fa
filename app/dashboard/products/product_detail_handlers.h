#pragma once
/** The handlers of the products screen: a group tile opens its group (and,
 *  on the "Product Shipped" tab, the product detail panel), a unit row narrows
 *  the group to that unit's cards (in the tab's view state, so every later
 *  filter pass keeps the narrowing while the unit is selected), the panel's links open the product's pages,
 *  "Archive product" is only logged, and the picture frame uploads a product
 *  image to the "product-images" branch.
 *
 *  Links leave the program only as https addresses, through the system's URL
 *  handler; the image is chosen with an open-file dialog on the UI thread and
 *  uploaded by a job. */
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/settings/settings_checks.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace parvelo {

class MainWindow;

/** Asks the user for an image file and calls `chosen` once on the UI thread:
 *  with the file, or with none when the user cancelled. */
using ImageChooser =
    std::function<void(QPointer<MainWindow> window, std::function<void(std::optional<std::filesystem::path>)> chosen)>;

/** What the product handlers reach besides the window and the context's
 *  link opener; tests replace each. */
struct ProductDetailServices {
    /** The toolkit's open-file dialog "Select product image" when unset. */
    ImageChooser choose_image;
    /** `gh` on the search path when unset. */
    GhLocator locate_gh;
};

/** An absolute https address with a host: the only kind a link opens. */
[[nodiscard]] bool is_https_link(const std::string& url);

/** "https://github.com/Kestrova/ulvane-outgoing/issues/{number}". */
[[nodiscard]] std::string product_issue_page(std::int64_t issue_number);

/** The toasts of a product link that opens nothing: an address that is not
 *  https (a `javascript:` or `file:` one) is never handed to the system. */
inline constexpr std::string_view refused_link_text =
    "Link not opened: only https web addresses are opened.";
inline constexpr std::string_view unopened_link_text =
    "Link not opened: no program on this computer opened it.";

/** The toast of an upload that did not reach GitHub. */
inline constexpr std::string_view image_upload_failed_text =
    "Image upload failed. Check your connection and try again.";

/** No unit selected: the window's unit selection cleared, and the "Product
 *  Shipped" tab's filter passes no longer narrowed to a unit. Does not run
 *  the filters. */
void clear_unit_selection(DashboardContext& context);
/** The product detail panel closed with its unit selection; it belongs to
 *  the product's group and goes with it. Does not run the filters. */
void close_product_detail(DashboardContext& context);

void handle_group_tile_clicked(DashboardContext& context, const std::string& key);
void handle_show_product_cards(DashboardContext& context, const std::string& product_id, const std::string& serial_id);
void handle_open_product_issue(DashboardContext& context, const std::string& product_id);
void handle_open_product_page(DashboardContext& context, const std::string& product_id);
void handle_archive_product(const std::string& product_id);
void handle_upload_product_image_clicked(DashboardContext& context, const ProductDetailServices& services,
                                         const std::string& product_id);

/** Uploads the file as "images/{product id}.jpg" to the "product-images"
 *  branch, records its address on the product (store and issue body), then
 *  refills the products grid and the panel's picture on the UI thread. */
void upload_product_image_job(DashboardContext& context, const ProductDetailServices& services,
                              std::string product_id, std::filesystem::path file);

/** Registers the six handlers; unset services get their defaults. */
void register_product_detail_handlers(MainWindow& window, const std::shared_ptr<DashboardContext>& context,
                                      ProductDetailServices services = {});

}  // namespace parvelo
