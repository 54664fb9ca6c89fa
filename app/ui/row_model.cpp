#include "app/ui/row_model.h"

#include <QColor>
#include <QUrl>

#include <iterator>
#include <mutex>
#include <string_view>

namespace parvelo {
namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);

int as_row(std::size_t row) { return static_cast<int>(row); }

// Marks the members of one longest strictly increasing subsequence of
// `values` (patience sorting, n log n): the kept rows that can stay put.
std::vector<bool> longest_increasing(const std::vector<std::size_t>& values) {
    // Most replacements keep every row in its order: then all of them stay.
    if (std::is_sorted(values.begin(), values.end(), std::less_equal<>())) {
        return std::vector<bool>(values.size(), true);
    }
    std::vector<std::size_t> tails;  // index into values of the smallest tail per length
    std::vector<std::size_t> previous(values.size(), none);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&values](std::size_t tail, std::size_t value) { return values[tail] < value; });
        if (at != tails.begin()) {
            previous[i] = *(at - 1);
        }
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<bool> member(values.size(), false);
    for (auto i = tails.empty() ? none : tails.back(); i != none; i = previous[i]) {
        member[i] = true;
    }
    return member;
}

QString text(const std::string& value) { return QString::fromStdString(value); }
QString text(const RowText& value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QStringList texts(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto& value : values) {
        list.append(text(value));
    }
    return list;
}

QColor colour(const Rgba& value) { return QColor(value.r, value.g, value.b, value.a); }

template <typename Row>
QVariantList maps(const std::vector<Row>& rows) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) {
        list.append(to_variant_map(row));
    }
    return list;
}

}  // namespace

QVariantMap to_variant_map(const UiImage& image) {
    return {{QStringLiteral("source"), text(image.source)}, {QStringLiteral("decoded"), image.decoded}};
}

QVariantMap to_variant_map(const NameBadgeData& row) {
    return {
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("image_url"), text(row.image_url)},
        {QStringLiteral("initials"), text(row.initials)},
        {QStringLiteral("title"), text(row.title)},
        {QStringLiteral("color_index"), row.color_index},
        {QStringLiteral("has_image"), row.has_image},
    };
}

QVariantMap to_variant_map(const CardData& row) {
    return {
        {QStringLiteral("avatar"), to_variant_map(row.avatar)},
        {QStringLiteral("contact_label"), text(row.contact_label)},
        {QStringLiteral("discord_user_id"), text(row.discord_user_id)},
        {QStringLiteral("discord_username"), text(row.discord_username)},
        {QStringLiteral("email"), text(row.email)},
        {QStringLiteral("product_summary"), text(row.product_summary)},
        {QStringLiteral("product_badges"), maps(row.product_badges)},
        {QStringLiteral("shipped_date"), text(row.shipped_date)},
        {QStringLiteral("shipment_label"), text(row.shipment_label)},
        {QStringLiteral("product_names"), texts(row.product_names)},
        {QStringLiteral("badge"), text(row.badge)},
        {QStringLiteral("note"), text(row.note)},
        {QStringLiteral("latest_note"), text(row.latest_note)},
        {QStringLiteral("recipient_key"), text(row.recipient_key)},
        {QStringLiteral("purpose"), text(row.purpose)},
        {QStringLiteral("card_id"), text(row.card_id)},
        {QStringLiteral("initials"), text(row.initials)},
        {QStringLiteral("recipient_name"), text(row.recipient_name)},
        {QStringLiteral("products_on_hand"), texts(row.products_on_hand)},
        {QStringLiteral("refresh_label"), text(row.refresh_label)},
        {QStringLiteral("retry_label"), text(row.retry_label)},
        {QStringLiteral("shopify_customer_url"), text(row.shopify_customer_url)},
        {QStringLiteral("shopify_order_url"), text(row.shopify_order_url)},
        {QStringLiteral("stale_label"), text(row.stale_label)},
        {QStringLiteral("shipment_status_date"), text(row.shipment_status_date)},
        {QStringLiteral("shipment_status"), text(row.shipment_status)},
        {QStringLiteral("unassigned_customer_name"), text(row.unassigned_customer_name)},
        {QStringLiteral("vision_rx_od"), text(row.vision_rx_od)},
        {QStringLiteral("vision_rx_os"), text(row.vision_rx_os)},
        {QStringLiteral("archive_state"), row.archive_state},
        {QStringLiteral("purpose_color"), colour(row.purpose_color)},
        {QStringLiteral("is_stale"), row.is_stale},
        {QStringLiteral("is_unassigned"), row.is_unassigned},
        {QStringLiteral("refreshing"), row.refreshing},
        {QStringLiteral("refresh_failed"), row.refresh_failed},
        {QStringLiteral("retry_visible"), row.retry_visible},
        {QStringLiteral("menu_entry_visible"), row.menu_entry_visible},
        {QStringLiteral("last_status_update"), text(row.last_status_update)},
        {QStringLiteral("pending_text"), text(row.pending_text)},
        {QStringLiteral("details_open"), row.details_open},
        {QStringLiteral("last_updated_at"), static_cast<qint64>(row.last_updated_at)},
    };
}

