#pragma once
/** `AllCards`: every card row of the latest sync result, as the controller
 *  holds them: shared, immutable records (shared_rows.h) that the filtered
 *  list and the window's model point at, so each card is held once. A
 *  revision moves with every change of a row, so a filter pass that finds
 *  the revision it last showed, and the same cards to show, knows the window
 *  already holds those rows without comparing each of them. Read through
 *  `rows()` or the const accessors; change a row through `update` or
 *  `replace`, the whole list by assignment. UI thread only (`ShownCardRecords`
 *  below: any thread). */
#include "app/ui/row_records.h"
#include "app/ui/shared_rows.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace parvelo {

using CardRows = SharedRows<CardData>;
using CardRef = CardRows::Ref;

class AllCards {
public:
    using const_iterator = CardRows::const_iterator;

    AllCards() = default;
    AllCards& operator=(CardRows rows) {
        rows_ = std::move(rows);
        ++revision_;
        ++order_revision_;
        ++purpose_revision_;
        return *this;
    }
    AllCards& operator=(std::vector<CardData> rows) { return *this = CardRows(std::move(rows)); }
    /** Makes `rows` the list and hands back the list it replaces, moved out, not copied. */
    [[nodiscard]] CardRows exchange(CardRows rows) {
        std::swap(rows_, rows);
        ++revision_;
        ++order_revision_;
        ++purpose_revision_;
        return rows;
    }

    [[nodiscard]] const CardRows& rows() const { return rows_; }
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    /** Moves only when the list or a field the tabs sort by changed: an
     *  order of the rows made at one order revision holds for it. */
    [[nodiscard]] std::uint64_t order_revision() const { return order_revision_; }
    /** Moves only when the list or a card's purpose or its colour changed:
     *  the purposes gathered from the rows at one purpose revision hold for it. */
    [[nodiscard]] std::uint64_t purpose_revision() const { return purpose_revision_; }

    /** Runs `edit` on row `i` (on a copy the other lists never see) and keeps
     *  it when it changed anything; true then. */
    template <typename Edit>
    bool update(std::size_t i, Edit&& edit) {
        const CardRef before = rows_.ref(i);
        const bool changed = rows_.update(i, std::forward<Edit>(edit));
        if (changed) moved(*before, rows_[i]);
        return changed;
    }
    void replace(std::size_t i, CardRef row) {
        const CardRef before = rows_.ref(i);
        rows_.replace(i, std::move(row));
        moved(*before, rows_[i]);
    }

    /** Drops every row `drop` picks; returns how many. */
    template <typename Pick>
    std::size_t erase_if(Pick drop) {
        std::vector<CardRef> kept;
        kept.reserve(rows_.size());
        for (const auto& row : rows_.refs()) {
            if (!drop(*row)) kept.push_back(row);
        }
        const auto dropped = rows_.size() - kept.size();
        if (dropped > 0) *this = CardRows(std::move(kept));
        return dropped;
    }

    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] bool empty() const { return rows_.empty(); }
    [[nodiscard]] const CardData& operator[](std::size_t i) const { return rows_[i]; }
    [[nodiscard]] const_iterator begin() const { return rows_.begin(); }
    [[nodiscard]] const_iterator end() const { return rows_.end(); }

private:
    void moved(const CardData& before, const CardData& after) {
        ++revision_;
        const auto first_product = [](const CardData& row) {
            return row.product_badges.empty() ? RowText() : row.product_badges.front().name;
        };
        if (before.card_id != after.card_id || before.recipient_name != after.recipient_name ||
            before.last_updated_at != after.last_updated_at ||
            before.shipment_status_date != after.shipment_status_date ||
            before.product_badges.size() != after.product_badges.size() || first_product(before) != first_product(after)) {
            ++order_revision_;
        }
        if (before.purpose != after.purpose || before.purpose_color != after.purpose_color) ++purpose_revision_;
    }

    CardRows rows_;
    std::uint64_t revision_ = 0;
    std::uint64_t order_revision_ = 0;
    std::uint64_t purpose_revision_ = 0;
};

/** The records the window's list of every card held when it last took a
 *  whole new list, for the sync thread's row builder: a card a pass left
 *  unchanged then keeps its record instead of being held twice while the
 *  result is built and shown. The UI thread writes it, the sync thread reads
 *  it; the records are immutable, so the copy read may be used on either. */
class ShownCardRecords {
public:
    void set(CardRows rows) {
        std::lock_guard lock(mutex_);
        rows_ = std::move(rows);
    }
    [[nodiscard]] CardRows get() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }

private:
    mutable std::mutex mutex_;
    CardRows rows_;
};

}  // namespace parvelo
