/*
 * Both trims return a view into the caller's bytes and copy nothing, so the result must not
 * outlive them; the Unicode one walks whole sequences with decode_utf8_at, the ASCII one searches
 * single bytes.
 */
#include "common/text/trim.h"

#include "common/text/utf8.h"

#include <cstdint>

namespace parvelo {
namespace {

bool is_unicode_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t first = text.size();
    std::size_t last_end = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        std::size_t len = decode_utf8_at(text, i, cp);
        const bool space = len != 0 && is_unicode_space(cp);
        // An ill-formed byte counts as one byte of text: it is kept, and the walk still moves on.
        if (len == 0) len = 1;
        if (!space) {
            if (first == text.size()) first = i;
            // Moves on with each non-space, so inner blanks stay: " a b " ends with first 1 and
            // last_end 4.
            last_end = i + len;
        }
        i += len;
    }
    if (first == text.size()) return text.substr(0, 0);
    return text.substr(first, last_end - first);
}

std::string_view trim_ascii_space(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return text.substr(0, 0);
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace parvelo