QVariantMap to_variant_map(const StatusChipData& row) {
    return {
        {QStringLiteral("label"), text(row.label)},
        {QStringLiteral("color"), colour(row.color)},
        {QStringLiteral("selected"), row.selected},
    };
}

QVariantMap to_variant_map(const ProductTileData& row) {
    return {
        {QStringLiteral("image_url"), text(row.image_url)},
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("product_id"), text(row.product_id)},
        {QStringLiteral("image"), to_variant_map(row.image)},
        {QStringLiteral("card_count"), row.card_count},
        {QStringLiteral("archived"), row.archived},
        {QStringLiteral("flag"), row.flag},
    };
}

QVariantMap to_variant_map(const SerialUnitData& row) {
    return {
        {QStringLiteral("assigned_card_id"), text(row.assigned_card_id)},
        {QStringLiteral("serial_id"), text(row.serial_id)},
        {QStringLiteral("state"), text(row.state)},
    };
}

QVariantMap to_variant_map(const ProductLookupData& row) {
    return {
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("image_url"), text(row.image_url)},
        {QStringLiteral("product_id"), text(row.product_id)},
    };
}

QVariantMap to_variant_map(const RecipientPickerData& row) {
    return {{QStringLiteral("label"), text(row.label)}, {QStringLiteral("key"), text(row.key)}};
}

QVariantMap to_variant_map(const RecipientTileData& row) {
    return {
        {QStringLiteral("subtitle"), text(row.subtitle)},
        {QStringLiteral("letter"), text(row.letter)},
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("header"), text(row.header)},
        {QStringLiteral("column"), row.column},
        {QStringLiteral("row"), row.row},
        {QStringLiteral("archived"), row.archived},
    };
}

QVariantMap to_variant_map(const AddProductChoiceData& row) {
    return {{QStringLiteral("label"), text(row.label)}, {QStringLiteral("value"), text(row.value)}};
}

QVariantMap to_variant_map(const AddToCardUnitData& row) {
    return {
        {QStringLiteral("product_id"), text(row.product_id)},
        {QStringLiteral("serial_id"), text(row.serial_id)},
        {QStringLiteral("detail"), text(row.detail)},
        {QStringLiteral("selectable"), row.selectable},
    };
}

QVariantMap to_variant_map(const AddToCardProductData& row) {
    return {
        {QStringLiteral("name"), text(row.name)},
        {QStringLiteral("product_id"), text(row.product_id)},
        {QStringLiteral("units"), maps(row.units)},
    };
}

void register_card_record_map() {
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<CardRecordMap, QVariantMap>([](const CardRecordMap& record) { return record.map; });
    });
}

RowModelBase::RowModelBase(QStringList fields, QObject* parent)
    : QAbstractListModel(parent), fields_(std::move(fields)) {
    register_card_record_map();
}

int RowModelBase::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(row_count());
}

std::size_t RowModelBase::row_count() const { return in_runs_ ? head_ + tail_.size() : slots_.size(); }

const RowModelBase::Slot& RowModelBase::slot_at(std::size_t row) const {
    if (!in_runs_ || row < head_) {
        return slots_[row];
    }
    return tail_[tail_.size() - 1 - (row - head_)];
}

