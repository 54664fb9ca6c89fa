#pragma once
/** Decimal numbers as the program reads them from `gh` output and stored stamps. */
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace parvelo {

/** True for a non-empty text of ASCII digits only: no sign, no blanks. */
[[nodiscard]] bool is_ascii_digits(std::string_view text);

/** "+12", "-3", "42": an optional sign and ASCII digits, within 64 bits. The error is
 * "cannot parse integer from empty string", "invalid digit found in string",
 * "number too large to fit in target type" or "number too small to fit in target type". */
[[nodiscard]] std::expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text);

}  // namespace parvelo
