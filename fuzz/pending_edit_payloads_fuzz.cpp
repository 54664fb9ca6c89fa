// The payloads of queued edits, as the flusher reads them from the store.
// Whatever is read is written by the queueing side and must read back the same.
#include "app/card_issue_sync.h"
#include "app/dashboard/pending_edit_flusher.h"
#include "app/issue_phase.h"
#include "fuzz/fuzz_check.h"

using namespace parvelo;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload = fuzz::as_text(data, size);

    for (const auto& [edit_type, text_key] : {std::pair<std::string_view, std::string_view>{"UpdateCardTitle", "title"},
                                              std::pair<std::string_view, std::string_view>{"UpdateCardBody", "body"}}) {
        const auto read = read_card_edit_payload(edit_type, payload);
        if (!read) continue;
        const auto again = read_card_edit_payload(edit_type, card_edit_payload(text_key, read->text, read->issue_number));
        require(again && *again == *read, "card edit payload: read, written and read back the same");
    }
    require(!read_card_edit_payload("SaveNote", payload), "card edit payload: other kinds are refused");

    const auto note = read_save_note_payload(payload);
    if (note && note->card_id && note->content) {
        const auto again = read_save_note_payload(
            save_note_payload(*note->card_id, *note->content, note->note_rowid, note->issue_number));
        require(again && *again == *note, "note payload: read, written and read back the same");
    }
    return 0;
}