void RowModelBase::begin_runs() {
    tail_.clear();
    head_ = slots_.size();
    in_runs_ = true;
}

void RowModelBase::move_to_tail(std::size_t row) {
    while (head_ > row) {
        tail_.push_back(std::move(slots_[--head_]));
    }
}

void RowModelBase::end_runs() {
    slots_.resize(head_);
    slots_.reserve(head_ + tail_.size());
    std::move(tail_.rbegin(), tail_.rend(), std::back_inserter(slots_));
    tail_ = {};
    in_runs_ = false;
}

const QVariantMap& RowModelBase::map_at(std::size_t row) const {
    const auto& slot = slot_at(row);
    if (!slot.built) {
        slot.map = map_of(slot.record);
        slot.built = true;
    }
    return slot.map;
}

// Roles: one per field, in the order of `fields_`, then `record` for the record.
QVariant RowModelBase::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= row_count()) {
        return {};
    }
    const int field = role - (Qt::UserRole + 1);
    if (field < 0 || field > fields_.size()) {
        return {};
    }
    const auto& map = map_at(static_cast<std::size_t>(index.row()));
    if (field < fields_.size()) {
        return map.value(fields_[field]);
    }
    return record_value(map);
}

void RowModelBase::point_at_committed_rows() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].record = record_at(i);
    }
}

void RowModelBase::forget_roles(std::size_t row) {
    slots_[row].map = {};
    slots_[row].built = false;
}

void RowModelBase::row_changed(std::size_t row) {
    // A row held through a shared record is a new record at a new address.
    slots_[row].record = record_at(row);
    forget_roles(row);
    const auto model_index = index(as_row(row));
    emit dataChanged(model_index, model_index);
}

QHash<int, QByteArray> RowModelBase::roleNames() const {
    QHash<int, QByteArray> names;
    for (int i = 0; i < fields_.size(); ++i) {
        names.insert(Qt::UserRole + 1 + i, fields_[i].toUtf8());
    }
    names.insert(Qt::UserRole + 1 + static_cast<int>(fields_.size()), QByteArrayLiteral("record"));
    return names;
}

void RowModelBase::emit_changed_runs(const std::vector<bool>& changed) {
    for (std::size_t first = 0; first < changed.size();) {
        if (!changed[first]) {
            ++first;
            continue;
        }
        auto last = first;
        while (last + 1 < changed.size() && changed[last + 1]) {
            ++last;
        }
        emit dataChanged(index(as_row(first)), index(as_row(last)));
        first = last + 1;
    }
}

void RowModelBase::apply_positional(std::size_t old_count, std::size_t new_count,
                                    const std::function<bool(std::size_t row)>& same,
                                    const std::function<const void*(std::size_t new_row)>& new_record,
                                    const std::function<void()>& commit) {
    const auto common = std::min(old_count, new_count);
    std::vector<bool> changed(common, false);
    for (std::size_t i = 0; i < common; ++i) {
        changed[i] = !same(i);
    }
    if (new_count < old_count) {
        beginRemoveRows({}, as_row(new_count), as_row(old_count - 1));
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(new_count), slots_.end());
        endRemoveRows();
    } else if (new_count > old_count) {
        beginInsertRows({}, as_row(old_count), as_row(new_count - 1));
        slots_.reserve(new_count);
        for (auto i = old_count; i < new_count; ++i) {
            slots_.push_back({new_record(i), {}, false});
        }
        endInsertRows();
    }
    commit();
    point_at_committed_rows();
    for (std::size_t i = 0; i < common; ++i) {
        if (changed[i]) {
            forget_roles(i);
        }
    }
    emit_changed_runs(changed);
}

void RowModelBase::insert_into_empty(std::size_t count,
                                     const std::function<const void*(std::size_t new_row)>& new_record,
                                     const std::function<void()>& commit) {
    Q_ASSERT(slots_.empty() && !in_runs_ && count > 0);
    beginInsertRows({}, 0, as_row(count - 1));
    // The views read the new rows while the insertion signals, before the
    // records are committed; the slots point at them where they stand.
    slots_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        slots_[i].record = new_record(i);
    }
    endInsertRows();
    // The swap hands over the list's storage, each record where it stood:
    // the slots point at the committed rows as they are.
    commit();
}

