/*
 * Drives the card issue pass, the note sync and the queueing of unfinished posts against a real
 * SQLite store and a fake `gh`, then checks two outcomes: what the store holds afterwards and
 * which `gh` calls were made, in order. Cards and notes are saved first, then the fake's answers
 * are set, then the pass runs, because it reads the store and calls `gh` at once. A second pass in
 * several tests shows that stored numbers and creation marks prevent duplicates. The stop tests
 * add a thread that raises the stop flag while a create is running.
 */
#include "app/sync/card_issue_sync.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/sync/testing/sync_fixture.h"
#include "app/testing/eventually.h"
#include "integrations/github/issue_bodies.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

using testing_support::save_note_payload;

// Must equal the repository the fixtures' clients are set up with: it is compared with the
// `--repo` argument and the API path of recorded calls, and builds the URLs from which the new
// issue's number is read.
constexpr const char* repo = "Kestrova/ulvane-outgoing";

TEST(UtcDate, CountsDaysFromTheEpoch) {
    // The pairs sit on edges: the last second of a day and the first of the next (86399 and
    // 86400), a leap day in a century year (2000), the second that ends 2024-02-29, and 2100,
    // which has no leap day, so 59 days after its January 1 is already March 1. A negative time is
    // clamped to the epoch instead of giving 1969-12-31.
    const std::vector<std::pair<std::int64_t, std::string>> table{
        {0, "1970-01-01"},           {-1, "1970-01-01"},          {86399, "1970-01-01"},
        {86400, "1970-01-02"},       {951782400, "2000-02-29"},   {1709251199, "2024-02-29"},
        {1709251200, "2024-03-01"},  {4107542400, "2100-03-01"},  {253402300799, "9999-12-31"},
    };
    for (const auto& [seconds, date] : table) EXPECT_EQ(utc_date_from_unix(seconds), date) << seconds;
    // Just the length is compared, since the date itself depends on when the test runs.
    EXPECT_EQ(today_utc_date().size(), 10u);
}

TEST(CardIssueRecord, TakesEachMemberFromItsOwnCardField) {
    Card card;
    // The values differ from one another, so a record that took a member from the wrong field
    // would not compare equal. The recipient's name and the issue number have no counterpart in
    // the record; the name shows up in the title instead.
    card.card_id = "card-1";
    card.recipient_id = "rec-1";
    card.recipient_name = "Ann";
    card.shopify_order_id = "order-1";
    card.shipment_status = "Shipped";
    card.shipment_status_date = "2026-03-07";
    card.product_names = {"Lens A", "Lens B"};
    card.product_refs_json = R"([{"product_id":"p1","serial_id":"SN-1"},{"product_id":"p2"}])";
    card.github_issue_number = 9;

    CardIssueBody expected;
    expected.schema_version = 1;
    expected.card_id = "card-1";
    expected.recipient_key = "rec-1";
    expected.shopify_order_id = "order-1";
    // The second reference has no `serial_id` in the JSON and must come out as an absent serial,
    // not an empty one.
    expected.product_refs = {{"p1", "SN-1"}, {"p2", std::nullopt}};
    expected.shipment_status = "Shipped";
    expected.shipment_status_date = "2026-03-07";
    EXPECT_EQ(card_issue_record(card), expected);
    // The serial comes from the first reference and stands beside the first product name; the
    // remaining names are merely counted, so two products give "(+1)".
    EXPECT_EQ(card_issue_title_of(card), "Ann - Lens A SN-1 (+1) [#order-1]");

    // Absent fields: no recipient gives an empty key and "Unknown"; unreadable references none.
    Card bare;
    bare.card_id = "card-2";
    bare.product_refs_json = "not json";
    // `schema_version` is left at its default here while the record sets it to 1, so the
    // comparison also requires that default to be 1.
    CardIssueBody bare_expected;
    bare_expected.card_id = "card-2";
    EXPECT_EQ(card_issue_record(bare), bare_expected);
    EXPECT_EQ(card_issue_title_of(bare), "Unknown - (no products)");
}

