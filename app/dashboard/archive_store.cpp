#include "app/dashboard/archive_store.h"

#include "common/log/log_line.h"

#include "platform/files/atomic_file.h"
#include "platform/folders/app_folders.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace parvelo {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// What a card's shipment status makes of its record.
ArchiveRecord record_after_status(const ArchiveRecord& record, std::string_view status, std::int64_t now) {
    if (record.manual_unarchive_override) return ArchiveRecord{ArchiveState::Active, std::nullopt, false, true};
    // an automatic or manual archive stays as it is
    if (record.auto_archived || record.state != ArchiveState::Active) return record;
    if (status == "Returned") return ArchiveRecord{ArchiveState::ToBeArchived, now, true, false};
    return ArchiveRecord{};
}

/** One card's record as a look-up found it, before any card is applied. */
struct FoundRecord {
    const ArchiveRecord* record = nullptr;
    // The card's status leaves the record as it is.
    bool unchanged = false;
};

// Below this many cards one thread looks them all up sooner than several start.
constexpr std::size_t kCardsPerLookupThread = 8'192;

/** Each card's record, if any, and whether its status would change it. The
 *  look-ups only read the records, so many cards are shared out over a few
 *  threads: at start-up every cached card is looked up between the cards
 *  read and the first frame. */
std::vector<FoundRecord> find_records(const ArchiveRecords& records, std::span<const CardShipmentStatus> cards,
                                      std::int64_t now) {
    std::vector<FoundRecord> found(cards.size());
    const auto look_up = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const auto it = records.find(cards[i].card_id);
            if (it == records.end()) continue;
            found[i] = {&it->second, record_after_status(it->second, cards[i].status, now) == it->second};
        }
    };
    // Up to four, whatever the cores: the look-ups wait on memory far more
    // than they compute, and a machine of fewer cores takes them in turns.
    const std::size_t threads = std::clamp<std::size_t>(cards.size() / kCardsPerLookupThread, 1, 4);
    const std::size_t share = (cards.size() + threads - 1) / threads;
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(look_up, t * share, std::min(cards.size(), (t + 1) * share));
        } catch (const std::system_error&) {
            // No thread to be had: the shares left are looked up here.
            look_up(t * share, cards.size());
            break;
        }
    }
    look_up(0, std::min(cards.size(), share));
    return found;
}

std::optional<ArchiveState> state_from_name(std::string_view name) {
    if (name == "Active") return ArchiveState::Active;
    if (name == "ToBeArchived") return ArchiveState::ToBeArchived;
    if (name == "Archived") return ArchiveState::Archived;
    return std::nullopt;
}

// The state is a name, or (an older writer's form) an object whose only key is the name with a null value.
std::optional<ArchiveState> parse_state(const Json& value) {
    if (value.is_string()) return state_from_name(value.get_ref<const std::string&>());
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        return state_from_name(value.begin().key());
    }
    return std::nullopt;
}

std::optional<std::optional<std::int64_t>> parse_archived_at(const Json& value) {
    if (value.is_null()) return std::optional<std::int64_t>{};
    if (value.is_number_unsigned()) {
        const auto seconds = value.get<std::uint64_t>();
        if (seconds > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return std::optional<std::int64_t>{static_cast<std::int64_t>(seconds)};
    }
    if (value.is_number_integer()) {
        const auto seconds = value.get<std::int64_t>();
        if (seconds < 0) return std::nullopt;
        return std::optional<std::int64_t>{seconds};
    }
    return std::nullopt;
}

std::optional<ArchiveRecord> parse_record(const Json& value) {
    const Json* state = nullptr;
    const Json* archived_at = nullptr;
    const Json* auto_archived = nullptr;
    const Json* override_flag = nullptr;
    if (value.is_object()) {
        auto find = [&](const char* key) -> const Json* {
            const auto it = value.find(key);
            return it == value.end() ? nullptr : &*it;
        };
        state = find("state");
        archived_at = find("archived_at");
        auto_archived = find("auto_archived");
        override_flag = find("manual_unarchive_override");
    } else if (value.is_array() && value.size() == 4) {
        state = &value[0];
        archived_at = &value[1];
        auto_archived = &value[2];
        override_flag = &value[3];
    } else {
        return std::nullopt;
    }
    if (state == nullptr || archived_at == nullptr || auto_archived == nullptr || override_flag == nullptr) {
        return std::nullopt;
    }
    const auto parsed_state = parse_state(*state);
    const auto parsed_time = parse_archived_at(*archived_at);
    if (!parsed_state || !parsed_time || !auto_archived->is_boolean() || !override_flag->is_boolean()) {
        return std::nullopt;
    }
    return ArchiveRecord{*parsed_state, *parsed_time, auto_archived->get<bool>(), override_flag->get<bool>()};
}

// Reads the file's events only to see whether a key repeats inside one of
// the records (the objects below the top-level one).
class RepeatedInnerKeyWatch final : public nlohmann::json_sax<Json> {
public:
    bool repeated_inner_key = false;

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        open_objects_.emplace_back();
        return true;
    }
    bool key(string_t& name) override {
        if (open_objects_.size() > 1 && !open_objects_.back().insert(name).second) repeated_inner_key = true;
        return true;
    }
    bool end_object() override {
        open_objects_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    std::vector<std::set<std::string>> open_objects_;
};

void report(const std::string& line) { log_parts("[archive_store] ", line); }

std::string describe(const platform::AtomicWriteError& failure) {
    const char* step = "";
    switch (failure.step) {
    case platform::AtomicWriteStep::create: step = "cannot create temporary file: "; break;
    case platform::AtomicWriteStep::write: step = "cannot write temporary file: "; break;
    case platform::AtomicWriteStep::flush: step = "cannot flush temporary file: "; break;
    case platform::AtomicWriteStep::rename: step = "cannot rename temporary file into place: "; break;
    }
    return step + std::string(std::strerror(failure.error));
}

}  // namespace

