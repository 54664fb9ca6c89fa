#pragma once
/** Which cards are archived, kept in `archive_store.json` under the local app-data folder.
 *
 * A card goes `Active` -> `ToBeArchived` (dimmed, undo offered) -> `Archived`
 * (hidden unless the tab shows archived cards). Records are keyed by the stored
 * card id, so two cards that share a display name never share an archive state.
 * The store lives on the UI thread inside `DashboardState`; every change saves
 * the whole file (written to a temporary file and renamed into place).
 */
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace parvelo {

enum class ArchiveState { Active = 0, ToBeArchived = 1, Archived = 2 };

/** The name the file uses for a state ("Active", "ToBeArchived", "Archived"). */
[[nodiscard]] std::string_view archive_state_name(ArchiveState state);

struct ArchiveRecord {
    ArchiveState state = ArchiveState::Active;
    std::optional<std::int64_t> archived_at;  // seconds since the Unix epoch
    bool auto_archived = false;
    bool manual_unarchive_override = false;

    friend bool operator==(const ArchiveRecord&, const ArchiveRecord&) = default;
};

/** The records by card id. A key is looked up as a view, so that finding a
 *  card's record copies no id. */
struct ArchiveKeyHash {
    using is_transparent = void;
    // Not noexcept: the standard library then keeps each key's hash in its
    // node, as it does for `std::hash<std::string>`, instead of hashing the
    // neighbours' ids again while it walks a bucket.
    [[nodiscard]] std::size_t operator()(std::string_view key) const {
        return std::hash<std::string_view>{}(key);
    }
};
using ArchiveRecords = std::unordered_map<std::string, ArchiveRecord, ArchiveKeyHash, std::equal_to<>>;

/** One card as `apply_shipment_statuses` reads it; the texts are the caller's. */
struct CardShipmentStatus {
    std::string_view card_id;
    std::string_view status;
};

/** How long a `ToBeArchived` card waits before `promote_due_archives` archives it. */
inline constexpr std::int64_t archive_promotion_seconds = 43200;

class ArchiveStore {
public:
    /** A store that never writes (no file). */
    ArchiveStore() = default;

    /** Reads `path`. A missing file gives an empty store. A file that exists but
     *  cannot be read or parsed is renamed to "<path>.bad" and reported on
     *  stderr; if it cannot be moved aside the store refuses to write, so the
     *  records in it are never silently replaced. */
    [[nodiscard]] static ArchiveStore load(std::filesystem::path path);

    /** `par-velo/archive_store.json` under the local app-data folder, or under
     *  the current directory when that folder cannot be determined. */
    [[nodiscard]] static std::filesystem::path default_path();

    [[nodiscard]] ArchiveState archive_state_of(std::string_view key) const;
    [[nodiscard]] std::optional<ArchiveRecord> record_of(std::string_view key) const;

    void archive_card(std::string_view key, std::int64_t now);
    void archive_now(std::string_view key);
    void undo_archive(std::string_view key);
    void unarchive_card(std::string_view key);
    void promote_due_archives(std::int64_t now);
    void finalize_pending_archives();
    ArchiveRecord apply_shipment_status(std::string_view key, std::string_view status, std::int64_t now);

    /** `apply_shipment_status` for many cards with one save at the end: the
     *  per-card save rewrote the whole file once per card. Returns the records
     *  in the order of `cards`. */
    std::vector<ArchiveRecord> apply_shipment_statuses(std::span<const CardShipmentStatus> cards, std::int64_t now);
    /** `apply_shipment_statuses`, then `finalize_pending_archives`: each
     *  card's state as `archive_state_of` then gives it, in the order of
     *  `cards`, with one look-up per card. Saves as the two calls do. */
    std::vector<ArchiveState> apply_shipment_statuses_and_finalize(std::span<const CardShipmentStatus> cards,
                                                                   std::int64_t now);

    /** Writes the whole store. Failures are reported on stderr only. */
    void save() const;

    /** The JSON text the store writes (pretty-printed, two-blank indent). */
    [[nodiscard]] std::string to_json() const;

    [[nodiscard]] const std::optional<std::filesystem::path>& path() const { return path_; }
    [[nodiscard]] const ArchiveRecords& records() const { return records_; }
    /** Moves with every change of a record, to a value no other store of
     *  this process has had: records read at one revision are still the
     *  store's while it keeps that revision. */
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    /** False after a bad file could not be moved aside. */
    [[nodiscard]] bool writable() const { return writable_; }

private:
    [[nodiscard]] static std::uint64_t next_revision();
    /** Sets `changed` when the key's record is new or differs afterwards. */
    ArchiveRecord apply_status_unsaved(std::string_view key, std::string_view status, std::int64_t now, bool& changed);
    /** The same, giving the key's record where the store holds it. */
    const ArchiveRecord& apply_status_in_place(std::string_view key, std::string_view status, std::int64_t now,
                                               bool& changed);
    /** Saves unless the file already holds exactly these records. */
    void save_if(bool changed) const;
    void changed_records();

    std::optional<std::filesystem::path> path_;
    ArchiveRecords records_;
    std::uint64_t revision_ = next_revision();
    bool writable_ = true;
    // True while the file holds exactly `records_` (read from it, or written).
    mutable bool on_disk_ = false;
};

/** The file's text for these records (what `ArchiveStore::to_json` writes). */
[[nodiscard]] std::string render_archive_json(const ArchiveRecords& records);

/** Parses the file format; none when the text is not a valid store. */
[[nodiscard]] std::optional<ArchiveRecords> parse_archive_json(std::string_view text);
/** The same through the general JSON reader alone. `parse_archive_json`
 *  reads the layout `render_archive_json` writes by a quicker way, and this
 *  one, whatever the layout, gives what that way must give. */
[[nodiscard]] std::optional<ArchiveRecords> parse_archive_json_in_full(
    std::string_view text);

}  // namespace parvelo