class CardIssues : public testing_support::SyncFixture {
protected:
    // The number goes in through a second store call, as it does in the sync. An ASSERT in a void
    // helper ends the helper alone; the test carries on with the card half saved and is reported
    // as failed.
    void save(Card card, std::optional<std::int64_t> issue = std::nullopt) {
        const auto id = card.card_id;
        ASSERT_TRUE(store_->save_card(card).has_value());
        if (issue) {
            ASSERT_TRUE(store_->set_card_issue_number(id, *issue).has_value());
        }
    }

    static Card card(std::string id) {
        Card c;
        c.card_id = std::move(id);
        // Read from `c.card_id`, because `id` has been moved from. With the name equal to the id,
        // a title such as "alice - Lens A S-1 [#5001]" shows which card it belongs to.
        c.recipient_name = c.card_id;
        c.shopify_order_id = "5001";
        c.shipment_status = "In Transit";
        c.product_names = {"Lens A"};
        c.product_refs_json = R"([{"product_id":"p1","serial_id":"S-1"}])";
        return c;
    }

    // A store error is recorded as a failure and yields an empty list. EXPECT is used because
    // ASSERT cannot appear in a function that returns a value.
    std::vector<UnsyncedNote> unsynced(const std::string& id) {
        auto notes = store_->list_unsynced_notes(id);
        EXPECT_TRUE(notes.has_value());
        return notes.value_or(std::vector<UnsyncedNote>{});
    }

    std::vector<PendingEdit> queued() {
        auto edits = store_->list_pending_edits();
        EXPECT_TRUE(edits.has_value());
        return edits.value_or(std::vector<PendingEdit>{});
    }

    // Gives nullopt for a card without an issue and also for a card that is not in the store, so a
    // check for "no number" does not prove that the card exists.
    std::optional<std::int64_t> issue_of(const std::string& id) {
        auto cards = store_->load_cards();
        EXPECT_TRUE(cards.has_value());
        for (const auto& c : cards.value_or(std::vector<Card>{})) {
            if (c.card_id == id) return c.github_issue_number;
        }
        return std::nullopt;
    }
};

TEST_F(CardIssues, CreatesMissingIssuesAndPostsTheirNotes) {
    save(card("alice"));
    auto stranger = card("unassigned:order:9");
    stranger.is_unassigned = true;
    save(stranger);
    save(card("bob"), 7);
    // Inserted newest first, so the comment order checked below must come from the note dates and
    // not from the order of insertion.
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-02", "second"}).has_value());
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "first"}).has_value());
    gh_.answer("issue-create", 0, "https://github.com/Kestrova/ulvane-outgoing/issues/101\n");
    gh_.answer("issue-comment", 0);

    const auto created = sync_card_issues(*gh_.client(), *store_);
    ASSERT_TRUE(created.has_value()) << created.error();
    EXPECT_EQ(*created, 1);
    EXPECT_EQ(issue_of("alice"), 101);
    EXPECT_FALSE(issue_of("unassigned:order:9").has_value());
    EXPECT_TRUE(unsynced("alice").empty());

    const auto calls = gh_.calls();
    // One create and two comments, with no listing: alice carried no creation mark when the pass
    // began, so there was no earlier issue to look for. The unassigned card and bob, who already
    // has #7, cause no call.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(gh_.arg_lists(),
              (std::vector<std::vector<std::string>>{
                  {"issue", "create", "--repo", repo, "--title", "alice - Lens A S-1 [#5001]", "--label", "pv-card",
                   "--body-file", "<body-file>"},
                  {"issue", "comment", "101", "--repo", repo, "--body-file", "<body-file>"},
                  {"issue", "comment", "101", "--repo", repo, "--body-file", "<body-file>"},
              }));
    // Compared byte for byte, as a later pass finds a card's issue by parsing this body. The keys
    // are sorted because nlohmann's default object orders them; a missing recipient gives "" while
    // a missing status date gives null.
    EXPECT_EQ(calls[0].body,
              "```json\n"
              "{\n"
              "  \"card_id\": \"alice\",\n"
              "  \"product_refs\": [\n"
              "    {\n"
              "      \"product_id\": \"p1\",\n"
              "      \"serial_id\": \"S-1\"\n"
              "    }\n"
              "  ],\n"
              "  \"recipient_key\": \"\",\n"
              "  \"schema_version\": 1,\n"
              "  \"shipment_status\": \"In Transit\",\n"
              "  \"shipment_status_date\": null,\n"
              "  \"shopify_order_id\": \"5001\"\n"
              "}\n"
              "```");
    EXPECT_EQ(calls[1].body, "`pv-note`\n\n> _first_") << "oldest note first";
    EXPECT_EQ(calls[2].body, "`pv-note`\n\n> _second_");

    // With 101 stored, alice no longer counts as missing an issue and her notes are marked synced,
    // so the second pass has nothing to send.
    const auto again = sync_card_issues(*gh_.client(), *store_);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, 0);
    EXPECT_EQ(gh_.calls().size(), 3u);
}

