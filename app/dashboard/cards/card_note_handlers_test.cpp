// Saving a card's note, and the edit dispatcher behind it.
#include "app/dashboard/cards/card_note_handlers.h"
#include "app/dashboard/item_edits.h"
#include "app/dashboard/testing/dashboard_fixture.h"

namespace parvelo {
namespace {

using namespace testing_support;

// Works on a list whose rows can move: each test names a card by its id and asks for its row at
// the moment of use, so no test depends on a remembered position. Saves are raised through the
// window, as the tile does it, and checked on three sides: the writes that reached the fake
// client, the rows, and the editor state.
class CardNote : public Dashboard {
protected:
    // One card with a note and one without, so tests can overwrite a note as well as add a first
    // one. The client gets its cards before start().
    void start_with_two_cards() {
        auto ann = card("a", "ann", "Delivered");
        ann.notes = {Note{"2024-12-01", "Left at the door"}};
        client_->cards = {ann, card("b", "bob", "In Transit")};
        start();
    }
    // The editor of `card_id` open with `draft`, as the tile leaves it before Save.
    void open_editor(const std::string& card_id, const QString& draft) {
        CardRowState state;
        state.note_editing = true;
        state.note_draft = draft;
        ASSERT_TRUE(window_->card_row_states()->set_state(card_id, state));
    }
    // Reads the row itself, not the client's cards, so it tells what the window shows. A negative
    // row would become a huge index in the cast, and at() then throws instead of reading outside
    // the list.
    [[nodiscard]] std::string note_of(const std::string& card_id) const {
        return window_->get_cards().at(static_cast<std::size_t>(row_of(card_id))).note;
    }
};

TEST_F(CardNote, ABlankOrUnchangedNoteDoesNothing) {
    start_with_two_cards();
    open_editor("a", "Left at the door");
    const auto before = note_of("a");
    // The last text is the note the card already shows. It is passed as a C string because the
    // braces need one element type for the loop; each element then becomes a std::string.
    for (const std::string text : {"", "   ", "\t\n", before.c_str()}) {
        quietly([&] { window_->raise_save_card_note(row_of("a"), text); });
        EXPECT_TRUE(client_->note_writes.empty()) << '"' << text << '"';
    }
    EXPECT_EQ(note_of("a"), before);
    EXPECT_FALSE(window_->get_toast_visible());
    // Doing nothing includes the editor: a rejected Save must not close it as a stored one would.
    EXPECT_TRUE(window_->card_row_states()->state_of("a").note_editing);
}

TEST_F(CardNote, AStoredNoteShowsOnItsCardAndClosesItsEditor) {
    start_with_two_cards();
    open_editor("b", "Ring twice");
    quietly([&] { window_->raise_save_card_note(row_of("b"), "Ring twice"); });
    // Comparing the whole list proves two things at once: the note was written once, and under b's
    // id.
    EXPECT_EQ(client_->note_writes, (std::vector<FakeClient::NoteWrite>{{"b", "Ring twice"}}));
    EXPECT_EQ(note_of("b"), "Ring twice");
    EXPECT_EQ(note_of("a"), "Left at the door");
    const auto state = window_->card_row_states()->state_of("b");
    EXPECT_FALSE(state.note_editing);
    // The draft is emptied as well as the editor closed, so the saved text does not linger as
    // unsaved work.
    EXPECT_TRUE(state.note_draft.isEmpty());
    EXPECT_FALSE(window_->get_toast_visible());
    // A note longer than the rows' preview shows whole until the next rebuild.
    const std::string long_note(120, 'x');
    quietly([&] { window_->raise_save_card_note(row_of("b"), long_note); });
    EXPECT_EQ(note_of("b"), long_note);
}

TEST_F(CardNote, ARefusedNoteKeepsTheDraftAndSaysWhy) {
    start_with_two_cards();
    open_editor("b", "Ring twice");
    // As the tile leaves it when it raises the save: editor closed, draft kept.
    auto saving = window_->card_row_states()->state_of("b");
    // Without this step the check for an open editor at the end would pass even if the handler
    // never touched the state. Starting from a closed one proves that the failure opens it again.
    saving.note_editing = false;
    ASSERT_TRUE(window_->card_row_states()->set_state("b", saving));
    // The fake still records the attempt in note_writes when it returns this error, which is why
    // one write is expected below although nothing was stored.
    client_->note_result = std::unexpected(
        EditError{.kind = EditError::Kind::Failed, .text = "SQLite note write error: database is locked"});
    const std::string log = quietly([&] { window_->raise_save_card_note(row_of("b"), "Ring twice"); });
    // The client's raw text belongs in the log; the toast gives the same failure as a readable
    // reason, without the database wording.
    EXPECT_NE(log.find("database is locked"), std::string::npos) << log;
    ASSERT_EQ(client_->note_writes.size(), 1U);
    EXPECT_NE(note_of("b"), "Ring twice") << "a note the store refused shows as saved";
    EXPECT_TRUE(window_->get_toast_visible());
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(window_->get_toast_text(), "Could not save the note: the local database could not be written.");
    const auto state = window_->card_row_states()->state_of("b");
    EXPECT_TRUE(state.note_editing);
    EXPECT_EQ(state.note_draft, "Ring twice");
}

TEST_F(CardNote, ANoteLandsOnTheCardOfTheRowAsItStandsWhenSaved) {
    start_with_two_cards();
    open_editor("b", "Ring twice");
    // The list changes while the editor is open: b moves to the row where a stood.
    const int row_of_a = row_of("a");
    // The search leaves only b, so row 0, which meant a before, now means b. A handler that
    // remembered rows from when the editor opened would write to the wrong card.
    quietly([&] { window_->raise_search_changed("bob"); });
    ASSERT_EQ(shown_ids(), (std::vector<std::string>{"b"}));
    ASSERT_EQ(row_of("b"), row_of_a);
    quietly([&] { window_->raise_save_card_note(row_of("b"), "Ring twice"); });
    // Clearing the search brings a back into the list, so that its note can be checked as
    // untouched too.
    quietly([&] { window_->raise_search_changed(""); });
    EXPECT_EQ(client_->note_writes, (std::vector<FakeClient::NoteWrite>{{"b", "Ring twice"}}));
    EXPECT_EQ(note_of("b"), "Ring twice");
    EXPECT_EQ(note_of("a"), "Left at the door");
    // A row index past the list does nothing.
    quietly([&] { window_->raise_save_card_note(7, "Nobody"); });
    // Row 7 lies beyond the two cards shown, so the count stays at the one write made for b.
    EXPECT_EQ(client_->note_writes.size(), 1U);
}

TEST_F(CardNote, ASecondNoteReplacesTheFirstOnTheCardAndAFirstNoteEndsTheMissingBadge) {
    start_with_two_cards();
    // Checked first so that the empty badge expected later is a change made by the save and not
    // the state b began in.
    ASSERT_EQ(window_->get_cards().at(static_cast<std::size_t>(row_of("b"))).badge, "Missing note");
    quietly([&] { window_->raise_save_card_note(row_of("a"), "Back door, not front"); });
    quietly([&] { window_->raise_save_card_note(row_of("b"), "Ring twice"); });
    // Both cards must end up alike, whether the note was a replacement (a) or the first one (b).
    for (const auto& [id, text] : {std::pair{"a", "Back door, not front"}, std::pair{"b", "Ring twice"}}) {
        const auto& row = window_->get_cards().at(static_cast<std::size_t>(row_of(id)));
        EXPECT_EQ(row.note, text) << id;
        EXPECT_EQ(row.latest_note, text) << id << ": the editor would open with another note";
        EXPECT_EQ(row.badge, "") << id;
    }
    // Saved again unchanged: the newest note is what counts, not the first.
    quietly([&] { window_->raise_save_card_note(row_of("a"), "Back door, not front"); });
    // Two writes from three saves. Had the third been compared with a's first note, "Left at the
    // door", it would have counted as a change and made a third write.
    EXPECT_EQ(client_->note_writes.size(), 2U);
}

TEST_F(CardNote, ANoteOnACardWithoutARecipientIsRefusedBeforeAnythingIsWritten) {
    auto walk_in = card("unassigned:order:9", "Cleo Vance", "In Transit");
    walk_in.is_unassigned = true;
    client_->cards = {walk_in};
    start();
    const std::string before = note_of("unassigned:order:9");
    // No editor was opened beforehand, so the open state and the draft checked below can only come
    // from the handler, which puts the text it was given back into the editor.
    quietly([&] { window_->raise_save_card_note(0, "Call first"); });
    EXPECT_TRUE(client_->note_writes.empty());
    EXPECT_EQ(note_of("unassigned:order:9"), before);
    EXPECT_TRUE(window_->get_toast_is_error());
    EXPECT_EQ(window_->get_toast_text(), "Assign a recipient to this card before saving a note");
    const auto state = window_->card_row_states()->state_of("unassigned:order:9");
    EXPECT_TRUE(state.note_editing);
    EXPECT_EQ(state.note_draft, "Call first");
}

TEST(NoteDraft, OnlyADraftWithTextThatDiffersFromTheNewestNoteCanBeSaved) {
    struct Case {
        const char* draft;
        const char* latest;
        bool saves;
    };
    // Trimming decides only whether a draft is blank; the comparison with the newest note is
    // exact. So "Ring " over "Ring" can be saved, while "Ring" over "Ring" cannot. The third draft
    // holds no ASCII characters and still counts as blank, so trimming has to cover more than
    // ASCII space. "Missing" is ordinary text here, even for a card without a note.
    for (const auto& c : {Case{"", "", false}, Case{"  \t\n", "", false}, Case{"\xC2\xA0\xE2\x80\x83", "", false},
                          Case{"Ring", "", true}, Case{"Ring", "Ring", false}, Case{"Ring ", "Ring", true},
                          Case{"Missing", "", true}}) {
        EXPECT_EQ(note_draft_can_be_saved(c.draft, c.latest), c.saves) << '"' << c.draft << '"';
    }
}

// A client whose every edit fails with one error, or succeeds.
class ScriptedClient : public FakeClient {
public:
    // A default-constructed expected<void> holds success, so a test that wants no failure leaves
    // this alone.
    std::expected<void, EditError> result;
    // Each override adds its line before looking at the result, so failed calls are listed as
    // well, in call order.
    std::vector<std::string> calls;
    std::expected<std::string, EditError> create_item(const std::string& card_id, const std::string& name,
                                                      const std::optional<std::string>& image_url,
                                                      const std::optional<std::string>& code) override {
        calls.push_back("create " + card_id + " " + name + " " + image_url.value_or("-") + " " + code.value_or("-"));
        // This operation returns a string on success, so the scripted result cannot be returned as
        // it is; only its error is carried over.
        if (!result) return std::unexpected(result.error());
        return std::string("item-1");
    }
    std::expected<void, EditError> deactivate_item(const std::string& item_id) override {
        calls.push_back("deactivate " + item_id);
        return result;
    }
    std::expected<void, EditError> update_item_field(const std::string& item_id, const std::string& value) override {
        calls.push_back("update " + item_id + " " + value);
        return result;
    }
    std::expected<void, EditError> add_note(const std::string& card_id, const std::string& content) override {
        calls.push_back("note " + card_id + " " + content);
        return result;
    }
};

TEST(ItemEdits, EachKindReachesItsOperationWithItsFields) {
    ScriptedClient client;
    // A success has no error text and no conflict. The absent code must arrive as absent, which
    // the call list shows as the trailing "-".
    EXPECT_EQ(dispatch_item_edit(client, CreateItem{.card_id = "card",
                                                    .entry_card_id = "card",
                                                    .name = "Lens",
                                                    .image_url = "https://img/1.png",
                                                    .code = std::nullopt}),
              (EditOutcome{std::nullopt, true, false}));
    EXPECT_TRUE(dispatch_item_edit(client, DeactivateItem{"card", "item-7"}).succeeded);
    EXPECT_TRUE(dispatch_item_edit(client, UpdateItemField{"item-7", "blue"}).succeeded);
    EXPECT_TRUE(dispatch_item_edit(client, AddNote{"card", "hello"}).succeeded);
    // One client serves all four edits, so this single list checks the chosen operation, its
    // arguments and the order, and that no edit made an extra call.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"create card Lens https://img/1.png -", "deactivate item-7",
                                                      "update item-7 blue", "note card hello"}));
}