std::string_view archive_state_name(ArchiveState state) {
    switch (state) {
    case ArchiveState::Active: return "Active";
    case ArchiveState::ToBeArchived: return "ToBeArchived";
    case ArchiveState::Archived: return "Archived";
    }
    return "Active";
}

namespace {

/** Reads the layout `render_archive_json` writes, and no other: every
 *  record an object of the four keys in their order, plain ASCII card keys,
 *  whole seconds. Anything else, even valid, gives none, and the general
 *  reader then decides. At 50,000 cards the general reader takes a quarter
 *  of a second, which the window waits for at start-up. */
class WrittenLayoutReader {
public:
    explicit WrittenLayoutReader(std::string_view text) : text_(text) {}

    std::optional<ArchiveRecords> read() {
        ArchiveRecords records;
        if (!take('{')) return std::nullopt;
        if (!take('}')) {
            do {
                auto key = plain_string();
                ArchiveRecord record;
                if (!key || !take(':') || !take('{') || !field("state") || !state(record.state) || !take(',') ||
                    !field("archived_at") || !archived_at(record.archived_at) || !take(',') ||
                    !field("auto_archived") || !boolean(record.auto_archived) || !take(',') ||
                    !field("manual_unarchive_override") || !boolean(record.manual_unarchive_override) ||
                    !take('}')) {
                    return std::nullopt;
                }
                records.insert_or_assign(std::string(*key), record);
            } while (take(','));
            if (!take('}')) return std::nullopt;
        }
        skip_space();
        if (at_ != text_.size()) return std::nullopt;
        return records;
    }

private:
    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }
    bool take(char c) {
        skip_space();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool word(std::string_view expected) {
        skip_space();
        if (text_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }
    // A string of printable ASCII without escapes: it reads as itself.
    std::optional<std::string_view> plain_string() {
        if (!take('"')) return std::nullopt;
        const auto start = at_;
        while (at_ < text_.size() && text_[at_] != '"') {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c < 0x20 || c >= 0x7f || c == '\\') return std::nullopt;
            ++at_;
        }
        if (at_ >= text_.size()) return std::nullopt;
        return text_.substr(start, at_++ - start);
    }
    // The name is matched as its quoted text, which is what `plain_string`
    // reads as the name and nothing else (a name holds no quote, escape or
    // control byte), without a test per byte.
    bool field(std::string_view name) {
        skip_space();
        const auto end = at_ + name.size() + 1;
        if (end >= text_.size() || text_[at_] != '"' || text_.compare(at_ + 1, name.size(), name) != 0 ||
            text_[end] != '"') {
            return false;
        }
        at_ = end + 1;
        return take(':');
    }
    bool state(ArchiveState& out) {
        const auto name = plain_string();
        const auto parsed = name ? state_from_name(*name) : std::nullopt;
        if (parsed) out = *parsed;
        return parsed.has_value();
    }
    bool archived_at(std::optional<std::int64_t>& out) {
        if (word("null")) {
            out.reset();
            return true;
        }
        const auto start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        const auto digits = at_ - start;
        // No digit, a leading zero, a fraction or exponent, or more digits
        // than surely fit: the general reader's to judge.
        if (digits == 0 || digits > 18 || (digits > 1 && text_[start] == '0')) return false;
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return false;
        std::int64_t seconds = 0;
        for (auto i = start; i < at_; ++i) seconds = seconds * 10 + (text_[i] - '0');
        out = seconds;
        return true;
    }
    bool boolean(bool& out) {
        if (word("true")) {
            out = true;
            return true;
        }
        if (word("false")) {
            out = false;
            return true;
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::optional<ArchiveRecords> parse_archive_json(std::string_view text) {
    if (auto written = WrittenLayoutReader(text).read()) return written;
    return parse_archive_json_in_full(text);
}

std::optional<ArchiveRecords> parse_archive_json_in_full(std::string_view text) {
    // The DOM keeps only the last of repeated keys; a key repeated inside a
    // record makes the file invalid, so a first pass watches for it. (The
    // parser's own callback would do it in one pass, but it searches the
    // whole top-level object after each record: a second per start at
    // 10,000 records.)
    RepeatedInnerKeyWatch watch;
    if (!Json::sax_parse(text.begin(), text.end(), &watch) || watch.repeated_inner_key) return std::nullopt;
    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!document.is_object()) return std::nullopt;
    ArchiveRecords records;
    for (const auto& [key, value] : document.items()) {
        auto record = parse_record(value);
        if (!record) return std::nullopt;
        records.insert_or_assign(key, *record);
    }
    return records;
}

ArchiveStore ArchiveStore::load(std::filesystem::path path) {
    ArchiveStore store;
    store.path_ = path;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (ec) report("cannot inspect " + path.string() + ": " + ec.message());
        return store;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text;
    bool read_ok = false;
    if (in) {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        read_ok = !in.bad();
        text = std::move(buffer).str();
    }
    std::optional<ArchiveRecords> parsed;
    if (read_ok) parsed = parse_archive_json(text);
    if (parsed) {
        store.records_ = std::move(*parsed);
        store.on_disk_ = true;
        return store;
    }
    // Keep the unreadable file aside instead of replacing it at the next save.
    auto aside = path;
    aside += ".bad";
    std::filesystem::rename(path, aside, ec);
    if (ec) {
        report(path.string() + " cannot be " + (read_ok ? "parsed" : "read") + " and cannot be moved to " +
               aside.string() + " (" + ec.message() + "); archive changes will not be saved");
        store.writable_ = false;
    } else {
        report(path.string() + " cannot be " + (read_ok ? "parsed" : "read") + "; kept as " + aside.string() +
               ", starting with an empty archive");
    }
    return store;
}

std::filesystem::path ArchiveStore::default_path() {
    auto base = platform::local_app_data_dir();
    std::filesystem::path root;
    if (base) {
        root = *base;
    } else {
        std::error_code ec;
        root = std::filesystem::current_path(ec);
    }
    return root / "par-velo" / "archive_store.json";
}

ArchiveState ArchiveStore::archive_state_of(std::string_view key) const {
    const auto it = records_.find(key);
    return it == records_.end() ? ArchiveState::Active : it->second.state;
}

std::optional<ArchiveRecord> ArchiveStore::record_of(std::string_view key) const {
    const auto it = records_.find(key);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

std::uint64_t ArchiveStore::next_revision() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

void ArchiveStore::changed_records() { revision_ = next_revision(); }

void ArchiveStore::archive_card(std::string_view key, std::int64_t now) {
    records_[std::string(key)] = ArchiveRecord{ArchiveState::ToBeArchived, now, false, false};
    changed_records();
    save();
}

void ArchiveStore::archive_now(std::string_view key) {
    const auto it = records_.find(key);
    if (it != records_.end() && it->second.state == ArchiveState::ToBeArchived) {
        it->second.state = ArchiveState::Archived;
        changed_records();
    }
    save();
}

void ArchiveStore::undo_archive(std::string_view key) {
    const auto it = records_.find(key);
    if (it != records_.end()) {
        it->second = ArchiveRecord{};
        changed_records();
    }
    save();
}

void ArchiveStore::unarchive_card(std::string_view key) {
    records_[std::string(key)] = ArchiveRecord{ArchiveState::Active, std::nullopt, false, true};
    changed_records();
    save();
}

void ArchiveStore::promote_due_archives(std::int64_t now) {
    for (auto& [key, record] : records_) {
        if (record.state == ArchiveState::ToBeArchived && record.archived_at &&
            now >= *record.archived_at && now - *record.archived_at >= archive_promotion_seconds) {
            record.state = ArchiveState::Archived;
            changed_records();
        }
    }
    save();
}

void ArchiveStore::finalize_pending_archives() {
    bool changed = false;
    for (auto& [key, record] : records_) {
        if (record.state == ArchiveState::ToBeArchived) {
            record.state = ArchiveState::Archived;
            changed = true;
        }
    }
    if (changed) changed_records();
    save_if(changed);
}

ArchiveRecord ArchiveStore::apply_status_unsaved(std::string_view key, std::string_view status, std::int64_t now,
                                                 bool& changed) {
    return apply_status_in_place(key, status, now, changed);
}

const ArchiveRecord& ArchiveStore::apply_status_in_place(std::string_view key, std::string_view status,
                                                         std::int64_t now, bool& changed) {
    // Every card that passes here gets a record; the id is copied only for a new one.
    auto it = records_.find(key);
    const bool inserted = it == records_.end();
    if (inserted) it = records_.try_emplace(std::string(key)).first;
    auto& record = it->second;
    const ArchiveRecord before = record;
    record = record_after_status(before, status, now);
    if (inserted || record != before) {
        changed = true;
        changed_records();
    }
    return record;
}

ArchiveRecord ArchiveStore::apply_shipment_status(std::string_view key, std::string_view status, std::int64_t now) {
    bool changed = false;
    auto record = apply_status_unsaved(key, status, now, changed);
    save_if(changed);
    return record;
}

std::vector<ArchiveRecord> ArchiveStore::apply_shipment_statuses(std::span<const CardShipmentStatus> cards,
                                                                 std::int64_t now) {
    std::vector<ArchiveRecord> result;
    result.reserve(cards.size());
    bool changed = false;
    for (const auto& card : cards) result.push_back(apply_status_unsaved(card.card_id, card.status, now, changed));
    save_if(changed);
    return result;
}

std::vector<ArchiveState> ArchiveStore::apply_shipment_statuses_and_finalize(std::span<const CardShipmentStatus> cards,
                                                                            std::int64_t now) {
    // The records stay where they are while others are added and while the
    // pending ones are finalized, so each card's record is found once and
    // read again after both steps. A card id given twice names one record,
    // which both entries read in its final state.
    const auto found = find_records(records_, cards, now);
    std::vector<const ArchiveRecord*> records;
    records.reserve(cards.size());
    bool changed = false;
    // The look-up's verdicts hold until a record it found changes: a card
    // listed twice may be that one, so from then on each is read again.
    bool found_one_changed = false;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        const FoundRecord& look = found[i];
        const bool unchanged =
            look.record != nullptr && (found_one_changed
                                           ? record_after_status(*look.record, cards[i].status, now) == *look.record
                                           : look.unchanged);
        if (unchanged) {
            records.push_back(look.record);
            continue;
        }
        if (look.record != nullptr) found_one_changed = true;
        records.push_back(&apply_status_in_place(cards[i].card_id, cards[i].status, now, changed));
    }
    save_if(changed);
    finalize_pending_archives();
    std::vector<ArchiveState> states;
    states.reserve(records.size());
    for (const auto* record : records) states.push_back(record->state);
    return states;
}

std::string ArchiveStore::to_json() const { return render_archive_json(records_); }

std::string render_archive_json(const ArchiveRecords& records) {
    // The text a document of these records gives at two-space indentation,
    // written straight out: a document of 10,000 small objects costs more
    // than the file does. Keys are quoted and escaped by the JSON library
    // itself, with the same replacement of invalid UTF-8.
    if (records.empty()) return "{}";
    std::string out;
    out.reserve(records.size() * 160);
    out += "{\n";
    bool first = true;
    for (const auto& [key, record] : records) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        out += OrderedJson(key).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
        out += ": {\n    \"state\": \"";
        out += archive_state_name(record.state);
        out += "\",\n    \"archived_at\": ";
        out += record.archived_at ? std::to_string(*record.archived_at < 0 ? std::int64_t{0} : *record.archived_at)
                                  : std::string("null");
        out += ",\n    \"auto_archived\": ";
        out += record.auto_archived ? "true" : "false";
        out += ",\n    \"manual_unarchive_override\": ";
        out += record.manual_unarchive_override ? "true" : "false";
        out += "\n  }";
    }
    out += "\n}";
    return out;
}

void ArchiveStore::save() const {
    if (!path_ || !writable_) return;
    std::error_code ec;
    if (path_->has_parent_path()) std::filesystem::create_directories(path_->parent_path(), ec);
    // Replaced whole, so a crash or a full disk never leaves a half-written store behind.
    on_disk_ = false;
    if (auto written = platform::write_file_atomically(*path_, to_json()); !written) {
        report("cannot save " + path_->string() + ": " + describe(written.error()));
        return;
    }
    on_disk_ = true;
}

void ArchiveStore::save_if(bool changed) const {
    // A sync result that leaves every record as it was must not rewrite the whole file.
    if (changed || !on_disk_) save();
}

}  // namespace parvelo