// Once `gh issue create` has printed the new issue's URL the issue exists; a
// database-id look-up that fails must not leave the number unstored, or every
// later pass would create another issue for the same card.
TEST_F(CardIssues, ACreatedIssueIsStoredWhateverAFollowUpLookUpWouldGive) {
    struct Case {
        const char* name;
        int id_exit;
        const char* id_out;
        const char* id_err;
    };
    const std::vector<Case> table{
        {"look-up fails", 1, "", "HTTP 502: Bad Gateway"},
        {"look-up gives no number", 0, "not a number\n", ""},
        {"look-up gives nothing", 0, "", ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // A database per case: a number stored by one case would otherwise make the next pass skip
        // the card and hide a failure.
        auto opened = SqliteStore::open(home_.root() / (std::string(c.name) + ".db"));
        ASSERT_TRUE(opened.has_value());
        const auto store = *opened;
        testing_support::SyncGh gh;
        gh.answer("issue-create", 0, "https://github.com/Kestrova/ulvane-outgoing/issues/101\n");
        // The answer a database-id look-up would get. The pass creates through
        // `create_issue_without_database_id` and reads just the number, so the outcome must be the
        // same for every row of the table.
        gh.answer("api-id", c.id_exit, c.id_out, c.id_err);
        ASSERT_TRUE(store->save_card(card("alice")).has_value());

        // The second pass is the real check: had the first left the number unstored, this one
        // could create again and the count below would be 2.
        for (int pass = 0; pass < 2; ++pass) ASSERT_TRUE(sync_card_issues(*gh.client(), *store).has_value());

        int creates = 0;
        // The size test comes first so that a shorter argument list is not indexed; the bool adds
        // 0 or 1.
        for (const auto& args : gh.arg_lists()) creates += args.size() > 1 && args[0] == "issue" && args[1] == "create";
        EXPECT_EQ(creates, 1);
        auto cards = store->load_cards();
        ASSERT_TRUE(cards.has_value());
        ASSERT_EQ(cards->size(), 1u);
        EXPECT_EQ(cards->front().github_issue_number, 101);
    }
}

TEST_F(CardIssues, ACommentThatFailsHandsTheNotesToTheFlusher) {
    save(card("alice"));
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "first"}).has_value());
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-02", "second"}).has_value());
    // Taken before the sync, since the queued payloads are expected to carry these row ids.
    const auto notes = unsynced("alice");
    gh_.answer("issue-create", 0, "https://github.com/Kestrova/ulvane-outgoing/issues/101\n");
    gh_.answer("issue-comment", 1, "", "HTTP 502");

    const auto created = sync_card_issues(*gh_.client(), *store_);
    ASSERT_TRUE(created.has_value());
    // The issue was made and its number stored before any note was posted, so a failed comment is
    // logged and does not lower the count.
    EXPECT_EQ(*created, 1);
    // Both notes stay unsynced and both are queued with the new issue number, the second as well
    // as the one whose comment failed. Later issue passes skip this card, so the queue is what
    // carries the notes on.
    EXPECT_EQ(unsynced("alice").size(), 2u);

    const auto edits = queued();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].edit_type, "SaveNote");
    EXPECT_EQ(edits[0].entity_id, "alice");
    EXPECT_EQ(edits[0].payload, save_note_payload("alice", "first", notes[0].rowid, 101));
    EXPECT_EQ(edits[1].payload, save_note_payload("alice", "second", notes[1].rowid, 101));
}

