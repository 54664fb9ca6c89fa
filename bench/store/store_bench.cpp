// SqliteStore against bare SQLite: writing and reading back 10,000 cards, each
// with 3 product names and 2 notes. The baselines use prepared statements in
// one transaction and no checks, the least any store could do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/log/log_line.h"
#include "platform/tempfiles/private_temp_dir.h"
#include "service/db/sqlite_store.h"

namespace {

using parvelo::Card;
using parvelo::Note;
using parvelo::NoteMerge;
using parvelo::SqliteStore;

// The card count of all benchmarks that take no size; `check_loaded` expects exactly this many
// cards back.
constexpr int kCards = 10'000;

// Builds cards from their index alone, so two calls give equal data. Three product names and two
// notes per card are relied on elsewhere: `check_loaded` counts them, and `edited_cards` writes to
// the second of each.
std::vector<Card> make_cards(int count = kCards) {
    std::vector<Card> cards;
    cards.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        Card card;
        card.card_id = "recipient-" + n;
        card.shopify_order_id = "58" + n;
        card.shopify_customer_id = "77" + n;
        card.recipient_name = "recipient-" + n;
        card.email = "person" + n + "@example.com";
        card.shipment_status = i % 3 == 0 ? "Delivered" : "In Transit";
        card.shipment_status_date = "2026-03-01";
        // Set on each card because `raw_write` and `touched` dereference it without asking.
        card.last_updated_at = 1767225600 + i;
        // The raw strings end at `)"`, so the quotes inside need no escapes. For card 7 the pieces
        // join to [{"product_id":"p7","serial_id":null}].
        card.product_refs_json = R"([{"product_id":"p)" + n + R"(","serial_id":null}])";
        card.product_names = {"Lens " + n, "Frame " + n, "Case"};
        card.notes = {{"2026-03-01", "Shipped with tracking " + n}, {"2026-03-04", "Customer confirmed fit"}};
        cards.push_back(std::move(card));
    }
    return cards;
}

// Built on the first call and kept until the process ends, which is what lets `bind_text` hand
// SQLite pointers into it.
const std::vector<Card>& cards() {
    static const std::vector<Card> all = make_cards();
    return all;
}

// Ends the whole process, so code after a check that calls it may rely on the checked value being
// there.
void die(const std::string& what) {
    parvelo::log_parts("store_bench: ", what);
    std::exit(1);
}

/** A database file in a private folder, migrated by the store, recreated on demand. */
class Scratch {
public:
    // `dir_` is an optional so that the folder can be created and checked in the body before it is
    // stored.
    Scratch() {
        auto dir = parvelo::platform::PrivateTempDir::create();
        if (!dir) die(dir.error());
        dir_.emplace(std::move(*dir));
    }
    // Each call gives a new file, bench-1.db, then bench-2.db and so on, so no pass sees the rows
    // of an earlier one. The store opened here lives only until the return; the caller opens the
    // path again in its own way.
    std::filesystem::path fresh() {
        const auto path = dir_->path() / ("bench-" + std::to_string(++count_) + ".db");
        auto store = SqliteStore::open(path);  // same schema and file mode for both sides
        if (!store) die(store.error().debug_text());
        return path;
    }

private:
    std::optional<parvelo::platform::PrivateTempDir> dir_;
    int count_ = 0;
};

// Unwraps the result or stops the program, so the benchmarks can use the pointer directly.
std::shared_ptr<SqliteStore> open_store(const std::filesystem::path& path) {
    auto store = SqliteStore::open(path);
    if (!store) die(store.error().debug_text());
    return *store;
}

// ---- bare SQLite ----

struct Raw {
    // Owns the connection and closes it in the destructor, so functions take a `Raw` by reference.
    sqlite3* db = nullptr;
    explicit Raw(const std::filesystem::path& path) {
        // Without SQLITE_OPEN_CREATE a missing file is an error, so the path has to come from
        // `Scratch::fresh`, which also makes the tables. NOMUTEX means the connection must not be
        // used by two threads at once.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            die("open");
        }
        // `foreign_keys` and `synchronous` hold per connection, so they are set on each open. This
        // has to stay outside a transaction: SQLite ignores a change of `foreign_keys` inside one.
        exec("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL;");
    }
    // sqlite3_close refuses and leaves the connection open while a statement is not finalized, so
    // users of `prepare` finalize theirs before the `Raw` goes away.
    ~Raw() { sqlite3_close(db); }
    void exec(const char* sql) const {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    }
    // The caller owns the statement and must pass it to sqlite3_finalize.
    sqlite3_stmt* prepare(const char* sql) const {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
        return s;
    }
};

