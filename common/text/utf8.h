#pragma once
/** Reading and writing UTF-8, the encoding of every text the program holds. */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parvelo {

/** Length of the well-formed UTF-8 sequence at `text[i]` and its code point;
 *  0 when the bytes there are not well-formed (overlong forms, surrogates and
 *  values beyond U+10FFFF included). */
[[nodiscard]] inline std::size_t decode_utf8_at(std::string_view text, std::size_t i, std::uint32_t& cp) {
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

/** True when every sequence in `text` is well-formed UTF-8, so that a file in a
 *  legacy code page is refused rather than half-read. */
[[nodiscard]] bool is_valid_utf8(std::string_view text);

/** Bytes read as UTF-8, every byte that is not part of a well-formed sequence
 *  replaced by U+FFFD. */
[[nodiscard]] std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace parvelo
