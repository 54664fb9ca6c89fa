/*
 * Checks the archive store from outside: what it reads and writes on disk, how one operation
 * changes a record, and which text the records become. Tests that need files run in a fresh
 * temporary folder, and the current time is passed in as an argument, so results do not depend on
 * the clock. Wherever there are two ways to one result, such as the quick and the full parser, the
 * batch and the single calls, or the renderer and the JSON library, both run on the same input and
 * must agree. Tables of named rows drive the parser's validity checks and the single-step checks,
 * while short flows cover sequences whose outcome depends on earlier steps.
 */
#include "app/dashboard/archive_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace parvelo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, so a store file or a ".bad" file left by one test is never seen
// by another.
class ArchiveStoreFile : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the six X characters in this buffer with a unique suffix, so the
        // string must be writable and is used as the folder's name only after the call.
        std::string pattern = (fs::path(::testing::TempDir()) / "archive-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The "par-velo" folder is only named here, not created: a test that starts without a file
        // also proves that the store creates the missing folder when it first saves.
        path_ = dir_ / "par-velo" / "archive_store.json";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Plants a file as if an earlier run had left it. The stream is a temporary that closes at the
    // end of its statement, so the text is complete on disk before a test calls `load`.
    void write(const std::string& text) {
        fs::create_directories(path_.parent_path());
        std::ofstream(path_, std::ios::binary) << text;
    }
    // Returns the exact bytes. A file that cannot be opened gives an empty string, the same as an
    // empty file, so a test that must tell the two apart has to check existence as well.
    [[nodiscard]] std::string read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    fs::path dir_;
    fs::path path_;
};

// The base time for the tests, in seconds. The first test's expected file text spells out the same
// number, so changing one means changing the other.
constexpr std::int64_t t0 = 1734180000;

TEST_F(ArchiveStoreFile, MissingFileGivesEmptyStoreAndFirstChangeCreatesFolderAndFile) {
    auto store = ArchiveStore::load(path_);
    EXPECT_TRUE(store.records().empty());
    // Loading alone must not create anything; only the change below may.
    EXPECT_FALSE(fs::exists(path_));
    store.archive_card("card-1", t0);
    ASSERT_TRUE(fs::exists(path_));
    EXPECT_EQ(read(path_),
              "{\n"
              "  \"card-1\": {\n"
              "    \"state\": \"ToBeArchived\",\n"
              "    \"archived_at\": 1734180000,\n"
              "    \"auto_archived\": false,\n"
              "    \"manual_unarchive_override\": false\n"
              "  }\n"
              "}");
    // no temporary file is left next to it
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path_.parent_path())) ++files;
    EXPECT_EQ(files, 1U);
}

// No record changes here, but a missing file does not hold the store's (empty) record set, so the
// pass still has to write it.
TEST_F(ArchiveStoreFile, EmptyStoreIsWrittenAsBraces) {
    auto store = ArchiveStore::load(path_);
    store.finalize_pending_archives();
    EXPECT_EQ(read(path_), "{}");
}

TEST_F(ArchiveStoreFile, PassThatChangesNoRecordLeavesTheFileAlone) {
    // The older writer's array form: any rewrite would give the object form.
    const std::string text = R"({"card-1":["Active",null,false,false],"card-2":["Archived",5,true,false]})";
    write(text);
    auto store = ArchiveStore::load(path_);
    // Neither status may alter its record: "Delivered" keeps an active card active, and "Returned"
    // does not touch a card that is already archived, so its time stays 5 instead of becoming
    // `t0`.
    const std::vector<CardShipmentStatus> same = {{"card-1", "Delivered"}, {"card-2", "Returned"}};
    store.apply_shipment_statuses(same, t0);
    store.apply_shipment_status("card-1", "In Transit", t0);
    store.finalize_pending_archives();
    // Comparing the raw text, not the parsed records, is what detects a needless save: a rewrite
    // would hold equal records in a different layout.
    EXPECT_EQ(read(path_), text);

    // a new card is a change
    const std::vector<CardShipmentStatus> more = {{"card-1", "Delivered"}, {"card-3", "Delivered"}};
    // "card-3" only gets a default active record, yet that counts as a change because the key had
    // no record before. The save then writes the two older records too.
    store.apply_shipment_statuses(more, t0);
    EXPECT_NE(read(path_).find("\"card-3\""), std::string::npos);
    EXPECT_EQ(ArchiveStore::load(path_).records(), store.records());
}

