// The UTF-8 reading and the lower-casing every search and key comparison uses.
#include "common/text/case.h"
#include "common/text/debug_quote.h"
#include "common/text/trim.h"
#include "common/text/utf8.h"
#include "fuzz/fuzz_check.h"
#include "service/db/statement.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool valid = is_valid_utf8(text);
    // The two answer in opposite senses: one says whether the text is valid, the other gives a
    // value when it is not.
    require(valid == !db::find_invalid_utf8(text).has_value(), "the text library and the store agree on UTF-8");

    const std::string decoded = decode_utf8_lossy(text);
    require(is_valid_utf8(decoded), "lossy decoding gives UTF-8");
    // "!valid || x" reads as "if valid, then x"; ill-formed input is excused here and below.
    require(!valid || decoded == text, "lossy decoding keeps UTF-8 as it is");

    for (const std::string_view trimmed : {trim_unicode_space(text), trim_ascii_space(text)}) {
        // The result must lie inside the input's own bytes: for " ab " it starts one byte after
        // text.data() and ends one byte before the text does.
        require(trimmed.empty() ||
                    (trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size()),
                "trim gives a part of the text");
        // Holds for the ASCII trim too, as bytes below 0x80 never occur inside a longer sequence.
        require(!valid || is_valid_utf8(trimmed), "trim never cuts a character");
    }

    require(is_valid_utf8(debug_quote(text)), "debug quoting gives UTF-8");

    const std::string lower = unicode_lower(text);
    require(!valid || is_valid_utf8(lower), "lower-casing UTF-8 gives UTF-8");
    // Otherwise a key lowered once and the same key lowered twice would not compare equal.
    require(!valid || unicode_lower(lower) == lower, "lower-casing twice changes nothing more");
    require(!valid || is_valid_utf8(ascii_lower(text)), "ASCII lower-casing keeps UTF-8");
    return 0;
}
