// The payloads of queued edits, as the flusher reads them from the store.
// Whatever is read is written by the queueing side and must read back the same.
#include "fuzz/fuzz_check.h"
#include "service/db/pending_edit_kind.h"

#include <nlohmann/json.hpp>

using namespace parvelo;
using fuzz::require;

namespace {
std::optional<std::int64_t> no_issue(const std::string&) { return std::nullopt; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    nlohmann::json payload;
    try {
        payload = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }

    for (const PendingEditKind kind : {PendingEditKind::UpdateCardTitle, PendingEditKind::UpdateCardBody}) {
        const auto read = read_card_issue_text_edit(kind, payload);
        if (!read) continue;
        const auto again = read_card_issue_text_edit(kind, nlohmann::json::parse(write_card_issue_text_edit(kind, *read)));
        require(again && *again == *read, "card edit payload: read, written and read back the same");
    }

    const auto note = read_save_note_edit(payload, no_issue);
    if (note) {
        const auto again = read_save_note_edit(nlohmann::json::parse(write_save_note_edit(*note)), no_issue);
        require(again && *again == *note, "note payload: read, written and read back the same");
    }
    return 0;
}