// Creates one record by each of three operations, so the reload covers a manual archive with a
// time, an override without one, and an automatic archive. The key with quotes and non-ASCII
// letters must survive escaping on the way out and decoding on the way back.
TEST_F(ArchiveStoreFile, RoundTripKeepsEveryRecordAndUnicodeKeys) {
    auto store = ArchiveStore::load(path_);
    store.archive_card("unassigned:order:42", t0);
    store.unarchive_card("Zoë \"Z\" Ångström");
    store.apply_shipment_status("bob", "Returned", t0 + 5);
    const auto reloaded = ArchiveStore::load(path_);
    EXPECT_EQ(reloaded.records(), store.records());
    EXPECT_EQ(reloaded.record_of("Zoë \"Z\" Ångström"),
              (ArchiveRecord{ArchiveState::Active, std::nullopt, false, true}));
}

// One text and whether it is a valid store. The name becomes part of the test's name, so it must
// be unique in the table and hold only letters, digits and underscores.
struct ReadCase {
    const char* name;
    const char* text;
    bool valid;
};

class ArchiveStoreRead : public ::testing::TestWithParam<ReadCase> {};

// Only acceptance is checked here, not the parsed values. A single faulty record must make the
// whole result empty, so that `load` treats the file as bad rather than dropping one card
// unnoticed.
TEST_P(ArchiveStoreRead, AcceptsTheFormatAndRejectsTheWholeFileOnAnyFault) {
    const auto parsed = parse_archive_json(GetParam().text);
    EXPECT_EQ(parsed.has_value(), GetParam().valid);
}

