/*
 * Holds one entry per recipient and field in a locked map, from the start of a save until a later
 * read makes it needless. begin changes the row and remembers what it held, written stamps the
 * entry with a time, failed restores the old content, and upsert_read_all lays the entries over a
 * pass's rows before storing them. The ticket's id tells a save from a later one of the same
 * field, so the late outcome of an overtaken save changes nothing. The purpose travels with its
 * colour through these steps.
 */
#include "app/sync/recipient_field_writes.h"

#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

// Returns a reference into the row, so one switch serves both reading the old text and putting in
// a held one.
std::optional<std::string>& text_of(Recipient& row, RecipientField field) {
    switch (field) {
        case RecipientField::purpose: return row.purpose;
        case RecipientField::vision_rx_od: return row.vision_rx_od;
        case RecipientField::vision_rx_os: return row.vision_rx_os;
        case RecipientField::discord_username: return row.discord_username;
    }
    // An enum class variable can hold a value outside its named ones, so the function still needs
    // a return after the switch.
    return row.purpose;
}

RecipientText column_of(RecipientField field) {
    switch (field) {
        case RecipientField::purpose: return RecipientText::purpose;
        case RecipientField::vision_rx_od: return RecipientText::vision_rx_od;
        case RecipientField::vision_rx_os: return RecipientText::vision_rx_os;
        case RecipientField::discord_username: return RecipientText::discord_username;
    }
    return RecipientText::purpose;
}

// The view points into the given text and is valid only as long as that lives. None stays none and
// does not become an empty text.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return *text;
}

std::expected<void, StoreError> store_value(SqliteStore& store, const std::string& key, RecipientField field,
                                            const std::optional<std::string>& text,
                                            const std::optional<std::string>& color) {
    // The text goes first; if it fails, the colour is left alone.
    if (auto set = store.set_recipient_text(key, column_of(field), view_of(text)); !set) return set;
    if (field != RecipientField::purpose) return {};
    return store.set_recipient_text(key, RecipientText::purpose_color, view_of(color));
}

void put_in(Recipient& row, RecipientField field, const RecipientFieldValue& value) {
    text_of(row, field) = value.text;
    if (field == RecipientField::purpose) row.purpose_color = value.color;
}

constexpr RecipientField all_fields[] = {RecipientField::purpose, RecipientField::vision_rx_od,
                                         RecipientField::vision_rx_os, RecipientField::discord_username};

}  // namespace

std::expected<RecipientFieldWrites::Ticket, std::string> RecipientFieldWrites::begin(SqliteStore& store,
                                                                                    const std::string& recipient_key,
                                                                                    RecipientField field,
                                                                                    RecipientFieldValue value) {
    // Held across the read, the write and the new entry, so a pass's upsert cannot slip in between
    // and store its older value.
    std::lock_guard lock(mutex_);
    auto stored = store.get_recipient(recipient_key);
    if (!stored) return std::unexpected("SQLite read error: " + stored.error().debug_text());
    // An empty optional means the read worked but no such recipient exists, which is a separate
    // error from a failed read.
    if (!*stored) return std::unexpected("Recipient '" + recipient_key + "' not found in SQLite");
    Stored before{text_of(**stored, field), std::nullopt};
    if (field == RecipientField::purpose) before.color = (*stored)->purpose_color;
    if (auto written = store_value(store, recipient_key, field, value.text, value.color); !written) {
        return std::unexpected("SQLite write error: " + written.error().debug_text());
    }
    const std::uint64_t id = next_id_++;
    // Replaces the entry of an earlier save, whose ticket then matches nothing. If the row held A
    // and B was saved, a save of C remembers B as the content to go back to.
    held_[{recipient_key, field}] = Held{id, std::move(value), std::move(before), std::nullopt};
    return Ticket{recipient_key, field, id};
}

void RecipientFieldWrites::written(const Ticket& ticket) {
    std::lock_guard lock(mutex_);
    const auto found = held_.find({ticket.recipient_key, ticket.field});
    if (found != held_.end() && found->second.id == ticket.id) found->second.written_at = Clock::now();
}

void RecipientFieldWrites::failed(SqliteStore& store, const Ticket& ticket) {
    std::lock_guard lock(mutex_);
    const auto found = held_.find({ticket.recipient_key, ticket.field});
    // A later save has taken the entry over, so putting this one's old content back would
    // overwrite the newer value.
    if (found == held_.end() || found->second.id != ticket.id) return;
    // A failed put-back leaves the value until the next pass brings the Project's.
    const auto& before = found->second.before;
    (void)store_value(store, ticket.recipient_key, ticket.field, before.text, before.color);
    // Comes last because before is a reference into this entry.
    held_.erase(found);
}

std::expected<void, std::string> RecipientFieldWrites::save(
    SqliteStore& store, const std::string& recipient_key, RecipientField field, RecipientFieldValue value,
    const std::function<std::expected<void, std::string>()>& write_project) {
    auto ticket = begin(store, recipient_key, field, std::move(value));
    if (!ticket) return std::unexpected(ticket.error());
    // Runs without the mutex, which begin has released, so a slow Project write does not hold up a
    // pass or another save.
    auto written = write_project();
    if (written) {
        this->written(*ticket);
    } else {
        failed(store, *ticket);
    }
    return written;
}

void RecipientFieldWrites::put_held_values(Recipient& row, Clock::time_point read_started) {
    for (const auto field : all_fields) {
        const auto found = held_.find({row.recipient_id, field});
        if (found == held_.end()) continue;
        const auto& held = found->second;
        // With a write finished at 10, a read begun at 8 or 10 still gets the held value, and one
        // begun at 11 drops the entry. Without a finish time the entry outlasts any read.
        if (held.written_at && read_started > *held.written_at) {
            held_.erase(found);
            continue;
        }
        put_in(row, field, held.value);
    }
}

std::expected<std::vector<RecipientWriteFailure>, StoreError> RecipientFieldWrites::upsert_read_all(
    SqliteStore& store, std::vector<Recipient> rows, Clock::time_point read_started) {
    // Covers the overlay and the upsert together; released in between, a save could change the row
    // and then be overwritten by these rows.
    std::lock_guard lock(mutex_);
    for (auto& row : rows) put_held_values(row, read_started);
    return store.upsert_recipients(rows);
}

}  // namespace parvelo
