#pragma once
/** The records of the local cache database `parvelo.db`, and the store's error.
 *
 * Each record mirrors one table row (or a card with its child rows) as the
 * store reads and writes it; optional fields are the nullable columns. Used by
 * `SqliteStore` and by everyone who reads or writes the cache through it.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parvelo {

/** One note of a card: its date and its text. Whether it was posted lives only in `notes.synced_at`. */
struct Note {
    std::string note_date{};
    std::string content{};

    friend bool operator==(const Note&, const Note&) = default;
};

/** One shipment: a row of `cards` with its ordered product names and its notes. */
struct Card {
    std::string card_id{};
    std::optional<std::string> recipient_id{};  ///< when present, must name a stored recipient
    std::optional<std::string> shopify_order_id{};
    std::optional<std::string> shopify_customer_id{};
    std::optional<std::string> recipient_name{};
    std::optional<std::string> email{};
    std::optional<std::string> shipment_status{};
    std::optional<std::string> shipment_status_date{};
    bool partial_data = false;
    bool is_unassigned = false;
    std::optional<std::string> unassigned_customer_name{};
    std::optional<std::int64_t> last_updated_at{};  ///< Unix time, whole seconds
    std::string product_refs_json = "[]";         ///< JSON array of product references, opaque to the store
    std::optional<std::int64_t> github_issue_number{};  ///< read by load_cards; written only by set_card_issue_number
    std::vector<std::string> product_names{};        ///< in position order
    std::vector<Note> notes{};                       ///< in insertion order

    friend bool operator==(const Card&, const Card&) = default;
};

/** One row of `recipients` as the store reads and writes it. */
struct Recipient {
    std::string recipient_id{};
    std::optional<std::string> github_item_id{};
    std::optional<std::string> discord_username{};
    std::optional<std::string> discord_user_id{};  ///< kept by an upsert that has none
    std::optional<std::string> purpose{};
    std::optional<std::string> purpose_color{};
    std::optional<std::string> vision_rx_od{};
    std::optional<std::string> vision_rx_os{};
    std::string product_names{};         ///< the Project's list joined by ","; NULL reads as ""
    std::string product_shopify_urls{};  ///< the Project's list joined by ","; NULL reads as ""
    std::optional<std::string> avatar_hash{};    ///< kept by an upsert that has none
    std::optional<std::string> avatar_gh_sha{};  ///< kept by an upsert that has none

    friend bool operator==(const Recipient&, const Recipient&) = default;
};

/** One row of `products` (the serializable flag is written as 1 and never read). */
struct Product {
    std::string product_id{};
    std::string name{};
    std::optional<std::string> image_url{};
    std::optional<std::string> shopify_product_url{};
    std::optional<std::int64_t> github_issue_number{};

    friend bool operator==(const Product&, const Product&) = default;
};

/** One row of `serial_instances`, keyed by (`serial_id`, `product_id`). */
struct SerialInstance {
    std::string serial_id{};
    std::string product_id{};  ///< must name a stored product
    std::string state = "Created";
    std::optional<std::string> assigned_card_id{};  ///< when present, must name a stored card
    std::optional<std::string> assigned_at{};
    std::optional<std::int64_t> github_issue_number{};

    friend bool operator==(const SerialInstance&, const SerialInstance&) = default;
};

/** A note never posted to its card's issue, addressed by its rowid. */
struct UnsyncedNote {
    std::int64_t rowid = 0;
    std::string note_date{};
    std::string content{};

    friend bool operator==(const UnsyncedNote&, const UnsyncedNote&) = default;
};

/** Where the posting of one note stands. */
struct NotePostState {
    bool synced = false;           ///< `synced_at` is set
    bool posting_started = false;  ///< its comment was about to be sent at least once
    /// Synced notes of the same card with the same text: their comments look like this one's.
    std::int64_t synced_twins = 0;

    friend bool operator==(const NotePostState&, const NotePostState&) = default;
};

/** A note whose comment was about to be sent but which was never marked synced. */
struct NoteBeingPosted {
    std::string card_id{};
    std::int64_t rowid = 0;
    std::string content{};

    friend bool operator==(const NoteBeingPosted&, const NoteBeingPosted&) = default;
};

/** One queued push to GitHub (a row of `pending_edits`). */
struct PendingEdit {
    std::int64_t id = 0;
    std::string entity_type{};  ///< "card"
    std::string entity_id{};
    std::string edit_type{};    ///< a `PendingEditKind` name (pending_edit_kind.h), stored unchanged
    std::string payload{};      ///< JSON, stored unchanged
    std::string created_at{};   ///< UTC "YYYY-MM-DDTHH:MM:SSZ"
    std::int32_t retry_count = 0;
    std::optional<std::string> last_attempted_at{};  ///< decimal Unix seconds of the last failed try

    friend bool operator==(const PendingEdit&, const PendingEdit&) = default;
};

enum class StoreErrorKind {
    Database,           ///< a statement failed to prepare or run (code, extended_code, message)
    ColumnType,         ///< a stored value has a type the field cannot take (column_index, column_name, found_type)
    IntegerOutOfRange,  ///< a stored integer does not fit its 32-bit field (column_index, value)
    InvalidUtf8,        ///< a stored or given text is not valid UTF-8 (message says where)
    InvalidPath,        ///< the database path is not valid UTF-8 or holds a NUL
    Migration,          ///< the schema history disagrees with the program, or a migration failed (value
                        ///< is the database's schema version when a newer program wrote it, else 0)
};

/** The error of every `SqliteStore` operation. */
struct StoreError {
    StoreErrorKind kind = StoreErrorKind::Database;
    int code = 0;           ///< SQLite primary result code (Database, and Migration when SQL failed)
    int extended_code = 0;  ///< SQLite extended result code
    std::string message{};    ///< SQLite's message, or the cause for the other kinds
    int column_index = -1;
    std::string column_name{};
    std::string found_type{};  ///< "NULL", "INTEGER", "REAL", "TEXT" or "BLOB"
    std::int64_t value = 0;  ///< the integer out of range; for Migration, a newer schema's version

    /** Short text for people: SQLite's message for a database failure ("FOREIGN KEY constraint failed"). */
    [[nodiscard]] std::string display_text() const;
    /** Names the kind and shows its fields, e.g.
     *  `SqliteFailure { code: SQLITE_CONSTRAINT, extended_code: 787, message: "FOREIGN KEY constraint failed" }`. */
    [[nodiscard]] std::string debug_text() const;

    friend bool operator==(const StoreError&, const StoreError&) = default;
};

}  // namespace parvelo
