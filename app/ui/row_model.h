#pragma once
/** The Qt list models behind the window's model properties.
 *
 * A model holds its rows as the plain records of row_records.h and shows each
 * field as a role of the same name, plus a role `record` with the whole record
 * (what `CardRow.card` takes). The roles of a row are built when a view first
 * asks for them and kept until the row changes, so a list of 10,000 rows
 * costs the records plus the rows on screen. Replacing the list costs time linear in the
 * rows: rows that stay keep their model index and are moved, the others are
 * removed and inserted, one signal per contiguous run, and one `dataChanged`
 * per run of changed rows, however many runs of removed and inserted rows
 * there are (a search that narrows or widens the list never remakes the
 * tiles of the cards that stay). When the kept rows change their order over
 * too many runs, the model is reset instead; per-card state lives beside
 * the model (card_row_state.h), so a reset loses no card's state. Cards are
 * matched by `card_id`; the other records by position.
 */
#include <QAbstractListModel>
#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/ui/row_records.h"
#include "app/ui/shared_rows.h"

namespace parvelo {

/** A card record as the card model's `record` role gives it: the QML
 *  engine carries it to the card tile as one opaque value (card_tile.h),
 *  and it converts to its map (`QVariant::toMap`). */
struct CardRecordMap {
    QVariantMap map;

    friend bool operator==(const CardRecordMap&, const CardRecordMap&) = default;
};

/** Makes `CardRecordMap` convertible to its map; idempotent. */
void register_card_record_map();

[[nodiscard]] QVariantMap to_variant_map(const CardData& row);
[[nodiscard]] QVariantMap to_variant_map(const NameBadgeData& row);
[[nodiscard]] QVariantMap to_variant_map(const StatusChipData& row);
[[nodiscard]] QVariantMap to_variant_map(const ProductTileData& row);
[[nodiscard]] QVariantMap to_variant_map(const SerialUnitData& row);
[[nodiscard]] QVariantMap to_variant_map(const ProductLookupData& row);
[[nodiscard]] QVariantMap to_variant_map(const RecipientPickerData& row);
[[nodiscard]] QVariantMap to_variant_map(const RecipientTileData& row);
[[nodiscard]] QVariantMap to_variant_map(const AddProductChoiceData& row);
[[nodiscard]] QVariantMap to_variant_map(const AddToCardUnitData& row);
[[nodiscard]] QVariantMap to_variant_map(const AddToCardProductData& row);
[[nodiscard]] QVariantMap to_variant_map(const UiImage& image);

/** The key a model matches rows by when the list is replaced; records
 *  without one are matched by position. */
[[nodiscard]] inline const RowText* row_key(const CardData& row) { return &row.card_id; }
template <typename Row>
[[nodiscard]] const RowText* row_key(const Row&) {
    return nullptr;
}

/** How a model holds its rows: cards through shared records, which the
 *  controller's lists share (a filter pass hands the model pointers, not
 *  copies), every other record by value. */
template <typename Row>
struct RowListFor {
    using type = std::vector<Row>;
};
template <>
struct RowListFor<CardData> {
    using type = SharedRows<CardData>;
};
template <typename Row>
using RowList = typename RowListFor<Row>::type;

/** How a replacement of rows matched by key moves them: which old row each
 *  new row is, which rows go, come and stay put, and how many runs move. It
 *  reads only the keys, so it may be made on another thread over records
 *  that both lists share and that live while it is made. */
struct KeyedRowPlan {
    std::size_t old_count = 0;
    std::size_t new_count = 0;
    /** Every row keeps its key and its place: nothing below is filled. */
    bool same_keys = false;
    std::vector<std::size_t> new_of_old;
    std::vector<std::size_t> old_of_new;
    std::vector<bool> removed;
    std::vector<bool> inserted;
    /** By kept old row: it stays where it is. */
    std::vector<bool> stays;
    /** The kept old rows in new order. */
    std::vector<std::size_t> target;
    std::size_t staying = 0;
    std::size_t move_runs = 0;
};

/** The plan a model makes when its rows with `old_keys` are replaced by rows
 *  with `new_keys`. */
[[nodiscard]] KeyedRowPlan plan_keyed_rows(const std::vector<const RowText*>& old_keys,
                                           const std::vector<const RowText*>& new_keys);

namespace row_list {

template <typename Row>
[[nodiscard]] bool same_row(const std::vector<Row>& a, std::size_t i, const std::vector<Row>& b, std::size_t j) {
    return a[i] == b[j];
}
template <typename Row>
[[nodiscard]] bool same_row(const SharedRows<Row>& a, std::size_t i, const SharedRows<Row>& b, std::size_t j) {
    return a.ref(i) == b.ref(j) || a[i] == b[j];
}
template <typename Row>
void put_row(std::vector<Row>& rows, std::size_t i, Row row) {
    rows[i] = std::move(row);
}
template <typename Row>
void put_row(SharedRows<Row>& rows, std::size_t i, Row row) {
    rows.replace(i, std::move(row));
}

}  // namespace row_list

class RowModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    /** A replacement over lists of at most this many rows never resets. */
    static constexpr std::size_t small_list_rows = 32;
    /** A replacement whose kept rows would move in more runs than this (or
     *  that moves most of them) resets: past it the view would relayout once
     *  per move for little gain. */
    static constexpr std::size_t max_structural_runs = 64;