TEST_F(CardIssues, AFailedCreateLeavesTheCardForTheNextPass) {
    save(card("alice"));
    gh_.answer("issue-create", 1, "", "HTTP 401: Bad credentials");
    const auto created = sync_card_issues(*gh_.client(), *store_);
    // A failed create is logged and the loop moves on; the pass returns an error only when the
    // cards cannot be loaded. The mark written before the create remains, so the next pass looks
    // through the open issues before creating.
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(*created, 0);
    EXPECT_FALSE(issue_of("alice").has_value());
}

// A `gh issue create` already running when the program stops gets the stop's
// grace. One that finishes in it keeps its number; one cut off may still have
// made its issue, and the next start finds that issue before it makes another.
class CardIssueAtStop : public CardIssues {
protected:
    // The runner gets the same flag as the sync, so a stop reaches a `gh` process that is already
    // running; `grace` is how long that process may still take. A null flag stands for a normal
    // start.
    std::shared_ptr<const GhIssuesClient> client_with(const StopFlag& stop, std::chrono::milliseconds grace) {
        GhRunnerOptions options;
        options.stop = stop;
        options.stop_grace = grace;
        return std::make_shared<const GhIssuesClient>(GhRunner(gh.gh_path().string(), options));
    }

    /** Runs the card issue sync, setting `stop` once `gh issue create` is running. */
    void sync_stopped_during_create(std::chrono::milliseconds grace) {
        const auto stop = std::make_shared<std::atomic<bool>>(false);
        std::thread stopper([&] {
            (void)testing_support::eventually([&] {
                // Waits for the fake to record the create. A flag raised earlier would end the
                // loop at its check before the first card, and no create would run at all.
                for (const auto& call : gh.calls()) {
                    if (call.args.size() > 1 && call.args[0] == "issue" && call.args[1] == "create") return true;
                }
                return false;
            });
            // Raised even when the wait gives up, so that the sync can end.
            stop->store(true);
        });
        (void)sync_card_issues(*client_with(stop, grace), *store_, stop);
        // Must happen before returning: the thread captures locals by reference, and destroying a
        // joinable `std::thread` terminates the program.
        stopper.join();
    }

    std::size_t creates() const {
        std::size_t count = 0;
        for (const auto& call : gh.calls()) count += call.args.size() > 1 && call.args[1] == "create" ? 1 : 0;
        return count;
    }

    // An open "pv-card" issue row as the listings give it.
    static nlohmann::json row(std::int64_t number, const std::string& card_id) {
        // Built with the same `card_issue_body` as real issues, so the sync's parser is exercised
        // too. The match is made on `card_id` in the body; the title plays no part in it.
        CardIssueBody body;
        body.schema_version = 1;
        body.card_id = card_id;
        return nlohmann::json{{"number", number},
                              {"title", card_id},
                              {"body", card_issue_body(body)},
                              {"url", std::string("https://github.com/") + repo + "/issues/" + std::to_string(number)}};
    }

