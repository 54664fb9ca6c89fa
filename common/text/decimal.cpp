/*
 * Checks and parses decimal text by hand, telling an overflow apart from a malformed number.
 * Parsing needs no wider type, since each step is checked against the 64-bit limits before it is
 * taken.
 */
#include "common/text/decimal.h"

#include <algorithm>
#include <limits>

namespace parvelo {

bool is_ascii_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<std::int64_t, std::string> parse_decimal_i64(std::string_view text) {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    bool negative = false;
    std::size_t i = 0;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
        if (text.size() == 1) return std::unexpected("invalid digit found in string");
    }
    // Accumulate toward the sign so the most negative value fits too.
    std::int64_t value = 0;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        // Later characters are still checked: twenty nines followed by an x report an invalid
        // digit, not a number too large.
        if (overflow) continue;
        const int digit = c - '0';
        if (negative) {
            // Tested before multiplying, as signed overflow is undefined. With value at
            // -922337203685477580, digit 8 gives exactly that bound and passes, while 9 gives
            // -922337203685477579 and counts as overflow.
            if (value < (min + digit) / 10) {
                overflow = true;
                continue;
            }
            value = value * 10 - digit;
        } else {
            if (value > (max - digit) / 10) {
                overflow = true;
                continue;
            }
            value = value * 10 + digit;
        }
    }
    if (overflow) {
        return std::unexpected(negative ? "number too small to fit in target type" : "number too large to fit in target type");
    }
    return value;
}

}  // namespace parvelo
