/*
 * Maps each edit kind to its stored name and back, and turns edits into compact JSON payloads and
 * parsed payloads into edits. The writers build an object member by member and end in one shared
 * dump. The readers go through shared member lookups that treat a mistyped member like a missing
 * one, so bad input comes back as an error text or an empty optional.
 */
#include "service/db/pending_edit_kind.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace parvelo {
namespace {

using json = nlohmann::json;

constexpr std::string_view kUpdateCardBody = "UpdateCardBody";
constexpr std::string_view kUpdateCardTitle = "UpdateCardTitle";
constexpr std::string_view kSaveNote = "SaveNote";

/** Compact, keys in byte order (nlohmann's object sorts them). */
std::string compact(const json& payload) {
    return payload.dump(-1, ' ', false, json::error_handler_t::replace);
}

/** A member counts as an integer only when written without fraction or exponent and within int64. */
std::optional<std::int64_t> integer_member(const json& payload, const char* key) {
    if (!payload.is_object()) return std::nullopt;
    const auto it = payload.find(key);
    if (it == payload.end()) return std::nullopt;
    // This test must come first: the parser holds non-negative integers as unsigned, and
    // is_number_integer is true for them too. Without the range check 9223372036854775808 would
    // turn negative in the cast.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// The result points into the payload, so it is valid only while the payload lives unchanged.
const std::string* string_member(const json& payload, const char* key) {
    if (!payload.is_object()) return nullptr;
    const auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

// Writer and reader both take the member name from here, so they cannot disagree on it.
const char* text_member_of(PendingEditKind kind) {
    return kind == PendingEditKind::UpdateCardTitle ? "title" : "body";
}

}  // namespace

std::string_view pending_edit_kind_name(PendingEditKind kind) {
    switch (kind) {
        case PendingEditKind::UpdateCardBody: return kUpdateCardBody;
        case PendingEditKind::UpdateCardTitle: return kUpdateCardTitle;
        case PendingEditKind::SaveNote: return kSaveNote;
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return {};
}

std::optional<PendingEditKind> pending_edit_kind_from_name(std::string_view name) {
    if (name == kUpdateCardBody) return PendingEditKind::UpdateCardBody;
    if (name == kUpdateCardTitle) return PendingEditKind::UpdateCardTitle;
    if (name == kSaveNote) return PendingEditKind::SaveNote;
    return std::nullopt;
}

std::string write_card_issue_text_edit(PendingEditKind kind, const CardIssueTextEdit& edit) {
    json payload = json::object();
    payload[text_member_of(kind)] = edit.text;
    payload["issue_number"] = edit.issue_number;
    if (edit.only_if_changed) payload["only_if_changed"] = true;
    return compact(payload);
}

std::expected<CardIssueTextEdit, std::string> read_card_issue_text_edit(PendingEditKind kind, const json& payload) {
    const std::string name(pending_edit_kind_name(kind));
    const char* member = text_member_of(kind);
    const auto number = integer_member(payload, "issue_number");
    if (!number) return std::unexpected(name + " payload missing issue_number");
    const auto* text = string_member(payload, member);
    if (text == nullptr) return std::unexpected(name + " payload missing " + member);
    const auto flag = payload.find("only_if_changed");
    // Only a JSON true sets the flag; 1 or "true" read as false without an error.
    const bool only_if_changed = flag != payload.end() && flag->is_boolean() && flag->get<bool>();
    return CardIssueTextEdit{*number, *text, only_if_changed};
}

std::string write_save_note_edit(const SaveNoteEdit& edit) {
    json payload = json::object();
    if (edit.card_id) payload["card_id"] = *edit.card_id;
    payload["content"] = edit.content;
    if (edit.issue_number) payload["issue_number"] = *edit.issue_number;
    if (edit.note_rowid) payload["note_rowid"] = *edit.note_rowid;
    return compact(payload);
}

std::expected<SaveNoteEdit, std::string> read_save_note_edit(
    const json& payload, const std::function<std::optional<std::int64_t>(const std::string&)>& issue_number_of_card) {
    SaveNoteEdit edit;
    if (const auto* card_id = string_member(payload, "card_id")) edit.card_id = *card_id;
    edit.issue_number = integer_member(payload, "issue_number");
    // Asked only after the payload gave no usable number, which includes a mistyped one such as
    // 1.5. An empty function would throw here.
    if (!edit.issue_number && edit.card_id) edit.issue_number = issue_number_of_card(*edit.card_id);
    if (!edit.issue_number) return std::unexpected(std::string("SaveNote: no issue_number and card has no GH Issue yet"));
    const auto* content = string_member(payload, "content");
    if (content == nullptr) return std::unexpected(std::string("SaveNote payload missing content"));
    edit.content = *content;
    // Optional: a missing or mistyped rowid reads as none and does not fail the edit.
    edit.note_rowid = integer_member(payload, "note_rowid");
    return edit;
}

}  // namespace parvelo