// The array form lists its values in the order state, time, automatic flag, override flag, and
// needs all four. Duplicates are judged by level: a repeated card id is accepted, but a repeated
// field inside one record is a fault. Unknown extra fields are ignored, while a missing known
// field is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveStoreRead,
    ::testing::Values(
        ReadCase{"empty_object", " { } ", true},
        ReadCase{"plain",
                 R"({"a":{"state":"Archived","archived_at":5,"auto_archived":true,"manual_unarchive_override":false}})",
                 true},
        ReadCase{"array_record", R"({"a":["ToBeArchived",null,false,false]})", true},
        ReadCase{"state_object", R"({"a":{"state":{"Archived":null},"archived_at":null,"auto_archived":false,"manual_unarchive_override":false}})", true},
        ReadCase{"extra_keys_ignored", R"({"a":{"x":1,"state":"Active","archived_at":null,"auto_archived":false,"manual_unarchive_override":false}})", true},
        ReadCase{"repeated_card_key_later_wins", R"({"a":["Active",null,false,false],"a":["Archived",1,false,false]})", true},
        ReadCase{"unknown_state", R"({"a":{"state":"Gone","archived_at":null,"auto_archived":false,"manual_unarchive_override":false}})", false},
        ReadCase{"missing_archived_at", R"({"a":{"state":"Active","auto_archived":false,"manual_unarchive_override":false}})", false},
        ReadCase{"repeated_inner_key", R"({"a":{"state":"Active","state":"Active","archived_at":null,"auto_archived":false,"manual_unarchive_override":false}})", false},
        ReadCase{"negative_time", R"({"a":["Archived",-1,false,false]})", false},
        ReadCase{"fractional_time", R"({"a":["Archived",1.5,false,false]})", false},
        ReadCase{"flag_as_number", R"({"a":["Archived",1,0,false]})", false},
        ReadCase{"short_array", R"({"a":["Archived",1,false]})", false},
        ReadCase{"trailing_text", R"({} x)", false},
        ReadCase{"not_an_object", R"([])", false},
        ReadCase{"truncated", R"({"a":)", false}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// The quick reader of the written layout must give exactly what the general
// reader gives, for the layout itself and for every text close to it.
TEST(ArchiveStoreParse, WrittenLayoutReadsAsTheGeneralReaderReadsIt) {
    // A valid record on a single line, which differs from the written layout only in its white
    // space. The texts below wrap it in good and bad surroundings, so a fault there is the only
    // reason for a rejection.
    const std::string record = R"({"state": "ToBeArchived", "archived_at": 1767225600, "auto_archived": true, )"
                               R"("manual_unarchive_override": false})";
    // Covers all three states, and a time of 0 beside an absent time: 0 is a real value and must
    // not be read back as none.
    ArchiveRecords written{
        {"card-1", {ArchiveState::Archived, 5, false, false}},
        {"card-2", {ArchiveState::Active, std::nullopt, false, true}},
        {"Zoë \"Z\"", {ArchiveState::ToBeArchived, 0, true, false}},
    };
    // The rendered `written` must stay first, because the last check refers to it by index. The
    // others each bend the layout in one place: numbers around the limit of a signed 64-bit
    // integer (9223372036854775808 is one too many), number forms such as 01, 1.0 and 1e3, and
    // field names that are escaped, too long, too short or unquoted. The last three stop inside or
    // just after a field name, where a reader that matches fixed text could run past the end.
    const std::vector<std::string> texts = {
        render_archive_json(written),
        render_archive_json({{"plain", {ArchiveState::ToBeArchived, 9'000'000'000'000'000'000, true, false}}}),
        "{}",
        "{\"a\": " + record + "}",
        "{\"a\": " + record + ", \"a\": " + R"({"state": "Active", "archived_at": null, "auto_archived": false, )"
            R"("manual_unarchive_override": false})" + "}",
        "{\"a\": " + record + ",}",
        "{\"a\": " + record + "} x",
        "{\"a\": " + record,
        R"({"a": {"state": "Gone", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": 01, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": 1.0, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": 1e3, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": -1, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": 99999999999999999999, "auto_archived": false, )"
        R"("manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": 9223372036854775808, "auto_archived": false, )"
        R"("manual_unarchive_override": false}})",
        R"({"a": {"archived_at": null, "state": "Active", "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state": "Active", "archived_at": null, "auto_archived": 0, "manual_unarchive_override": false}})",
        R"({"a\u0041": {"state": "Active", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        "{\"a\xff\": " + record + "}",
        "{\"a\": {\"state\": \"Active\", \"archived_at\": nul}}",
        R"({"a": {"st\u0061te": "Active", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"states": "Active", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"stat": "Active", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state" "Active", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {state: "Active", "archived_at": null, "auto_archived": false, "manual_unarchive_override": false}})",
        R"({"a": {"state)",
        R"({"a": {"state")",
        R"({"a": {"sta)",
    };
    for (const auto& text : texts) {
        // The full reader supplies the expected result, so the list need not say which texts are
        // valid. Two empty results count as equal, which is how the rejected texts are compared.
        const auto in_full = parse_archive_json_in_full(text);
        EXPECT_EQ(parse_archive_json(text), in_full) << text;
    }
    // Without this check both readers could reject everything and the loop would still pass.
    EXPECT_EQ(parse_archive_json(texts[0]), written);
}

// The table above only shows that a repeated card id is accepted; this shows which record is kept.
TEST(ArchiveStoreParse, LaterRepeatedCardKeyWins) {
    const auto parsed = parse_archive_json(R"({"a":["Active",null,false,false],"a":["Archived",1,false,false]})");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->at("a").state, ArchiveState::Archived);
}

