#pragma once
/** The small text rules of the card rows: previews, initials, colours, links,
 *  and the two orders the lists sort by (code-point order, which is the byte
 *  order of UTF-8, and the same order after Unicode lower-casing). */
#include "service/db/records.h"

#include <QColor>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvelo {

/** <0, 0, >0 as a before, equal to, after b in Unicode code-point order (the
 *  byte order of their UTF-8 forms; a prefix goes first). */
[[nodiscard]] int compare_code_points(const QString& a, const QString& b);
[[nodiscard]] inline bool less_code_points(const QString& a, const QString& b) { return compare_code_points(a, b) < 0; }

/** Full Unicode lower-casing. */
[[nodiscard]] QString lower_text(const QString& text);

/** True when the lower-case form of a is before that of b. */
[[nodiscard]] bool less_ignoring_case(const QString& a, const QString& b);

/** The first note's words joined by one blank, cut to 77 characters + "..."
 *  beyond 80; ("Missing", true) when there is no note text. */
[[nodiscard]] std::pair<QString, bool> note_preview(const std::vector<Note>& notes);

/** The first character upper-cased (it may become several); "?" for the empty text. */
[[nodiscard]] QString initials_of(const QString& text);

/** Upper-cased first characters of the first two words. */
[[nodiscard]] QString badge_initials(const QString& trimmed_name);

/** Sum of the UTF-8 bytes modulo 8. */
[[nodiscard]] int badge_color_index(const QString& trimmed_name);

/** "@name" for a present, non-empty name (not trimmed), else "No contact info". */
[[nodiscard]] QString contact_label(const std::optional<QString>& discord_username);

/** "#rrggbb" (any number of leading '#'); opaque white when fewer than six
 *  bytes remain; a pair that is not hexadecimal gives 255 for its channel. */
[[nodiscard]] QColor parse_hex_color(const QString& text);

[[nodiscard]] QString shopify_order_admin_url(const QString& store_slug, const QString& order_id);
[[nodiscard]] QString shopify_customer_admin_url(const QString& store_slug, const QString& customer_id);

/** The display word of a stored status ("Shipped", "Delivered", "Returning",
 *  "Returned"), empty for every other status. */
[[nodiscard]] QString shipment_label_of(const QString& status);

/** The status chip a stored status belongs to: the sync writes "Unfulfilled"
 *  for an order not yet shipped, which the "Not Shipped" chip selects. */
[[nodiscard]] QString status_chip_label_of(const QString& status);

/** The six status chip labels, in chip order. */
[[nodiscard]] const std::vector<QString>& status_chip_labels();

/** Contains a control character (below U+0020, or U+007F..U+009F). */
[[nodiscard]] bool has_control_character(const QString& text);

[[nodiscard]] inline QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
[[nodiscard]] inline QString qs(const std::string& text) { return qs(std::string_view(text)); }
[[nodiscard]] inline QString qs(const char* text) { return QString::fromUtf8(text); }
/** The text, or the empty text when absent. */
[[nodiscard]] inline QString qs_or_empty(const std::optional<std::string>& text) { return text ? qs(*text) : QString(); }

}  // namespace parvelo
