/*
 * Pins the text helpers byte for byte: UTF-8 decoding and encoding, lower-casing, trimming,
 * decimal parsing and debug quoting. Non-ASCII input is spelled as hex escapes, so the expected
 * bytes do not depend on how an editor saves the source. Some tables are walked in a loop that
 * streams the input into the failure message, which is how a failing row is found. Lower-casing
 * and quoting are parameterized instead, so each of their rows runs as a test of its own.
 */
#include "common/text/case.h"
#include "common/text/debug_quote.h"
#include "common/text/decimal.h"
#include "common/text/trim.h"
#include "common/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace parvelo {
namespace {

using ::testing::TestWithParam;
using ::testing::ValuesIn;

// ---------------------------------------------------------------- UTF-8

TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRest) {
    struct Case {
        std::string bytes;
        std::size_t length;
        std::uint32_t code_point;
    };
    // The four well-formed rows cover one sequence length each; 0xC3 0xA9, for instance, gives
    // (0x03 << 6) | 0x29 = 0xE9. A length of 0 marks bytes that must be refused.
    const std::vector<Case> cases = {
        {"A", 1, 0x41},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC0\xAF", 0, 0},          // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate
        {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xC3", 0, 0},              // cut short
        {"\x80", 0, 0},              // stray continuation byte
    };
    for (const auto& c : cases) {
        std::uint32_t cp = 0;
        const std::size_t length = decode_utf8_at(c.bytes, 0, cp);
        EXPECT_EQ(length, c.length) << c.bytes;
        // The code point of a refused row is only a filler, so what the decoder leaves in `cp`
        // after a refusal is not pinned here.
        if (c.length != 0) {
            EXPECT_EQ(cp, c.code_point) << c.bytes;
        }
    }
}

TEST(Utf8, EncodesEveryLengthBackToTheSameBytes) {
    for (const std::string text : {"A", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        std::uint32_t cp = 0;
        // An assertion rather than an expectation: without a full decode, `cp` would hold nothing
        // worth encoding, and the comparison below would only add noise.
        ASSERT_EQ(decode_utf8_at(text, 0, cp), text.size());
        std::string out;
        append_utf8(out, cp);
        EXPECT_EQ(out, text);
    }
}

TEST(Utf8, ValidOnlyWhenEverySequenceIsWellFormed) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("caf\xE9"));  // Latin-1
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
    // The first two bytes of a three-byte sequence: valid text before a cut does not make the
    // whole valid.
    EXPECT_FALSE(is_valid_utf8("ok\xE2\x82"));
}

struct DecodeCase {
    std::string bytes;
    std::string text;
};

TEST(Utf8, InvalidUtf8BecomesReplacementCharacters) {
    // One replacement character stands for one bad byte, so the three bytes of the encoded
    // surrogate become three of them. The literal after 0xFF is split because a hex escape takes
    // in every hex digit that follows, and the b would become part of it.
    const std::vector<DecodeCase> cases = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_utf8_lossy(c.bytes), c.text) << c.bytes;
}

// ---------------------------------------------------------------- case

struct LowerCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there, such as ASCII letters and digits.
    const char* name;
    std::string in;
    std::string out;
};

class UnicodeLower : public TestWithParam<LowerCase> {};

TEST_P(UnicodeLower, UsesTheFullMapping) { EXPECT_EQ(unicode_lower(GetParam().in), GetParam().out); }

