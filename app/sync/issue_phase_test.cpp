/*
 * Checks the issue phase from its pure parts up to a whole run. The first tests compare two reads
 * of a card, then turn the differences into body and title edits with their exact text. The
 * queueing tests use a real store in a temporary home and show how a newer edit takes the place of
 * an older one. The last test runs the phase against scripted GitHub answers, so the edit for a
 * known issue and the creation of a new one are seen together.
 */
#include "app/sync/issue_phase.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/sync/card_issue_sync.h"
#include "app/sync/testing/sync_fixture.h"
#include "app/testing/temp_home.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

// Fills each field that the change tests alter or clear, apart from the email, so a reset() is a
// real difference and not unset against unset.
Card base_card() {
    Card card;
    card.card_id = "alice";
    card.recipient_id = "alice";
    card.recipient_name = "alice";
    card.shopify_order_id = "5001";
    card.shipment_status = "In Transit";
    card.shipment_status_date = "2026-01-01";
    card.product_refs_json = R"([{"product_id":"p1","serial_id":"S-1"}])";
    card.product_names = {"Lens A"};
    card.github_issue_number = 42;
    return card;
}

// The name becomes the suffix of the generated test's name, so it must be unique and hold only
// letters, digits or underscores.
struct ChangeCase {
    const char* name;
    std::function<void(Card&)> change;
    CardIssueChange expected;
};

class CardIssueChanges : public ::testing::TestWithParam<ChangeCase> {};

// The change is applied to a copy, so the two cards differ in nothing but what the case sets.
TEST_P(CardIssueChanges, BodyAndTitleFollowTheirFields) {
    const auto before = base_card();
    auto after = before;
    GetParam().change(after);
    EXPECT_EQ(card_issue_change(before, after), GetParam().expected);
}

// The product references feed both texts, so "refs" expects both flags. Product names alone expect
// neither, although the title shows the first name: a renamed product queues no edit.
INSTANTIATE_TEST_SUITE_P(
    Fields, CardIssueChanges,
    ::testing::Values(
        ChangeCase{"nothing", [](Card&) {}, {false, false}},
        ChangeCase{"status", [](Card& c) { c.shipment_status = "Delivered"; }, {true, false}},
        ChangeCase{"status_cleared", [](Card& c) { c.shipment_status.reset(); }, {true, false}},
        ChangeCase{"status_date", [](Card& c) { c.shipment_status_date = "2026-01-02"; }, {true, false}},
        ChangeCase{"order", [](Card& c) { c.shopify_order_id = "5002"; }, {false, true}},
        ChangeCase{"name", [](Card& c) { c.recipient_name.reset(); }, {false, true}},
        ChangeCase{"refs", [](Card& c) { c.product_refs_json = "[]"; }, {true, true}},
        ChangeCase{"names_only", [](Card& c) { c.product_names = {"Other"}; }, {false, false}},
        ChangeCase{"email_only", [](Card& c) { c.email = "x@example.com"; }, {false, false}}),
    [](const ::testing::TestParamInfo<ChangeCase>& case_info) { return std::string(case_info.param.name); });