    RowModelBase(QStringList fields, QObject* parent);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const;
    /** The whole record of `row` (empty map past the end). */
    Q_INVOKABLE QVariantMap get(int row) const;
    /** What the `record` role gives for `row` now (nothing past the end):
     *  a view's cell taken up for a row reads its row here, not from the
     *  role values it was last handed. */
    Q_INVOKABLE QVariant row_record(int row) const;
    /** The row of the record whose key is `key`, -1 for none or for records
     *  without a key: a tile's action reaches the row of the card it shows,
     *  wherever its cell stands. */
    Q_INVOKABLE int row_of_key(const QString& key) const;

signals:
    void count_changed();
    /** Raised once after a replacement or a row update changed anything,
     *  when rows() is the new list. */
    void rows_replaced();

protected:
    // Applies a keyed replacement to slots_ as row signals, as `plan`
    // (`plan_keyed_rows` over the rows' keys) matched them; `same(j, i)` tells whether old row j and
    // the new row i it matched hold the same record; `new_record(i)` is the
    // address of new row i until `commit`. `commit` swaps the new records in
    // once the rows stand in their new order, before the first dataChanged;
    // `same` and `new_record` are only asked before it.
    void apply_keyed(const KeyedRowPlan& plan, const std::function<bool(std::size_t old_row, std::size_t new_row)>& same,
                     const std::function<const void*(std::size_t new_row)>& new_record,
                     const std::function<void()>& commit);
    // A replacement that keeps every row where it is, of which only the rows
    // `renewed` may be new records; `same(row)` tells whether row `row`
    // still shows the same values. Signals what `apply_keyed` would for it:
    // one `dataChanged` per run of changed rows.
    void apply_in_place(const std::vector<std::size_t>& renewed, const std::function<bool(std::size_t row)>& same,
                        const std::function<void()>& commit);
    // The same for records matched by position.
    void apply_positional(std::size_t old_count, std::size_t new_count,
                          const std::function<bool(std::size_t row)>& same,
                          const std::function<const void*(std::size_t new_row)>& new_record,
                          const std::function<void()>& commit);
    // Row `row` changed in place: its roles are built again when asked.
    void row_changed(std::size_t row);
    // The first list of a model that holds no rows (start-up, or a list
    // after the list went empty): one insertion of all `count` rows, what
    // `apply_keyed` and `apply_positional` signal for it, without matching
    // each row against none. `new_record` and `commit` as there.
    void insert_into_empty(std::size_t count, const std::function<const void*(std::size_t new_row)>& new_record,
                           const std::function<void()>& commit);

private:
    // A row as the views see it: the record (in the committed rows, or in the
    // incoming list while a replacement signals) and its roles once built.
    struct Slot {
        const void* record = nullptr;
        mutable QVariantMap map;
        mutable bool built = false;
    };

