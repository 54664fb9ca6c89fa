#pragma once
/** A card's product references: which products its shipment carries, each
 * optionally narrowed to one serial unit.
 *
 * Stored as compact JSON in `cards.product_refs_json`; the same form is the
 * "product_refs" array of a card's issue body. Reading is strict: any fault
 * rejects the whole text (callers then treat the list as empty).
 */
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

struct ProductRef {
    std::string product_id;
    std::optional<std::string> serial_id;

    friend bool operator==(const ProductRef&, const ProductRef&) = default;
};

/** The element of a card issue body's "product_refs"; same fields and JSON form. */
struct CardProductRef {
    std::string product_id;
    std::optional<std::string> serial_id;

    friend bool operator==(const CardProductRef&, const CardProductRef&) = default;
};

/** Reads `[{"product_id":"..","serial_id":".."|null}, ...]`; an element may also be a
 * two-element array [product_id, serial_id|null]. Unknown keys are skipped; a key
 * twice in one object, a wrong type, or trailing text is an error (the text says which). */
[[nodiscard]] std::expected<std::vector<ProductRef>, std::string> parse_product_refs(std::string_view text);
[[nodiscard]] std::expected<std::vector<CardProductRef>, std::string> parse_card_product_refs(std::string_view text);

/** Compact: `[{"product_id":"a","serial_id":null}]`; "[]" for none. Never fails. */
[[nodiscard]] std::string format_product_refs(const std::vector<ProductRef>& refs);
[[nodiscard]] std::string format_card_product_refs(const std::vector<CardProductRef>& refs);

}  // namespace parvelo