// Three cards go in and only one yields edits: alice has an issue and changed references, bob has
// no issue, and carol is absent from the earlier read.
TEST(CardIssueEdits, QueuesBodyThenTitleOnlyForKnownCardsWithAnIssue) {
    auto before_alice = base_card();
    auto no_issue = base_card();
    no_issue.card_id = "bob";
    no_issue.github_issue_number.reset();
    const std::vector<Card> before{before_alice, no_issue};

    auto after_alice = before_alice;
    // The null serial also shortens the title: "S-1" is gone from it and only "Lens A" is left.
    after_alice.product_refs_json = R"([{"product_id":"p2","serial_id":null}])";
    auto after_bob = no_issue;
    // A change that would queue a body edit if bob had an issue number.
    after_bob.shipment_status = "Delivered";
    auto new_card = base_card();
    new_card.card_id = "carol";  // not stored before this pass
    new_card.shipment_status = "Returned";

    const auto edits = card_issue_edits(before, {after_alice, after_bob, new_card});
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].kind, PendingEditKind::UpdateCardBody);
    EXPECT_EQ(edits[1].kind, PendingEditKind::UpdateCardTitle);
    EXPECT_EQ(edits[0].card_id, "alice");
    EXPECT_EQ(edits[0].issue_number, 42);

    const auto body = nlohmann::json::parse(edits[0].payload);
    // The nine characters {"body":" are compared as raw text because parsing would hide the key
    // order.
    EXPECT_EQ(edits[0].payload.substr(0, 9), R"({"body":")");
    EXPECT_EQ(body.at("issue_number"), 42);
    EXPECT_EQ(body.at("body"),
              "```json\n"
              "{\n"
              "  \"card_id\": \"alice\",\n"
              "  \"product_refs\": [\n"
              "    {\n"
              "      \"product_id\": \"p2\",\n"
              "      \"serial_id\": null\n"
              "    }\n"
              "  ],\n"
              "  \"recipient_key\": \"alice\",\n"
              "  \"schema_version\": 1,\n"
              "  \"shipment_status\": \"In Transit\",\n"
              "  \"shipment_status_date\": \"2026-01-01\",\n"
              "  \"shopify_order_id\": \"5001\"\n"
              "}\n"
              "```");
    // Here the issue number comes first, since the keys are sorted and "issue_number" precedes
    // "title", while "body" precedes both.
    EXPECT_EQ(edits[1].payload, R"({"issue_number":42,"title":"alice - Lens A [#5001]"})");

    // With nothing to compare against, a card counts as new and gets no edit, even though it has
    // an issue number.
    EXPECT_TRUE(card_issue_edits({}, {after_alice}).empty());
    EXPECT_TRUE(card_issue_edits(before, {}).empty());
}

// Without a name the title starts with "Unknown", and without an order it has no bracket.
// References that do not parse count as none, so no serial is shown. Two product names give the
// first one and "(+1)".
TEST(CardIssueRecord, FallsBackForMissingValues) {
    Card card;
    card.card_id = "c1";
    card.product_refs_json = "not json";
    card.product_names = {"A", "B"};
    const auto body = card_issue_record(card);
    EXPECT_EQ(body.recipient_key, "");
    EXPECT_TRUE(body.product_refs.empty());
    EXPECT_EQ(card_issue_title_of(card), "Unknown - A (+1)");

    card.product_refs_json = R"([{"product_id":"p","serial_id":"S9"}])";
    // An empty name is not a missing one: it stays empty, so the title starts with " - " and not
    // with "Unknown".
    card.recipient_name = "";
    card.shopify_order_id = "77";
    EXPECT_EQ(card_issue_title_of(card), " - A S9 (+1) [#77]");
}

TEST(EnqueueReplacing, ANewerEditReplacesTheOlderOfTheSameCardAndType) {
    testing_support::TempHome home;
    auto store = SqliteStore::open(home.root() / "parvelo.db");
    ASSERT_TRUE(store.has_value()) << store.error().debug_text();
    auto& db = **store;

    ASSERT_TRUE(enqueue_replacing(db, {"alice", PendingEditKind::UpdateCardBody, R"({"body":"old","issue_number":42})", 42}));
    // The new database gives the first edit id 1, so this marks alice's old body edit as already
    // tried before it is replaced.
    ASSERT_TRUE(db.record_pending_edit_attempt(1, "100").has_value());
    ASSERT_TRUE(enqueue_replacing(db, {"alice", PendingEditKind::UpdateCardTitle, R"({"issue_number":42,"title":"t"})", 42}));
    // A third edit type on the same card, queued directly, shows that replacing leaves the card's
    // other types alone.
    ASSERT_TRUE(db.enqueue_pending_edit("card", "alice", "SaveNote", R"({"card_id":"alice","content":"n"})"));
    ASSERT_TRUE(enqueue_replacing(db, {"bob", PendingEditKind::UpdateCardBody, R"({"body":"bob","issue_number":7})", 7}));
    // Removes only alice's old body edit; her title edit, her note and bob's body edit must
    // survive.
    ASSERT_TRUE(enqueue_replacing(db, {"alice", PendingEditKind::UpdateCardBody, R"({"body":"new","issue_number":42})", 42}));

    auto edits = db.list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    std::vector<std::string> seen;
    for (const auto& edit : *edits) seen.push_back(edit.entity_id + " " + edit.edit_type + " " + edit.payload);
    // Sorting makes the comparison independent of the order in which the store lists the edits.
    std::sort(seen.begin(), seen.end());
    // Only the edit that replaced another gains "only_if_changed"; those queued for the first time
    // keep the payload they were given.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        R"(alice SaveNote {"card_id":"alice","content":"n"})",
                        R"(alice UpdateCardBody {"body":"new","issue_number":42,"only_if_changed":true})",
                        R"(alice UpdateCardTitle {"issue_number":42,"title":"t"})",
                        R"(bob UpdateCardBody {"body":"bob","issue_number":7})",
                    }));
}