TEST(ItemEdits, AFailureCarriesItsTextAndOnlyTheConflictKindCounts) {
    using Kind = EditError::Kind;
    struct Case {
        Kind kind;
        const char* error;
        bool conflict;
    };
    // The texts are picked to mislead: a Failed error reads "Conflict" and a NotFound one contains
    // "conflict-7", yet neither may count. Code that searched the text instead of reading the kind
    // would fail on both.
    for (const auto& c : {Case{Kind::Conflict, "item item-7 version conflict: expected 3 got 4", true},
                          Case{Kind::NotFound, "item item-7 not found", false}, Case{Kind::Failed, "Conflict", false},
                          Case{Kind::Offline, "offline: noop client", false},
                          // A missing entry whose id happens to read like a conflict is still missing.
                          Case{Kind::NotFound, "NotFound(\"item conflict-7 not found\")", false}}) {
        ScriptedClient client;
        client.result = std::unexpected(EditError{.kind = c.kind, .text = c.error});
        // The text must come through unaltered, whatever the kind.
        EXPECT_EQ(dispatch_item_edit(client, UpdateItemField{"item-7", "v"}),
                  (EditOutcome{std::string(c.error), false, c.conflict}))
            << c.error;
        // Creation is tried as well because its operation returns a different type, so its error
        // takes its own path into the outcome.
        EXPECT_EQ(dispatch_item_edit(client, CreateItem{.card_id = "card",
                                                        .entry_card_id = "card",
                                                        .name = "Lens",
                                                        .image_url = std::nullopt,
                                                        .code = std::nullopt}),
                  (EditOutcome{std::string(c.error), false, c.conflict}))
            << c.error;
    }
}

}  // namespace
}  // namespace parvelo
