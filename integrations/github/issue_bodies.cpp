/*
 * Turns card, product and unit records into fenced JSON text, reads products and units back, and
 * builds card titles and quoted notes. Writing goes from record to to_json to render_issue_body.
 * Reading goes through parse_issue_body into read_record, which hands the object to a RecordReader
 * and a per-type lambda. Failures travel as text in std::expected: a fault in the JSON itself
 * passes through as it is, and a fault in the record gets the type name in front.
 */
#include "integrations/github/issue_bodies.h"

#include "common/text/trim.h"

#include "integrations/github/gh_runner.h"

#include <limits>

namespace parvelo {

namespace {

using nlohmann::json;

constexpr std::string_view fence = "```";
constexpr std::string_view json_fence = "```json";

// An absent value becomes null and not a missing key, so the set of keys does not depend on the
// data.
json optional_text(const std::optional<std::string>& value) {
    return value ? json(*value) : json(nullptr);
}

// Words a wrong value for an error message: 5 gives "integer `5`", 1.5 gives "floating point
// `1.5`". The string case asks for replacement because dump throws on invalid UTF-8 by default.
std::string kind_of(const json& value) {
    if (value.is_number_float()) return "floating point `" + value.dump() + "`";
    if (value.is_number_unsigned()) return "integer `" + value.dump() + "`";
    if (value.is_number_integer()) return "integer `" + value.dump() + "`";
    if (value.is_string()) return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (value.is_boolean()) return "boolean `" + value.dump() + "`";
    if (value.is_null()) return "null";
    if (value.is_array()) return "sequence";
    return "map";
}

/** Reads the members of one record from an object, serde-style: unknown keys
 * ignored, required keys named when missing, wrong kinds described. */
class RecordReader {
public:
    // Only a reference is kept, so the object has to outlive the reader; read_record makes the
    // reader as a temporary while the parsed value is still in scope.
    RecordReader(const json& object) : object_(object) {}

