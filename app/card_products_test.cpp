/*
 * Runs store_card_products against a real SQLite file in a temporary home, then checks the stored
 * card and the queue of pending edits it leaves behind. Most cases stop at the queue; one goes on
 * through the flusher with a fake `gh` and compares the commands it received. Expected bodies and
 * titles are built from reloaded cards with the same text functions the sync code offers, so the
 * tests follow a change of wording.
 */
#include "app/card_products.h"

#include <gtest/gtest.h>

#include "app/sync/card_issue_sync.h"
#include "app/sync/issue_phase.h"
#include "app/sync/pending_edit_flusher.h"
#include "integrations/github/issues_client.h"
#include "integrations/github/testing/fake_gh.h"
#include "app/testing/temp_home.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

// The store is declared after the temporary home, so its reference is released before the home
// that holds the database file goes away.
class CardProducts : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the bodies can
        // use the store without checking it.
        auto opened = SqliteStore::open(home_.root() / "parvelo.db");
        ASSERT_TRUE(opened.has_value()) << opened.error().debug_text();
        store_ = std::move(*opened);
    }

    // Stores a card with two products and one note; with an issue it gets number 42, which the
    // expected payloads and the fake's rules repeat.
    void stored_card(const std::string& id, bool with_issue) {
        Card card;
        card.card_id = id;
        card.recipient_name = id;
        card.shipment_status = "In Transit";
        // Key order, spacing and the explicit null match what store_card_products writes for the
        // same references. The put-back test needs this, because it compares whole cards,
        // reference text included.
        card.product_refs_json = R"([{"product_id":"p1","serial_id":"S-1"},{"product_id":"p2","serial_id":null}])";
        card.product_names = {"Lens A", "Case"};
        card.notes = {Note{.note_date = "2026-01-01", .content = "first"}};
        EXPECT_TRUE(store_->save_card(card).has_value());
        if (with_issue) {
            EXPECT_TRUE(store_->set_card_issue_number(id, 42).has_value());
            // Its note is on the issue already: the flusher's turn is the products' alone.
            const auto unposted = store_->list_unsynced_notes(id);
            ASSERT_TRUE(unposted.has_value());
            for (const auto& note : *unposted) {
                EXPECT_TRUE(store_->mark_note_synced(note.rowid, "2026-01-01T00:00:00Z").has_value());
            }
        }
    }

    // Reads through the list of all cards, not through the single-card load that
    // store_card_products itself uses. An id that is not there fails the test and yields an empty
    // card, since a fatal assertion cannot be used in a function that returns a value.
    Card reload(const std::string& id) {
        auto loaded = store_->load_cards();
        EXPECT_TRUE(loaded.has_value());
        for (const auto& each : *loaded) {
            if (each.card_id == id) return each;
        }
        ADD_FAILURE() << "no card " << id;
        return {};
    }

    testing_support::TempHome home_;
    std::shared_ptr<SqliteStore> store_;
};

TEST_F(CardProducts, StoresTheListKeepsNotesAndQueuesTheIssueBodyAndTitle) {
    stored_card("alice", true);
    // Notes are not the products' to change: every stored note stays.
    ASSERT_TRUE(store_->insert_note("alice", Note{.note_date = "2026-01-02", .content = "second"}).has_value());

    ASSERT_TRUE(store_card_products(*store_, "alice", {"Lens A"}, {ProductRef{"p1", "S-1"}}).has_value());

    const auto after = reload("alice");
    EXPECT_EQ(after.product_names, (std::vector<std::string>{"Lens A"}));
    EXPECT_EQ(after.product_refs_json, R"([{"product_id":"p1","serial_id":"S-1"}])");
    ASSERT_EQ(after.notes.size(), 2u);
    EXPECT_EQ(after.notes[1].content, "second");

    // Removing "Case" changes both texts, so two edits are expected, the body before the title.
    // The payloads are compared with texts made from the card as stored, which ties the queue to
    // the saved state and not to the arguments.
    auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    ASSERT_EQ(edits->size(), 2u);
    EXPECT_EQ((*edits)[0].edit_type, "UpdateCardBody");
    EXPECT_EQ((*edits)[0].entity_id, "alice");
    EXPECT_EQ((*edits)[0].payload,
              write_card_issue_text_edit(PendingEditKind::UpdateCardBody, {42, card_issue_body(card_issue_record(after))}));
    EXPECT_EQ((*edits)[1].edit_type, "UpdateCardTitle");
    EXPECT_EQ((*edits)[1].payload,
              write_card_issue_text_edit(PendingEditKind::UpdateCardTitle, {42, card_issue_title_of(after)}));
}