// SQLITE_STATIC: the cards outlive every statement run.
void bind_text(sqlite3_stmt* s, int i, const std::string& v) {
    sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}

// An absent value becomes SQL NULL, while a present but empty string stays an empty text, so the
// two remain distinct when read back. `*v` is a plain string, so the call goes to the overload
// above and not back into this one.
void bind_text(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
    if (v) {
        bind_text(s, i, *v);
    } else {
        sqlite3_bind_null(s, i);
    }
}

// For statements that return no rows. The reset is needed before the next binds, which SQLite
// rejects on a statement still in progress. It does not clear the old bindings, so a parameter
// that is skipped would keep the value of the previous card.
void run(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) die(sqlite3_errmsg(sqlite3_db_handle(s)));
    sqlite3_reset(s);
}

enum class RawWrite {
    New,        // empty tables: insert everything
    Unchanged,  // cards stored with the same names and notes: only the card rows change
    Replace,    // every card gets new names and notes: clear both child tables, insert again
};

// Writes the batch in one transaction, with each statement prepared once and reused for all rows.
// The upsert handles new and stored cards alike: on a known `card_id` it overwrites the other
// columns it lists. All three statements are prepared in every mode, so that cost is in each
// figure.
void raw_write(const Raw& raw, const std::vector<Card>& batch, RawWrite mode) {
    sqlite3_stmt* upsert = raw.prepare(
        "INSERT INTO cards (card_id, recipient_id, shopify_order_id, shopify_customer_id, recipient_name, email, "
        "shipment_status, shipment_status_date, partial_data, is_unassigned, unassigned_customer_name, "
        "last_updated_at, product_refs_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
        "ON CONFLICT(card_id) DO UPDATE SET recipient_id = excluded.recipient_id, "
        "shopify_order_id = excluded.shopify_order_id, shopify_customer_id = excluded.shopify_customer_id, "
        "recipient_name = excluded.recipient_name, email = excluded.email, "
        "shipment_status = excluded.shipment_status, shipment_status_date = excluded.shipment_status_date, "
        "partial_data = excluded.partial_data, is_unassigned = excluded.is_unassigned, "
        "unassigned_customer_name = excluded.unassigned_customer_name, last_updated_at = excluded.last_updated_at, "
        "product_refs_json = excluded.product_refs_json");
    sqlite3_stmt* insert_name =
        raw.prepare("INSERT INTO card_product_names (card_id, position, name) VALUES (?1, ?2, ?3)");
    sqlite3_stmt* insert_note = raw.prepare("INSERT INTO notes (card_id, note_date, content) VALUES (?1, ?2, ?3)");
    raw.exec("BEGIN");
    // Empties both tables for all cards, not just those in the batch, so `Replace` needs a batch
    // that holds every stored card. Being inside the transaction, the deletes and the inserts
    // become visible together.
    if (mode == RawWrite::Replace) raw.exec("DELETE FROM card_product_names; DELETE FROM notes;");
    for (const Card& card : batch) {
        bind_text(upsert, 1, card.card_id);
        bind_text(upsert, 2, card.recipient_id);
        bind_text(upsert, 3, card.shopify_order_id);
        bind_text(upsert, 4, card.shopify_customer_id);
        bind_text(upsert, 5, card.recipient_name);
        bind_text(upsert, 6, card.email);
        bind_text(upsert, 7, card.shipment_status);
        bind_text(upsert, 8, card.shipment_status_date);
        sqlite3_bind_int(upsert, 9, card.partial_data ? 1 : 0);
        sqlite3_bind_int(upsert, 10, card.is_unassigned ? 1 : 0);
        bind_text(upsert, 11, card.unassigned_customer_name);
        sqlite3_bind_int64(upsert, 12, *card.last_updated_at);
        bind_text(upsert, 13, card.product_refs_json);
        run(upsert);
        // The names and notes are in the tables already; going on would try to insert them a
        // second time.
        if (mode == RawWrite::Unchanged) continue;
        int position = 0;
        for (const auto& name : card.product_names) {
            bind_text(insert_name, 1, card.card_id);
            // Starts at 0 for each card: "Lens 7" gets 0, "Frame 7" 1 and "Case" 2. `raw_load`
            // sorts by it to restore the order. Notes have no such column and are read back by
            // their id.
            sqlite3_bind_int(insert_name, 2, position++);
            bind_text(insert_name, 3, name);
            run(insert_name);
        }
        for (const auto& note : card.notes) {
            bind_text(insert_note, 1, card.card_id);
            bind_text(insert_note, 2, note.note_date);
            bind_text(insert_note, 3, note.content);
            run(insert_note);
        }
    }
    raw.exec("COMMIT");
    // Left open, these would keep the destructor of `Raw` from closing the connection.
    for (auto* s : {upsert, insert_name, insert_note}) sqlite3_finalize(s);
}