void RowModelBase::apply_in_place(const std::vector<std::size_t>& renewed,
                                  const std::function<bool(std::size_t row)>& same,
                                  const std::function<void()>& commit) {
    std::vector<bool> changed(slots_.size(), false);
    for (const auto row : renewed) {
        changed[row] = !same(row);
    }
    commit();
    // The other rows are the very records their slots point at.
    for (const auto row : renewed) {
        slots_[row].record = record_at(row);
        if (changed[row]) {
            forget_roles(row);
        }
    }
    emit_changed_runs(changed);
}

namespace {

// Matches the rows when one list is the other with rows left out (a search
// narrowing or widening the list, a result changing rows in place): one walk
// over both, no key hashed. False, matching nothing, for any other change.
bool match_in_order(const std::vector<const RowText*>& old_keys, const std::vector<const RowText*>& new_keys,
                    std::vector<std::size_t>& new_of_old, std::vector<std::size_t>& old_of_new) {
    const bool narrowing = new_keys.size() <= old_keys.size();
    const auto& shorter = narrowing ? new_keys : old_keys;
    const auto& longer = narrowing ? old_keys : new_keys;
    std::vector<std::size_t> at(shorter.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        // A row that is the same record on both sides is its own key: only
        // the others are read.
        while (j < longer.size() && longer[j] != shorter[i] && *longer[j] != *shorter[i]) ++j;
        if (j == longer.size()) return false;
        at[i] = j++;
    }
    for (std::size_t i = 0; i < shorter.size(); ++i) {
        if (narrowing) {
            new_of_old[at[i]] = i;
            old_of_new[i] = at[i];
        } else {
            new_of_old[i] = at[i];
            old_of_new[at[i]] = i;
        }
    }
    return true;
}

// Matches the k-th old row of a key with the k-th new row of that key.
void match_by_key(const std::vector<const RowText*>& old_keys, const std::vector<const RowText*>& new_keys,
                  std::vector<std::size_t>& new_of_old, std::vector<std::size_t>& old_of_new) {
    const auto new_count = new_keys.size();
    std::unordered_map<std::string_view, std::size_t> next_unmatched;
    next_unmatched.reserve(new_count);
    std::vector<std::size_t> same_key_after(new_count, none);
    for (auto i = new_count; i-- > 0;) {
        auto [at, inserted] = next_unmatched.try_emplace(*new_keys[i], i);
        if (!inserted) {
            same_key_after[i] = at->second;
            at->second = i;
        }
    }
    for (std::size_t j = 0; j < old_keys.size(); ++j) {
        const auto found = next_unmatched.find(*old_keys[j]);
        if (found != next_unmatched.end() && found->second != none) {
            new_of_old[j] = found->second;
            old_of_new[found->second] = j;
            found->second = same_key_after[found->second];
        }
    }
}

}  // namespace

KeyedRowPlan plan_keyed_rows(const std::vector<const RowText*>& old_keys,
                             const std::vector<const RowText*>& new_keys) {
    KeyedRowPlan plan;
    plan.old_count = old_keys.size();
    plan.new_count = new_keys.size();
    const auto old_count = plan.old_count;
    const auto new_count = plan.new_count;
    // An unchanged record is its own key, so only the changed rows' keys are compared.
    plan.same_keys = std::equal(old_keys.begin(), old_keys.end(), new_keys.begin(), new_keys.end(),
                                [](const RowText* a, const RowText* b) { return a == b || *a == *b; });
    if (plan.same_keys) {
        return plan;
    }

    auto& new_of_old = plan.new_of_old;
    auto& old_of_new = plan.old_of_new;
    new_of_old.assign(old_count, none);
    old_of_new.assign(new_count, none);
    if (!match_in_order(old_keys, new_keys, new_of_old, old_of_new)) {
        match_by_key(old_keys, new_keys, new_of_old, old_of_new);
    }

    // The kept rows in old order ("slots"), with their new rows; the longest
    // run of them already in new order stays put, the others move.
    std::vector<std::size_t> slot_new;
    plan.removed.assign(old_count, false);
    for (std::size_t j = 0; j < old_count; ++j) {
        if (new_of_old[j] == none) {
            plan.removed[j] = true;
        } else {
            slot_new.push_back(new_of_old[j]);
        }
    }
    const auto kept = slot_new.size();
    plan.stays = longest_increasing(slot_new);
    const auto& stays = plan.stays;
    plan.staying = static_cast<std::size_t>(std::count(stays.begin(), stays.end(), true));
    std::vector<std::size_t> slot_of_new(new_count, none);
    for (std::size_t s = 0; s < kept; ++s) {
        slot_of_new[slot_new[s]] = s;
    }
    auto& target = plan.target;
    target.reserve(kept);
    plan.inserted.assign(new_count, false);
    for (std::size_t i = 0; i < new_count; ++i) {
        if (slot_of_new[i] == none) {
            plan.inserted[i] = true;
        } else {
            target.push_back(slot_of_new[i]);
        }
    }
    for (std::size_t t = 0; t < kept; ++t) {
        const auto s = target[t];
        const bool continues = t > 0 && !stays[target[t - 1]] && target[t - 1] + 1 == s;
        if (!stays[s] && !continues) {
            ++plan.move_runs;
        }
    }
    return plan;
}

