/*
 * Keeps a CardRowState per card id in a map and signals, field by field, what a write or a removal
 * changed. Four tables pair a field's name with its member pointer; by-name access, the comparison
 * of two states and the map built for QML all run over them. The setters go through write into
 * set_state, which refuses cards the followed model lacks and keeps states equal to the initial
 * one out of the map. The other path that alters the map is prune, run when a model is followed
 * and again whenever it reports replaced rows.
 */
#include "app/ui/card_row_state.h"

#include <array>
#include <limits>
#include <utility>
#include <vector>

namespace parvelo {
namespace {

// A table row: the name callers use and the member it stands for. Value is part of the type, so
// flags, texts and numbers need separate tables, and a name looked up in the wrong one is simply
// not found.
template <typename Value>
struct Field {
    const char* name;
    Value CardRowState::* member;
};

// A field added to CardRowState needs an entry in the table of its type. The defaulted operator==
// would notice a change to it without one, but differing would not, so the value would be stored
// with no changed signal.
constexpr std::array<Field<bool>, 9> flag_fields{{
    {"note_editing", &CardRowState::note_editing},
    {"editing_discord_username", &CardRowState::editing_discord_username},
    {"editing_purpose", &CardRowState::editing_purpose},
    {"editing_rx_od", &CardRowState::editing_rx_od},
    {"editing_rx_os", &CardRowState::editing_rx_os},
    {"detail_saved", &CardRowState::detail_saved},
    {"saved_timer_running", &CardRowState::saved_timer_running},
    {"rx_copied", &CardRowState::rx_copied},
    {"copied_timer_running", &CardRowState::copied_timer_running},
}};

const std::array<Field<QString>, 9> text_fields{{
    {"note_draft", &CardRowState::note_draft},
    {"discord_username_draft", &CardRowState::discord_username_draft},
    {"purpose_draft", &CardRowState::purpose_draft},
    {"rx_od_draft", &CardRowState::rx_od_draft},
    {"rx_os_draft", &CardRowState::rx_os_draft},
    {"discord_username_opened", &CardRowState::discord_username_opened},
    {"purpose_opened", &CardRowState::purpose_opened},
    {"rx_od_opened", &CardRowState::rx_od_opened},
    {"rx_os_opened", &CardRowState::rx_os_opened},
}};

constexpr std::array<Field<std::int32_t>, 2> id_fields{{
    {"context_menu_popup_id", &CardRowState::context_menu_popup_id},
    {"detail_popup_id", &CardRowState::detail_popup_id},
}};

// Separate from id_fields because a member pointer carries its exact type; number and set_number
// search both tables.
constexpr std::array<Field<qint64>, 2> deadline_fields{{
    {"saved_timer_deadline", &CardRowState::saved_timer_deadline},
    {"copied_timer_deadline", &CardRowState::copied_timer_deadline},
}};

// Linear search by name. Null covers a name found nowhere as well as one from another table:
// "note_draft" looked up in flag_fields gives null. Callers must test for it before applying the
// pointer.
template <typename Value, std::size_t N>
Value CardRowState::* member_of(const std::array<Field<Value>, N>& fields, const QString& name) {
    for (const auto& field : fields) {
        if (name == QLatin1String(field.name)) {
            return field.member;
        }
    }
    return nullptr;
}

// The names of every field that differs between two states.
std::vector<QString> differing(const CardRowState& a, const CardRowState& b) {
    std::vector<QString> names;
    // Generic, since the four tables differ in element type.
    const auto add = [&](const auto& fields) {
        for (const auto& field : fields) {
            if (a.*field.member != b.*field.member) {
                names.push_back(QString::fromLatin1(field.name));
            }
        }
    };
    // The table order is the order of the changed signals: when note_draft and note_editing differ
    // together, note_editing is announced first.
    add(flag_fields);
    add(text_fields);
    add(id_fields);
    add(deadline_fields);
    return names;
}

}  // namespace

CardRowStateStore::CardRowStateStore(QObject* parent) : QObject(parent) {}

// The old connections go first. Otherwise the earlier model would still trigger prune, and its
// destruction would clear model_ although that already points at the new one. On the first call
// both handles are empty and disconnecting them does nothing. The store keeps only a pointer and
// does not own the model.
void CardRowStateStore::follow(const RowModel<CardData>& model) {
    disconnect(replaced_);
    disconnect(destroyed_);
    model_ = &model;
    replaced_ = connect(&model, &RowModelBase::rows_replaced, this, &CardRowStateStore::prune);
    // QObject emits destroyed from its own destructor, when the RowModel part is already gone. The
    // handler therefore only lets go of the pointer and must not ask the model for rows; the
    // states stay as they are.
    destroyed_ = connect(&model, &QObject::destroyed, this, [this] {
        disconnect(replaced_);
        model_ = nullptr;
    });
    // States held from before may belong to cards this model lacks, so they are dropped now and
    // not at its next change.
    prune();
}

// With no model to check against, any id is accepted.
bool CardRowStateStore::takes(const std::string& card_id) const {
    return model_ == nullptr || model_->row_of(card_id).has_value();
}

// Works in two passes: entries are first moved out of the map, then announced. A slot may write to
// the store while a signal is being delivered, and an insertion could rehash the map and
// invalidate the iterator of a loop still running.
void CardRowStateStore::prune() {
    if (model_ == nullptr) {
        return;
    }
    std::vector<std::pair<QString, CardRowState>> gone;
    // No increment here: erase already returns the next entry.
    for (auto it = states_.begin(); it != states_.end();) {
        if (model_->row_of(it->first)) {
            ++it;
            continue;
        }
        gone.emplace_back(QString::fromStdString(it->first), std::move(it->second));
        it = states_.erase(it);
    }
    if (gone.empty()) {
        return;
    }
    // Sent once, however many cards were dropped, and after the map has its final size.
    emit count_changed();
    for (const auto& [card_id, old] : gone) {
        // Compared with the initial state, because that is what a reader now gets for the card.
        // Fields that already held their initial value send nothing.
        for (const auto& field : differing(old, CardRowState{})) {
            emit changed(card_id, field);
        }
    }
}

// Uses find and not operator[], so reading an unknown card adds no entry and leaves count alone.
// The result is a copy, which callers can edit freely.
CardRowState CardRowStateStore::state_of(const std::string& card_id) const {
    const auto found = states_.find(card_id);
    return found == states_.end() ? CardRowState{} : found->second;
}

bool CardRowStateStore::set_state(const std::string& card_id, const CardRowState& state) {
    if (!takes(card_id)) {
        return false;
    }
    // Copied before the map changes; the comparison below needs the earlier values.
    const auto old = state_of(card_id);
    const auto before = states_.size();
    // Keeps the map free of initial states. Clearing a card's last set field thus removes its
    // entry, and erasing an absent id does nothing.
    if (state == CardRowState{}) {
        states_.erase(card_id);
    } else {
        states_[card_id] = state;
    }
    // The size moves only when an entry was inserted or erased; overwriting one leaves the count,
    // and its listeners, alone.
    if (states_.size() != before) {
        emit count_changed();
    }
    const auto id = QString::fromStdString(card_id);
    // Signals follow the write, so a slot that reads the field back sees the new value. Writing an
    // equal state sends none and still returns true.
    for (const auto& field : differing(old, state)) {
        emit changed(id, field);
    }
    return true;
}

// Changes one field by reading the whole state, replacing the member and storing it again, so the
// other fields carry over. Value is deduced from both the pointer and the value, and the two must
// agree exactly.
template <typename Value>
bool CardRowStateStore::write(const QString& card_id, Value CardRowState::* member, Value value) {
    auto next = state_of(card_id.toStdString());
    next.*member = std::move(value);
    return set_state(card_id.toStdString(), next);
}

int CardRowStateStore::count() const { return static_cast<int>(states_.size()); }

// The null test must come first, since applying a null member pointer is undefined. An unknown
// field reads as false, just like a flag that is not set.
bool CardRowStateStore::flag(const QString& card_id, const QString& field) const {
    const auto member = member_of(flag_fields, field);
    return member != nullptr && state_of(card_id.toStdString()).*member;
}

bool CardRowStateStore::set_flag(const QString& card_id, const QString& field, bool value) {
    const auto member = member_of(flag_fields, field);
    return member != nullptr && write(card_id, member, value);
}

QString CardRowStateStore::text(const QString& card_id, const QString& field) const {
    const auto member = member_of(text_fields, field);
    return member == nullptr ? QString() : state_of(card_id.toStdString()).*member;
}

bool CardRowStateStore::set_text(const QString& card_id, const QString& field, const QString& value) {
    const auto member = member_of(text_fields, field);
    return member != nullptr && write(card_id, member, value);
}

// Looks among the popup ids, then the deadlines; an id is widened to qint64. An unknown field
// gives 0, which is also the initial value of these fields.
qint64 CardRowStateStore::number(const QString& card_id, const QString& field) const {
    const auto state = state_of(card_id.toStdString());
    if (const auto id = member_of(id_fields, field)) {
        return state.*id;
    }
    if (const auto deadline = member_of(deadline_fields, field)) {
        return state.*deadline;
    }
    return 0;
}

bool CardRowStateStore::set_number(const QString& card_id, const QString& field, qint64 value) {
    if (const auto id = member_of(id_fields, field)) {
        // Checked before the cast, which would drop the high bits: 2^40 would become 0 and be
        // stored as "no popup".
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
            return false;
        }
        return write(card_id, id, static_cast<std::int32_t>(value));
    }
    if (const auto deadline = member_of(deadline_fields, field)) {
        return write(card_id, deadline, value);
    }
    return false;
}

