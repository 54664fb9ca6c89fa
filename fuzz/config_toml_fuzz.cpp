// config.toml, which people edit by hand. A configuration read is written
// and must read back the same; so must one made of any six UTF-8 texts.
#include "app/config.h"
#include "fuzz/fuzz_check.h"
#include "service/db/statement.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::as_text(data, size);
    if (const auto config = parse_config(input)) {
        const auto again = parse_config(render_config(*config));
        require(again && *again == *config, "config: what is read is written and read back the same");
    }

    const auto parts = fuzz::split_at_nul(input);
    if (parts.size() < 3) return 0;
    for (const auto part : parts) {
        if (db::find_invalid_utf8(part)) return 0;
    }
    const auto optional_part = [&](std::size_t i) {
        return i < parts.size() ? std::optional<std::string>(parts[i]) : std::nullopt;
    };
    const AppConfig made{std::string(parts[0]), std::string(parts[1]), std::string(parts[2]),
                         optional_part(3),      optional_part(4),      optional_part(5)};
    const auto read = parse_config(render_config(made));
    require(read && *read == made, "config: any UTF-8 settings are written and read back the same");
    return 0;
}