// A payload it cannot read is queued as it is, also when it replaces one:
// the flusher reports it, the queueing does not throw.
TEST(EnqueueReplacing, AnUnreadablePayloadIsQueuedAsItIs) {
    testing_support::TempHome home;
    auto store = SqliteStore::open(home.root() / "parvelo.db");
    ASSERT_TRUE(store.has_value()) << store.error().debug_text();
    auto& db = **store;
    ASSERT_TRUE(enqueue_replacing(db, {"alice", PendingEditKind::UpdateCardBody, "{not json", 42}));
    ASSERT_TRUE(enqueue_replacing(db, {"alice", PendingEditKind::UpdateCardBody, "{still not", 42}));
    const auto edits = db.list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    // The old edit is found by card and type, so it is removed although neither payload can be
    // parsed.
    ASSERT_EQ(edits->size(), 1U);
    EXPECT_EQ((*edits)[0].payload, "{still not");
}

class IssuePhase : public testing_support::SyncFixture {};

TEST_F(IssuePhase, QueuesChangedIssuesThenCreatesMissingOnes) {
    // The empty list means that no existing issue can be taken for bob's, so a create call has to
    // follow.
    gh_.answer("issue-list", 0, "[]");
    // The new issue's number is the last part of the printed address, here 77.
    gh_.answer("issue-create", 0, "https://github.com/Kestrova/ulvane-outgoing/issues/77\n");

    auto alice = base_card();
    alice.recipient_id.reset();
    ASSERT_TRUE(store_->save_card(alice).has_value());
    // The number is set on its own because the test relies on save_card not storing it: bob is
    // saved below with 42 in memory and still counts as having no issue.
    ASSERT_TRUE(store_->set_card_issue_number("alice", 42).has_value());
    auto loaded = store_->load_cards();
    ASSERT_TRUE(loaded.has_value());
    // A copy taken before the later writes, standing for the read at the start of a pass.
    const auto before = *loaded;

    // What the pass wrote after reading "before": a new status and a new card.
    alice.shipment_status = "Delivered";
    ASSERT_TRUE(store_->save_card(alice).has_value());
    auto bob = base_card();
    bob.card_id = "bob";
    bob.recipient_id.reset();
    ASSERT_TRUE(store_->save_card(bob).has_value());

    run_issue_phase(*gh_.client(), *store_, nullptr, before);

    auto edits = store_->list_pending_edits();
    ASSERT_TRUE(edits.has_value());
    // Alice's status touches only the body, so there is one edit and no title edit; bob is not in
    // "before" and adds none.
    ASSERT_EQ(edits->size(), 1u);
    EXPECT_EQ(edits->front().entity_type, "card");
    EXPECT_EQ(edits->front().entity_id, "alice");
    EXPECT_EQ(edits->front().edit_type, "UpdateCardBody");
    // The body is a JSON text inside a JSON string, so its quotes appear escaped in the payload.
    EXPECT_NE(edits->front().payload.find(R"(\"shipment_status\": \"Delivered\")"), std::string::npos)
        << edits->front().payload;

    auto after = store_->load_cards();
    ASSERT_TRUE(after.has_value());
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[1].card_id, "bob");
    EXPECT_EQ((*after)[1].github_issue_number, 77);
    const auto calls = gh_.arg_lists();
    // Two calls in all: the edit for alice is only queued here, and sending it is left to the
    // flusher.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][1], "list");
    EXPECT_EQ(calls[1][1], "create");
}

}  // namespace
}  // namespace parvelo