// Empty lists are a valid change: the references become the text "[]", not an empty string.
// Without an issue number there is nothing to push, so the queue stays empty although the products
// changed.
TEST_F(CardProducts, ACardWithoutAnIssueIsStoredWithNothingQueued) {
    stored_card("bob", false);
    ASSERT_TRUE(store_card_products(*store_, "bob", {}, {}).has_value());
    EXPECT_TRUE(reload("bob").product_names.empty());
    EXPECT_EQ(reload("bob").product_refs_json, "[]");
    auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    EXPECT_TRUE(edits->empty());
}

TEST_F(CardProducts, AnUnknownCardIsAnErrorAndWritesNothing) {
    // A second card with an issue is present so that a write or an edit landing on the wrong card
    // would show up in the checks below.
    stored_card("alice", true);
    const auto result = store_card_products(*store_, "nobody", {"X"}, {ProductRef{"p9", std::nullopt}});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Card not found: nobody");
    EXPECT_EQ(reload("alice").product_names, (std::vector<std::string>{"Lens A", "Case"}));
    auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    EXPECT_TRUE(edits->empty());
}

// A product removed and put back before the flusher's turn brings back the
// text the issue holds: the flusher reads the issue and writes nothing. Where
// the removal reached the issue meanwhile (a push in flight, cut off by a
// kill), the put-back is written; a change by itself is written without a read.
TEST_F(CardProducts, AProductPutBackBeforeThePushWritesNothingAndARealChangeIsWritten) {
    struct Case {
        std::string name;
        bool put_back;
        bool issue_holds_removal;  // what the fake issue holds at the flusher's turn
        std::vector<std::string> commands;  // "view", "edit-body", "edit-title"
    };
    // Row one holds the original text, so both reads match and no edit follows. In row two the
    // issue holds the removal, so each read finds a difference and is followed by its edit. Row
    // three has one plain change and goes straight to the edits.
    const std::vector<Case> cases = {
        {"put back, the issue unchanged", true, false, {"view", "view"}},
        {"put back after the removal reached the issue", true, true, {"view", "edit-body", "view", "edit-title"}},
        {"removed only", false, false, {"edit-body", "edit-title"}},
    };
    int round = 0;
    for (const auto& c : cases) {
        // The rounds share one store and issue number 42. Ids "card-1" to "card-3" give each round
        // its own card with the original products.
        const std::string id = "card-" + std::to_string(++round);
        stored_card(id, true);
        const Card original = reload(id);
        ASSERT_TRUE(store_card_products(*store_, id, {"Case"}, {ProductRef{"p2", std::nullopt}}).has_value());
        const Card removed = reload(id);
        if (c.put_back) {
            ASSERT_TRUE(store_card_products(*store_, id, {"Lens A", "Case"},
                                            {ProductRef{"p1", "S-1"}, ProductRef{"p2", std::nullopt}})
                            .has_value());
            // Guards the premise of the put-back rows: the second write must restore the card
            // exactly, or the flusher would have a real difference to push.
            ASSERT_EQ(reload(id), original) << c.name;
        }
        // What GitHub is pretended to hold, independent of what the store holds by now.
        const Card& held = c.issue_holds_removal ? removed : original;
        gh_testing::FakeGh gh;
        // The view rule matches its full argument list, while the edit rule matches by prefix,
        // because the title and body arguments differ from round to round.
        gh.set_rules(nlohmann::json::array({
            {{"args", {"issue", "view", "42", "--repo", "Kestrova/ulvane-outgoing", "--json", "body,title"}},
             {"stdout", nlohmann::json{{"title", card_issue_title_of(held)},
                                       {"body", card_issue_body(card_issue_record(held))}}
                            .dump()}},
            {{"prefix", {"issue", "edit", "42"}}, {"stdout", ""}},
        }));
        PendingEditFlusher flusher(store_, std::make_shared<const GhIssuesClient>(GhRunner(gh.gh_path().string())));
        // The captured text is fetched right after the flush, before any fatal assertion can leave
        // the function: GoogleTest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        const auto report = flusher.flush_once(1'000);
        (void)testing::internal::GetCapturedStderr();
        ASSERT_TRUE(report.has_value()) << c.name;
        EXPECT_EQ(report->failed, 0) << c.name;

        // The text an edit must carry is that of the card's last stored state, whichever state the
        // issue holds.
        const Card& written = c.put_back ? original : removed;
        std::vector<std::string> commands;
        for (const auto& call : gh.calls()) {
            // The second argument is the subcommand, as in "issue view 42". What is not a view is
            // an edit, and "--title" tells the title edit from the body edit. The title is checked
            // as the last argument, the body as the separately recorded text.
            const auto& a = call.args;
            if (a[1] == "view") {
                commands.push_back("view");
            } else if (std::find(a.begin(), a.end(), "--title") != a.end()) {
                commands.push_back("edit-title");
                EXPECT_EQ(a.back(), card_issue_title_of(written)) << c.name;
            } else {
                commands.push_back("edit-body");
                EXPECT_EQ(call.body, card_issue_body(card_issue_record(written))) << c.name;
            }
        }
        EXPECT_EQ(commands, c.commands) << c.name;
        const auto left = store_->list_pending_edits();
        ASSERT_TRUE(left.has_value());
        // An edit left here would also be flushed in the next round and add commands to that
        // round's list.
        EXPECT_TRUE(left->empty()) << c.name;
    }
}