namespace {

// A view pays for each run of rows removed or inserted with a look at every
// run signalled before it in the same turn (it merges their changes one by
// one), so a search that narrows or widens thousands of rows in thousands of
// runs would cost it many times what the rows themselves cost. Past `budget`
// runs, counted from the top of a list whose kept rows keep their order, the
// rest of the old rows leave in one run and the rest of the new rows come in
// one: the rows at the top, those a view shows, still move as they are.
void merge_runs_past(std::size_t budget, const std::vector<std::size_t>& old_of_new, std::vector<bool>& removed,
                     std::vector<bool>& inserted, std::vector<bool>& changed) {
    std::size_t runs = 0;
    std::size_t old_end = 0;  // past the last kept row, in the old list and in the new
    std::size_t new_end = 0;
    for (std::size_t i = 0; i < old_of_new.size(); ++i) {
        const auto o = old_of_new[i];
        if (o == none) continue;
        if (o < old_end) return;  // kept rows that change their order are moves, not runs
        runs += (o > old_end ? 1 : 0) + (i > new_end ? 1 : 0);
        if (runs > budget) {
            std::fill(removed.begin() + static_cast<std::ptrdiff_t>(o), removed.end(), true);
            std::fill(inserted.begin() + static_cast<std::ptrdiff_t>(i), inserted.end(), true);
            std::fill(changed.begin() + static_cast<std::ptrdiff_t>(i), changed.end(), false);
            return;
        }
        old_end = o + 1;
        new_end = i + 1;
    }
}

}  // namespace

