/*
 * Presents one contiguous run of a source model's rows as a list model of its own, translating row
 * numbers by the offset `first_`. Two paths keep that run current. A moved range is compared with
 * the shown rows and signalled as removals and insertions, or as a reset if nothing overlaps,
 * while structural changes in the source queue a single reset. Until that reset runs,
 * `reset_pending_` holds back range moves and value changes, since the reset rereads everything.
 */
#include "app/ui/model_slice.h"

#include <algorithm>

namespace parvelo {

ModelSlice::ModelSlice(QObject* parent) : QAbstractListModel(parent) {}

void ModelSlice::set_source(QAbstractItemModel* source) {
    if (source_ == source) return;
    for (const auto& connection : connections_) disconnect(connection);
    connections_.clear();
    beginResetModel();
    source_ = source;
    // Must come before `wanted_rows()`, which searches by the resolved role id, and inside the
    // reset, because views reread role names when a model resets.
    resolve_roles();
    if (source_ != nullptr) {
        // The rows are shown again once the source stands, not at each of
        // the signals one of its changes gives.
        const auto reset_later = [this] { schedule_reset(); };
        connections_.push_back(connect(source_, &QAbstractItemModel::rowsInserted, this, reset_later));
        connections_.push_back(connect(source_, &QAbstractItemModel::rowsRemoved, this, reset_later));
        connections_.push_back(connect(source_, &QAbstractItemModel::rowsMoved, this, reset_later));
        connections_.push_back(connect(source_, &QAbstractItemModel::modelReset, this, reset_later));
        connections_.push_back(connect(source_, &QAbstractItemModel::layoutChanged, this, reset_later));
        connections_.push_back(connect(source_, &QAbstractItemModel::dataChanged, this,
                                       [this](const QModelIndex& top_left, const QModelIndex& bottom_right,
                                              const QList<int>& roles) {
                                           source_data_changed(top_left, bottom_right, roles);
                                       }));
        // A source destroyed first leaves an empty slice.
        connections_.push_back(connect(source_, &QObject::destroyed, this, [this] {
            beginResetModel();
            first_ = last_ = 0;
            endResetModel();
            emit count_changed();
        }));
    }
    std::tie(first_, last_) = wanted_rows();
    endResetModel();
    emit source_changed();
    emit count_changed();
}

void ModelSlice::set_position_role(const QString& role) {
    if (position_role_ == role) return;
    position_role_ = role;
    resolve_roles();
    emit position_role_changed();
    reset_now();
}

void ModelSlice::set_from(int from) {
    if (from_ == from) return;
    from_ = from;
    emit from_changed();
    // Each bound takes effect by itself, so changing both passes through an intermediate range.
    // From 0 to 3, setting `from` to 60 first empties the slice, and setting `to` to 70 then fills
    // it.
    follow_range();
}

void ModelSlice::set_to(int to) {
    if (to_ == to) return;
    to_ = to;
    emit to_changed();
    follow_range();
}

int ModelSlice::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ModelSlice::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || source_ == nullptr) return {};
    const int row = first_ + index.row();
    if (role == source_row_role_) return row;
    // Until a pending reset, the source may hold fewer rows than were shown.
    if (row >= source_->rowCount()) return {};
    return source_->data(source_->index(row, 0), role);
}

QHash<int, QByteArray> ModelSlice::roleNames() const {
    QHash<int, QByteArray> names = source_ != nullptr ? source_->roleNames() : QHash<int, QByteArray>{};
    names.insert(source_row_role_, QByteArrayLiteral("source_row"));
    return names;
}

void ModelSlice::resolve_roles() {
    position_role_id_ = -1;
    source_row_role_ = Qt::UserRole + 1;
    if (source_ == nullptr) return;
    const auto names = source_->roleNames();
    for (auto it = names.begin(); it != names.end(); ++it) {
        // Ends one above the source's highest role, so `source_row` cannot collide with a source
        // role.
        source_row_role_ = std::max(source_row_role_, it.key() + 1);
        if (!position_role_.isEmpty() && it.value() == position_role_.toUtf8()) position_role_id_ = it.key();
    }
}