    // The JSON parser stores a whole number without a minus sign as unsigned, so 4294967295 is the
    // largest value accepted. 4294967296 and -1 are integers out of range and give "invalid
    // value", while 1.5 or a string gives "invalid type".
    std::expected<std::uint32_t, std::string> schema_version() const {
        const auto it = object_.find("schema_version");
        if (it == object_.end()) return std::unexpected(std::string("missing field `schema_version`"));
        if (it->is_number_unsigned()) {
            const auto value = it->get<std::uint64_t>();
            if (value <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(value);
            return std::unexpected("invalid value: " + kind_of(*it) + ", expected u32");
        }
        if (it->is_number_integer()) return std::unexpected("invalid value: " + kind_of(*it) + ", expected u32");
        return std::unexpected("invalid type: " + kind_of(*it) + ", expected u32");
    }

    // Null does not count as missing here: it fails as "invalid type: null, expected a string".
    std::expected<std::string, std::string> required_text(const char* key) const {
        const auto it = object_.find(key);
        if (it == object_.end()) return std::unexpected(std::string("missing field `") + key + "`");
        if (!it->is_string()) return std::unexpected("invalid type: " + kind_of(*it) + ", expected a string");
        return it->get<std::string>();
    }

    // A missing key and an explicit null both give an empty optional. Any other kind than a string
    // is an error and is not dropped.
    std::expected<std::optional<std::string>, std::string> optional_text(const char* key) const {
        const auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return std::optional<std::string>();
        if (!it->is_string()) return std::unexpected("invalid type: " + kind_of(*it) + ", expected a string");
        return std::optional<std::string>(it->get<std::string>());
    }

private:
    const json& object_;
};

// The fill function writes into a default-made record and returns the first fault as text. For the
// body "[1]" the object check answers "ProductIssueBody deserialize error: invalid type: sequence,
// expected struct ProductIssueBody" before fill is called.
template <typename Record, typename Fill>
std::expected<Record, std::string> read_record(std::string_view body, std::string_view type_name, Fill fill) {
    auto value = parse_issue_body(body);
    if (!value) return std::unexpected(value.error());
    const std::string prefix = std::string(type_name) + " deserialize error: ";
    if (!value->is_object()) {
        return std::unexpected(prefix + "invalid type: " + kind_of(*value) + ", expected struct " + std::string(type_name));
    }
    Record record;
    if (auto ok = fill(RecordReader(*value), record); !ok) return std::unexpected(prefix + ok.error());
    return record;
}

// Stores a value that was read, or notes its error if none was noted before. On failure the target
// keeps its old value.
template <typename T>
bool take(std::expected<T, std::string> got, T& into, std::string& error) {
    if (!got) {
        if (error.empty()) error = got.error();
        return false;
    }
    into = std::move(*got);
    return true;
}

}  // namespace

// Keys come out sorted because the json type keeps its objects in an ordered map. Text outside
// ASCII stays as it is, and replacement keeps dump from throwing on invalid UTF-8.
std::string render_pretty_json(const nlohmann::json& value) {
    return value.dump(2, ' ', false, json::error_handler_t::replace);
}

// A triple backtick inside a string value survives the way back, since parse_issue_body closes the
// block at the last fence.
std::string render_issue_body(const nlohmann::json& value) {
    std::string out = "```json\n";
    out += render_pretty_json(value);
    out += "\n```";
    return out;
}

nlohmann::json to_json(const CardIssueBody& body) {
    json refs = json::array();
    for (const CardProductRef& ref : body.product_refs) {
        // Inner braces that are all pairs led by a string make a JSON object, so this adds one
        // object per reference and keeps their order.
        refs.push_back(json{{"product_id", ref.product_id}, {"serial_id", optional_text(ref.serial_id)}});
    }
    return json{{"schema_version", body.schema_version},
                {"card_id", body.card_id},
                {"recipient_key", body.recipient_key},
                {"shopify_order_id", optional_text(body.shopify_order_id)},
                {"product_refs", std::move(refs)},
                {"shipment_status", optional_text(body.shipment_status)},
                {"shipment_status_date", optional_text(body.shipment_status_date)}};
}

nlohmann::json to_json(const ProductIssueBody& body) {
    return json{{"schema_version", body.schema_version},
                {"product_id", body.product_id},
                {"image_url", optional_text(body.image_url)},
                {"shopify_product_url", optional_text(body.shopify_product_url)}};
}

nlohmann::json to_json(const ProductUnitIssueBody& body) {
    return json{{"schema_version", body.schema_version},
                {"serial_id", body.serial_id},
                {"product_id", body.product_id},
                {"state", body.state},
                {"assigned_card_id", optional_text(body.assigned_card_id)}};
}

std::string card_issue_body(const CardIssueBody& body) { return render_issue_body(to_json(body)); }

std::expected<nlohmann::json, std::string> parse_issue_body(std::string_view body) {
    const std::string_view trimmed = trim_unicode_space(body);
    std::string_view json_text = trimmed;
    std::string_view rest;
    bool fenced = false;
    // The longer fence is tested first, because text that starts with it also starts with the bare
    // fence and the word json would then stay in front of the data. A capital JSON takes the
    // second branch and ends as a parse error.
    if (trimmed.size() > 6 && trimmed.starts_with(json_fence)) {
        rest = trimmed.substr(json_fence.size());
        fenced = true;
    } else if (trimmed.size() >= 3 && trimmed.starts_with(fence)) {
        rest = trimmed.substr(fence.size());
        fenced = true;
    }
    if (fenced) {
        // The last fence closes the block, so a footer line after it is ignored.
        const std::size_t close = rest.rfind(fence);
        // The opening fence is already cut off, so a lone opening fence ends here. With two blocks
        // the text up to the last fence still holds fences in its middle and fails in the parser.
        if (close == std::string_view::npos) return std::unexpected(std::string("Missing closing ``` fence"));
        json_text = rest.substr(0, close);
    }
    json_text = trim_unicode_space(json_text);
    try {
        return json::parse(json_text);
    } catch (const json::exception& e) {
        return std::unexpected("JSON parse error: " + std::string(e.what()));
    }
}

std::expected<ProductIssueBody, std::string> parse_product_issue_body(std::string_view body) {
    return read_record<ProductIssueBody>(
        body, "ProductIssueBody", [](const RecordReader& in, ProductIssueBody& out) -> std::expected<void, std::string> {
            // take stands left of && so that it runs even after a fault. The first error in field
            // order is the one reported: if schema_version and product_id are both missing, the
            // message names schema_version.
            std::string error;
            bool ok = take(in.schema_version(), out.schema_version, error);
            ok = take(in.required_text("product_id"), out.product_id, error) && ok;
            ok = take(in.optional_text("image_url"), out.image_url, error) && ok;
            ok = take(in.optional_text("shopify_product_url"), out.shopify_product_url, error) && ok;
            if (!ok) return std::unexpected(error);
            return {};
        });
}

std::expected<ProductUnitIssueBody, std::string> parse_product_unit_issue_body(std::string_view body) {
    return read_record<ProductUnitIssueBody>(
        body, "ProductUnitIssueBody",
        [](const RecordReader& in, ProductUnitIssueBody& out) -> std::expected<void, std::string> {
            std::string error;
            bool ok = take(in.schema_version(), out.schema_version, error);
            ok = take(in.required_text("serial_id"), out.serial_id, error) && ok;
            ok = take(in.required_text("product_id"), out.product_id, error) && ok;
            // Any text is accepted as a state; only a missing key or another kind fails.
            ok = take(in.required_text("state"), out.state, error) && ok;
            ok = take(in.optional_text("assigned_card_id"), out.assigned_card_id, error) && ok;
            if (!ok) return std::unexpected(error);
            return {};
        });
}

// For three products P1 to P3, serial S and order 1001 the title is "N - P1 S (+2) [#1001]": the
// count leaves out the product already named. A serial that is present but empty still adds its
// blank.
std::string card_issue_title(std::string_view recipient_name, const std::vector<std::string>& product_names,
                             const std::optional<std::string>& serial, const std::optional<std::string>& order_id) {
    std::string title(recipient_name);
    title += " - ";
    title += product_names.empty() ? std::string("(no products)") : product_names.front();
    if (serial) title += " " + *serial;
    if (product_names.size() > 1) title += " (+" + std::to_string(product_names.size() - 1) + ")";
    if (order_id) title += " [#" + *order_id + "]";
    return title;
}

std::string note_comment_body(std::string_view note) {
    std::string out = "`pv-note`\n\n";
    bool first = true;
    std::size_t start = 0;
    // A closing line feed puts start at the end of the note and ends the loop, so "a\n" gives one
    // quoted line and no empty second one. An empty line in the middle becomes "> __".
    while (start < note.size()) {
        std::size_t end = note.find('\n', start);
        const bool has_newline = end != std::string_view::npos;
        if (!has_newline) end = note.size();
        std::string_view line = note.substr(start, end - start);
        // A carriage return goes only where a line feed follows it; one at the very end of the
        // note stays part of the text.
        if (has_newline && line.ends_with('\r')) line.remove_suffix(1);
        if (!first) out += '\n';
        first = false;
        out += "> _";
        out += line;
        out += '_';
        start = end + 1;
    }
    return out;
}

}  // namespace parvelo