// After the bad file is moved away its old name is free, so the store may write again. The later
// `archive_card` must create a new file under that name and leave the copy as it was.
TEST_F(ArchiveStoreFile, BadFileIsKeptAsideAndNeverOverwritten) {
    const std::string bad = R"({"a":{"state":"Gone"}})";
    write(bad);
    // Capturing has to begin before `load`, since that is the call that prints the report.
    testing::internal::CaptureStderr();
    auto store = ArchiveStore::load(path_);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(store.records().empty());
    EXPECT_NE(log.find("archive_store.json.bad"), std::string::npos) << log;
    auto aside = path_;
    // `+=` appends to the file name itself, giving "archive_store.json.bad"; `/=` would name an
    // entry inside a folder instead.
    aside += ".bad";
    EXPECT_EQ(read(aside), bad);
    store.archive_card("b", t0);
    EXPECT_EQ(read(aside), bad);
    EXPECT_TRUE(ArchiveStore::load(path_).record_of("b").has_value());
}

TEST_F(ArchiveStoreFile, BadFileThatCannotBeMovedAsideBlocksWrites) {
    write("not json");
    // A folder in the way of the ".bad" name makes the rename fail, whoever runs the test.
    auto aside = path_;
    aside += ".bad";
    // The inner folder also keeps the obstacle from being empty.
    fs::create_directories(aside / "occupied");
    testing::internal::CaptureStderr();
    auto store = ArchiveStore::load(path_);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(store.writable());
    EXPECT_NE(log.find("will not be saved"), std::string::npos) << log;
    // The operation may be called as usual on a store that cannot write; what matters is that the
    // original text survives it.
    store.archive_card("b", t0);
    EXPECT_EQ(read(path_), "not json");
}

// The state machine: each row starts from a record (or none), runs one operation, expects a record.
struct StepCase {
    const char* name;
    // None means that the key has no record at all, which differs from a default active record:
    // `undo_archive` on an unknown key must not create one, whereas `unarchive_card` must.
    std::optional<ArchiveRecord> before;
    // Acts on the key "k", the one key that the test seeds and looks up.
    std::function<void(ArchiveStore&)> step;
    std::optional<ArchiveRecord> after;
};

class ArchiveStoreStep : public ::testing::TestWithParam<StepCase> {};

const ArchiveRecord active{};
const ArchiveRecord pending_manual{ArchiveState::ToBeArchived, t0, false, false};
const ArchiveRecord pending_auto{ArchiveState::ToBeArchived, t0, true, false};
// `archive_card` sets a time, so this record can only come from a file. It matters because a
// waiting period cannot be measured without a start.
const ArchiveRecord pending_untimed{ArchiveState::ToBeArchived, std::nullopt, false, false};
// Keeps `t0`: the time marks when the card began to wait, and neither `archive_now` nor a
// promotion 43200 seconds later replaces it.
const ArchiveRecord archived_manual{ArchiveState::Archived, t0, false, false};
const ArchiveRecord overridden{ArchiveState::Active, std::nullopt, false, true};