// Binary search that needs a non-null source, a resolved role and rows in ascending position. With
// positions 1, 1, 2, 4, 4 and value 3 it probes rows 2, 4 and 3 and returns 3. If every position
// is smaller, it returns the row count.
int ModelSlice::lower_bound(int value) const {
    int low = 0;
    int high = source_->rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (source_->data(source_->index(middle, 0), position_role_id_).toInt() < value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

std::pair<int, int> ModelSlice::wanted_rows() const {
    if (source_ == nullptr || to_ <= from_) return {0, 0};
    const int rows = source_->rowCount();
    if (!position_role_.isEmpty()) {
        // A role the source does not have shows nothing rather than every row.
        if (position_role_id_ < 0) return {0, 0};
        const int first = lower_bound(from_);
        return {first, std::max(first, lower_bound(to_))};
    }
    // The second clamp starts at `first`, so the count cannot be negative. Over 100 rows, -40 to 3
    // gives {0, 3} and 95 to 400 gives {95, 100}.
    const int first = std::clamp(from_, 0, rows);
    return {first, std::clamp(to_, first, rows)};
}

void ModelSlice::follow_range() {
    if (reset_pending_) return;  // the reset reads the range as it then is
    const auto [first, last] = wanted_rows();
    if (first == first_ && last == last_) return;
    const int before = count();
    if (first >= last_ || last <= first_) {
        // Nothing stays: one reset is cheaper than removing and inserting every row.
        beginResetModel();
        first_ = first;
        last_ = last;
        endResetModel();
    } else {
        // The end first, then the start, so each signal counts its rows from the current first row.
        if (last < last_) {
            // Going from rows 10 to 20 to rows 12 to 18 removes slice rows 8 to 9 here, then 0 to
            // 1 below. Each bound changes between its begin and end calls, because `rowCount()` is
            // computed from the bounds.
            beginRemoveRows({}, last - first_, last_ - first_ - 1);
            last_ = last;
            endRemoveRows();
        } else if (last > last_) {
            beginInsertRows({}, last_ - first_, last - first_ - 1);
            last_ = last;
            endInsertRows();
        }
        if (first > first_) {
            beginRemoveRows({}, 0, first - first_ - 1);
            first_ = first;
            endRemoveRows();
        } else if (first < first_) {
            beginInsertRows({}, 0, first_ - first - 1);
            first_ = first;
            endInsertRows();
        }
    }
    if (count() != before) emit count_changed();
}

void ModelSlice::schedule_reset() {
    if (reset_pending_) return;
    reset_pending_ = true;
    // Queued so that the source finishes its change first. Meanwhile the old bounds stay, keeping
    // `rowCount()` in step with what views were last told.
    QMetaObject::invokeMethod(this, &ModelSlice::reset_now, Qt::QueuedConnection);
}

void ModelSlice::reset_now() {
    reset_pending_ = false;
    const int before = count();
    beginResetModel();
    std::tie(first_, last_) = wanted_rows();
    endResetModel();
    if (count() != before) emit count_changed();
}

void ModelSlice::source_data_changed(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                     const QList<int>& roles) {
    if (reset_pending_) return;
    // A changed position may move rows into or out of the range.
    if (position_role_id_ >= 0 && (roles.isEmpty() || roles.contains(position_role_id_))) {
        schedule_reset();
        return;
    }
    // Cuts the change to the shown rows, then shifts it to slice numbering. With rows 10 to 19
    // shown, a change of 5 to 12 is passed on as 0 to 2. An empty slice always gives `top >
    // bottom`.
    const int top = std::max(top_left.row(), first_);
    const int bottom = std::min(bottom_right.row(), last_ - 1);
    if (top > bottom) return;
    emit dataChanged(index(top - first_), index(bottom - first_), roles);
}

}  // namespace parvelo
