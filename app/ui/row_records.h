#pragma once
/** The rows of the main window's list models, as plain values.
 *
 * The dashboard controller builds these records and hands whole lists (or one
 * `cards` row) to `MainWindow`; the window's list models turn them into QML
 * roles. The header has no Qt in it, so controller code and its tests can
 * build rows without a window. Texts are UTF-8; every record compares by all
 * of its fields, which is what lets a model rebuild notify only the rows that
 * really changed.
 */
#include "app/ui/row_text.h"

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace parvelo {

/** An opaque colour, 8 bits per channel (the toolkit's colour type). */
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    bool operator==(const Rgba&) const = default;
};

/** An image as the window shows it: a file (or image-provider) URL and
 *  whether the file decoded. The default is the empty image. */
struct UiImage {
    std::string source;
    bool decoded = false;

    bool operator==(const UiImage&) const = default;
};

/** Decodes the image file at `path` once and returns it as a `file://` URL
 *  with `decoded` true; a missing or undecodable file gives the empty image.
 *  The URL carries the file's version (modification time and size), so a
 *  file rewritten with another picture gets another address.
 *  Defined in app/ui (it needs the toolkit's image readers). */
[[nodiscard]] UiImage ui_image_from_file(const std::string& path);

/** One product chip inside a card (`CardData::product_badges`). */
struct NameBadgeData {
    RowText name;
    RowText image_url;
    RowText initials;
    RowText title;
    int color_index = 0;
    bool has_image = false;

    bool operator==(const NameBadgeData&) const = default;
};

/** `archive_state` values of a card row. */
inline constexpr int archive_state_active = 0;
inline constexpr int archive_state_to_be_archived = 1;
inline constexpr int archive_state_archived = 2;

/** One card: a row of the `cards` model. `card_id` is its only key. */
struct CardData {
    UiImage avatar;
    RowText contact_label;
    RowText discord_user_id;
    RowText discord_username;
    RowText email;
    RowText product_summary;
    std::vector<NameBadgeData> product_badges;
    RowText shipped_date;
    RowText shipment_label;
    std::vector<std::string> product_names;
    RowText badge;
    RowText note;
    /** The card's newest note whole, empty when it has none: what the note
     *  editor opens with (`note` is what the tile shows). */
    RowText latest_note;
    RowText recipient_key;
    RowText purpose;
    RowText card_id;
    RowText initials;
    RowText recipient_name;
    std::vector<std::string> products_on_hand;
    RowText refresh_label = "Refresh";
    RowText retry_label = "Retry";
    RowText shopify_customer_url;
    RowText shopify_order_url;
    RowText stale_label;
    RowText shipment_status_date;
    RowText shipment_status;
    RowText unassigned_customer_name;
    RowText vision_rx_od;
    RowText vision_rx_os;
    int archive_state = archive_state_active;
    Rgba purpose_color{255, 255, 255, 255};
    bool is_stale = false;
    bool is_unassigned = false;
    bool refreshing = false;
    bool refresh_failed = false;
    bool retry_visible = false;
    bool menu_entry_visible = true;
    RowText last_status_update;
    RowText pending_text;
    bool details_open = false;
    /** Seconds of the last sync write (0 when none); read by the controller only. */
    std::int64_t last_updated_at = 0;

    bool operator==(const CardData&) const = default;
};

/** One status filter chip: a row of `status_filters`. */
struct StatusChipData {
    std::string label;
    Rgba color;
    bool selected = false;

    bool operator==(const StatusChipData&) const = default;
};

/** One option of the Project field "Purpose". Held by the controller for
 *  write-backs; the `purpose_options` model carries only the names. */
struct PurposeOptionData {
    std::string name;
    std::string option_id;
    std::string color;  // "#rrggbb"

    bool operator==(const PurposeOptionData&) const = default;
};

/** One product tile: a row of `products`. */
struct ProductTileData {
    std::string image_url;
    std::string name;
    std::string product_id;
    UiImage image;
    int card_count = 0;
    bool archived = false;
    bool flag = false;

    bool operator==(const ProductTileData&) const = default;
};

/** One serial unit of the product detail panel: a row of `product_detail_units`. */
struct SerialUnitData {
    std::string assigned_card_id;
    std::string serial_id;
    std::string state;

    bool operator==(const SerialUnitData&) const = default;
};

/** One product row of the lookup overlay: a row of `lookup_products`. */
struct ProductLookupData {
    std::string name;
    std::string image_url;
    std::string product_id;

    bool operator==(const ProductLookupData&) const = default;
};

/** One recipient row of the recipient picker: a row of `picker_recipients`. */
struct RecipientPickerData {
    std::string label;
    std::string key;

    bool operator==(const RecipientPickerData&) const = default;
};

/** One tile (or letter heading) of the recipient grid: a row of `recipient_tiles`. */
struct RecipientTileData {
    std::string subtitle;
    std::string letter;
    std::string name;
    std::string header;
    int column = 0;
    int row = 0;
    bool archived = false;

    bool operator==(const RecipientTileData&) const = default;
};

/** One choice row of the Add Product dialog: a row of `add_product_choices`. */
struct AddProductChoiceData {
    std::string label;
    std::string value;

    bool operator==(const AddProductChoiceData&) const = default;
};

/** One serial unit inside a product group of the Add Product to Card dialog. */
struct AddToCardUnitData {
    std::string product_id;
    std::string serial_id;
    std::string detail;
    bool selectable = false;

    bool operator==(const AddToCardUnitData&) const = default;
};

/** One product group of the Add Product to Card dialog: a row of `add_to_card_products`. */
struct AddToCardProductData {
    std::string name;
    std::string product_id;
    std::vector<AddToCardUnitData> units;

    bool operator==(const AddToCardProductData&) const = default;
};

}  // namespace parvelo
