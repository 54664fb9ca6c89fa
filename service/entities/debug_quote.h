#pragma once
/** The quoting that every error debug text of the program uses.
 *
 * Diagnostic lines embed errors in their debug form, with texts quoted the same
 * way everywhere so that one line stays one line whatever the text holds. The
 * function is header-only so that the secret store can share it without
 * linking the entity store; its UTF-8 reading and writing serve the other
 * text helpers too.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parvelo {

namespace detail {

/** Characters that are written as \u{...} rather than as themselves: controls
 *  and the invisible format characters that would make a line misleading. */
[[nodiscard]] inline bool is_unprintable_code_point(std::uint32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD ||
           (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
           (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

inline void append_unicode_escape(std::string& out, std::uint32_t cp) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[cp & 0xFU]);
        cp >>= 4U;
    } while (cp != 0);
    out += "\\u{";
    out += hex;
    out += '}';
}

/** Length of the well-formed UTF-8 sequence at `text[i]` and its code point;
 *  0 when the bytes there are not well-formed. */
[[nodiscard]] inline std::size_t decode_utf8_at(std::string_view text, std::size_t i,
                                                std::uint32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[i + k]); };
    const std::uint8_t b0 = byte(0);
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0U) == 0xC0U) {
        len = 2, cp = b0 & 0x1FU, min = 0x80;
    } else if ((b0 & 0xF0U) == 0xE0U) {
        len = 3, cp = b0 & 0x0FU, min = 0x800;
    } else if ((b0 & 0xF8U) == 0xF0U) {
        len = 4, cp = b0 & 0x07U, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(k) & 0xC0U) != 0x80U) return 0;
        cp = (cp << 6U) | (byte(k) & 0x3FU);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

/** Appends the UTF-8 form of the code point `cp`. */
inline void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0U | (cp >> 6U));
        out += static_cast<char>(0x80U | (cp & 0x3FU));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0U | (cp >> 12U));
        out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (cp & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (cp >> 18U));
        out += static_cast<char>(0x80U | ((cp >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((cp >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (cp & 0x3FU));
    }
}

}  // namespace detail

/** `text` between double quotes; \" \\ \t \r \n \0 escaped, other unprintable
 *  characters as \u{hex}, everything else (non-ASCII included) as it is. A byte
 *  that is not part of well-formed UTF-8 is shown as U+FFFD. */
[[nodiscard]] inline std::string debug_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0;
        const std::size_t len = detail::decode_utf8_at(text, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case 0: out += "\\0"; break;
            default:
                if (detail::is_unprintable_code_point(cp)) {
                    detail::append_unicode_escape(out, cp);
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
