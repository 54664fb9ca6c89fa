#include "app/dashboard/card_text.h"


namespace parvelo {
namespace {

// UTF-16 units reordered so that comparing them gives code-point order:
// surrogates (U+D800..U+DFFF) stand for code points above U+FFFF, so they
// must sort after U+E000..U+FFFF.
inline char16_t code_point_rank(char16_t unit) {
    if (unit >= 0xD800 && unit < 0xE000) return static_cast<char16_t>(unit + 0x2000);
    if (unit >= 0xE000) return static_cast<char16_t>(unit - 0x800);
    return unit;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The first character of a text, a surrogate pair kept whole.
QString first_character(const QString& text) {
    if (text.isEmpty()) return {};
    if (text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) return text.left(2);
    return text.left(1);
}

}  // namespace

int compare_code_points(const QString& a, const QString& b) {
    const auto n = std::min(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = pa[i].unicode();
        const char16_t ub = pb[i].unicode();
        if (ua != ub) return code_point_rank(ua) < code_point_rank(ub) ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

QString lower_text(const QString& text) { return text.toLower(); }

bool less_ignoring_case(const QString& a, const QString& b) { return compare_code_points(a.toLower(), b.toLower()) < 0; }

std::pair<QString, bool> note_preview(const std::vector<Note>& notes) {
    if (notes.empty()) return {QStringLiteral("Missing"), true};
    const QString words = qs(notes.front().content).simplified();
    if (words.isEmpty()) return {QStringLiteral("Missing"), true};
    // Count Unicode scalar values, not UTF-16 units.
    qsizetype scalars = 0;
    qsizetype cut = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words.at(i).isLowSurrogate() && i > 0 && words.at(i - 1).isHighSurrogate()) continue;
        if (scalars == 77) cut = i;
        ++scalars;
    }
    if (scalars <= 80) return {words, false};
    return {words.left(cut) + QStringLiteral("..."), false};
}

QString initials_of(const QString& text) {
    if (text.isEmpty()) return QStringLiteral("?");
    return first_character(text).toUpper();
}

QString badge_initials(const QString& trimmed_name) {
    QString initials;
    int words = 0;
    bool in_word = false;
    for (qsizetype i = 0; i < trimmed_name.size() && words < 2; ++i) {
        if (trimmed_name.at(i).isSpace()) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            ++words;
            initials += first_character(trimmed_name.mid(i, 2));
        }
    }
    return initials.toUpper();
}

int badge_color_index(const QString& trimmed_name) {
    unsigned sum = 0;
    for (const char byte : trimmed_name.toUtf8()) sum += static_cast<unsigned char>(byte);
    return static_cast<int>(sum % 8);
}

QString contact_label(const std::optional<QString>& discord_username) {
    if (discord_username && !discord_username->isEmpty()) return QStringLiteral("@") + *discord_username;
    return QStringLiteral("No contact info");
}

QColor parse_hex_color(const QString& text) {
    QByteArray bytes = text.toUtf8();
    qsizetype start = 0;
    while (start < bytes.size() && bytes.at(start) == '#') ++start;
    if (bytes.size() - start < 6) return QColor(255, 255, 255, 255);
    int channels[3];
    for (int i = 0; i < 3; ++i) {
        const int high = hex_digit(bytes.at(start + 2 * i));
        const int low = hex_digit(bytes.at(start + 2 * i + 1));
        channels[i] = (high < 0 || low < 0) ? 255 : high * 16 + low;
    }
    return QColor(channels[0], channels[1], channels[2], 255);
}

QString shopify_order_admin_url(const QString& store_slug, const QString& order_id) {
    return QStringLiteral("https://admin.shopify.com/store/%1/orders/%2").arg(store_slug, order_id);
}

QString shopify_customer_admin_url(const QString& store_slug, const QString& customer_id) {
    return QStringLiteral("https://admin.shopify.com/store/%1/customers/%2").arg(store_slug, customer_id);
}

QString shipment_label_of(const QString& status) {
    if (status == u"In Transit") return QStringLiteral("Shipped");
    if (status == u"Delivered") return QStringLiteral("Delivered");
    if (status == u"Return In Transit") return QStringLiteral("Returning");
    if (status == u"Returned") return QStringLiteral("Returned");
    return {};
}

QString status_chip_label_of(const QString& status) {
    if (status == u"Unfulfilled") return QStringLiteral("Not Shipped");
    return status;
}

const std::vector<QString>& status_chip_labels() {
    static const std::vector<QString> labels{
        QStringLiteral("Not Shipped"), QStringLiteral("Label Created"),     QStringLiteral("In Transit"),
        QStringLiteral("Delivered"),   QStringLiteral("Return In Transit"), QStringLiteral("Returned")};
    return labels;
}

bool has_control_character(const QString& text) {
    for (const QChar c : text) {
        const auto u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true;
    }
    return false;
}

}  // namespace parvelo
