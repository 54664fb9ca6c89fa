#include "service/entities/entity_store.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <map>
#include <utility>

#include "service/entities/debug_quote.h"

namespace parvelo {

namespace {

std::string_view kind_name(EntityStoreErrorKind kind) {
    switch (kind) {
        case EntityStoreErrorKind::NotFound: return "NotFound";
        case EntityStoreErrorKind::Conflict: return "Conflict";
        case EntityStoreErrorKind::Unavailable: return "Unavailable";
    }
    return "Unavailable";
}

EntityStoreError item_not_found(const std::string& id) {
    return {EntityStoreErrorKind::NotFound, "item " + id + " not found"};
}

// The process-wide UTF-8 character-class locale; the program's own global
// locale stays untouched ("C"), so case mapping does not depend on it.
locale_t utf8_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

std::uint32_t lower_code_point(std::uint32_t cp) {
    if (cp < 0x80) {
        return (cp >= 'A' && cp <= 'Z') ? cp + 0x20 : cp;
    }
    const locale_t locale = utf8_ctype();
    if (locale == nullptr) return cp;
    return static_cast<std::uint32_t>(towlower_l(static_cast<wint_t>(cp), locale));
}

bool is_cased(std::uint32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    const locale_t locale = utf8_ctype();
    if (locale == nullptr) return false;
    const auto wc = static_cast<wint_t>(cp);
    return iswupper_l(wc, locale) != 0 || iswlower_l(wc, locale) != 0;
}

// A changed recipient is one whose identity or Discord link moved; the other
// fields (purpose, Rx values, avatars, products) change every day and do not
// count.
bool differs_for_diff(const ProjectRecipient& a, const ProjectRecipient& b) {
    return a.github_item_id != b.github_item_id || a.discord_username != b.discord_username ||
           a.discord_user_id != b.discord_user_id;
}

}  // namespace

std::string EntityStoreError::debug_text() const {
    return std::string(kind_name(kind)) + "(" + debug_quote(text) + ")";
}

std::string unicode_lower(std::string_view text) {
    struct Decoded {
        std::uint32_t cp;
        std::size_t begin;
        std::size_t len;  // 0: a stray byte kept as it is
    };
    std::vector<Decoded> chars;
    chars.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t len = detail::decode_utf8_at(text, i, cp);
        chars.push_back({cp, i, len});
        i += len == 0 ? 1 : len;
    }

    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Decoded& c = chars[k];
        if (c.len == 0) {
            out += text[c.begin];
            continue;
        }
        if (c.cp == 0x130) {
            // LATIN CAPITAL LETTER I WITH DOT ABOVE lowers to two characters.
            out += "i\xCC\x87";
        } else if (c.cp == 0x3A3) {
            // GREEK CAPITAL SIGMA lowers to the final form at the end of a word.
            const bool after_cased = k > 0 && chars[k - 1].len != 0 && is_cased(chars[k - 1].cp);
            const bool before_cased =
                k + 1 < chars.size() && chars[k + 1].len != 0 && is_cased(chars[k + 1].cp);
            detail::append_utf8(out, after_cased && !before_cased ? 0x3C2 : 0x3C3);
        } else {
            detail::append_utf8(out, lower_code_point(c.cp));
        }
    }
    return out;
}

std::string random_uuid_v4() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The random source is taken to be always there; without it no id
            // can be trusted to be unique, so the program cannot go on.
            std::fprintf(stderr, "random source unavailable: %s\n", std::strerror(errno));
            std::fflush(stderr);
            std::_Exit(101);
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0FU) | 0x40U);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3FU) | 0x80U);

    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += digits[bytes[i] >> 4U];
        id += digits[bytes[i] & 0x0FU];
    }
    return id;
}

std::expected<std::uint64_t, VersionConflict> EntityStore::put_item(CatalogEntry entry,
                                                                    std::uint64_t expected) {
    const std::lock_guard lock(mutex_);
    return put_item_locked(std::move(entry), expected);
}

std::expected<std::uint64_t, VersionConflict> EntityStore::put_item_locked(CatalogEntry entry,
                                                                           std::uint64_t expected) {
    const auto found = items_.find(entry.id);
    if (found == items_.end()) {
        entry.version = 1;
        std::string key = entry.id;
        items_.emplace(std::move(key), std::move(entry));
        return 1;
    }
    if (found->second.version != expected) {
        return std::unexpected(VersionConflict{expected, found->second.version});
    }
    entry.version = expected + 1;
    found->second = std::move(entry);
    return found->second.version;
}

