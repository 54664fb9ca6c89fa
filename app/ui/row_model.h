#pragma once
/** The Qt list models behind the window's model properties.
 *
 * A model holds its rows as the plain records of row_records.h and shows each
 * field as a role of the same name, plus a role `record` with the whole record
 * (what `CardRow.card` takes). Replacing the list never resets the model: rows
 * are updated, inserted, removed and moved, so QML delegates of rows that stay
 * keep their own state. Cards are matched by `card_id`; the other records by
 * position.
 */
#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/ui/row_records.h"

namespace parvelo {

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
[[nodiscard]] inline const std::string* row_key(const CardData& row) { return &row.card_id; }
template <typename Row>
[[nodiscard]] const std::string* row_key(const Row&) {
    return nullptr;
}

class RowModelBase : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    RowModelBase(QStringList fields, QObject* parent);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const;
    /** The whole record of `row` (empty map past the end). */
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void count_changed();

protected:
    std::vector<QVariantMap> maps_;

private:
    QStringList fields_;
};

template <typename Row>
class RowModel final : public RowModelBase {
public:
    explicit RowModel(QObject* parent = nullptr) : RowModelBase(to_variant_map(Row{}).keys(), parent) {}

    [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }

    /** Replaces one row; the same value, or an index past the end, changes nothing. */
    void set_row(std::size_t index, Row row) {
        if (index < rows_.size()) {
            update(index, std::move(row));
        }
    }

    /** Replaces the whole list as row operations; an equal list notifies nobody. */
    void set_rows(std::vector<Row> next) {
        const auto old_count = rows_.size();
        if (row_key(Row{}) != nullptr) {
            replace_by_key(std::move(next));
        } else {
            replace_by_position(std::move(next));
        }
        if (rows_.size() != old_count) {
            emit count_changed();
        }
    }

private:
    void update(std::size_t index, Row row) {
        if (rows_[index] == row) {
            return;
        }
        maps_[index] = to_variant_map(row);
        rows_[index] = std::move(row);
        const auto model_index = this->index(static_cast<int>(index));
        emit dataChanged(model_index, model_index);
    }

    void insert(std::size_t index, Row row) {
        beginInsertRows({}, static_cast<int>(index), static_cast<int>(index));
        maps_.insert(maps_.begin() + static_cast<std::ptrdiff_t>(index), to_variant_map(row));
        rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(row));
        endInsertRows();
    }

    void remove(std::size_t first, std::size_t last) {
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        const auto from = static_cast<std::ptrdiff_t>(first);
        const auto to = static_cast<std::ptrdiff_t>(last) + 1;
        maps_.erase(maps_.begin() + from, maps_.begin() + to);
        rows_.erase(rows_.begin() + from, rows_.begin() + to);
        endRemoveRows();
    }

    // Moves row `from` up to position `to` (to < from).
    void move_up(std::size_t from, std::size_t to) {
        beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(to));
        const auto f = static_cast<std::ptrdiff_t>(from);
        const auto t = static_cast<std::ptrdiff_t>(to);
        std::rotate(rows_.begin() + t, rows_.begin() + f, rows_.begin() + f + 1);
        std::rotate(maps_.begin() + t, maps_.begin() + f, maps_.begin() + f + 1);
        endMoveRows();
    }

    void replace_by_position(std::vector<Row> next) {
        const auto common = std::min(rows_.size(), next.size());
        for (std::size_t i = 0; i < common; ++i) {
            update(i, std::move(next[i]));
        }
        if (next.size() < rows_.size()) {
            remove(next.size(), rows_.size() - 1);
        }
        for (std::size_t i = common; i < next.size(); ++i) {
            insert(i, std::move(next[i]));
        }
    }

    void replace_by_key(std::vector<Row> next) {
        // Keep as many rows of each key as the new list has, the earliest first;
        // everything else goes, taking its delegate with it.
        std::unordered_map<std::string, std::size_t> wanted;
        for (const auto& row : next) {
            ++wanted[*row_key(row)];
        }
        std::vector<bool> keep(rows_.size(), false);
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            auto found = wanted.find(*row_key(rows_[i]));
            if (found != wanted.end() && found->second > 0) {
                --found->second;
                keep[i] = true;
            }
        }
        for (std::size_t end = rows_.size(); end > 0;) {
            if (keep[end - 1]) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && !keep[first - 1]) {
                --first;
            }
            remove(first, end - 1);
            end = first;
        }
        // The kept rows are now a sub-list of the new one: walk the new order,
        // pulling each kept row up to its place and inserting the new ones.
        for (std::size_t i = 0; i < next.size(); ++i) {
            const std::string& key = *row_key(next[i]);
            if (i < rows_.size() && *row_key(rows_[i]) == key) {
                update(i, std::move(next[i]));
                continue;
            }
            std::size_t j = i + 1;
            while (j < rows_.size() && *row_key(rows_[j]) != key) {
                ++j;
            }
            if (j < rows_.size()) {
                move_up(j, i);
                update(i, std::move(next[i]));
            } else {
                insert(i, std::move(next[i]));
            }
        }
    }

    std::vector<Row> rows_;
};

}  // namespace parvelo