    [[nodiscard]] virtual QVariantMap map_of(const void* record) const = 0;
    // The committed row of `key`, for records that have one.
    [[nodiscard]] virtual std::optional<std::size_t> committed_row_of(std::string_view key) const = 0;
    // What the `record` role gives for a row's map.
    [[nodiscard]] virtual QVariant record_value(const QVariantMap& map) const { return map; }
    // The committed record of `row`, after `commit`.
    [[nodiscard]] virtual const void* record_at(std::size_t row) const = 0;
    [[nodiscard]] const QVariantMap& map_at(std::size_t row) const;
    [[nodiscard]] std::size_t row_count() const;
    [[nodiscard]] const Slot& slot_at(std::size_t row) const;
    // Runs of removals and insertions are signalled from the last to the
    // first, each costing only the rows it passes: while they are, the rows
    // are slots_[0, head_) followed by tail_ from its back to its front.
    void begin_runs();
    void move_to_tail(std::size_t row);
    void end_runs();
    void forget_roles(std::size_t row);
    void point_at_committed_rows();
    void emit_changed_runs(const std::vector<bool>& changed);

    std::vector<Slot> slots_;
    std::vector<Slot> tail_;
    std::size_t head_ = 0;
    bool in_runs_ = false;
    QStringList fields_;
};

template <typename Row>
class RowModel final : public RowModelBase {
public:
    explicit RowModel(QObject* parent = nullptr) : RowModelBase(to_variant_map(Row{}).keys(), parent) {}

    /** The rows; during the structure signals of a replacement still the
     *  previous list (read the roles through data() there). */
    [[nodiscard]] const RowList<Row>& rows() const { return rows_; }

    /** Moves on with every change of the rows, so a caller that remembers it
     *  knows whether the rows are still the ones it set. */
    [[nodiscard]] std::uint64_t revision() const { return revision_; }

