/*
 * Keeps catalogue entries in a map guarded by one mutex and compares recipient lists without
 * touching that map. Inserts and renames funnel through one locked helper that checks and sets the
 * version, while deactivation flips its flag directly in the map. Lookups and searches copy data
 * out under the lock, so callers hold no reference into the map. A recipient pull runs fetch, map
 * and diff in that order and stops at a failed fetch.
 */
#include "service/entities/entity_store.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "common/fatal/exit_fatal.h"
#include "common/text/case.h"
#include "common/text/debug_quote.h"

namespace parvelo {

namespace {

std::string_view kind_name(EntityStoreErrorKind kind) {
    switch (kind) {
        case EntityStoreErrorKind::NotFound: return "NotFound";
        case EntityStoreErrorKind::Conflict: return "Conflict";
        case EntityStoreErrorKind::Unavailable: return "Unavailable";
    }
    // Reached only by a value outside the enumerators, for example one made by a cast. With no
    // default label in the switch, a compiler can still warn when a new kind lacks a case.
    return "Unavailable";
}

EntityStoreError item_not_found(const std::string& id) {
    return {EntityStoreErrorKind::NotFound, "item " + id + " not found"};
}

// A changed recipient is one whose identity or Discord link moved; the other
// fields (purpose, Rx values, avatars, products) change every day and do not
// count.
bool differs_for_diff(const ProjectRecipient& a, const ProjectRecipient& b) {
    // The Discord fields compare as optionals, so an absent name and a present but empty one count
    // as different.
    return a.github_item_id != b.github_item_id || a.discord_username != b.discord_username ||
           a.discord_user_id != b.discord_user_id;
}

}  // namespace

std::string EntityStoreError::debug_text() const {
    return std::string(kind_name(kind)) + "(" + debug_quote(text) + ")";
}

std::string random_uuid_v4() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, so the loop requests the rest at the current
    // offset until all 16 are filled. A call interrupted by a signal is simply repeated.
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The random source is taken to be always there; without it no id
            // can be trusted to be unique, so the program cannot go on.
            const char* cause = std::strerror(errno);
            exit_fatal(std::string("random source unavailable: ") + cause);
        }
        filled += static_cast<std::size_t>(got);
    }
    // The high half of byte 6 becomes the version digit 4, so 0xAB turns into 0x4B. The top two
    // bits of byte 8 become binary 10, so 0xFF turns into 0xBF and that digit is one of 8, 9, a or
    // b.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0FU) | 0x40U);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3FU) | 0x80U);

    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A hyphen before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // plus 4 hyphens fill the reserved 36.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += digits[bytes[i] >> 4U];
        id += digits[bytes[i] & 0x0FU];
    }
    return id;
}

std::expected<std::uint64_t, VersionConflict> EntityStore::put_item(CatalogEntry entry,
                                                                    std::uint64_t expected) {
    // The mutex is not recursive, so methods that already hold it must call put_item_locked
    // instead of this one.
    const std::lock_guard lock(mutex_);
    return put_item_locked(std::move(entry), expected);
}

// The caller must hold mutex_ from before the call until it is done with the result's meaning for
// the map.
std::expected<std::uint64_t, VersionConflict> EntityStore::put_item_locked(CatalogEntry entry,
                                                                           std::uint64_t expected) {
    const auto found = items_.find(entry.id);
    if (found == items_.end()) {
        // Whatever version the caller put into the entry is overwritten, here and in the update
        // below.
        entry.version = 1;
        // The key is copied first because moving the entry into the map also moves its id away.
        std::string key = entry.id;
        items_.emplace(std::move(key), std::move(entry));
        return 1;
    }
    if (found->second.version != expected) {
        return std::unexpected(VersionConflict{expected, found->second.version});
    }
    // Both versions are equal here, so this is the stored version plus one. The whole entry is
    // replaced, the active flag included.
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
    // The id is copied before the entry is moved away. Drawing the random id happens before the
    // lock is taken, so other threads do not wait for it.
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
    // put_item_locked replaces the entire entry, so the rename works on a full copy that carries
    // the other fields along. Holding the lock from this read to the write keeps another writer
    // from slipping in between.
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
    // The flag is set in place without put_item_locked, so the version stays and a second call
    // succeeds as well.
    found->second.active = false;
    return {};
}

std::vector<CatalogItem> EntityStore::search_items(std::string_view query) const {
    // The query is lower-cased once, before locking; the names are lower-cased anew for each
    // search.
    const std::string needle = unicode_lower(query);
    std::vector<CatalogItem> result;
    const std::lock_guard lock(mutex_);
    for (const auto& [id, entry] : items_) {
        if (!entry.active) continue;
        // An empty needle would match anyway; testing it first saves lower-casing each name.
        if (!needle.empty() && unicode_lower(entry.name).find(needle) == std::string::npos) continue;
        result.push_back({entry.id, entry.name, entry.image_url, entry.code});
    }
    return result;
}

std::expected<RecipientDetail, EntityStoreError> EntityStore::recipient_detail(
    const std::string& recipient_key) const {
    // This reads no member, so it takes no lock.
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
    const std::vector<ProjectRecipient>& known, const ProjectRowMapper& map_rows,
    const std::function<void()>& first_page_read) {
    auto rows = client.fetch_items_notifying(project_node_id, first_page_read);
    if (!rows) return std::unexpected(std::move(rows.error()));
    ProjectRowMapping mapped = map_rows(*rows);
    // The mapper has returned, so the raw rows are destroyed before the diff is built. Mapped
    // recipients must therefore own their data and not point into the rows.
    rows->clear();
    ProjectPullResult result;
    // The diff has to come before the move below, which empties mapped.recipients.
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
        // Keys and values point into the list, so the caller's lists must outlive the maps and
        // stay unmodified while these are in use.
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
            // The key is copied into an owned string here, so the diff stays valid after the maps
            // and lists are gone.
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