TEST_P(ArchiveStoreStep, MovesTheRecordAsTheStateTableSays) {
    const auto& c = GetParam();
    std::string json = "{}";
    if (c.before) {
        // Seed through the file format so the test does not depend on the operations under test.
        const auto& r = *c.before;
        // Builds the array form by hand. For `pending_manual` the text is
        // {"k":["ToBeArchived",1734180000,false,false]}.
        json = std::string(R"({"k":[")") + std::string(archive_state_name(r.state)) + "\"," +
               (r.archived_at ? std::to_string(*r.archived_at) : "null") + "," + (r.auto_archived ? "true" : "false") +
               "," + (r.manual_unarchive_override ? "true" : "false") + "]}";
    }
    // Makes sure the seed itself is valid. Otherwise `load` would move it aside and start empty,
    // and the row would fail for a misleading reason.
    auto records = parse_archive_json(json);
    ASSERT_TRUE(records);
    std::string pattern = (fs::path(::testing::TempDir()) / "step-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const auto path = fs::path(pattern) / "archive_store.json";
    { std::ofstream(path) << json; }
    auto store = ArchiveStore::load(path);
    c.step(store);
    // Compares all four fields, so a step that reaches the right state but leaves a stale time or
    // flag fails too.
    EXPECT_EQ(store.record_of("k"), c.after);
    // every operation saves, also when it changed nothing
    EXPECT_EQ(ArchiveStore::load(path).records(), store.records());
    // The two checks above are EXPECT, not ASSERT, so a failing row still gets here and removes
    // its folder.
    fs::remove_all(pattern);
}

// Promotion includes its limit: with a start of 1734180000 a card is archived at 1734223200 but
// not one second earlier, and a clock set back before the start changes nothing.
// `finalize_pending_archives` has no clock, so it also archives a card without a time. Undo clears
// the override, whereas `unarchive_card` sets it, and only the latter keeps a later "Returned"
// from archiving the card. The status is compared with case. An automatic archive seen again at
// `t0 + 9` keeps its first time.
INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveStoreStep,
    ::testing::Values(
        StepCase{"archive_card_from_none", std::nullopt, [](ArchiveStore& s) { s.archive_card("k", t0); }, pending_manual},
        StepCase{"archive_card_clears_override", overridden, [](ArchiveStore& s) { s.archive_card("k", t0); }, pending_manual},
        StepCase{"archive_now_pending", pending_manual, [](ArchiveStore& s) { s.archive_now("k"); }, archived_manual},
        StepCase{"archive_now_active_unchanged", active, [](ArchiveStore& s) { s.archive_now("k"); }, active},
        StepCase{"archive_now_none_unchanged", std::nullopt, [](ArchiveStore& s) { s.archive_now("k"); }, std::nullopt},
        StepCase{"undo_clears_flags", pending_auto, [](ArchiveStore& s) { s.undo_archive("k"); }, active},
        StepCase{"undo_clears_override", overridden, [](ArchiveStore& s) { s.undo_archive("k"); }, active},
        StepCase{"undo_none_unchanged", std::nullopt, [](ArchiveStore& s) { s.undo_archive("k"); }, std::nullopt},
        StepCase{"unarchive_sets_override", archived_manual, [](ArchiveStore& s) { s.unarchive_card("k"); }, overridden},
        StepCase{"unarchive_creates", std::nullopt, [](ArchiveStore& s) { s.unarchive_card("k"); }, overridden},
        StepCase{"promote_at_43200", pending_manual,
                 [](ArchiveStore& s) { s.promote_due_archives(t0 + 43200); }, archived_manual},
        StepCase{"no_promote_at_43199", pending_manual,
                 [](ArchiveStore& s) { s.promote_due_archives(t0 + 43199); }, pending_manual},
        StepCase{"no_promote_without_time", pending_untimed,
                 [](ArchiveStore& s) { s.promote_due_archives(t0 + 100000); }, pending_untimed},
        StepCase{"no_promote_from_future", pending_manual,
                 [](ArchiveStore& s) { s.promote_due_archives(t0 - 50000); }, pending_manual},
        StepCase{"finalize_untimed", pending_untimed, [](ArchiveStore& s) { s.finalize_pending_archives(); },
                 ArchiveRecord{ArchiveState::Archived, std::nullopt, false, false}},
        StepCase{"returned_archives_automatically", std::nullopt,
                 [](ArchiveStore& s) { (void)s.apply_shipment_status("k", "Returned", t0); }, pending_auto},
        StepCase{"returned_lower_case_does_not", std::nullopt,
                 [](ArchiveStore& s) { (void)s.apply_shipment_status("k", "returned", t0); }, active},
        StepCase{"other_status_creates_active", std::nullopt,
                 [](ArchiveStore& s) { (void)s.apply_shipment_status("k", "Missing", t0); }, active},
        StepCase{"override_stays_active", overridden,
                 [](ArchiveStore& s) { (void)s.apply_shipment_status("k", "Returned", t0); }, overridden},
        StepCase{"auto_archive_unchanged", pending_auto,
                 [](ArchiveStore& s) { (void)s.apply_shipment_status("k", "In Transit", t0 + 9); }, pending_auto},
        StepCase{"manual_archive_stays", archived_manual,
                 [](ArchiveStore& s) { (void)s.apply_shipment_status("k", "Delivered", t0 + 9); }, archived_manual}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

// Follows the override through its life. `unarchive_card` sets it, so "Returned" leaves the card
// active; `archive_card` clears it, and undoing that does not bring it back. The next "Returned"
// therefore archives the card automatically, timed from that call (`t0 + 1`) and not from the
// earlier manual archive.
TEST(ArchiveStoreFlow, UndoneManualArchiveOfReturnedCardComesBackAutomatically) {
    ArchiveStore store;  // no file
    store.unarchive_card("k");
    EXPECT_EQ(store.apply_shipment_status("k", "Returned", t0).state, ArchiveState::Active);
    store.archive_card("k", t0);
    store.undo_archive("k");
    EXPECT_EQ(store.apply_shipment_status("k", "Returned", t0 + 1),
              (ArchiveRecord{ArchiveState::ToBeArchived, t0 + 1, true, false}));
}

TEST(ArchiveStoreFlow, BatchApplyMatchesOneByOne) {
    ArchiveStore one_by_one;
    ArchiveStore batch;
    // Card "a" comes twice. "Returned" makes it pending, and "Delivered" then leaves it so, which
    // gives four results but only three records. A batch that looked up all records before
    // applying any status would get the second "a" wrong.
    const std::vector<CardShipmentStatus> cards{
        {"a", "Returned"}, {"b", "In Transit"}, {"a", "Delivered"}, {"c", "Returned"}};
    std::vector<ArchiveRecord> expected;
    for (const auto& [key, status] : cards) expected.push_back(one_by_one.apply_shipment_status(key, status, t0));
    EXPECT_EQ(batch.apply_shipment_statuses(cards, t0), expected);
    EXPECT_EQ(batch.records(), one_by_one.records());
}

// Applying and finalizing in one call gives each card the state the two
// calls and a look-up per card give, the same records and the same file,
// over stores holding every kind of record, new and repeated card ids.
TEST_F(ArchiveStoreFile, ApplyAndFinalizeMatchesTheStepsOneAfterAnother) {
    const std::string active_json = R"({"state":"Active","archived_at":null,"auto_archived":false,"manual_unarchive_override":false})";
    const std::string pending_json = R"({"state":"ToBeArchived","archived_at":5,"auto_archived":true,"manual_unarchive_override":false})";
    const std::string pending_manual_json = R"({"state":"ToBeArchived","archived_at":7,"auto_archived":false,"manual_unarchive_override":false})";
    const std::string archived_json = R"({"state":"Archived","archived_at":9,"auto_archived":false,"manual_unarchive_override":false})";
    const std::string overridden_json = R"({"state":"Active","archived_at":null,"auto_archived":false,"manual_unarchive_override":true})";
    struct Case {
        const char* name;
        std::string file;  // empty: no file
        // These entries hold views, so the texts they point to must live until the loop over the
        // cases has ended. Literals do; the generated ids are kept in `ids` for that reason.
        std::vector<CardShipmentStatus> cards;
    };
    std::vector<Case> cases{
        {"no_file_no_cards", "", {}},
        {"no_file_new_cards", "", {{"a", "Returned"}, {"b", "In Transit"}, {"Zoë", "Returned"}}},
        {"repeated_new_card", "", {{"a", "Delivered"}, {"a", "Returned"}, {"a", "Delivered"}}},
        {"unchanged_records", "{\"a\":" + active_json + ",\"b\":" + archived_json + "}", {{"a", "Delivered"}, {"b", "Returned"}}},
        {"pending_records_finalized", "{\"p\":" + pending_json + ",\"m\":" + pending_manual_json + ",\"x\":" + active_json + "}",
         {{"p", "Returned"}, {"m", ""}}},
        {"every_kind_with_new_and_repeated",
         "{\"a\":" + active_json + ",\"p\":" + pending_json + ",\"r\":" + archived_json + ",\"o\":" + overridden_json + "}",
         {{"a", "Returned"}, {"o", "Returned"}, {"n", "Returned"}, {"n", "In Transit"}, {"p", "Delivered"},
          {"r", ""}, {"", "Returned"}, {"a", "Delivered"}, {"m", "Delivered"}}},
    };
    // As many cards as start-up's look-ups share out over threads, the way
    // start-up finds them: most records left as they are, with every kind
    // of record and new cards throughout, then changes only in the last
    // quarter, and ids listed again after their record changed.
    const std::vector<std::string> kinds{active_json, pending_json, pending_manual_json, archived_json, overridden_json,
                                         R"({"state":"Active","archived_at":3,"auto_archived":false,"manual_unarchive_override":false})"};
    const char* statuses[] = {"Returned", "Delivered", "In Transit", ""};
    constexpr std::size_t many = 40'000;
    constexpr std::size_t changes_from = 30'000;
    // Filled completely before the first view of an id is taken. Adding to the vector afterwards
    // could move the strings and leave the views in `many_cards` dangling.
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < many; ++i) ids.push_back("card-" + std::to_string(i));
    // A length of 1 means that no record has been added yet, which is how the loop below decides
    // whether a comma is needed.
    std::string many_file = "{";
    std::vector<CardShipmentStatus> many_cards;
    for (std::size_t i = 0; i < many; ++i) {
        // The last kind of record changes with any status, so it comes only with the changes.
        const std::string& kind = kinds[i % (i < changes_from ? kinds.size() - 1 : kinds.size())];
        // One card in five has no record yet.
        if (i % 5 != 4) many_file += (many_file.size() > 1 ? ",\"" : "\"") + ids[i] + "\":" + kind;
        // The first 30,000 cards all carry "Delivered", which leaves existing records alone. From
        // there the status cycles with the index: card 30000 gets "Returned", 30001 "Delivered",
        // 30002 "In Transit" and 30003 the empty text.
        many_cards.push_back({ids[i], i < changes_from ? "Delivered" : statuses[i % 4]});
    }
    many_file += "}";
    // Lists 400 cards again, every seventh from 30000 up to 32793, with a status shifted by one.
    // Card 30000, for example, is first "Returned" and then "Delivered". The list then has 40,400
    // entries for 40,000 ids.
    for (std::size_t i = 0; i < 400; ++i) many_cards.push_back({ids[changes_from + i * 7], statuses[(i + 1) % 4]});
    cases.push_back({"many_cards", many_file, many_cards});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto steps_path = dir_ / "steps.json";
        const auto joined_path = dir_ / "joined.json";
        // The cases share these two names. Without the removal, a case that is meant to start
        // without a file would load what the case before it had saved.
        fs::remove(steps_path);
        fs::remove(joined_path);
        if (!c.file.empty()) {
            std::ofstream(steps_path, std::ios::binary) << c.file;
            std::ofstream(joined_path, std::ios::binary) << c.file;
        }
        auto steps = ArchiveStore::load(steps_path);
        auto joined = ArchiveStore::load(joined_path);
        (void)steps.apply_shipment_statuses(c.cards, t0);
        steps.finalize_pending_archives();
        std::vector<ArchiveState> expected;
        // Looked up only after finalizing, so each mention of a repeated card gets the final
        // state. In "repeated_new_card" the card is active after the first "Delivered" and pending
        // after "Returned", yet all three expected entries are `Archived`.
        for (const auto& card : c.cards) expected.push_back(steps.archive_state_of(card.card_id));

        EXPECT_EQ(joined.apply_shipment_statuses_and_finalize(c.cards, t0), expected);
        EXPECT_EQ(joined.records(), steps.records());
        // Needed beside the text comparison, because `read` gives the same empty string for a
        // missing file as for an empty one.
        EXPECT_EQ(fs::exists(joined_path), fs::exists(steps_path));
        // Equal bytes ask for more than equal records: the cards must also come in the same order
        // in both files.
        EXPECT_EQ(read(joined_path), read(steps_path));
    }
}

