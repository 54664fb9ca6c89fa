#pragma once
/** The recipient fields the dashboard saved to the GitHub Project, held newer
 *  than the Project until a sync pass that began reading the Project after
 *  the write brings the Project's own value.
 *
 *  A pass that read the Project before a save reached it would otherwise put
 *  the old value back into SQLite, and the card would show it again after
 *  "Saved". The data client owns one, its sync thread's passes upsert their
 *  recipients through it, and the dashboard's write-back jobs record their
 *  saves in it. Any thread may call it. Its one mutex orders a job's store
 *  write against a pass's upsert of the same recipient; it is taken before
 *  the store's own lock, never while that is held. */
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "service/db/records.h"

namespace parvelo {

class SqliteStore;
struct RecipientWriteFailure;

/** A recipient field the recipient detail panel saves. */
enum class RecipientField { purpose, vision_rx_od, vision_rx_os, discord_username };

struct RecipientFieldValue {
    std::string text;
    /** The purpose's colour text ("#rrggbb"); none for the other fields. */
    std::optional<std::string> color;

    friend bool operator==(const RecipientFieldValue&, const RecipientFieldValue&) = default;
};

class RecipientFieldWrites {
public:
    using Clock = std::chrono::steady_clock;

    /** One save of one field, from `begin` to `written` or `failed`. */
    struct Ticket {
        std::string recipient_key;
        RecipientField field = RecipientField::purpose;
        std::uint64_t id = 0;
    };

    /** Before the Project write: the value goes into the recipient's row and
     *  is held newer than every pass. Errors: "SQLite read error: {}",
     *  "Recipient '{}' not found in SQLite", "SQLite write error: {}". */
    [[nodiscard]] std::expected<Ticket, std::string> begin(SqliteStore& store, const std::string& recipient_key,
                                                           RecipientField field, RecipientFieldValue value);
    /** The Project holds the value: a pass that begins reading from now on brings it itself. */
    void written(const Ticket& ticket);
    /** The Project did not take the value: the row gets back what it held
     *  before, unless a later save of the field has begun since. */
    void failed(SqliteStore& store, const Ticket& ticket);

    /** Upserts the rows a pass read from the Project, its read begun at
     *  `read_started`, in one store transaction (`SqliteStore::upsert_recipients`):
     *  every held value that read cannot have seen goes into its row; a held
     *  value the read came after is let go. Gives the rows that could not be
     *  written, or the error that kept all of them out. */
    [[nodiscard]] std::expected<std::vector<RecipientWriteFailure>, StoreError> upsert_read_all(
        SqliteStore& store, std::vector<Recipient> rows, Clock::time_point read_started);

    /** One save: `begin`, then `write_project`, then `written` or `failed`;
     *  the first failure's text. */
    [[nodiscard]] std::expected<void, std::string> save(
        SqliteStore& store, const std::string& recipient_key, RecipientField field, RecipientFieldValue value,
        const std::function<std::expected<void, std::string>()>& write_project);

private:
    // What the row held before a save, NULL columns as none.
    struct Stored {
        std::optional<std::string> text;
        std::optional<std::string> color;
    };
    // Puts into `row` every held value a read begun at `read_started` cannot
    // have seen, and lets go of the others; the mutex is held.
    void put_held_values(Recipient& row, Clock::time_point read_started);

    struct Held {
        std::uint64_t id = 0;
        RecipientFieldValue value;
        Stored before;
        std::optional<Clock::time_point> written_at;
    };

    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::pair<std::string, RecipientField>, Held> held_;
};

}  // namespace parvelo