    /** The first row with `key`, for records that have one. */
    [[nodiscard]] std::optional<std::size_t> row_of(std::string_view key) const {
        if (!keys_indexed_) {
            index_keys();
        }
        const auto found = key_rows_.find(key);
        if (found == key_rows_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    /** Replaces one row; the same value, or an index past the end, changes nothing. */
    void set_row(std::size_t index, Row row) {
        if (index >= rows_.size() || rows_[index] == row) {
            return;
        }
        // The index views the keys inside the records, and this row's
        // record is about to go: its entry is taken out while the old key
        // can still be read, and put back under the new record's key.
        const auto* old_key = row_key(rows_[index]);
        const bool new_identity = old_key != nullptr && *old_key != *row_key(row);
        if (new_identity) {
            forget_keys();
        }
        auto entry = keys_indexed_ && old_key != nullptr ? key_rows_.extract(*old_key) : KeyIndex::node_type{};
        row_list::put_row(rows_, index, std::move(row));
        if (!entry.empty()) {
            const auto* key = row_key(rows_[entry.mapped()]);
            entry.key() = *key;
            key_rows_.insert(std::move(entry));
        }
        ++revision_;
        row_changed(index);
        emit rows_replaced();
    }

    /** Replaces the whole list as row operations; an equal list notifies
     *  nobody. With `spent`, the rows the model no longer holds (the list it
     *  held, or `next` itself when equal) are handed back there instead of
     *  freed, for a caller that builds a list per pass to reuse. `plan`, when
     *  given, is `plan_keyed_rows` over the keys of `rows()` and `next`, made
     *  elsewhere so that the model need not match the rows itself; a plan
     *  for lists of other lengths is not used. */
    void set_rows(RowList<Row> next, RowList<Row>* spent = nullptr, const KeyedRowPlan* plan = nullptr) {
        if (next == rows_) {
            if (spent != nullptr) {
                *spent = std::move(next);
            }
            return;
        }
        if (plan != nullptr && (plan->old_count != rows_.size() || plan->new_count != next.size())) {
            plan = nullptr;
        }
        const auto old_count = rows_.size();
        const auto new_record = [&next](std::size_t row) -> const void* { return &next[row]; };
        const auto commit = [this, &next] { rows_.swap(next); };
        bool same_keys = false;
        // The rows that keep their card and place but are new records.
        std::vector<std::size_t> renewed;
        if (rows_.empty()) {
            insert_into_empty(next.size(), new_record, commit);
        } else if (row_key(Row{}) != nullptr) {
            // Without a plan the keys are matched here; a plan made elsewhere
            // already did, so the frame builds no key list of its own.
            std::optional<KeyedRowPlan> own_plan;
            if (plan == nullptr) {
                std::vector<const RowText*> old_keys;
                old_keys.reserve(rows_.size());
                for (const auto& row : rows_) {
                    old_keys.push_back(row_key(row));
                }
                std::vector<const RowText*> new_keys;
                new_keys.reserve(next.size());
                for (const auto& row : next) {
                    new_keys.push_back(row_key(row));
                }
                plan = &own_plan.emplace(plan_keyed_rows(old_keys, new_keys));
            }
            same_keys = plan->same_keys;
            if (same_keys) {
                // Every row keeps its card and its place; a key inside a
                // record is that record, so one comparison of key addresses
                // per row finds the new records that may have changed.
                for (std::size_t i = 0; i < next.size(); ++i) {
                    if (row_key(rows_[i]) != row_key(next[i])) {
                        renewed.push_back(i);
                    }
                }
                apply_in_place(
                    renewed, [this, &next](std::size_t row) { return row_list::same_row(rows_, row, next, row); },
                    commit);
            } else {
                apply_keyed(
                    *plan,
                    [this, &next](std::size_t old_row, std::size_t new_row) {
                        return row_list::same_row(rows_, old_row, next, new_row);
                    },
                    new_record, commit);
            }
        } else {
            apply_positional(
                rows_.size(), next.size(), [this, &next](std::size_t row) { return row_list::same_row(rows_, row, next, row); },
                new_record, commit);
        }
        // The index names each key's row, which stays where it was when
        // every row keeps its key. It views the keys inside the records, so
        // a row that is a new record (now in `rows_`) is viewed in it, while
        // the record it replaces (now in `next`) can still be read.
        if (!same_keys) {
            forget_keys();
        } else if (keys_indexed_) {
            for (const auto i : renewed) {
                const RowText* key = row_key(rows_[i]);
                const auto found = key_rows_.find(*key);
                if (found == key_rows_.end() || found->second != i) {
                    continue;
                }
                auto entry = key_rows_.extract(found);
                entry.key() = *key;
                key_rows_.insert(std::move(entry));
            }
        }
        if (spent != nullptr) {
            *spent = std::move(next);
        } else {
            next = {};
        }
        ++revision_;
        if (rows_.size() != old_count) {
            emit count_changed();
        }
        emit rows_replaced();
    }

private:
    [[nodiscard]] QVariantMap map_of(const void* record) const override {
        return to_variant_map(*static_cast<const Row*>(record));
    }
    [[nodiscard]] const void* record_at(std::size_t row) const override { return &rows_[row]; }
    [[nodiscard]] std::optional<std::size_t> committed_row_of(std::string_view key) const override {
        if constexpr (std::is_same_v<Row, CardData>) {
            return row_of(key);
        } else {
            return std::nullopt;
        }
    }
    // A card goes to its tile as one opaque value, not as a script object of
    // every field.
    [[nodiscard]] QVariant record_value(const QVariantMap& map) const override {
        if constexpr (std::is_same_v<Row, CardData>) {
            return QVariant::fromValue(CardRecordMap{map});
        } else {
            return map;
        }
    }

    // Made when first asked for after a change, not with every list: a
    // list of 40,000 cards would hash every id in the frame it lands in,
    // while most lists are never asked.
    void index_keys() const {
        key_rows_.clear();
        if (row_key(Row{}) != nullptr) {
            key_rows_.reserve(rows_.size());
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                key_rows_.try_emplace(*row_key(rows_[i]), i);
            }
        }
        keys_indexed_ = true;
    }
    void forget_keys() {
        key_rows_.clear();
        keys_indexed_ = false;
    }

    RowList<Row> rows_;
    // Views of the keys in `rows_`'s own records, which live as long as the
    // rows hold them: the index is forgotten before a record goes.
    using KeyIndex = std::unordered_map<std::string_view, std::size_t>;
    mutable KeyIndex key_rows_;
    mutable bool keys_indexed_ = false;
    std::uint64_t revision_ = 0;
};

}  // namespace parvelo

Q_DECLARE_METATYPE(parvelo::CardRecordMap)
