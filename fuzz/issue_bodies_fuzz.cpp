// Product, unit and card issue bodies, fenced and bare: anyone with access to
// the repository may edit them. Every record read is written again and must
// read back the same.
#include "fuzz/fuzz_check.h"
#include "integrations/github/issue_bodies.h"
#include "integrations/github/product_ref.h"

using namespace parvelo;
using fuzz::require;
using nlohmann::json;

namespace {

// An absent member and one of another type both give an empty text, so an odd body still yields a
// card to write.
std::string text_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps "not there" apart from "empty": an empty string gives an empty text, while a number or an
// absent member gives none.
std::optional<std::string> optional_member(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// A card record made of whatever the parsed body holds, to drive the card writer.
CardIssueBody card_from(const json& object) {
    CardIssueBody card;
    if (const auto it = object.find("schema_version"); it != object.end() && it->is_number_unsigned()) {
        // Larger values keep their low 32 bits, so 4294967297 becomes 1. That does no harm here,
        // as the card is compared with its own written form and not with the input.
        card.schema_version = static_cast<std::uint32_t>(it->get<std::uint64_t>());
    }
    card.card_id = text_member(object, "card_id");
    card.recipient_key = text_member(object, "recipient_key");
    card.shopify_order_id = optional_member(object, "shopify_order_id");
    card.shipment_status = optional_member(object, "shipment_status");
    card.shipment_status_date = optional_member(object, "shipment_status_date");
    if (const auto it = object.find("product_refs"); it != object.end() && it->is_array()) {
        for (const json& ref : *it) {
            // Elements that are not objects are passed over: [1, {}] gives one reference, with an
            // empty product_id and no serial_id.
            if (ref.is_object()) card.product_refs.push_back({text_member(ref, "product_id"), optional_member(ref, "serial_id")});
        }
    }
    return card;
}

// Record needs a to_json overload and ==, and parse must give an optional-like result. Both
// layouts, fenced and bare, have to read back to the same record.
template <typename Record, typename Parse>
void check_round_trip(const Record& record, Parse parse, const char* what) {
    const auto fenced = parse(render_issue_body(to_json(record)));
    require(fenced && *fenced == record, what);
    const auto bare = parse(render_pretty_json(to_json(record)));
    require(bare && *bare == record, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = fuzz::as_text(data, size);

    if (const auto product = parse_product_issue_body(body)) {
        check_round_trip(*product, parse_product_issue_body, "product issue body round trip");
    }
    if (const auto unit = parse_product_unit_issue_body(body)) {
        check_round_trip(*unit, parse_product_unit_issue_body, "unit issue body round trip");
    }
    // card_from looks members up by key, so only an object is passed on.
    if (const auto value = parse_issue_body(body); value && value->is_object()) {
        const CardIssueBody card = card_from(*value);
        const auto read = parse_issue_body(card_issue_body(card));
        // Compared as JSON, because parse_issue_body gives a JSON value and not a CardIssueBody.
        require(read && *read == to_json(card), "card issue body round trip");
        // at() throws when the member is missing, so the writer has to put out product_refs even
        // for a card without any. dump() turns the member back into the text this reader takes.
        const auto refs = parse_card_product_refs(read->at("product_refs").dump());
        require(refs && *refs == card.product_refs, "card issue body product references round trip");
    }
    return 0;
}