// The sigma rows cover both neighbours. In the first word of GreekSigmaInWords the opening sigma
// has no letter before it and becomes U+03C3, while the closing one follows a letter and meets a
// space, so it becomes U+03C2. KelvinSign shrinks from three bytes to one and DottedCapitalI grows
// from two to three, so output length may differ from input length. The last two rows keep
// undecodable bytes while the letters beside them are still lowered.
INSTANTIATE_TEST_SUITE_P(
    Texts, UnicodeLower,
    ValuesIn(std::vector<LowerCase>{
        {"Empty", "", ""},
        {"Ascii", "ABC xyz 123", "abc xyz 123"},
        {"AsciiName", "Ana_Lee.99", "ana_lee.99"},
        {"Latin1", "\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},                  // ÀÉÎ
        {"Umlauts", "\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC"},                 // ÄÖÜ
        {"LatinWords", "\xC3\x89MILE Zola", "\xC3\xA9mile zola"},                            // ÉMILE Zola
        {"DottedCapitalI", "\xC4\xB0", "i\xCC\x87"},                                         // İ
        {"GreekFinalSigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ
        {"GreekSigmaInWords", "\xCE\xA3\xCE\x91\xCE\xA3 \xCE\x9C\xCE\x91\xCE\xA3",
         "\xCF\x83\xCE\xB1\xCF\x82 \xCE\xBC\xCE\xB1\xCF\x82"},                               // ΣΑΣ ΜΑΣ
        {"GreekSigmaFirst", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                         // ΣΑ
        {"LoneSigma", "\xCE\xA3", "\xCF\x83"},                                               // Σ is not word-final
        {"Cyrillic", "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
         "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},                                // МОСКВА
        {"KelvinSign", "\xE2\x84\xAA", "k"},
        {"NoLowerCase", "\xC3\x9F\xE2\x82\xAC\xE6\x97\xA5", "\xC3\x9F\xE2\x82\xAC\xE6\x97\xA5"},  // ß € 日
        {"BeyondTheBmp", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                            // DESERET CAPITAL LONG I
        {"StrayByteKept", "a\xFF" "B", "a\xFF" "b"},
        {"CutSequenceKept", "\xC3\x89\xC3", "\xC3\xA9\xC3"},
    }),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(AsciiLower, LowersOnlyAsciiLetters) {
    EXPECT_EQ(ascii_lower("Link: HTTPS://Shop.EXAMPLE"), "link: https://shop.example");
    // Bytes from 0x80 up pass through untouched, so multi-byte letters keep their case and their
    // encoding.
    EXPECT_EQ(ascii_lower("\xC3\x89I\xC4\xB0"), "\xC3\x89i\xC4\xB0");  // ÉIİ: only the I
    EXPECT_EQ(ascii_lower(""), "");
}

// ---------------------------------------------------------------- trimming

TEST(Trim, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim_unicode_space(" \t\n x y \r\n"), "x y");
    // No-break space and ideographic space in front, line separator behind: white space of two and
    // three bytes has to go as whole sequences.
    EXPECT_EQ(trim_unicode_space("\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8"), "x");
    EXPECT_EQ(trim_unicode_space("\xE2\x80\x83x\xC2\xA0"), "x");  // em space and no-break space
    EXPECT_EQ(trim_unicode_space("  a b \t"), "a b");
    EXPECT_EQ(trim_unicode_space("   "), "");
    EXPECT_EQ(trim_unicode_space("\xC3\xA9"), "\xC3\xA9");
    // A byte that does not decode is not white space, so trimming stops at it and keeps it.
    EXPECT_EQ(trim_unicode_space(" \xFF "), "\xFF");
}

TEST(Trim, TrimsOnlyAsciiBlanks) {
    EXPECT_EQ(trim_ascii_space(" \t\r\n\f\vAna Lee \n"), "Ana Lee");
    // The same no-break space that the Unicode trim removes has to survive here.
    EXPECT_EQ(trim_ascii_space("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    EXPECT_EQ(trim_ascii_space(" \t "), "");
    EXPECT_EQ(trim_ascii_space(""), "");
}

// ---------------------------------------------------------------- decimals

TEST(ParseDecimal, ReadsSignedDecimalsWithinSixtyFourBits) {
    // The rows on either side of each 64-bit limit matter most: the lowest value has no positive
    // counterpart, so a parser that read the digits first and negated afterwards would fail on it.
    // Leading blanks and exponents count as invalid digits; nothing is skipped or cut off.
    const std::vector<std::pair<std::string, std::expected<std::int64_t, std::string>>> cases = {
        {"0", 0},
        {"+5", 5},
        {"-5", -5},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::unexpected("number too large to fit in target type")},
        {"-9223372036854775809", std::unexpected("number too small to fit in target type")},
        {"", std::unexpected("cannot parse integer from empty string")},
        {"+", std::unexpected("invalid digit found in string")},
        {" 1", std::unexpected("invalid digit found in string")},
        {"1e3", std::unexpected("invalid digit found in string")},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_decimal_i64(text), expected) << text;
}

TEST(AsciiDigits, OnlyANonEmptyRunOfAsciiDigits) {
    // The last text is 2 to the power of 64: the check looks at form alone, so passing it does not
    // mean that the number fits in 64 bits. Leading zeros are accepted too.
    for (const char* digits : {"0", "0012", "18446744073709551616"}) EXPECT_TRUE(is_ascii_digits(digits)) << digits;
    // The last text is U+0663, a digit in Unicode but not in ASCII.
    for (const char* other : {"", "+1", "-1", " 1", "1 ", "1.5", "1e3", "\xd9\xa3"}) {
        EXPECT_FALSE(is_ascii_digits(other)) << other;
    }
}

// ---------------------------------------------------------------- debug quoting

struct QuoteCase {
    std::string in;
    std::string out;
};

class DebugQuote : public TestWithParam<QuoteCase> {};

TEST_P(DebugQuote, EscapesWhatWouldBreakALine) { EXPECT_EQ(debug_quote(GetParam().in), GetParam().out); }

// No name generator is given, so GoogleTest numbers these rows by position, and inserting one in
// the middle renumbers those after it. Expected texts that contain raw bytes use ordinary
// literals, since a raw literal would keep a hex escape as plain characters. The last row passes
// its length of 3 because a string built from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(Texts, DebugQuote,
                         ValuesIn(std::vector<QuoteCase>{
                             {"plain", R"("plain")"},
                             {"", R"("")"},
                             {"q\"b\\", R"("q\"b\\")"},
                             {"t\tr\rn\n", R"("t\tr\rn\n")"},
                             {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
                             {"a\"b\\c\n\x01", "\"a\\\"b\\\\c\\n\\u{1}\""},
                             {"\xC2\x85", R"("\u{85}")"},
                             {"caf\xC3\xA9 \xE2\x9C\x93", "\"caf\xC3\xA9 \xE2\x9C\x93\""},
                             {"zw\xE2\x80\x8B", R"("zw\u{200b}")"},
                             {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
                             {std::string("a\0b", 3), R"("a\0b")"},
                         }));

}  // namespace
}  // namespace parvelo
