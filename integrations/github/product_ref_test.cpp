/*
 * Table-driven checks of the reader and writer: texts that must parse with their expected lists,
 * texts that must fail, and exact output followed by round trips. The tables mix texts for the
 * quick scan with near misses that have to reach the full parser, so both routes are held to the
 * same results.
 */
#include "integrations/github/product_ref.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

using Refs = std::vector<ProductRef>;

TEST(ProductRefs, ReadsTheAcceptedForms) {
    // Three of these pass the quick scan: `[]`, the p1/p2 pair and the empty strings. The rest
    // differ by a space, an escape, a key or the array form.
    const std::vector<std::pair<std::string, Refs>> cases = {
        {"[]", {}},
        {" \t\r\n[ ]\n ", {}},
        {R"([{"product_id":"a","serial_id":"s"},{"product_id":"b"}])", {{"a", "s"}, {"b", std::nullopt}}},
        {R"([{"product_id":"a","serial_id":null,"note":{"x":[1]}}])", {{"a", std::nullopt}}},
        {R"([["a","s"],["b",null]])", {{"a", "s"}, {"b", std::nullopt}}},
        {R"([{"product_id":"\u00e9\n"}])", {{"\xC3\xA9\n", std::nullopt}}},
        // the compact form the writer gives, and near variants of it
        {R"([{"product_id":"p1","serial_id":null},{"product_id":"p2","serial_id":"SN-1"}])",
         {{"p1", std::nullopt}, {"p2", "SN-1"}}},
        {R"([{"product_id":"","serial_id":""}])", {{"", ""}}},
        {R"([{"product_id":"a\"b","serial_id":null}])", {{"a\"b", std::nullopt}}},
        {R"([{"serial_id":null,"product_id":"a"}])", {{"a", std::nullopt}}},
        {R"([{"product_id":"a","serial_id":null} ])", {{"a", std::nullopt}}},
    };
    for (const auto& [text, refs] : cases) {
        const auto got = parse_product_refs(text);
        // The streamed part is evaluated only when the assertion fails, so `error()` is not called
        // on a result that holds a value.
        ASSERT_TRUE(got.has_value()) << text << ": " << got.error();
        EXPECT_EQ(*got, refs) << text;
    }
}

TEST(ProductRefs, AnyFaultRejectsTheWholeText) {
    // A good first element doesn't save a list with a bad second one, and a repeated unknown key
    // counts as a fault. The last two use ordinary literals because raw strings don't process `\x`
    // escapes.
    const std::vector<std::string> cases = {
        "",
        "{}",
        R"([{"product_id":"a"},{"serial_id":"s"}])",
        R"([{"product_id":5}])",
        R"([{"product_id":"a","serial_id":1}])",
        R"([{"product_id":"a","product_id":"b"}])",
        R"([{"product_id":"a","x":1,"x":2}])",
        R"([["a"]])",
        R"([["a","s","t"]])",
        R"([[1,null]])",
        R"([7])",
        "[] []",
        "[]x",
        R"([{"product_id":"a","serial_id":null}]x)",
        R"([{"product_id":"a","serial_id":null},])",
        R"([{"product_id":"a","serial_id":null})",
        R"([{"product_id":"a","serial_id":nul}])",
        R"([{"product_id":"a)",
        "[{\"product_id\":\"a\x01\",\"serial_id\":null}]",
        "[{\"product_id\":\"\xC3\",\"serial_id\":null}]",
    };
    for (const auto& text : cases) {
        EXPECT_FALSE(parse_product_refs(text).has_value()) << text;
        EXPECT_FALSE(parse_card_product_refs(text).has_value()) << text;
    }
}

TEST(ProductRefs, WritesCompactWithSerialAlwaysPresent) {
    EXPECT_EQ(format_product_refs({}), "[]");
    EXPECT_EQ(format_product_refs({{"a", std::nullopt}, {"b\"\\\n\x01\xC3\xA9", "s"}}),
              R"([{"product_id":"a","serial_id":null},{"product_id":"b\"\\\n\u0001)"
              "\xC3\xA9"
              R"(","serial_id":"s"}])");
    const Refs refs = {{"p1", std::nullopt}, {"p2", "SN-1"}};
    // Comparing the result directly with a list is true only if parsing succeeded and the values
    // match.
    EXPECT_EQ(parse_product_refs(format_product_refs(refs)), refs);
    const std::vector<CardProductRef> card_refs = {{"p1", "SN-1"}};
    EXPECT_EQ(parse_card_product_refs(format_card_product_refs(card_refs)), card_refs);
}

}  // namespace
}  // namespace parvelo
