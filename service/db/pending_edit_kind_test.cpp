/*
 * Pins the stored form of kind names and payloads, then checks that what is written reads back
 * equal. Exact JSON texts are compared as well as round trips, because a writer and reader that
 * changed together would still agree with each other but not with rows already stored. Tables of
 * broken payloads fix both the error texts and which error wins when several could apply.
 */
#include "service/db/pending_edit_kind.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

namespace parvelo {
namespace {

using nlohmann::json;

// Stands for a card without an issue. Where a read succeeds with it, the number must have come
// from the payload.
std::optional<std::int64_t> no_issue(const std::string&) { return std::nullopt; }

TEST(PendingEditKind, NamesAreTheStoredTextsAndReadBack) {
    const std::vector<std::pair<PendingEditKind, std::string>> table{
        {PendingEditKind::UpdateCardBody, "UpdateCardBody"},
        {PendingEditKind::UpdateCardTitle, "UpdateCardTitle"},
        {PendingEditKind::SaveNote, "SaveNote"},
    };
    for (const auto& [kind, name] : table) {
        EXPECT_EQ(pending_edit_kind_name(kind), name);
        EXPECT_EQ(pending_edit_kind_from_name(name), kind) << name;
    }
    // Matching is exact: other case, a trailing space or a mere prefix of a name gives no kind.
    for (const char* unknown : {"", "savenote", "SaveNote ", "UpdateCard"}) {
        EXPECT_FALSE(pending_edit_kind_from_name(unknown).has_value()) << unknown;
    }
}

TEST(CardIssueTextEdit, IsCompactWithKeysInByteOrderAndReadsBack) {
    // The text mixes a two-byte UTF-8 character with quotes: the first must stay raw in the
    // payload, the second must be escaped.
    const CardIssueTextEdit body{42, "b\xc3\xa9 \"q\""};
    const auto body_text = write_card_issue_text_edit(PendingEditKind::UpdateCardBody, body);
    EXPECT_EQ(body_text, "{\"body\":\"b\xc3\xa9 \\\"q\\\"\",\"issue_number\":42}");
    EXPECT_EQ(read_card_issue_text_edit(PendingEditKind::UpdateCardBody, json::parse(body_text)), body);

    // Here "title" sorts after "issue_number", while "body" came before it, so the text member's
    // place depends on the kind.
    const auto title_text = write_card_issue_text_edit(PendingEditKind::UpdateCardTitle, {7, "T"});
    EXPECT_EQ(title_text, R"({"issue_number":7,"title":"T"})");
    EXPECT_EQ(read_card_issue_text_edit(PendingEditKind::UpdateCardTitle, json::parse(title_text)),
              (CardIssueTextEdit{7, "T"}));

    // The read-first mark is written only when set, and only a true reads as set.
    const auto checked = write_card_issue_text_edit(PendingEditKind::UpdateCardTitle, {7, "T", true});
    EXPECT_EQ(checked, R"({"issue_number":7,"only_if_changed":true,"title":"T"})");
    EXPECT_EQ(read_card_issue_text_edit(PendingEditKind::UpdateCardTitle, json::parse(checked)),
              (CardIssueTextEdit{7, "T", true}));
    // Each mark is valid JSON but not a true, so the edit still reads, with the flag off.
    for (const char* mark : {"false", "1", "\"true\""}) {
        const auto read = read_card_issue_text_edit(
            PendingEditKind::UpdateCardTitle,
            json::parse(std::string(R"({"issue_number":7,"only_if_changed":)") + mark + R"(,"title":"T"})"));
        EXPECT_EQ(read, (CardIssueTextEdit{7, "T", false})) << mark;
    }
}

TEST(CardIssueTextEdit, ReadingSaysWhichMemberIsMissingOrMistyped) {
    struct Case {
        PendingEditKind kind;
        std::string payload;
        std::string error;
    };
    // Covers absent, fractional, too large and mistyped members. 9223372036854775808 is one above
    // the int64 maximum and counts as missing. A "title" does not serve a body edit, and the array
    // fails on issue_number because that is looked up first.
    const std::vector<Case> table{
        {PendingEditKind::UpdateCardBody, R"({"body":"x"})", "UpdateCardBody payload missing issue_number"},
        {PendingEditKind::UpdateCardBody, R"({"body":"x","issue_number":1.5})", "UpdateCardBody payload missing issue_number"},
        {PendingEditKind::UpdateCardBody, R"({"body":"x","issue_number":9223372036854775808})",
         "UpdateCardBody payload missing issue_number"},
        {PendingEditKind::UpdateCardBody, R"({"issue_number":1})", "UpdateCardBody payload missing body"},
        {PendingEditKind::UpdateCardBody, R"({"issue_number":1,"title":"x"})", "UpdateCardBody payload missing body"},
        {PendingEditKind::UpdateCardTitle, R"({"issue_number":1,"title":3})", "UpdateCardTitle payload missing title"},
        {PendingEditKind::UpdateCardTitle, R"([1])", "UpdateCardTitle payload missing issue_number"},
    };
    for (const auto& c : table) {
        const auto read = read_card_issue_text_edit(c.kind, json::parse(c.payload));
        // Must stop the test on failure, since error() may not be called on an expected that holds
        // a value.
        ASSERT_FALSE(read.has_value()) << c.payload;
        EXPECT_EQ(read.error(), c.error) << c.payload;
    }
}

TEST(SaveNoteEdit, IsCompactWithKeysInByteOrder) {
    // Unset optionals leave no member at all, not a null.
    EXPECT_EQ(write_save_note_edit({.card_id = "alice", .content = "hi \"there\""}),
              R"({"card_id":"alice","content":"hi \"there\""})");
    EXPECT_EQ(write_save_note_edit({.card_id = "alice", .content = "x", .issue_number = 42, .note_rowid = 7}),
              R"({"card_id":"alice","content":"x","issue_number":42,"note_rowid":7})");
}

TEST(SaveNoteEdit, ReadsBackAndAsksForTheIssueOnlyWhenThePayloadHasNone) {
    const SaveNoteEdit full{.card_id = "alice", .content = "x", .issue_number = 42, .note_rowid = 7};
    std::vector<std::string> asked;
    // Records each card it is asked about, so the test can tell a skipped lookup from one whose
    // answer was ignored. Its 99 differs from the 42 in the payload.
    const auto lookup = [&](const std::string& card_id) -> std::optional<std::int64_t> {
        asked.push_back(card_id);
        return 99;
    };
    EXPECT_EQ(read_save_note_edit(json::parse(write_save_note_edit(full)), lookup), full);
    EXPECT_TRUE(asked.empty());

    // With no number in the payload the lookup runs once, for "bob", and its 99 ends up in the
    // edit.
    const auto looked_up = read_save_note_edit(json::parse(R"({"card_id":"bob","content":"y"})"), lookup);
    ASSERT_TRUE(looked_up.has_value());
    EXPECT_EQ(looked_up->issue_number, 99);
    EXPECT_EQ(asked, std::vector<std::string>{"bob"});
}

TEST(SaveNoteEdit, ReadingFailsOnTheIssueBeforeTheContent) {
    // The second payload lacks both issue and content and reports the issue. The last two have an
    // issue number, so no lookup is needed and the content is at fault; a null content counts as
    // missing.
    const std::vector<std::pair<std::string, std::string>> table{
        {R"({"content":"x"})", "SaveNote: no issue_number and card has no GH Issue yet"},
        {R"({"card_id":"a"})", "SaveNote: no issue_number and card has no GH Issue yet"},
        {R"({"card_id":"a","issue_number":1})", "SaveNote payload missing content"},
        {R"({"card_id":"a","issue_number":1,"content":null})", "SaveNote payload missing content"},
    };
    for (const auto& [payload, error] : table) {
        const auto read = read_save_note_edit(json::parse(payload), no_issue);
        ASSERT_FALSE(read.has_value()) << payload;
        EXPECT_EQ(read.error(), error) << payload;
    }
}

TEST(PendingEditPayloads, ExtremeValuesReadBackTheSame) {
    // The maximum takes the reader's unsigned branch and -4 the signed one. An empty text is
    // present, so it must not be reported as missing.
    for (const CardIssueTextEdit& edit : {CardIssueTextEdit{std::numeric_limits<std::int64_t>::max(), "```json\n{}\n```"},
                                          CardIssueTextEdit{-4, ""}}) {
        EXPECT_EQ(read_card_issue_text_edit(PendingEditKind::UpdateCardBody,
                                            json::parse(write_card_issue_text_edit(PendingEditKind::UpdateCardBody, edit))),
                  edit);
    }
    // A rowid of 0 must come back as 0 and not as none, so the writer has to test whether the
    // optional is set, not its value.
    for (const SaveNoteEdit& note : {SaveNoteEdit{"c1", "line\nline", 7, 3},
                                     SaveNoteEdit{"c1", "x", std::numeric_limits<std::int64_t>::min(), 0}}) {
        EXPECT_EQ(read_save_note_edit(json::parse(write_save_note_edit(note)), no_issue), note);
    }
}

}  // namespace
}  // namespace parvelo
