#pragma once
/** The kinds of queued GitHub pushes (`PendingEdit::edit_type`) and their JSON
 * payloads: one writer per payload for whoever queues an edit, one reader per
 * payload for the flusher that pushes it.
 *
 * Payloads are compact JSON with their members in byte order. The store keeps
 * kind names and payloads as texts, so a row written by another build (or
 * hand-edited) may hold a kind this build does not know.
 */
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace parvelo {

enum class PendingEditKind {
    UpdateCardBody,   ///< rewrite a card issue's body
    UpdateCardTitle,  ///< rewrite a card issue's title
    SaveNote,         ///< post a note as a comment on the card's issue
};

/** "UpdateCardBody", "UpdateCardTitle" or "SaveNote": the stored `edit_type`. */
[[nodiscard]] std::string_view pending_edit_kind_name(PendingEditKind kind);

/** The kind a stored `edit_type` names, or none for a name this build does not know. */
[[nodiscard]] std::optional<PendingEditKind> pending_edit_kind_from_name(std::string_view name);

/** The payload of an "UpdateCardBody" or "UpdateCardTitle" edit: members "body"
 *  (or "title") and "issue_number", and "only_if_changed" (true) for an edit
 *  that replaced one still queued: the issue may hold its text already, so it
 *  is read before the write. */
struct CardIssueTextEdit {
    std::int64_t issue_number = 0;
    std::string text{};
    bool only_if_changed = false;

    friend bool operator==(const CardIssueTextEdit&, const CardIssueTextEdit&) = default;
};

/** The payload of a "SaveNote" edit: "card_id", "content", and "issue_number"
 *  and "note_rowid" when known. */
struct SaveNoteEdit {
    std::optional<std::string> card_id{};
    std::string content{};
    std::optional<std::int64_t> issue_number{};
    std::optional<std::int64_t> note_rowid{};

    friend bool operator==(const SaveNoteEdit&, const SaveNoteEdit&) = default;
};

/** The compact payload of a body or title edit (`kind` says which member holds the text). */
[[nodiscard]] std::string write_card_issue_text_edit(PendingEditKind kind, const CardIssueTextEdit& edit);

/** Reads a body or title edit; fails with "UpdateCardBody payload missing body" and the like. */
[[nodiscard]] std::expected<CardIssueTextEdit, std::string> read_card_issue_text_edit(PendingEditKind kind,
                                                                                      const nlohmann::json& payload);

[[nodiscard]] std::string write_save_note_edit(const SaveNoteEdit& edit);

/** Reads a "SaveNote" edit. Without an "issue_number", `issue_number_of_card`
 *  is asked with the payload's "card_id" (when it has one); fails with
 *  "SaveNote: no issue_number and card has no GH Issue yet" when neither gives
 *  one, then with "SaveNote payload missing content". */
[[nodiscard]] std::expected<SaveNoteEdit, std::string> read_save_note_edit(
    const nlohmann::json& payload,
    const std::function<std::optional<std::int64_t>(const std::string&)>& issue_number_of_card);

}  // namespace parvelo