/** The cards with one product name and the second note changed, as a pass that edits every card. */
std::vector<Card> edited_cards(int round) {
    std::vector<Card> edited = cards();
    for (Card& card : edited) {
        card.product_names[1] = "Frame rev " + std::to_string(round);
        card.notes[1].content = "Customer confirmed fit, round " + std::to_string(round);
    }
    return edited;
}

// Copies the text, because SQLite's pointer is valid only until the next step or finalize. The
// text is fetched before its length: sqlite3_column_bytes then counts the bytes of that same UTF-8
// form. NULL comes back as an empty string; where the difference matters, `column_optional` is
// used.
std::string column_text(sqlite3_stmt* s, int i) {
    const auto* text = sqlite3_column_text(s, i);
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                : std::string();
}

std::optional<std::string> column_optional(sqlite3_stmt* s, int i) {
    // The type is asked first, since its result is no longer defined once a read has converted the
    // column.
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    return column_text(s, i);
}

// Reads the cards, then the names, then the notes, each with one query, and attaches the children
// by walking both sorted lists side by side instead of running a query per card.
std::vector<Card> raw_load(const Raw& raw) {
    std::vector<Card> out;
    sqlite3_stmt* select = raw.prepare(
        "SELECT card_id, recipient_id, shopify_order_id, shopify_customer_id, recipient_name, email, "
        "shipment_status, shipment_status_date, partial_data, is_unassigned, unassigned_customer_name, "
        "last_updated_at, product_refs_json, github_issue_number FROM cards ORDER BY card_id");
    while (sqlite3_step(select) == SQLITE_ROW) {
        Card card;
        card.card_id = column_text(select, 0);
        card.recipient_id = column_optional(select, 1);
        card.shopify_order_id = column_optional(select, 2);
        card.shopify_customer_id = column_optional(select, 3);
        card.recipient_name = column_optional(select, 4);
        card.email = column_optional(select, 5);
        card.shipment_status = column_optional(select, 6);
        card.shipment_status_date = column_optional(select, 7);
        card.partial_data = sqlite3_column_int(select, 8) != 0;
        card.is_unassigned = sqlite3_column_int(select, 9) != 0;
        card.unassigned_customer_name = column_optional(select, 10);
        card.last_updated_at = sqlite3_column_int64(select, 11);
        card.product_refs_json = column_text(select, 12);
        if (sqlite3_column_type(select, 13) != SQLITE_NULL) card.github_issue_number = sqlite3_column_int64(select, 13);
        out.push_back(std::move(card));
    }
    sqlite3_finalize(select);
    // Both child lists come ordered by card_id like the cards: one merge pass each.
    sqlite3_stmt* names = raw.prepare("SELECT card_id, name FROM card_product_names ORDER BY card_id, position");
    // `at` only moves forward, so the whole pass is linear. The three names of "recipient-0" leave
    // it at 0, and the first name of "recipient-1" moves it to 1. This needs SQL's ORDER BY and
    // the `<` of std::string to agree: both put "recipient-10" before "recipient-2".
    std::size_t at = 0;
    while (sqlite3_step(names) == SQLITE_ROW) {
        const std::string id = column_text(names, 0);
        while (at < out.size() && out[at].card_id < id) ++at;
        // A name whose card is not in the list is passed over, and `at` stays for the next row.
        if (at < out.size() && out[at].card_id == id) out[at].product_names.push_back(column_text(names, 1));
    }
    sqlite3_finalize(names);
    sqlite3_stmt* notes = raw.prepare("SELECT card_id, note_date, content FROM notes ORDER BY card_id, id");
    // Back to the first card: after the names `at` stands near the end, and the notes of the
    // earlier cards would find no match.
    at = 0;
    while (sqlite3_step(notes) == SQLITE_ROW) {
        const std::string id = column_text(notes, 0);
        while (at < out.size() && out[at].card_id < id) ++at;
        if (at < out.size() && out[at].card_id == id) {
            out[at].notes.push_back(Note{column_text(notes, 1), column_text(notes, 2)});
        }
    }
    sqlite3_finalize(notes);
    return out;
}

