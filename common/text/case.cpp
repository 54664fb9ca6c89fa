#include "common/text/case.h"

#include "common/text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <vector>

namespace parvelo {
namespace {

// The C.UTF-8 locale carries the Unicode case tables whatever locale the user
// runs in (Qt sets one); it is created once and only read afterwards.
locale_t utf8_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

std::uint32_t lower_code_point(std::uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
    const locale_t locale = utf8_ctype();
    if (locale == static_cast<locale_t>(nullptr)) return cp;
    return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

bool is_cased(std::uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    const locale_t locale = utf8_ctype();
    if (locale == static_cast<locale_t>(nullptr)) return false;
    const auto wc = static_cast<wint_t>(cp);
    return iswupper_l(wc, locale) != 0 || iswlower_l(wc, locale) != 0;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string unicode_lower(std::string_view text) {
    // The searches call this for every row on every key press; ASCII needs no decoding.
    if (is_ascii(text)) return ascii_lower(text);

    struct Decoded {
        std::uint32_t cp;
        std::size_t begin;
        std::size_t len;  // 0: a stray byte kept as it is
    };
    std::vector<Decoded> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = decode_utf8_at(text, i, cp);
        chars.push_back({cp, i, len});
        i += len == 0 ? 1 : len;
    }

    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Decoded& c = chars[k];
        if (c.len == 0) {
            out += text[c.begin];
            continue;
        }
        if (c.cp == 0x130) {
            // LATIN CAPITAL LETTER I WITH DOT ABOVE lowers to two characters.
            out += "i\xCC\x87";
        } else if (c.cp == 0x3A3) {
            // GREEK CAPITAL SIGMA lowers to the final form at the end of a word.
            const bool after_cased = k > 0 && chars[k - 1].len != 0 && is_cased(chars[k - 1].cp);
            const bool before_cased = k + 1 < chars.size() && chars[k + 1].len != 0 && is_cased(chars[k + 1].cp);
            append_utf8(out, after_cased && !before_cased ? 0x3C2 : 0x3C3);
        } else {
            append_utf8(out, lower_code_point(c.cp));
        }
    }
    return out;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace parvelo