    // The REST listing of open "pv-card" issues, served as two pages.
    static nlohmann::json card_listing_rule(const std::vector<nlohmann::json>& rows) {
        // Rounds down: two rows split as 1 and 1, three as 1 and 2. The pages are separate JSON
        // arrays joined by a newline, so the client has to read more than one document from the
        // output.
        const auto half = rows.size() / 2;
        const auto page = [&](std::size_t from, std::size_t to) {
            return nlohmann::json(std::vector<nlohmann::json>(rows.begin() + static_cast<std::ptrdiff_t>(from),
                                                              rows.begin() + static_cast<std::ptrdiff_t>(to)))
                .dump();
        };
        return {{"prefix", {"api", "--paginate"}},
                {"has_substring", {"/issues?labels=pv-card&state=open"}},
                {"stdout", page(0, half) + "\n" + page(half, rows.size())}};
    }

    gh_testing::FakeGh gh;
};

TEST_F(CardIssueAtStop, ACreateThatFinishesWithinTheGraceKeepsItsNumber) {
    save(card("alice"));
    // Half a second of sleep against 20 seconds of grace: the stop arrives during the create,
    // which still finishes and prints #55.
    gh.set_rules(nlohmann::json::array(
        {{{"prefix", {"issue", "create"}},
          {"sleep_ms", 500},
          {"stdout", std::string("https://github.com/") + repo + "/issues/55\n"}}}));
    sync_stopped_during_create(std::chrono::seconds(20));
    EXPECT_EQ(issue_of("alice"), 55);
    // Storing the number also clears the creation mark; a mark left behind would say that the
    // card's create is still unresolved.
    EXPECT_EQ(store_->card_issue_creation_started("alice"), false);

    // The next start: the card has its issue, and no second one is made.
    ASSERT_TRUE(sync_card_issues(*client_with(nullptr, {}), *store_));
    EXPECT_EQ(creates(), 1u);
}

TEST_F(CardIssueAtStop, ACreateCutOffIsFoundAtTheNextStartInsteadOfMadeAgain) {
    save(card("alice"));
    save(card("bob"));
    // Thirty seconds of sleep against a grace of 100 ms, so the process is ended before it prints
    // a URL. Alice is left with a mark and no number.
    gh.set_rules(nlohmann::json::array({{{"prefix", {"issue", "create"}}, {"sleep_ms", 30000}}}));
    sync_stopped_during_create(std::chrono::milliseconds(100));
    EXPECT_FALSE(issue_of("alice").has_value());
    EXPECT_EQ(store_->card_issue_creation_started("alice"), true);
    // The stop is checked before a card is marked, so bob stays unmarked and the next pass may
    // create his issue without looking for one.
    EXPECT_EQ(store_->card_issue_creation_started("bob"), false) << "bob's create never started";

    // GitHub made alice's issue before the run was cut off. The listing that does
    // not lag has it beside another card's issue (the search would not have it
    // yet); bob's issue is made as usual.
    gh.set_rules(nlohmann::json::array({
        {{"prefix", {"issue", "list"}}, {"has", {"pv-card"}}, {"stdout", "[]"}},
        card_listing_rule({row(60, "carol"), row(61, "alice")}),
        {{"prefix", {"issue", "create"}}, {"stdout", std::string("https://github.com/") + repo + "/issues/62\n"}},
    }));
    // Counted beforehand so that the create that was cut off is left out of the difference.
    const auto before = creates();
    const auto created = sync_card_issues(*client_with(nullptr, {}), *store_);
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(issue_of("alice"), 61);
    EXPECT_EQ(issue_of("bob"), 62);
    EXPECT_EQ(*created, 1) << "only bob's issue was made";
    EXPECT_EQ(creates() - before, 1u);
    EXPECT_EQ(store_->card_issue_creation_started("alice"), false);
}

