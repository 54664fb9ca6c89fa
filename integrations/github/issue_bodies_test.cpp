/*
 * Pins the exact text of issue bodies, titles and notes, and the way bodies are read back.
 * Rendering is compared byte for byte, and products and units are also sent through render and
 * parse to show that nothing is lost. Error tests mostly compare only the start of a message,
 * since the rest may be the JSON library's own wording.
 */
#include "integrations/github/issue_bodies.h"

#include <gtest/gtest.h>

namespace parvelo {
namespace {

using nlohmann::json;

// The record is built with schema_version first, yet the text shows the keys sorted. The second
// reference has no serial and the date is unset, so both show as null instead of vanishing.
TEST(IssueBodies, CardBodyRendersEveryKeyInByteOrderInsideTheFence) {
    CardIssueBody body;
    body.card_id = "ann";
    body.recipient_key = "ann";
    body.shopify_order_id = "1001";
    body.product_refs = {{"p1", "SN-1"}, {"p2", std::nullopt}};
    body.shipment_status = "Shipped";
    EXPECT_EQ(card_issue_body(body),
              "```json\n"
              "{\n"
              "  \"card_id\": \"ann\",\n"
              "  \"product_refs\": [\n"
              "    {\n"
              "      \"product_id\": \"p1\",\n"
              "      \"serial_id\": \"SN-1\"\n"
              "    },\n"
              "    {\n"
              "      \"product_id\": \"p2\",\n"
              "      \"serial_id\": null\n"
              "    }\n"
              "  ],\n"
              "  \"recipient_key\": \"ann\",\n"
              "  \"schema_version\": 1,\n"
              "  \"shipment_status\": \"Shipped\",\n"
              "  \"shipment_status_date\": null,\n"
              "  \"shopify_order_id\": \"1001\"\n"
              "}\n"
              "```");
}

TEST(IssueBodies, RenderingEscapesStringsAndKeepsEmptyContainersOnOneLine) {
    const json value = {{"s", "q\" b\\ /\n\t\b\f\r\x01 \xC3\xA9"}, {"a", json::array()}, {"o", json::object()}};
    EXPECT_EQ(render_issue_body(value),
              "```json\n{\n  \"a\": [],\n  \"o\": {},\n  \"s\": \"q\\\" b\\\\ /\\n\\t\\b\\f\\r\\u0001 \xC3\xA9\"\n}\n```");
    // A card with no values set still writes its product list as [] and its order as null, so a
    // reader finds the keys either way.
    CardIssueBody empty;
    const json parsed = *parse_issue_body(card_issue_body(empty));
    EXPECT_EQ(parsed["product_refs"], json::array());
    EXPECT_TRUE(parsed["shopify_order_id"].is_null());
}

// One body with what parsing it should give: the JSON value, or the start of the error text.
struct ParseCase {
    std::string name;
    std::string body;
    std::expected<json, std::string> result;  // error: the expected prefix
};

TEST(IssueBodies, ParseAcceptsFencedAndBareBodiesAndNamesEachFault) {
    // The faults fall into two groups. A block that is never closed gives the fence message, while
    // an empty block, two blocks, a capital JSON word and text before the fence all get as far as
    // the JSON parser and fail there.
    const std::vector<ParseCase> cases = {
        {"fenced", "```json\n{\"a\": 1}\n```", json{{"a", 1}}},
        {"fenced_with_footer", "  ```json\n{\"a\": 1}\n```\nsent by a bot\n", json{{"a", 1}}},
        {"bare_fence", "```\n[1]\n```", json::array({1})},
        {"bare_json", "\n{\"a\": 2}\n", json{{"a", 2}}},
        {"duplicate_key_keeps_last", "{\"a\": 1, \"a\": 3}", json{{"a", 3}}},
        {"only_opening_fence", "```json", std::unexpected("Missing closing ``` fence")},
        {"bare_fence_without_close", "```\n{}", std::unexpected("Missing closing ``` fence")},
        {"empty_block", "```json```", std::unexpected("JSON parse error: ")},
        {"two_blocks", "```json\n{}\n```\n```json\n{}\n```", std::unexpected("JSON parse error: ")},
        {"capital_json_word", "```JSON\n{}\n```", std::unexpected("JSON parse error: ")},
        {"text_before_fence", "hi\n```json\n{}\n```", std::unexpected("JSON parse error: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = parse_issue_body(c.body);
        // An expected tests true when it holds a value, so this picks between the success and the
        // error check.
        if (c.result) {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(*got, *c.result);
        } else {
            ASSERT_FALSE(got.has_value());
            EXPECT_TRUE(got.error().starts_with(c.result.error())) << got.error();
        }
    }
}

TEST(IssueBodies, ProductBodyRoundTripsAndReadsOptionalValues) {
    // The values are given by position, so the order of the struct's fields matters here.
    const ProductIssueBody body{1, "9b2f5a9e-0000-4000-8000-000000000001", "https://img/x.jpg", std::nullopt};
    const auto fenced = parse_product_issue_body(render_issue_body(to_json(body)));
    ASSERT_TRUE(fenced.has_value()) << fenced.error();
    EXPECT_EQ(*fenced, body);
    // The same record without a fence has to read back equal, as both forms occur in issue bodies.
    const auto bare = parse_product_issue_body(render_pretty_json(to_json(body)));
    ASSERT_TRUE(bare.has_value()) << bare.error();
    EXPECT_EQ(*bare, body);

    const auto minimal = parse_product_issue_body(R"({"schema_version": 2, "product_id": "p", "extra": true})");
    ASSERT_TRUE(minimal.has_value()) << minimal.error();
    // The extra parentheses keep the macro from splitting the braced list at its commas. The
    // unknown key is ignored and the two missing keys read as empty.
    EXPECT_EQ(*minimal, (ProductIssueBody{2, "p", std::nullopt, std::nullopt}));
}

TEST(IssueBodies, RecordsThatDoNotFitFailWithTheirDeserializeText) {
    // The version cases surround the range of an unsigned 32-bit number: -1 lies below it,
    // 4294967296 is one above the largest value, and 1.5 is no integer at all. "[1]" is valid JSON
    // and fails only because it is not an object.
    const std::vector<std::pair<std::string, std::string>> product_cases = {
        {R"({"product_id": "p"})", "ProductIssueBody deserialize error: missing field `schema_version`"},
        {R"({"schema_version": -1, "product_id": "p"})", "ProductIssueBody deserialize error: invalid value: integer `-1`"},
        {R"({"schema_version": 1.5, "product_id": "p"})", "ProductIssueBody deserialize error: invalid type: floating point"},
        {R"({"schema_version": 4294967296, "product_id": "p"})", "ProductIssueBody deserialize error: invalid value"},
        {R"({"schema_version": 1, "product_id": 5})", "ProductIssueBody deserialize error: invalid type: integer `5`"},
        {R"({"schema_version": 1, "product_id": "p", "image_url": 3})", "ProductIssueBody deserialize error: invalid type"},
        {"[1]", "ProductIssueBody deserialize error: invalid type: sequence, expected struct ProductIssueBody"},
    };
    for (const auto& [body, prefix] : product_cases) {
        const auto got = parse_product_issue_body(body);
        ASSERT_FALSE(got.has_value()) << body;
        EXPECT_TRUE(got.error().starts_with(prefix)) << got.error();
    }
    const auto no_state = parse_product_unit_issue_body(R"({"schema_version": 1, "serial_id": "s", "product_id": "p"})");
    ASSERT_FALSE(no_state.has_value());
    EXPECT_EQ(no_state.error(), "ProductUnitIssueBody deserialize error: missing field `state`");
    // A JSON string parses well, so this reaches the object check and not the parse error.
    const auto not_object = parse_product_unit_issue_body("\"x\"");
    ASSERT_FALSE(not_object.has_value());
    EXPECT_NE(not_object.error().find("expected struct ProductUnitIssueBody"), std::string::npos);
}

TEST(IssueBodies, UnitBodyRoundTrips) {
    // One unit without a card and one with, so that both null and text make the round trip.
    for (const ProductUnitIssueBody& body : {ProductUnitIssueBody{1, "SN-1", "p", "Created", std::nullopt},
                                             ProductUnitIssueBody{1, "SN-2", "p", "Assigned", "ann"}}) {
        const std::string text = render_issue_body(to_json(body));
        const auto got = parse_product_unit_issue_body(text);
        ASSERT_TRUE(got.has_value()) << got.error();
        EXPECT_EQ(*got, body);
    }
    EXPECT_EQ(render_pretty_json(to_json(ProductUnitIssueBody{1, "s", "p", "Created", std::nullopt})),
              "{\n  \"assigned_card_id\": null,\n  \"product_id\": \"p\",\n  \"schema_version\": 1,\n"
              "  \"serial_id\": \"s\",\n  \"state\": \"Created\"\n}");
}

// The inputs of one title, apart from the fixed name "N", and the title they should give.
struct TitleCase {
    std::vector<std::string> products;
    std::optional<std::string> serial;
    std::optional<std::string> order;
    std::string title;
};

TEST(IssueBodies, CardIssueTitles) {
    // The fourth row has a serial that is present but empty, which is not the same as none: its
    // blank is still added and the title ends in one. The count in brackets appears from two
    // products on.
    const std::vector<TitleCase> cases = {
        {{"P1", "P2", "P3"}, "S", "1001", "N - P1 S (+2) [#1001]"},
        {{}, std::nullopt, std::nullopt, "N - (no products)"},
        {{"P1"}, std::nullopt, "7", "N - P1 [#7]"},
        {{"P1"}, "", std::nullopt, "N - P1 "},
        {{"P1", "P2"}, std::nullopt, std::nullopt, "N - P1 (+1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(card_issue_title("N", c.products, c.serial, c.order), c.title);
}

TEST(IssueBodies, NoteCommentsQuoteEveryLine) {
    // An empty note gives the heading alone. A closing line feed adds no line, an empty line
    // between two others is kept, and blanks are not trimmed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "`pv-note`\n\n"},
        {"a\nb", "`pv-note`\n\n> _a_\n> _b_"},
        {"a\r\nb\n", "`pv-note`\n\n> _a_\n> _b_"},
        {"   ", "`pv-note`\n\n> _   _"},
        {"a\n\nb", "`pv-note`\n\n> _a_\n> __\n> _b_"},
    };
    for (const auto& [note, comment] : cases) EXPECT_EQ(note_comment_body(note), comment) << note;
}

}  // namespace
}  // namespace parvelo
