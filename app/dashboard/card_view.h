#pragma once
/** `CardView`: the controller's full record of one card between the data
 *  client's `CardSnapshot` and the window's `CardData` row, and what the
 *  filters and sorts work on. Texts are UTF-8. */
#include "app/card_snapshot.h"
#include "app/dashboard/archive_store.h"
#include "app/dashboard/dashboard_state.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace parvelo {

enum class CardBadgeKind { None, MissingNote, PartialData };

struct CardView {
    std::string card_id;
    std::string recipient_name;
    std::string shipment_status;  // "Missing" when the card has none
    std::optional<std::string> shipment_status_date;
    std::vector<std::string> product_names;
    std::vector<ProductRef> product_refs;
    std::string note;
    /** The newest note whole; empty when the card has none. */
    std::string latest_note;
    std::optional<std::string> discord_user_id;
    std::string contact_label;
    std::string initials;
    std::optional<std::string> shopify_customer_url;
    std::optional<std::string> shopify_order_url;
    std::optional<std::string> email;
    std::string recipient_key;
    std::string unassigned_customer_name;
    std::optional<std::string> purpose_color;
    std::optional<std::string> purpose;
    std::optional<std::string> vision_rx_od;
    std::optional<std::string> vision_rx_os;
    std::vector<std::string> recipient_products;
    std::vector<std::string> recipient_product_urls;
    std::optional<std::string> discord_username;
    std::optional<std::string> avatar_path;
    std::string shipment_label;
    std::string shipped_date;
    std::vector<std::string> shipped_product_names;
    std::optional<std::int64_t> last_updated;  // seconds since the Unix epoch
    bool is_stale = false;
    bool is_unassigned = false;
    ArchiveState archive_state = ArchiveState::Active;
    CardBadgeKind badge_kind = CardBadgeKind::None;
};

/** More than this many seconds since the last sync write makes a card stale. */
inline constexpr std::int64_t stale_after_seconds = 43200;

/** Whether a card last written at `last_updated` is stale at `now` (a time
 *  later than `now` is never stale; exactly 43200 s is not stale). */
[[nodiscard]] bool is_stale_at(const std::optional<std::chrono::system_clock::time_point>& last_updated,
                               std::chrono::system_clock::time_point now);

/** Gives the cached avatar file of a Discord user id, none when unknown. */
using AvatarFileLookup = std::function<std::optional<std::filesystem::path>(const std::string&)>;

/** One view per snapshot; the view keeps the avatar path only when the file exists. */
[[nodiscard]] CardView build_card_view(const CardSnapshot& snapshot, const std::string& store_slug,
                                       std::chrono::system_clock::time_point now,
                                       const AvatarFileLookup& avatar_file = {});
/** The same view, taking the snapshot's texts and lists over: the snapshot is
 *  left valid but unspecified. */
[[nodiscard]] CardView build_card_view(CardSnapshot&& snapshot, const std::string& store_slug,
                                       std::chrono::system_clock::time_point now,
                                       const AvatarFileLookup& avatar_file = {});

/** A view with the six fields given and every other one at its default. */
[[nodiscard]] CardView card_view_from_parts(std::string card_id, std::string recipient_name,
                                            std::string shipment_status, std::string shipment_status_date,
                                            std::vector<std::string> product_names, std::string note);

/** The display word, date and product names that go with a stored status. */
struct ShipmentDisplay {
    std::string label;
    std::string date;
    std::vector<std::string> product_names;
};
[[nodiscard]] ShipmentDisplay shipment_display(const CardSnapshot& snapshot);

/** Splits Project list texts at ",", trims the parts and drops empty ones. */
[[nodiscard]] std::vector<std::string> split_list_text(const std::vector<std::string>& parts);

}  // namespace parvelo