// Two cut-off creates left two open issues for one card; the listing gives the
// newest first. The card takes the lowest number, whatever the listing's order.
TEST_F(CardIssueAtStop, OfTwoOpenIssuesNamingACardTheLowestNumberWins) {
    save(card("alice"));
    // Sets the state that a cut-off create leaves behind, without running one; the mark's date
    // also decides the listing's lower bound checked below.
    ASSERT_TRUE(store_->mark_card_issue_creating("alice", "2026-03-02T10:00:00Z").has_value());
    // Three rows split into #64 on the first page and #63 and #61 on the second, so alice's two
    // issues lie on different pages. Taking the first match would give 64; sorting gives 61.
    gh.set_rules(nlohmann::json::array({card_listing_rule({row(64, "alice"), row(63, "bob"), row(61, "alice")})}));
    const auto created = sync_card_issues(*client_with(nullptr, {}), *store_);
    ASSERT_TRUE(created) << created.error();
    // An issue that is found is stored but not counted as created.
    EXPECT_EQ(*created, 0);
    EXPECT_EQ(issue_of("alice"), 61);
    EXPECT_EQ(creates(), 0u);
    // The listing starts a day before the mark, so a clock ahead of GitHub's misses nothing.
    const auto calls = gh.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_GE(calls[0].args.size(), 3u);
    // Only the date of the mark is used: 2026-03-02T10:00:00Z becomes midnight of March 2, less
    // one day, which is 34 hours before the mark.
    EXPECT_EQ(calls[0].args[2], std::string("repos/") + repo +
                                    "/issues?labels=pv-card&state=open&sort=created&direction=desc&per_page=100"
                                    "&since=2026-03-01T00:00:00Z");
}

TEST_F(CardIssues, NoteSyncPostsAndMarksExactlyItsNote) {
    save(card("alice"), 42);
    // Two notes alike in text and date, so the row id is all that tells them apart.
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "same"}).has_value());
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "same"}).has_value());
    const auto notes = unsynced("alice");
    ASSERT_EQ(notes.size(), 2u);
    gh_.answer("issue-comment", 0);

    note_sync(NoteSyncJob{"alice", "same", notes[0].rowid, store_, gh_.client()});
    EXPECT_EQ(gh_.arg_lists(), (std::vector<std::vector<std::string>>{
                                    {"issue", "comment", "42", "--repo", repo, "--body-file", "<body-file>"}}));
    const auto left = unsynced("alice");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rowid, notes[1].rowid);
    EXPECT_TRUE(queued().empty());

    // The same note again (already posted) is neither posted nor queued.
    note_sync(NoteSyncJob{"alice", "same", notes[0].rowid, store_, gh_.client()});
    // The count is still the single comment from the first call.
    EXPECT_EQ(gh_.calls().size(), 1u);
    EXPECT_TRUE(queued().empty());
}

// Without its row id the note is the card's latest unsynced one with its text.
// An older twin whose post is under way is finished first (it is on the issue,
// so it is only marked), and the new note still gets a comment of its own.
TEST_F(CardIssues, NoteSyncWithoutARowIdPostsTheLatestTwin) {
    save(card("alice"), 42);
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "same"}).has_value());
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "same"}).has_value());
    const auto notes = unsynced("alice");
    ASSERT_EQ(notes.size(), 2u);
    // Puts the older twin in the state of a post that began and whose outcome is unknown.
    ASSERT_TRUE(store_->mark_note_posting(notes[0].rowid, "2026-01-01T10:00:00Z").has_value());
    // The issue already holds one comment with the text. It accounts for the older twin, which is
    // marked without a new comment; the newer one must not be taken as posted because of it.
    gh_.answer("issue-view", 0, testing_support::issue_comments_json({note_comment_body("same")}));
    gh_.answer("issue-comment", 0);

    note_sync(NoteSyncJob{"alice", "same", std::nullopt, store_, gh_.client()});
    EXPECT_EQ(gh_.arg_lists(), (std::vector<std::vector<std::string>>{
                                   {"issue", "view", "42", "--repo", repo, "--json", "comments"},
                                   {"issue", "comment", "42", "--repo", repo, "--body-file", "<body-file>"}}))
        << "the issue holds two comments of the text, one per note";
    EXPECT_TRUE(unsynced("alice").empty());
    EXPECT_TRUE(queued().empty());
}

