/*
 * Converts between JSON text and lists of product and serial pairs. Reading first tries a scan
 * that accepts one exact layout, and falls back to a full JSON parse, which is where error texts
 * are made. Both routes yield `RefFields`, which the templates at the end turn into either public
 * type; writing passes through `RefFields` the other way.
 */
#include "integrations/github/product_ref.h"

#include <nlohmann/json.hpp>

#include <set>

namespace parvelo {

namespace {

using nlohmann::json;

// Neutral form that lets both public types share one reader and one writer. A missing serial is
// nullopt, which stays distinct from an empty string.
struct RefFields {
    std::string product_id;
    std::optional<std::string> serial_id;
};

// Two levels of result: the outer one fails on a wrong type, the inner one is nullopt for JSON
// null. `index` only serves the error text.
std::expected<std::optional<std::string>, std::string> read_serial(const json& value, std::size_t index) {
    if (value.is_null()) return std::optional<std::string>();
    if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
    return std::unexpected("invalid type for serial_id at index " + std::to_string(index) + ": " +
                           std::string(value.type_name()));
}

// Reads `"text"` made only of printable ASCII without quote or backslash (so
// the JSON reader would give the same bytes); false for anything else.
bool read_plain_string(std::string_view text, std::size_t& at, std::string& out) {
    if (at >= text.size() || text[at] != '"') return false;
    // With `"p1",` and `at` 0, `start` is 1, the loop stops at the closing quote at 3, `out`
    // becomes `p1` and `at` ends at 4, just past the quote.
    const std::size_t start = ++at;
    for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '"') break;
        if (c < 0x20 || c >= 0x7f || c == '\\') return false;
    }
    if (at >= text.size()) return false;
    out.assign(text.substr(start, at - start));
    ++at;
    return true;
}