void RowModelBase::apply_keyed(const KeyedRowPlan& plan,
                               const std::function<bool(std::size_t old_row, std::size_t new_row)>& same,
                               const std::function<const void*(std::size_t new_row)>& new_record,
                               const std::function<void()>& commit) {
    const auto old_count = plan.old_count;
    const auto new_count = plan.new_count;
    const auto& old_of_new = plan.old_of_new;
    auto removed = plan.removed;
    auto inserted = plan.inserted;
    const auto& stays = plan.stays;
    const auto& target = plan.target;
    const auto kept = target.size();
    const auto staying = plan.staying;
    const auto move_runs = plan.move_runs;
    std::vector<bool> changed(new_count, false);
    for (std::size_t i = 0; i < new_count; ++i) {
        changed[i] = old_of_new[i] != none && !same(old_of_new[i], i);
    }

    const auto larger = std::max(old_count, new_count);
    if (larger > small_list_rows && move_runs > 0 && (2 * staying < kept || move_runs > max_structural_runs)) {
        std::vector<Slot> next_slots(new_count);
        beginResetModel();
        for (std::size_t i = 0; i < new_count; ++i) {
            if (old_of_new[i] != none && !changed[i]) {
                next_slots[i].map = std::move(slots_[old_of_new[i]].map);
                next_slots[i].built = slots_[old_of_new[i]].built;
            }
        }
        commit();
        slots_ = std::move(next_slots);
        point_at_committed_rows();
        endResetModel();
        return;
    }

    if (move_runs == 0) merge_runs_past(max_structural_runs, old_of_new, removed, inserted, changed);

    // From the last run to the first, so each run's rows keep the numbers
    // they had before the replacement.
    begin_runs();
    for (auto end = old_count; end > 0;) {
        if (!removed[end - 1]) {
            --end;
            continue;
        }
        auto first = end - 1;
        while (first > 0 && removed[first - 1]) {
            --first;
        }
        move_to_tail(end);
        beginRemoveRows({}, as_row(first), as_row(end - 1));
        head_ = first;
        endRemoveRows();
        end = first;
    }
    end_runs();

    // Each moving block goes right after the row that precedes it in the new
    // order; the staying rows keep their order, so the end result is the new
    // order with every row moved at most once.
    std::vector<std::size_t> order(kept);  // slot at each current row
    std::vector<std::size_t> row_of_slot(kept);
    for (std::size_t s = 0; s < kept; ++s) {
        order[s] = s;
        row_of_slot[s] = s;
    }
    const auto renumber = [&](std::size_t from, std::size_t to) {
        for (auto r = from; r < to; ++r) {
            row_of_slot[order[r]] = r;
        }
    };
    for (std::size_t t = 0; t < kept; ++t) {
        const auto s = target[t];
        if (stays[s]) {
            continue;
        }
        const auto from = row_of_slot[s];
        std::size_t length = 1;
        while (t + length < kept && !stays[target[t + length]] && row_of_slot[target[t + length]] == from + length) {
            ++length;
        }
        const auto to = t == 0 ? 0 : row_of_slot[target[t - 1]] + 1;
        t += length - 1;
        if (from == to) {
            continue;
        }
        const auto f = static_cast<std::ptrdiff_t>(from);
        const auto l = static_cast<std::ptrdiff_t>(length);
        const auto d = static_cast<std::ptrdiff_t>(to);
        beginMoveRows({}, as_row(from), as_row(from + length - 1), {}, as_row(to));
        if (to < from) {
            std::rotate(slots_.begin() + d, slots_.begin() + f, slots_.begin() + f + l);
            std::rotate(order.begin() + d, order.begin() + f, order.begin() + f + l);
            renumber(to, from + length);
        } else {
            std::rotate(slots_.begin() + f, slots_.begin() + f + l, slots_.begin() + d);
            std::rotate(order.begin() + f, order.begin() + f + l, order.begin() + d);
            renumber(from, to);
        }
        endMoveRows();
    }

    // Also from the last run to the first: a run goes where the rows before
    // it in the new order stand while the runs before it are not in yet.
    std::size_t inserted_before = static_cast<std::size_t>(std::count(inserted.begin(), inserted.end(), true));
    begin_runs();
    for (auto end = new_count; end > 0;) {
        if (!inserted[end - 1]) {
            --end;
            continue;
        }
        auto first = end - 1;
        while (first > 0 && inserted[first - 1]) {
            --first;
        }
        inserted_before -= end - first;
        const auto at = first - inserted_before;
        move_to_tail(at);
        beginInsertRows({}, as_row(at), as_row(at + (end - first) - 1));
        for (auto i = end; i-- > first;) {
            tail_.push_back({new_record(i), {}, false});
        }
        endInsertRows();
        end = first;
    }
    end_runs();

    commit();
    point_at_committed_rows();
    for (std::size_t i = 0; i < new_count; ++i) {
        if (changed[i]) {
            forget_roles(i);
        }
    }
    emit_changed_runs(changed);
}

int RowModelBase::count() const { return static_cast<int>(row_count()); }

QVariantMap RowModelBase::get(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= row_count()) {
        return {};
    }
    return map_at(static_cast<std::size_t>(row));
}

QVariant RowModelBase::row_record(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= row_count()) {
        return {};
    }
    return record_value(map_at(static_cast<std::size_t>(row)));
}

int RowModelBase::row_of_key(const QString& key) const {
    // While a replacement signals, the committed rows are still the old
    // list: no row is named then.
    if (in_runs_) {
        return -1;
    }
    const auto found = committed_row_of(key.toStdString());
    return found ? static_cast<int>(*found) : -1;
}

}  // namespace parvelo
