#pragma once
/** The text formats of the labelled issues: the fenced-JSON record in every
 * issue body, the card issue title and the note comment.
 *
 * Pure text functions: any thread may call them. Writers always write every key
 * (an absent value as null) with keys in byte order; the reader accepts the
 * fenced form and the bare pretty JSON that the product sync writes.
 */
#include "integrations/github/product_ref.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parvelo {

/** The record of a "pv-card" issue; only ever written. */
struct CardIssueBody {
    std::uint32_t schema_version = 1;
    std::string card_id;
    std::string recipient_key;
    std::optional<std::string> shopify_order_id;
    std::vector<CardProductRef> product_refs;
    std::optional<std::string> shipment_status;
    std::optional<std::string> shipment_status_date;

    friend bool operator==(const CardIssueBody&, const CardIssueBody&) = default;
};

/** The record of a "pv-product" issue. */
struct ProductIssueBody {
    std::uint32_t schema_version = 1;
    std::string product_id;
    std::optional<std::string> image_url;
    std::optional<std::string> shopify_product_url;

    friend bool operator==(const ProductIssueBody&, const ProductIssueBody&) = default;
};

/** The record of a "pv-product-unit" issue. */
struct ProductUnitIssueBody {
    std::uint32_t schema_version = 1;
    std::string serial_id;
    std::string product_id;
    std::string state;
    std::optional<std::string> assigned_card_id;

    friend bool operator==(const ProductUnitIssueBody&, const ProductUnitIssueBody&) = default;
};

/** "```json\n{pretty JSON, two-blank indent, keys in byte order}\n```". Never fails;
 * invalid UTF-8 inside a string becomes U+FFFD. */
[[nodiscard]] std::string render_issue_body(const nlohmann::json& value);
/** The bare pretty JSON without the fence (the product sync's image rewrite). */
[[nodiscard]] std::string render_pretty_json(const nlohmann::json& value);

[[nodiscard]] nlohmann::json to_json(const CardIssueBody& body);
[[nodiscard]] nlohmann::json to_json(const ProductIssueBody& body);
[[nodiscard]] nlohmann::json to_json(const ProductUnitIssueBody& body);

[[nodiscard]] std::string card_issue_body(const CardIssueBody& body);

/** Errors: "Missing closing ``` fence", "JSON parse error: {}". */
[[nodiscard]] std::expected<nlohmann::json, std::string> parse_issue_body(std::string_view body);
/** Errors: those of `parse_issue_body`, "ProductIssueBody deserialize error: {}". */
[[nodiscard]] std::expected<ProductIssueBody, std::string> parse_product_issue_body(std::string_view body);
/** Errors: those of `parse_issue_body`, "ProductUnitIssueBody deserialize error: {}". */
[[nodiscard]] std::expected<ProductUnitIssueBody, std::string> parse_product_unit_issue_body(std::string_view body);

/** "{recipient} - {first product or (no products)}[ {serial}][ (+{n-1})][ [#{order}]]". */
[[nodiscard]] std::string card_issue_title(std::string_view recipient_name,
                                           const std::vector<std::string>& product_names,
                                           const std::optional<std::string>& serial,
                                           const std::optional<std::string>& order_id);

/** "`pv-note`\n\n" and every line of the note as "> _{}_", joined by line feeds. */
[[nodiscard]] std::string note_comment_body(std::string_view note);

}  // namespace parvelo
