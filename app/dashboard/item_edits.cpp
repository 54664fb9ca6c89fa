/*
 * Turns an item edit into the matching data-client call and folds the call's result into one
 * `EditOutcome`.
 */
#include "app/dashboard/item_edits.h"

#include <expected>
#include <utility>

namespace parvelo {
namespace {

// Drops the value of a successful call, so results of different types give the same outcome. A
// failure keeps the error's text and sets `conflict` by the error's kind.
template <typename T>
EditOutcome outcome_of(const std::expected<T, EditError>& result) {
    if (result) return EditOutcome{.error = std::nullopt, .succeeded = true, .conflict = false};
    return EditOutcome{.error = result.error().text,
                       .succeeded = false,
                       .conflict = result.error().kind == EditError::Kind::Conflict};
}

// `std::visit` picks the overload for the alternative held; a new alternative in `ItemEdit` needs
// an overload here or the build fails.
struct Dispatch {
    DataClient& client;

    EditOutcome operator()(CreateItem& edit) const {
        return outcome_of(client.create_item(edit.entry_card_id, edit.name, edit.image_url, edit.code));
    }
    EditOutcome operator()(DeactivateItem& edit) const { return outcome_of(client.deactivate_item(edit.item_id)); }
    EditOutcome operator()(UpdateItemField& edit) const {
        return outcome_of(client.update_item_field(edit.item_id, edit.value));
    }
    EditOutcome operator()(AddNote& edit) const { return outcome_of(client.add_note(edit.card_id, edit.content)); }
};

}  // namespace

EditOutcome dispatch_item_edit(DataClient& client, ItemEdit edit) {
    return std::visit(Dispatch{client}, edit);
}

}  // namespace parvelo