// A cheap check that a load did its work: the number of cards, and the child counts of the first
// card only. The size is compared first, so `front()` is not reached on an empty result. It fits
// only benchmarks that store `kCards` cards.
void check_loaded(benchmark::State& state, const std::vector<Card>& loaded) {
    if (loaded.size() != static_cast<std::size_t>(kCards) || loaded.front().notes.size() != 2 ||
        loaded.front().product_names.size() != 3) {
        state.SkipWithError("cards did not read back whole");
    }
}

// ---- writes ----

void BM_Baseline_WriteNew(benchmark::State& state) {
    Scratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass needs empty tables, so a new file is created and migrated while the timer is
        // stopped.
        const auto path = scratch.fresh();
        {
            // The inner block makes the connection close before the timer resumes, which keeps the
            // close out of the figure.
            Raw raw(path);
            state.ResumeTiming();
            raw_write(raw, cards(), RawWrite::New);
            state.PauseTiming();
        }
        // The next pass begins with PauseTiming, which expects a running timer.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_Store_SaveCardsNew(benchmark::State& state) {
    Scratch scratch;
    for (auto _ : state) {
        state.PauseTiming();
        auto store = open_store(scratch.fresh());
        state.ResumeTiming();
        auto failures = store->save_cards(cards());
        // Two ways to fail: the call as a whole gives no result, or it gives a list that names
        // failures.
        if (!failures || !failures->empty()) state.SkipWithError("save_cards failed");
        state.PauseTiming();
        // Lets go of the store while the timer is stopped, so its closing is not timed, as in the
        // baseline.
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// The steady state of a sync pass: every card is stored already with these names and notes.
void BM_Baseline_RewriteUnchanged(benchmark::State& state) {
    Scratch scratch;
    const auto path = scratch.fresh();
    Raw raw(path);
    // Fills the tables before the loop, so each timed upsert meets a stored card and takes the
    // update path.
    raw_write(raw, cards(), RawWrite::New);
    for (auto _ : state) raw_write(raw, cards(), RawWrite::Unchanged);
    state.SetItemsProcessed(state.iterations() * kCards);
}

// The sync pass writes with KeepUnlisted (stored notes it does not list stay);
// Replace is the plain whole-card write. Both are measured.
NoteMerge note_merge_of(benchmark::State& state) {
    const bool keep = state.range(0) != 0;
    state.SetLabel(keep ? "KeepUnlisted (sync pass)" : "Replace");
    return keep ? NoteMerge::KeepUnlisted : NoteMerge::Replace;
}

void BM_Store_SaveCardsRewriteUnchanged(benchmark::State& state) {
    Scratch scratch;
    auto store = open_store(scratch.fresh());
    if (!store->save_cards(cards())) state.SkipWithError("first write failed");
    const NoteMerge mode = note_merge_of(state);
    for (auto _ : state) {
        auto failures = store->save_cards(cards(), mode);
        if (!failures || !failures->empty()) state.SkipWithError("save_cards failed");
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// Every card changes a product name and a note.
void BM_Baseline_RewriteEdited(benchmark::State& state) {
    Scratch scratch;
    const auto path = scratch.fresh();
    Raw raw(path);
    raw_write(raw, cards(), RawWrite::New);
    // Both versions are made before the loop, and the passes take them in turn: 0, 1, 0, 1. The
    // tables start with the unedited cards, so the first pass changes something too.
    const std::vector<Card> rounds[2] = {edited_cards(0), edited_cards(1)};
    int round = 0;
    for (auto _ : state) raw_write(raw, rounds[round++ % 2], RawWrite::Replace);
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_Store_SaveCardsRewriteEdited(benchmark::State& state) {
    Scratch scratch;
    auto store = open_store(scratch.fresh());
    if (!store->save_cards(cards())) state.SkipWithError("first write failed");
    // The same two rounds as in the baseline, so both sides write the same edits.
    const std::vector<Card> rounds[2] = {edited_cards(0), edited_cards(1)};
    const NoteMerge mode = note_merge_of(state);
    int round = 0;
    for (auto _ : state) {
        auto failures = store->save_cards(rounds[round++ % 2], mode);
        if (!failures || !failures->empty()) state.SkipWithError("save_cards failed");
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// save_card alone, one transaction per card, for 1,000 of the 10,000 stored cards:
// without an index on card_id each call reads both child tables.
void BM_Store_SaveCardOneByOne(benchmark::State& state) {
    Scratch scratch;
    auto store = open_store(scratch.fresh());
    if (!store->save_cards(cards())) state.SkipWithError("first write failed");
    constexpr int kSingles = 1'000;
    for (auto _ : state) {
        // Saves the same first 1,000 cards in each pass, with the contents they already have; the
        // other 9,000 only make the tables large. The item count below therefore uses `kSingles`.
        for (int i = 0; i < kSingles; ++i) {
            if (!store->save_card(cards()[static_cast<std::size_t>(i)])) state.SkipWithError("save_card failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kSingles);
}

// ---- reads ----

void BM_Baseline_Load(benchmark::State& state) {
    Scratch scratch;
    const auto path = scratch.fresh();
    Raw raw(path);
    // Written once and outside the loop: the timed passes only read.
    raw_write(raw, cards(), RawWrite::New);
    for (auto _ : state) {
        auto loaded = raw_load(raw);
        check_loaded(state, loaded);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

void BM_Store_LoadCards(benchmark::State& state) {
    Scratch scratch;
    auto store = open_store(scratch.fresh());
    if (!store->save_cards(cards())) state.SkipWithError("write failed");
    for (auto _ : state) {
        auto loaded = store->load_cards();
        if (!loaded) {
            state.SkipWithError("load_cards failed");
            // SkipWithError does not leave the loop by itself, and `*loaded` below needs a value.
            break;
        }
        check_loaded(state, *loaded);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}

// ---- an unchanged pass's write at 1,000, 10,000 and 50,000 cards ----

const std::vector<Card>& cards_of(int count) {
    static std::map<int, std::vector<Card>> made;
    auto found = made.find(count);
    if (found == made.end()) found = made.emplace(count, make_cards(count)).first;
    return found->second;
}

// The same cards with a later update time, as every pass writes them.
std::vector<Card> touched(const std::vector<Card>& batch, std::int64_t later) {
    std::vector<Card> copy = batch;
    for (Card& card : copy) *card.last_updated_at += later;
    return copy;
}

// range(0) cards; range(1) 0: the stored cards again, 1: with a new update time.
void BM_Baseline_UnchangedAtSize(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scratch scratch;
    Raw raw(scratch.fresh());
    raw_write(raw, cards_of(count), RawWrite::New);
    // `rounds[1]` equals what was just stored and `rounds[0]` is one second later. With `range(1)`
    // at 0 each pass takes `rounds[1]`, so nothing differs. With 1 the passes take 0, 1, 0 and so
    // on, and each one differs from what the pass before it stored.
    const std::vector<Card> rounds[2] = {touched(cards_of(count), 1), cards_of(count)};
    int round = 0;
    for (auto _ : state) raw_write(raw, rounds[state.range(1) != 0 ? round++ % 2 : 1], RawWrite::Unchanged);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Store_UnchangedAtSize(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scratch scratch;
    auto store = open_store(scratch.fresh());
    if (!store->save_cards(cards_of(count))) state.SkipWithError("first write failed");
    const std::vector<Card> rounds[2] = {touched(cards_of(count), 1), cards_of(count)};
    state.SetLabel(state.range(1) != 0 ? "new update time" : "same cards");
    int round = 0;
    for (auto _ : state) {
        // Picks the batch as the baseline does, starting with the later times, so the two can be
        // compared at each size.
        const auto& batch = rounds[state.range(1) != 0 ? round++ % 2 : 1];
        auto failures = store->save_cards(batch, NoteMerge::KeepUnlisted, parvelo::ProductMerge::KeepStored);
        if (!failures || !failures->empty()) state.SkipWithError("save_cards failed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_Baseline_WriteNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_SaveCardsNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_RewriteUnchanged)->Unit(benchmark::kMillisecond);
// The arguments 0 and 1 are the note modes that `note_merge_of` reads, so each of these benchmarks
// runs twice.
BENCHMARK(BM_Store_SaveCardsRewriteUnchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_RewriteEdited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_SaveCardsRewriteEdited)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_SaveCardOneByOne)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_Load)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_LoadCards)->Unit(benchmark::kMillisecond);

// Three sizes times two kinds of pass: six runs for the baseline and the same six for the store.
BENCHMARK(BM_Baseline_UnchangedAtSize)->ArgsProduct({{1'000, 10'000, 50'000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_UnchangedAtSize)->ArgsProduct({{1'000, 10'000, 50'000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
