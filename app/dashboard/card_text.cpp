/*
 * Turns stored card values into the short texts, colours and links that a card shows. The
 * functions keep nothing between calls, apart from the fixed list of chip labels, so they can be
 * called in any order. upper_text, note_preview and badge_initials first test for pure ASCII and
 * then work on the bytes directly; other text goes through QString, where a character may take two
 * UTF-16 units. Both routes must agree on what a blank and a character are, so a rule changed in
 * one has to be changed in the other.
 */
#include "app/dashboard/card_text.h"

#include "common/text/case.h"

#include <QString>

#include <algorithm>

namespace parvelo {
namespace {

QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_std(const QString& text) { return text.toUtf8().toStdString(); }

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: there the byte 0xC3 is -61 and would pass as below
    // 0x80.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// What QChar::isSpace holds for an ASCII character: the blank and the five
// controls from tab to carriage return.
bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the byte count from the high bits of the lead byte: 0xC3 (1100 0011) gives 2. A byte that
// cannot lead, such as 0x80, counts as 1, so the result is never 0.
std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::string upper_text(std::string_view text) {
    if (is_ascii(text)) {
        std::string upper(text);
        for (auto& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return upper;
    }
    // Full case mapping can lengthen a text, as "ß" becomes "SS", so the result may have more
    // characters than the input.
    return to_std(to_qstring(text).toUpper());
}

// Texts that differ in case alone are equal here: neither is less, and a sort sees them as ties.
bool less_ignoring_case(std::string_view a, std::string_view b) { return unicode_lower(a) < unicode_lower(b); }

std::string latest_note_text(const std::vector<Note>& notes) {
    return notes.empty() ? std::string() : notes.back().content;
}

std::pair<std::string, bool> note_preview(const std::vector<Note>& notes) {
    if (notes.empty()) return {"Missing", true};
    // The store lists a card's notes as they were stored: the last one is
    // what the user wrote most recently, and what the card must show.
    const std::string& content = notes.back().content;
    if (is_ascii(content)) {
        // Qt's simplification done in place, where every byte is one
        // character: a run of blanks becomes one, none at either end.
        std::string ascii_words;
        bool blank_before = false;
        for (const char c : content) {
            if (is_ascii_space(c)) {
                // The blank is noted here and written just before the next word. Blanks at the
                // front leave the flag false, and blanks at the end set it with no word to follow,
                // so neither reaches the preview.
                blank_before = !ascii_words.empty();
                continue;
            }
            if (blank_before) ascii_words += ' ';
            blank_before = false;
            ascii_words += c;
            // Past 80 the text is sure to be cut, so the rest need not be read. The size is then
            // 81, or 82 when a blank and a character were added together to 80.
            if (ascii_words.size() > 80) break;
        }
        if (ascii_words.empty()) return {"Missing", true};
        if (ascii_words.size() > 80) {
            // 77 characters and three dots make 80, the longest preview there is.
            ascii_words.resize(77);
            ascii_words += "...";
        }
        return {std::move(ascii_words), false};
    }
    const QString words = to_qstring(content).simplified();
    if (words.isEmpty()) return {"Missing", true};
    // Count Unicode scalar values, not UTF-16 units.
    qsizetype scalars = 0;
    qsizetype cut = 0;
    for (qsizetype i = 0; i < words.size(); ++i) {
        // The second half of a surrogate pair belongs to a character already counted.
        if (words.at(i).isLowSurrogate() && i > 0 && words.at(i - 1).isHighSurrogate()) continue;
        // With 77 characters counted, i is where the 78th begins, so left(cut) keeps exactly 77
        // and splits no pair. For 81 emoji of two units each, cut is 154.
        if (scalars == 77) cut = i;
        ++scalars;
    }
    if (scalars <= 80) return {to_std(words), false};
    return {to_std(words.left(cut)) + "...", false};
}

std::string_view first_character(std::string_view text) {
    if (text.empty()) return {};
    // The minimum covers a text that ends inside its first character: a lone 0xE2 announces three
    // bytes where one is left. The result is a view into the caller's text and must not outlive
    // it.
    return text.substr(0, std::min(text.size(), utf8_length(static_cast<unsigned char>(text.front()))));
}

std::string initials_of(std::string_view text) {
    if (text.empty()) return "?";
    return upper_text(first_character(text));
}

std::string badge_initials(std::string_view trimmed_name) {
    if (is_ascii(trimmed_name)) {
        std::string initials;
        bool in_word = false;
        for (const char c : trimmed_name) {
            if (is_ascii_space(c)) {
                in_word = false;
                continue;
            }
            if (in_word) continue;
            in_word = true;
            initials += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
            if (initials.size() == 2) break;
        }
        return initials;
    }
    const QString name = to_qstring(trimmed_name);
    QString initials;
    int words = 0;
    bool in_word = false;
    for (qsizetype i = 0; i < name.size() && words < 2; ++i) {
        if (name.at(i).isSpace()) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            ++words;
            // A character outside the BMP takes two units; one alone would be a lone surrogate,
            // which has no UTF-8 form.
            const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
            initials += name.mid(i, pair ? 2 : 1);
        }
    }
    // Words are counted before the upper-casing, so an initial that grows to two characters does
    // not push out the second word's.
    return to_std(initials.toUpper());
}

int badge_color_index(std::string_view trimmed_name) {
    unsigned sum = 0;
    // If the sum wraps, the index stays right, because the wrap drops a multiple of 8.
    for (const char byte : trimmed_name) sum += static_cast<unsigned char>(byte);
    return static_cast<int>(sum % 8);
}

std::string contact_label(const std::optional<std::string>& discord_username) {
    if (discord_username && !discord_username->empty()) return "@" + *discord_username;
    return "No contact info";
}

Rgba parse_hex_color(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() < 6) return Rgba{255, 255, 255, 255};
    std::uint8_t channels[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        // "4a" gives 4 * 16 + 10 = 74; the highest pair, "ff", gives 255, so the cast loses
        // nothing.
        channels[i] = static_cast<std::uint8_t>((high < 0 || low < 0) ? 255 : high * 16 + low);
    }
    return Rgba{channels[0], channels[1], channels[2], 255};
}

std::string shopify_order_admin_url(std::string_view store_slug, std::string_view order_id) {
    return "https://admin.shopify.com/store/" + std::string(store_slug) + "/orders/" + std::string(order_id);
}

std::string shopify_customer_admin_url(std::string_view store_slug, std::string_view customer_id) {
    return "https://admin.shopify.com/store/" + std::string(store_slug) + "/customers/" + std::string(customer_id);
}

// Matches the whole text, case included. On the empty result shipment_display leaves out the date
// and the product names as well.
std::string shipment_label_of(std::string_view status) {
    if (status == "In Transit") return "Shipped";
    if (status == "Delivered") return "Delivered";
    if (status == "Return In Transit") return "Returning";
    if (status == "Returned") return "Returned";
    return {};
}

// Gives back a literal or the argument's own view, so the result must not outlive the text passed
// in.
std::string_view status_chip_label_of(std::string_view status) {
    if (status == "Unfulfilled") return "Not Shipped";
    return status;
}

const std::vector<std::string>& status_chip_labels() {
    static const std::vector<std::string> labels{"Not Shipped", "Label Created",     "In Transit",
                                                 "Delivered",   "Return In Transit", "Returned"};
    return labels;
}

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080..U+009F are C2 80..C2 9F in UTF-8
        if (c == 0xC2 && i + 1 < text.size()) {
            // C2 also leads printable characters: © is C2 A9, which passes because A9 is above 9F.
            // The length test before this keeps a C2 at the very end from reading past the text.
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

}  // namespace parvelo