// The file's text is the two-space indented JSON document of the records,
// keys escaped (and invalid UTF-8 replaced) as the JSON library does it.
TEST(ArchiveStoreRender, TextIsTheIndentedDocumentOfTheRecords) {
    // Builds the expected text independently of the renderer. The ordered JSON type keeps
    // insertion order where the plain one sorts its keys, so fields stay in file order and cards
    // follow the map's own iteration order, which the renderer must follow as well.
    const auto document_of = [](const ArchiveRecords& records) {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        for (const auto& [key, record] : records) {
            nlohmann::ordered_json entry = nlohmann::ordered_json::object();
            entry["state"] = record.state == ArchiveState::Active         ? "Active"
                             : record.state == ArchiveState::ToBeArchived ? "ToBeArchived"
                                                                          : "Archived";
            // A negative time is written as 0, so the record with -5 below is expected as 0. This
            // matters because the parser rejects a file that holds a negative time.
            entry["archived_at"] = record.archived_at ? nlohmann::ordered_json(std::max<std::int64_t>(0, *record.archived_at))
                                                      : nlohmann::ordered_json(nullptr);
            entry["auto_archived"] = record.auto_archived;
            entry["manual_unarchive_override"] = record.manual_unarchive_override;
            document[key] = std::move(entry);
        }
        // The third argument leaves valid non-ASCII characters as they are instead of escaping
        // them. The error handler puts a replacement character in place of invalid UTF-8; the
        // library's default would throw on the key with the bytes ff and fe.
        return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    // Both calls below receive this same map object. Two maps with equal contents need not iterate
    // in the same order, and then the texts would differ.
    const ArchiveRecords records{
        {"plain", {}},
        {"to-be", {ArchiveState::ToBeArchived, 1'700'000'000, true, false}},
        {"done", {ArchiveState::Archived, -5, false, false}},
        {"kept", {ArchiveState::Active, std::nullopt, false, true}},
        {"quote\"back\\slash/", {}},
        {"tab\tline\nctl\x01", {ArchiveState::Archived, 0, true, false}},
        {"bad \xff\xfe utf8", {}},
        {"Zo\u00eb \U0001F600", {}},
        {"", {ArchiveState::ToBeArchived, 7, false, false}},
    };
    EXPECT_EQ(render_archive_json(records), document_of(records));
    EXPECT_EQ(render_archive_json({{"one", {}}}), document_of({{"one", {}}}));
    EXPECT_EQ(render_archive_json({}), "{}");
}

TEST(ArchiveStorePath, DefaultPathIsParVeloUnderLocalData) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copies the value, because the pointer from `getenv` may no longer be valid once `setenv` has
    // changed the variable.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", "/tmp/parvelo-data-home", 1);
    EXPECT_EQ(ArchiveStore::default_path(), fs::path("/tmp/parvelo-data-home/par-velo/archive_store.json"));
    // The environment belongs to the whole process, so later tests would see the change. A
    // variable that was not set before is removed again, not left empty.
    if (saved) ::setenv("XDG_DATA_HOME", saved->c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace parvelo