// Moves `at` only on a match, so after a failure another literal can be tried at the same place.
// `at` must not exceed the text size, or `substr` throws; at the very end it yields an empty view,
// which simply doesn't match.
bool read_literal(std::string_view text, std::size_t& at, std::string_view literal) {
    if (text.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

// The compact form `format_refs` writes, which is what the store holds for
// nearly every card: read without building a JSON document. Any other text
// (spaces, escapes, other key orders, non-ASCII) goes to the full reader.
std::optional<std::vector<RefFields>> parse_compact_refs(std::string_view text) {
    // A nullopt from here means "not this layout", not "invalid"; the full reader decides that.
    std::vector<RefFields> refs;
    std::size_t at = 0;
    if (!read_literal(text, at, "[")) return std::nullopt;
    if (read_literal(text, at, "]")) return at == text.size() ? std::optional(std::move(refs)) : std::nullopt;
    while (true) {
        RefFields ref;
        if (!read_literal(text, at, "{\"product_id\":") || !read_plain_string(text, at, ref.product_id) ||
            !read_literal(text, at, ",\"serial_id\":")) {
            return std::nullopt;
        }
        // A serial whose text is the word null starts with a quote, so it doesn't match here and
        // is read as a string.
        if (!read_literal(text, at, "null")) {
            std::string serial;
            if (!read_plain_string(text, at, serial)) return std::nullopt;
            ref.serial_id = std::move(serial);
        }
        if (!read_literal(text, at, "}")) return std::nullopt;
        refs.push_back(std::move(ref));
        if (read_literal(text, at, "]")) break;
        // After a comma the loop demands another object, so a trailing comma as in `},]` ends in
        // nullopt.
        if (!read_literal(text, at, ",")) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    return refs;
}

std::expected<std::vector<RefFields>, std::string> parse_refs(std::string_view text) {
    // The scan fixes the keys and their order, so a text it accepts can't hold a repeated key and
    // needs none of the checks below.
    if (auto compact = parse_compact_refs(text)) return std::move(*compact);
    // The reader keeps the last of two equal keys; here a repeated key is an
    // error, so the parse watches the keys of every open object.
    std::vector<std::set<std::string>> open_objects;
    // Returning false from the callback would discard a value instead of stopping the parse, so a
    // repeat is noted here and reported afterwards.
    bool duplicate = false;
    const json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
        // One key set per open object: in `{"a":1,"b":{"a":2}}` the inner `a` lands in a fresh set
        // and is no repeat, while `{"a":1,"a":2}` fails the second insert. Objects nested under
        // unknown keys are watched too.
        switch (event) {
            case json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case json::parse_event_t::object_end:
                if (!open_objects.empty()) open_objects.pop_back();
                break;
            case json::parse_event_t::key:
                if (!open_objects.empty() && parsed.is_string() &&
                    !open_objects.back().insert(parsed.get<std::string>()).second) {
                    duplicate = true;
                }
                break;
            default: break;
        }
        return true;
    };
    json value;
    try {
        // Throws on bad syntax, on trailing text and on invalid UTF-8; the catch turns that into
        // the error result.
        value = json::parse(text, watch);
    } catch (const json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (duplicate) return std::unexpected(std::string("duplicate key in a product reference"));
    if (!value.is_array()) return std::unexpected("expected an array, found " + std::string(value.type_name()));

    std::vector<RefFields> refs;
    refs.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const json& element = value[i];
        RefFields ref;
        if (element.is_object()) {
            const auto id = element.find("product_id");
            if (id == element.end()) return std::unexpected("missing field `product_id` at index " + std::to_string(i));
            if (!id->is_string()) {
                return std::unexpected("invalid type for product_id at index " + std::to_string(i) + ": " +
                                       std::string(id->type_name()));
            }
            ref.product_id = id->get<std::string>();
            // An absent serial means the same as null, whereas an absent product_id is an error.
            if (const auto serial = element.find("serial_id"); serial != element.end()) {
                auto read = read_serial(*serial, i);
                if (!read) return std::unexpected(read.error());
                ref.serial_id = std::move(*read);
            }
        } else if (element.is_array()) {
            // The array form has no optional part: `["a"]` is refused and `["a",null]` is the way
            // to leave out the serial.
            if (element.size() != 2) {
                return std::unexpected("expected an array of 2 values at index " + std::to_string(i) + ", found " +
                                       std::to_string(element.size()));
            }
            if (!element[0].is_string()) {
                return std::unexpected("invalid type for product_id at index " + std::to_string(i) + ": " +
                                       std::string(element[0].type_name()));
            }
            ref.product_id = element[0].get<std::string>();
            auto read = read_serial(element[1], i);
            if (!read) return std::unexpected(read.error());
            ref.serial_id = std::move(*read);
        } else {
            return std::unexpected("invalid type at index " + std::to_string(i) + ": " +
                                   std::string(element.type_name()));
        }
        refs.push_back(std::move(ref));
    }
    return refs;
}

std::string format_refs(const std::vector<RefFields>& refs) {
    json array = json::array();
    for (const RefFields& ref : refs) {
        // Keys of an object come out in byte order: "product_id" before "serial_id".
        array.push_back(json{{"product_id", ref.product_id},
                             {"serial_id", ref.serial_id ? json(*ref.serial_id) : json(nullptr)}});
    }
    // -1 gives output without whitespace, false leaves UTF-8 unescaped, and `replace` writes
    // U+FFFD for invalid bytes where the default handler would throw. A change of spacing or key
    // order here would send every non-empty list past the quick scan into the full parse.
    return array.dump(-1, ' ', false, json::error_handler_t::replace);
}

// `Ref` must be an aggregate with the product id first and the serial second, since the fields are
// filled by position.
template <typename Ref>
std::expected<std::vector<Ref>, std::string> parse_as(std::string_view text) {
    auto fields = parse_refs(text);
    if (!fields) return std::unexpected(fields.error());
    std::vector<Ref> refs;
    refs.reserve(fields->size());
    for (RefFields& f : *fields) refs.push_back(Ref{std::move(f.product_id), std::move(f.serial_id)});
    return refs;
}

template <typename Ref>
std::string format_as(const std::vector<Ref>& refs) {
    std::vector<RefFields> fields;
    fields.reserve(refs.size());
    for (const Ref& r : refs) fields.push_back(RefFields{r.product_id, r.serial_id});
    return format_refs(fields);
}

}  // namespace

std::expected<std::vector<ProductRef>, std::string> parse_product_refs(std::string_view text) {
    return parse_as<ProductRef>(text);
}

std::expected<std::vector<CardProductRef>, std::string> parse_card_product_refs(std::string_view text) {
    return parse_as<CardProductRef>(text);
}

std::string format_product_refs(const std::vector<ProductRef>& refs) { return format_as(refs); }

std::string format_card_product_refs(const std::vector<CardProductRef>& refs) { return format_as(refs); }

}  // namespace parvelo
