// Product references as stored with a card and in its issue body.
#include "fuzz/fuzz_check.h"
#include "integrations/github/product_ref.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto refs = parse_product_refs(text);
    const auto card_refs = parse_card_product_refs(text);
    // Also what allows *card_refs to be read below: once refs is known to hold a value, so does
    // card_refs.
    require(refs.has_value() == card_refs.has_value(), "product refs: both readers agree");
    if (!refs) return 0;
    const std::string written = format_product_refs(*refs);
    const auto again = parse_product_refs(written);
    // The records are compared and not the texts, so the input's own spacing need not survive.
    require(again && *again == *refs, "product refs: read, written and read back the same");
    const auto card_again = parse_card_product_refs(format_card_product_refs(*card_refs));
    require(card_again && *card_again == *card_refs, "card product refs: read, written and read back the same");
    // Both readers took the same input, so their writers must give the same text, byte for byte.
    require(format_card_product_refs(*card_refs) == written, "product refs: both writers agree");
    return 0;
}