// The typed setters name their member directly and skip the table lookup, so false can only mean
// that the card was refused.
bool CardRowStateStore::set_note_editing(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::note_editing, value);
}

bool CardRowStateStore::set_editing_discord_username(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::editing_discord_username, value);
}

bool CardRowStateStore::set_editing_purpose(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::editing_purpose, value);
}

bool CardRowStateStore::set_editing_rx_od(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::editing_rx_od, value);
}

bool CardRowStateStore::set_editing_rx_os(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::editing_rx_os, value);
}

bool CardRowStateStore::set_detail_saved(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::detail_saved, value);
}

bool CardRowStateStore::set_saved_timer_running(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::saved_timer_running, value);
}

bool CardRowStateStore::set_rx_copied(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::rx_copied, value);
}

bool CardRowStateStore::set_copied_timer_running(const QString& card_id, bool value) {
    return write(card_id, &CardRowState::copied_timer_running, value);
}

bool CardRowStateStore::set_note_draft(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::note_draft, value);
}

bool CardRowStateStore::set_discord_username_draft(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::discord_username_draft, value);
}

bool CardRowStateStore::set_purpose_draft(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::purpose_draft, value);
}

bool CardRowStateStore::set_rx_od_draft(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::rx_od_draft, value);
}

bool CardRowStateStore::set_rx_os_draft(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::rx_os_draft, value);
}

