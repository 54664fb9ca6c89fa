#pragma once
/** The small text rules of the card rows: previews, initials, colours, links,
 *  and the case rules of the search and sorts. Texts are UTF-8; byte order of
 *  UTF-8 is code-point order, which is the order every sort here uses. Lower
 *  case and trimming are the shared ones (common/text/); the upper-casing of
 *  initials comes from Qt, with a fast path for ASCII. */
#include "app/ui/row_records.h"
#include "service/db/records.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvelo {

/** Full Unicode upper-casing. */
[[nodiscard]] std::string upper_text(std::string_view text);

/** True when the lower-case form of a is before that of b (byte order). */
[[nodiscard]] bool less_ignoring_case(std::string_view a, std::string_view b);

/** The newest note's words (the last of the list, which the store keeps in
 *  the order the notes were stored) joined by one blank, cut to 77
 *  characters + "..." beyond 80; ("Missing", true) when there is no note text. */
[[nodiscard]] std::pair<std::string, bool> note_preview(const std::vector<Note>& notes);

/** The newest note whole, as it was written; empty when the card has none.
 *  What the note editor starts from. */
[[nodiscard]] std::string latest_note_text(const std::vector<Note>& notes);

/** The first character upper-cased (it may become several); "?" for the empty text. */
[[nodiscard]] std::string initials_of(std::string_view text);

/** Upper-cased first characters of the first two white-space-separated words. */
[[nodiscard]] std::string badge_initials(std::string_view trimmed_name);

/** Sum of the UTF-8 bytes modulo 8. */
[[nodiscard]] int badge_color_index(std::string_view trimmed_name);

/** "@name" for a present, non-empty name (not trimmed), else "No contact info". */
[[nodiscard]] std::string contact_label(const std::optional<std::string>& discord_username);

/** "#rrggbb" (any number of leading '#'); opaque white when fewer than six
 *  bytes remain; a pair that is not hexadecimal gives 255 for its channel. */
[[nodiscard]] Rgba parse_hex_color(std::string_view text);

[[nodiscard]] std::string shopify_order_admin_url(std::string_view store_slug, std::string_view order_id);
[[nodiscard]] std::string shopify_customer_admin_url(std::string_view store_slug, std::string_view customer_id);

/** The display word of a stored status ("Shipped", "Delivered", "Returning",
 *  "Returned"), empty for every other status. */
[[nodiscard]] std::string shipment_label_of(std::string_view status);

/** The status chip a stored status belongs to: the sync writes "Unfulfilled"
 *  for an order not yet shipped, which the "Not Shipped" chip selects. */
[[nodiscard]] std::string_view status_chip_label_of(std::string_view status);

/** The six status chip labels, in chip order. */
[[nodiscard]] const std::vector<std::string>& status_chip_labels();

/** Contains a control character (below U+0020, or U+007F..U+009F). */
[[nodiscard]] bool has_control_character(std::string_view text);

/** The first character (code point) of a UTF-8 text; empty for the empty text. */
[[nodiscard]] std::string_view first_character(std::string_view text);

}  // namespace parvelo
