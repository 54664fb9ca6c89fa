#pragma once
/** The one path by which handlers send item edits to the data client. Each
 *  edit is one synchronous data-client call on the UI thread; none of them
 *  waits on the network. */
#include "app/data_client.h"

#include <optional>
#include <string>
#include <variant>

namespace parvelo {

struct CreateItem {
    std::string card_id;  // carried along, not passed on
    /** The card the new catalogue entry is recorded for. */
    std::string entry_card_id;
    std::string name;
    std::optional<std::string> image_url;
    std::optional<std::string> code;
};

struct DeactivateItem {
    std::string card_id;  // carried along, not passed on
    std::string item_id;
};

struct UpdateItemField {
    std::string item_id;
    std::string value;
};

struct AddNote {
    std::string card_id;
    std::string content;
};

using ItemEdit = std::variant<CreateItem, DeactivateItem, UpdateItemField, AddNote>;

struct EditOutcome {
    std::optional<std::string> error;
    bool succeeded = false;
    /** The client reported a version conflict of the entity store
     *  (`EditError::Kind::Conflict`), whatever its text says. */
    bool conflict = false;

    friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

/** Sends `edit` to `client`; logs and shows nothing. */
[[nodiscard]] EditOutcome dispatch_item_edit(DataClient& client, ItemEdit edit);

}  // namespace parvelo
