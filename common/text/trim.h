#pragma once
/** White space removed at both ends of a text. */
#include <string_view>

namespace parvelo {

/** Unicode white space (the White_Space property: ASCII blanks, U+0085, U+00A0,
 *  U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000) trimmed
 *  from both ends of UTF-8 text; bytes that are not well-formed stay. */
[[nodiscard]] std::string_view trim_unicode_space(std::string_view text);

/** The ASCII blanks " \t\n\r\f\v" trimmed from both ends, for protocol and
 *  shop fields where only those count. */
[[nodiscard]] std::string_view trim_ascii_space(std::string_view text);

}  // namespace parvelo
