#pragma once
/** `CardView`: the controller's full record of one card between the data
 *  client's `CardSnapshot` and the window's `CardData` row, and what the
 *  filters and sorts work on. */
#include "app/card_snapshot.h"
#include "app/dashboard/archive_store.h"
#include "app/dashboard/dashboard_state.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <vector>

namespace parvelo {

enum class CardBadgeKind { None, MissingNote, PartialData };

/** A product reference of a card, as the search sees it. */
struct CardViewProductRef {
    QString product_id;
    std::optional<QString> serial_id;
};

struct CardView {
    QString card_id;
    QString recipient_name;
    QString shipment_status;  // "Missing" when the card has none
    std::optional<QString> shipment_status_date;
    std::vector<QString> product_names;
    std::vector<CardViewProductRef> product_refs;
    QString note;
    std::optional<QString> discord_user_id;
    QString contact_label;
    QString initials;
    std::optional<QString> shopify_customer_url;
    std::optional<QString> shopify_order_url;
    std::optional<QString> email;
    QString recipient_key;
    QString unassigned_customer_name;
    std::optional<QString> purpose_color;
    std::optional<QString> purpose;
    std::optional<QString> vision_rx_od;
    std::optional<QString> vision_rx_os;
    std::vector<QString> recipient_products;
    std::vector<QString> recipient_product_urls;
    std::optional<QString> discord_username;
    std::optional<QString> avatar_path;
    QString shipment_label;
    QString shipped_date;
    std::vector<QString> shipped_product_names;
    std::optional<std::int64_t> last_updated;  // seconds since the Unix epoch
    bool is_stale = false;
    bool is_unassigned = false;
    CardRefreshStatus refresh_state = CardRefreshStatus::Idle;
    ArchiveState archive_state = ArchiveState::Active;
    CardBadgeKind badge_kind = CardBadgeKind::None;
};

/** More than this many seconds since the last sync write makes a card stale. */
inline constexpr std::int64_t stale_after_seconds = 43200;

/** Whether a card last written at `last_updated` is stale at `now` (whole
 *  seconds; a time later than `now` is never stale). */
[[nodiscard]] bool is_stale_at(const std::optional<std::chrono::system_clock::time_point>& last_updated,
                               std::chrono::system_clock::time_point now);

/** One view per snapshot. `avatar_file` gives the cached avatar of a Discord
 *  user id (none when the cache folder is unknown); the view keeps the path
 *  only when the file exists. */
[[nodiscard]] CardView build_card_view(
    const CardSnapshot& snapshot, const QString& store_slug, std::chrono::system_clock::time_point now,
    const std::function<std::optional<std::filesystem::path>(const std::string&)>& avatar_file = {});

/** A view with the six fields given and every other one at its default. */
[[nodiscard]] CardView card_view_from_parts(const QString& card_id, const QString& recipient_name,
                                            const QString& shipment_status, const QString& shipment_status_date,
                                            std::vector<QString> product_names, const QString& note);

/** The display word, date and product names that go with a stored status. */
struct ShipmentDisplay {
    QString label;
    QString date;
    std::vector<QString> product_names;
};
[[nodiscard]] ShipmentDisplay shipment_display(const CardSnapshot& snapshot);

/** Splits a Project list text at ",", trims the parts and drops empty ones. */
[[nodiscard]] std::vector<QString> split_list_text(const std::vector<std::string>& parts);

}  // namespace parvelo