// A note whose post was recorded but never finished is handed to the flusher;
// one another thread is posting right now is not, nor one posted meanwhile.
TEST_F(CardIssues, OnlyUnfinishedPostsAreQueuedNotOnesUnderWay) {
    save(card("alice"), 42);
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "under way"}).has_value());
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "posted"}).has_value());
    const auto notes = unsynced("alice");
    ASSERT_EQ(notes.size(), 2u);
    for (const auto& note : notes) {
        ASSERT_TRUE(store_->mark_note_posting(note.rowid, "2026-01-01T10:00:00Z").has_value());
    }
    // This note has both a posting mark and a synced date; the synced date must win, or a finished
    // post would be queued again.
    ASSERT_TRUE(store_->mark_note_synced(notes[1].rowid, "2026-01-01").has_value());
    {
        // Plays the part of a thread in the middle of posting. The lock is released at the end of
        // the block, after which the same note counts as unfinished.
        const NotePostingLock posting(*store_, notes[0].rowid);
        const auto queued_now = queue_unfinished_note_posts(*store_);
        ASSERT_TRUE(queued_now.has_value()) << queued_now.error();
        EXPECT_EQ(*queued_now, 0);
        EXPECT_TRUE(queued().empty()) << "a post under way was queued as unfinished";
    }
    const auto queued_later = queue_unfinished_note_posts(*store_);
    ASSERT_TRUE(queued_later.has_value()) << queued_later.error();
    EXPECT_EQ(*queued_later, 1);
    const auto edits = queued();
    ASSERT_EQ(edits.size(), 1u);
    // The payload has no issue number although the card has #42.
    EXPECT_EQ(edits[0].payload, save_note_payload("alice", "under way", notes[0].rowid, std::nullopt));
}

TEST_F(CardIssues, NoteSyncQueuesWhenTheCardHasNoIssueOrThePostFails) {
    save(card("alice"));
    save(card("bob"), 42);
    ASSERT_TRUE(store_->insert_note("alice", Note{"2026-01-01", "a note"}).has_value());
    ASSERT_TRUE(store_->insert_note("bob", Note{"2026-01-01", "b note"}).has_value());
    const auto alice_row = unsynced("alice").at(0).rowid;
    const auto bob_row = unsynced("bob").at(0).rowid;
    // Applies to bob alone: alice's card has no issue, so her note is queued without a call to
    // `gh`, and her payload carries no number while bob's carries 42.
    gh_.answer("issue-comment", 1, "", "HTTP 502");

    note_sync(NoteSyncJob{"alice", "a note", alice_row, store_, gh_.client()});
    note_sync(NoteSyncJob{"bob", "b note", bob_row, store_, gh_.client()});

    const auto edits = queued();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].payload, save_note_payload("alice", "a note", alice_row, std::nullopt));
    EXPECT_EQ(edits[1].payload, save_note_payload("bob", "b note", bob_row, 42));
    EXPECT_EQ(unsynced("bob").size(), 1u);
    EXPECT_EQ(gh_.calls().size(), 1u) << "only bob's card has an issue to comment on";
}

TEST_F(CardIssues, QueueSaveNoteWithoutGhKeepsTheNoteForLater) {
    save(card("alice"));
    // No note was inserted, so row id 3 is simply handed through to the payload; queueing needs
    // neither a `gh` client nor an issue number.
    ASSERT_TRUE(queue_save_note(*store_, "alice", "offline note", 3, std::nullopt).has_value());
    const auto edits = queued();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].entity_type, "card");
    EXPECT_EQ(edits[0].edit_type, "SaveNote");
    EXPECT_EQ(nlohmann::json::parse(edits[0].payload).at("note_rowid"), 3);
}

}  // namespace
}  // namespace parvelo