std::string EntityStore::create_item(std::string card_id, std::string name,
                                     std::optional<std::string> image_url,
                                     std::optional<std::string> code) {
    CatalogEntry entry{random_uuid_v4(),    std::move(card_id), std::move(name),
                       std::move(image_url), std::move(code),    0,
                       true};
    std::string id = entry.id;
    const std::lock_guard lock(mutex_);
    // A fresh id is new to the map, so this stores version 1 and cannot conflict.
    (void)put_item_locked(std::move(entry), 0);
    return id;
}

std::expected<void, EntityStoreError> EntityStore::update_item_field(const std::string& id,
                                                                     std::string name) {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find(id);
    if (found == items_.end()) return std::unexpected(item_not_found(id));
    CatalogEntry copy = found->second;
    const std::uint64_t read_version = copy.version;
    copy.name = std::move(name);
    const auto written = put_item_locked(std::move(copy), read_version);
    if (!written) {
        return std::unexpected(EntityStoreError{
            EntityStoreErrorKind::Conflict,
            "item " + id + " version conflict: expected " + std::to_string(written.error().expected) +
                " got " + std::to_string(written.error().stored)});
    }
    return {};
}

std::expected<void, EntityStoreError> EntityStore::deactivate_item(const std::string& id) {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find(id);
    if (found == items_.end()) return std::unexpected(item_not_found(id));
    found->second.active = false;
    return {};
}

std::vector<CatalogItem> EntityStore::search_items(std::string_view query) const {
    const std::string needle = unicode_lower(query);
    std::vector<CatalogItem> result;
    const std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : items_) {
        if (!entry.active) continue;
        if (!needle.empty() && unicode_lower(entry.name).find(needle) == std::string::npos) continue;
        result.push_back({entry.id, entry.name, entry.image_url, entry.code});
    }
    return result;
}

std::expected<RecipientDetail, EntityStoreError> EntityStore::recipient_detail(
    const std::string& recipient_key) const {
    return std::unexpected(
        EntityStoreError{EntityStoreErrorKind::NotFound, "recipient " + recipient_key + " not found"});
}

std::optional<CatalogEntry> EntityStore::item(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = items_.find(id);
    if (found == items_.end()) return std::nullopt;
    return found->second;
}

std::expected<ProjectPullResult, ProjectClientError> EntityStore::pull_project_recipients(
    const ProjectClient& client, const std::string& project_node_id,
    const std::vector<ProjectRecipient>& known, const ProjectRowMapper& map_rows) {
    auto rows = client.fetch_items(project_node_id);
    if (!rows) return std::unexpected(std::move(rows.error()));
    ProjectRowMapping mapped = map_rows(*rows);
    rows->clear();
    ProjectPullResult result;
    result.diff = diff_recipients(known, mapped.recipients);
    result.recipients = std::move(mapped.recipients);
    result.warnings = std::move(mapped.warnings);
    return result;
}

RecipientDiff EntityStore::diff_recipients(const std::vector<ProjectRecipient>& known,
                                           const std::vector<ProjectRecipient>& fresh) {
    // Later entries replace earlier ones of the same key; std::map keeps the
    // keys in byte order, which is the order the lists are sorted in.
    const auto by_key = [](const std::vector<ProjectRecipient>& list) {
        std::map<std::string_view, const ProjectRecipient*> map;
        for (const ProjectRecipient& r : list) map[r.recipient_key] = &r;
        return map;
    };
    const auto old_map = by_key(known);
    const auto new_map = by_key(fresh);

    RecipientDiff diff;
    for (const auto& [key, recipient] : new_map) {
        const auto other = old_map.find(key);
        if (other == old_map.end()) {
            diff.added.emplace_back(key);
        } else if (differs_for_diff(*other->second, *recipient)) {
            diff.changed.emplace_back(key);
        }
    }
    for (const auto& [key, recipient] : old_map) {
        if (!new_map.contains(key)) diff.removed.emplace_back(key);
    }
    return diff;
}

}  // namespace parvelo
