// The UTF-8 reading and the lower-casings every search and key comparison uses.
#include "app/dashboard/card_text.h"
#include "fuzz/fuzz_check.h"
#include "integrations/discord/discord_client.h"
#include "integrations/github/gh_runner.h"
#include "service/db/statement.h"
#include "service/entities/debug_quote.h"
#include "service/entities/entity_store.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const bool valid = !db::find_invalid_utf8(text).has_value();

    const std::string decoded = decode_utf8_lossy(text);
    require(!db::find_invalid_utf8(decoded), "lossy decoding gives UTF-8");
    require(!valid || decoded == text, "lossy decoding keeps UTF-8 as it is");

    const std::string_view trimmed = trim_unicode_space(text);
    require(trimmed.empty() || (trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size()),
            "trim gives a part of the text");
    require(!valid || !db::find_invalid_utf8(trimmed), "trim never cuts a character");

    require(!db::find_invalid_utf8(debug_quote(text)), "debug quoting gives UTF-8");

    for (const std::string& lower : {unicode_lowercase(text), unicode_lower(text), lower_text(text)}) {
        require(!valid || !db::find_invalid_utf8(lower), "lower-casing UTF-8 gives UTF-8");
    }
    return 0;
}
