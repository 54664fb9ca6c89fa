/*
 * Builds a quoted, one-line rendering of a text by walking it one UTF-8 sequence at a time. Each
 * sequence becomes a short escape, a hex escape or its own bytes, and a byte that does not decode
 * is replaced alone.
 */
#include "common/text/debug_quote.h"

#include "common/text/utf8.h"

#include <cstdint>

namespace parvelo {
namespace {

// Characters that are written as \u{...} rather than as themselves: controls
// and the invisible format characters that would make a line misleading.
bool is_unprintable_code_point(std::uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

void append_unicode_escape(std::string& out, std::uint32_t cp) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Digits come out lowest first and go in at the front, so 0x200B gives 200b; the do-while
    // still yields one digit for zero.
    do {
        hex.insert(hex.begin(), digits[cp & 0xFU]);
        cp >>= 4U;
    } while (cp != 0);
    out += "\\u{";
    out += hex;
    out += '}';
}

}  // namespace

std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8_at(text, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // Moves by one byte only, so a good sequence right after a bad byte is still read.
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            // Must stay a case of its own: the default branch would write NUL in the hex form.
            case 0: out += "\\0"; break;
            default:
                if (is_unprintable_code_point(cp)) {
                    append_unicode_escape(out, cp);
                } else {
                    out.append(text.substr(i, len));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

}  // namespace parvelo
