#pragma once
/** The in-memory store of versioned catalogue entries that a live data client
 * keeps beside the SQLite cache, and the pull of recipients from the GitHub
 * Project.
 *
 * A catalogue entry is a product that the dashboard's product lookup added to
 * a card. Every write checks and raises the entry's version. Nothing here is
 * written to disk: the entries live as long as the store. The store locks
 * itself, so one instance may be shared between threads; the two static
 * operations touch no store at all and run on the sync thread.
 */
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/entities/project_client.h"

namespace parvelo {

/** One stored catalogue entry. */
struct CatalogEntry {
    /** A random version-4 UUID in its 36-character lower-case form. */
    std::string id;
    std::string card_id;
    /** The only field that search looks at and the only one that can change. */
    std::string name;
    std::optional<std::string> image_url;
    std::optional<std::string> code;
    /** 1 after creation, raised by one at each successful write. */
    std::uint64_t version = 0;
    bool active = true;

    friend bool operator==(const CatalogEntry&, const CatalogEntry&) = default;
};

/** One search result: the listed part of an entry. */
struct CatalogItem {
    std::string id;
    std::string name;
    std::optional<std::string> image_url;
    std::optional<std::string> code;

    friend bool operator==(const CatalogItem&, const CatalogItem&) = default;
};

/** A write that found another version stored than the one its writer read. */
struct VersionConflict {
    std::uint64_t expected = 0;
    std::uint64_t stored = 0;

    friend bool operator==(const VersionConflict&, const VersionConflict&) = default;
};

enum class EntityStoreErrorKind {
    NotFound,
    Conflict,
    /** Kept for the callers' sake; no operation produces it. */
    Unavailable,
};

struct EntityStoreError {
    EntityStoreErrorKind kind = EntityStoreErrorKind::NotFound;
    std::string text;

    /** The kind's name and the quoted text in parentheses, for example
     *  NotFound("item 1234 not found"); what data clients hand on as their
     *  error text. */
    [[nodiscard]] std::string debug_text() const;

    friend bool operator==(const EntityStoreError&, const EntityStoreError&) = default;
};

/** Keys that differ between two recipient lists; each list sorted by byte
 *  order of the keys and free of repeats. */
struct RecipientDiff {
    std::vector<std::string> added;
    /** Keys in both lists whose item id, Discord user name or Discord user id differ. */
    std::vector<std::string> changed;
    std::vector<std::string> removed;

    friend bool operator==(const RecipientDiff&, const RecipientDiff&) = default;
};

/** The outcome of one pull of the Project's recipients. */
struct ProjectPullResult {
    std::vector<ProjectRecipient> recipients;
    std::vector<RowWarning> warnings;
    RecipientDiff diff;
};

/** A recipient with the catalogue entries of its cards. */
struct RecipientDetail {
    std::string recipient_key;
    std::vector<std::string> item_names;
    std::vector<std::string> current_card_item_names;
    std::optional<std::string> current_card_id;
    std::optional<std::string> current_card_status;
};

class EntityStore {
public:
    EntityStore() = default;
    EntityStore(const EntityStore&) = delete;
    EntityStore& operator=(const EntityStore&) = delete;

    /** Stores `entry` if the stored version is `expected` (then writes
     *  `expected` + 1) or the id is new (then writes 1, whatever `expected`
     *  is). Returns the version written; on a conflict nothing changes. */
    [[nodiscard]] std::expected<std::uint64_t, VersionConflict> put_item(CatalogEntry entry,
                                                                       std::uint64_t expected);

    /** Adds an active entry with a fresh id and version 1; returns the id. */
    [[nodiscard]] std::string create_item(std::string card_id, std::string name,
                                          std::optional<std::string> image_url,
                                          std::optional<std::string> code);

    /** Renames an entry, active or not, raising its version. `NotFound` or `Conflict`. */
    [[nodiscard]] std::expected<void, EntityStoreError> update_item_field(const std::string& id,
                                                                         std::string name);

    /** Hides an entry from every search; its version stays. `NotFound`. */
    [[nodiscard]] std::expected<void, EntityStoreError> deactivate_item(const std::string& id);

    /** The active entries whose name contains `query`, both lower-cased by the
     *  full Unicode mapping; an empty query lists every active entry. In no
     *  particular order: callers sort as they need. */
    [[nodiscard]] std::vector<CatalogItem> search_items(std::string_view query) const;

    /** No operation adds recipients to the store, so every key is `NotFound`. */
    [[nodiscard]] std::expected<RecipientDetail, EntityStoreError> recipient_detail(
        const std::string& recipient_key) const;

    /** A copy of the stored entry, for callers that need its version. */
    [[nodiscard]] std::optional<CatalogEntry> item(const std::string& id) const;

    /** Fetches the Project's rows, maps them with `map_rows` and compares the
     *  recipients with `known`. A failed fetch is returned unchanged and
     *  nothing is mapped. `first_page_read` is called as `fetch_items_notifying` says. */
    [[nodiscard]] static std::expected<ProjectPullResult, ProjectClientError> pull_project_recipients(
        const ProjectClient& client, const std::string& project_node_id,
        const std::vector<ProjectRecipient>& known, const ProjectRowMapper& map_rows,
        const std::function<void()>& first_page_read = {});

    /** Keys added, changed and removed going from `known` to `fresh`; when a
     *  list holds a key twice its later recipient counts. */
    [[nodiscard]] static RecipientDiff diff_recipients(const std::vector<ProjectRecipient>& known,
                                                       const std::vector<ProjectRecipient>& fresh);

private:
    [[nodiscard]] std::expected<std::uint64_t, VersionConflict> put_item_locked(CatalogEntry entry,
                                                                              std::uint64_t expected);

    mutable std::mutex mutex_;
    std::unordered_map<std::string, CatalogEntry> items_;
};

/** A random version-4 UUID in its 36-character lower-case text form, drawn from
 *  the operating system's random source; ends the process if that fails. */
[[nodiscard]] std::string random_uuid_v4();

}  // namespace parvelo