// References stored in another form (another build's key order and spacing)
// and written again unchanged change no text of the issue: nothing is queued.
TEST_F(CardProducts, TheSameReferencesInAnotherFormQueueNothing) {
    // Built by hand because stored_card writes the compact form; here the serial comes first and
    // there are spaces between the tokens.
    Card card;
    card.card_id = "alice";
    card.recipient_name = "alice";
    card.product_refs_json = R"([ {"serial_id": "S-1", "product_id": "p1"} ])";
    card.product_names = {"Lens A"};
    ASSERT_TRUE(store_->save_card(card).has_value());
    ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
    ASSERT_TRUE(store_card_products(*store_, "alice", {"Lens A"}, {ProductRef{"p1", "S-1"}}).has_value());
    // Shows that the stored text really was rewritten in the usual form, so the empty queue below
    // comes from comparing what the references say, not from a skipped write.
    ASSERT_NE(reload("alice").product_refs_json, card.product_refs_json);
    const auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    EXPECT_TRUE(edits->empty());
}

// A reference the title does not show changes the body only: the same title
// is not queued.
TEST_F(CardProducts, AChangeTheTitleDoesNotShowQueuesTheBodyAlone) {
    stored_card("alice", true);
    // Only the second product's serial changes, from none to "C-9", while the names stay the same.
    ASSERT_TRUE(store_card_products(*store_, "alice", {"Lens A", "Case"},
                                    {ProductRef{"p1", "S-1"}, ProductRef{"p2", "C-9"}})
                    .has_value());
    const auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    ASSERT_EQ(edits->size(), 1U);
    EXPECT_EQ((*edits)[0].edit_type, "UpdateCardBody");
    EXPECT_NE((*edits)[0].payload.find("C-9"), std::string::npos);
}

}  // namespace
}  // namespace parvelo