bool CardRowStateStore::set_discord_username_opened(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::discord_username_opened, value);
}

bool CardRowStateStore::set_purpose_opened(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::purpose_opened, value);
}

bool CardRowStateStore::set_rx_od_opened(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::rx_od_opened, value);
}

bool CardRowStateStore::set_rx_os_opened(const QString& card_id, const QString& value) {
    return write(card_id, &CardRowState::rx_os_opened, value);
}

// The braces make the conversion to 32 bits one that may not narrow, and give write the exact type
// of the member.
bool CardRowStateStore::set_context_menu_popup_id(const QString& card_id, int value) {
    return write(card_id, &CardRowState::context_menu_popup_id, std::int32_t{value});
}

bool CardRowStateStore::set_detail_popup_id(const QString& card_id, int value) {
    return write(card_id, &CardRowState::detail_popup_id, std::int32_t{value});
}

// Stores the deadline alone; saved_timer_running is a separate write and a separate signal.
bool CardRowStateStore::set_saved_timer_deadline(const QString& card_id, qint64 value) {
    return write(card_id, &CardRowState::saved_timer_deadline, value);
}

bool CardRowStateStore::set_copied_timer_deadline(const QString& card_id, qint64 value) {
    return write(card_id, &CardRowState::copied_timer_deadline, value);
}

// Reads one copy of the state, so the values belong together. A card without an entry still gets
// the full set of keys, with initial values.
QVariantMap CardRowStateStore::state(const QString& card_id) const {
    const auto state = state_of(card_id.toStdString());
    QVariantMap map;
    for (const auto& field : flag_fields) {
        map.insert(QString::fromLatin1(field.name), state.*field.member);
    }
    for (const auto& field : text_fields) {
        map.insert(QString::fromLatin1(field.name), state.*field.member);
    }
    for (const auto& field : id_fields) {
        map.insert(QString::fromLatin1(field.name), state.*field.member);
    }
    for (const auto& field : deadline_fields) {
        map.insert(QString::fromLatin1(field.name), state.*field.member);
    }
    return map;
}

// True only while at least one field differs from its initial value.
bool CardRowStateStore::has_state(const QString& card_id) const {
    return states_.contains(card_id.toStdString());
}

}  // namespace parvelo
