#pragma once
/** `AllCards`: every card row of the latest sync result, as the controller
 *  holds them: shared, immutable records (shared_rows.h) that the filtered
 *  list and the window's model point at, so each card is held once. A
 *  revision moves with every change of a row, so a filter pass that finds
 *  the revision it last showed, and the same cards to show, knows the window
 *  already holds those rows without comparing each of them. Read through
 *  `rows()` or the const accessors; change a row through `update` or
 *  `replace`, the whole list by assignment. UI thread only (`ShownCardRecords`
 *  above: any thread). */
#include "app/ui/row_records.h"
#include "app/ui/shared_rows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace parvelo {

using CardRows = SharedRows<CardData>;
using CardRef = CardRows::Ref;

/** `all_cards` as the sync thread's row builder reads it: a card a pass left
 *  unchanged then keeps its record instead of being held twice while the
 *  result is built and shown. The UI thread writes it, through `AllCards`,
 *  with every change of a row; the sync thread reads it. A whole list is
 *  held shared (a list the sync thread made is taken as it is, never
 *  copied on the UI thread), and the rows changed since are kept beside it
 *  by index, so a change of one row costs the UI thread one entry. The
 *  records are immutable, so the copy read may be used on either thread. */
class ShownCardRecords {
public:
    /** The list at one revision of `AllCards`. */
    struct Read {
        CardRows rows;
        std::uint64_t revision = 0;
    };

    /** `rows` becomes the list; the list held before is handed back, for the
     *  caller to free where it costs the window nothing. */
    [[nodiscard]] std::shared_ptr<const CardRows> set(std::shared_ptr<const CardRows> rows, std::uint64_t revision) {
        std::lock_guard lock(mutex_);
        std::swap(base_, rows);
        changes_.clear();
        revision_ = revision;
        return rows;
    }
    void changed(std::size_t i, CardRef row, std::uint64_t revision) {
        std::lock_guard lock(mutex_);
        changes_.emplace_back(i, std::move(row));
        revision_ = revision;
    }
    /** The list as the last change left it, made on the caller's thread. */
    [[nodiscard]] Read get() const {
        std::shared_ptr<const CardRows> base;
        std::vector<std::pair<std::size_t, CardRef>> changes;
        Read read;
        {
            std::lock_guard lock(mutex_);
            base = base_;
            changes = changes_;
            read.revision = revision_;
        }
        if (base) read.rows = *base;
        for (auto& [i, row] : changes) {
            if (i < read.rows.size()) read.rows.replace(i, std::move(row));
        }
        return read;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const CardRows> base_;
    std::vector<std::pair<std::size_t, CardRef>> changes_;
    std::uint64_t revision_ = 0;
};

class AllCards {
public:
    using const_iterator = CardRows::const_iterator;

    AllCards() = default;
    // A copy would share the list the sync thread reads with the original.
    AllCards(const AllCards&) = delete;
    AllCards& operator=(const AllCards&) = delete;
    AllCards& operator=(CardRows rows) {
        std::swap(rows_, rows);
        new_list(rows);
        (void)shared_->set(std::make_shared<const CardRows>(rows_), revision_);
        return *this;
    }
    AllCards& operator=(std::vector<CardData> rows) { return *this = CardRows(std::move(rows)); }
    /** `*this = rows`, with `copy` a copy of `rows` made on the thread that
     *  built them: the list the sync thread reads is then not copied here,
     *  where 50,000 references cost the window's frame milliseconds. A copy
     *  that does not hold the very records of `rows` is not used. */
    void assign(CardRows rows, std::shared_ptr<const CardRows> copy) {
        std::swap(rows_, rows);
        new_list(rows);
        if (!copy || copy->refs() != rows_.refs()) copy = std::make_shared<const CardRows>(rows_);
        (void)shared_->set(std::move(copy), revision_);
    }
    /** Makes `rows` the list and hands back the list it replaces, moved out, not copied. */
    [[nodiscard]] CardRows exchange(CardRows rows) {
        std::swap(rows_, rows);
        new_list(rows);
        (void)shared_->set(std::make_shared<const CardRows>(rows_), revision_);
        return rows;
    }
    /** A list made over the rows as they were at `base.revision`, with
     *  `base.rows` the very list made (a copy the maker kept, so that it is
     *  not copied here): every row but those `base.renewed` names is the
     *  record its index held then. The list `shared()` held before is handed
     *  back in `spent`. */
    struct Base {
        std::uint64_t revision = 0;
        std::shared_ptr<const CardRows> rows;
        std::vector<std::size_t> renewed;
    };
    [[nodiscard]] CardRows exchange(CardRows rows, const Base& base, std::shared_ptr<const CardRows>& spent) {
        const bool over_these = base.revision == revision_ && base.rows && base.rows->size() == rows.size();
        std::swap(rows_, rows);
        if (over_these) {
            // The maker compared the rows with these already.
            if (mark_) since_mark_.insert(since_mark_.end(), base.renewed.begin(), base.renewed.end());
            new_revisions();
        } else {
            new_list(rows);
        }
        spent = shared_->set(over_these ? base.rows : std::make_shared<const CardRows>(rows_), revision_);
        return rows;
    }

    [[nodiscard]] const CardRows& rows() const { return rows_; }
    [[nodiscard]] std::uint64_t revision() const { return revision_; }
    /** The revision the last whole list came with: `revision()` is still it
     *  while no row of that list changed. */
    [[nodiscard]] std::uint64_t list_revision() const { return list_revision_; }
    /** Moves only when the list or a field the tabs sort by changed: an
     *  order of the rows made at one order revision holds for it. */
    [[nodiscard]] std::uint64_t order_revision() const { return order_revision_; }
    /** Moves only when the list or a card's purpose or its colour changed:
     *  the purposes gathered from the rows at one purpose revision hold for it. */
    [[nodiscard]] std::uint64_t purpose_revision() const { return purpose_revision_; }

    /** The list as the sync thread reads it. */
    [[nodiscard]] const std::shared_ptr<ShownCardRecords>& shared() const { return shared_; }

    /** Marks every row as it is now with `tag` (the archive store's
     *  revision, when the archive states were just given to every row). */
    void mark(std::uint64_t tag) {
        mark_ = tag;
        since_mark_.clear();
    }
    /** The rows given a new record since `mark(tag)`, sorted, each once (a
     *  row of a new list counts when it is not the record its index held
     *  in the list before); none when the mark is another's. */
    [[nodiscard]] std::optional<std::vector<std::size_t>> changed_since_mark(std::uint64_t tag) const {
        if (!mark_ || *mark_ != tag) return std::nullopt;
        std::vector<std::size_t> rows;
        rows.reserve(since_mark_.size());
        for (const auto i : since_mark_) {
            if (i < rows_.size()) rows.push_back(i);
        }
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        return rows;
    }

    /** Runs `edit` on row `i` (on a copy the other lists never see) and keeps
     *  it when it changed anything; true then. */
    template <typename Edit>
    bool update(std::size_t i, Edit&& edit) {
        const CardRef before = rows_.ref(i);
        const bool changed = rows_.update(i, std::forward<Edit>(edit));
        if (changed) moved(i, *before);
        return changed;
    }
    void replace(std::size_t i, CardRef row) {
        const CardRef before = rows_.ref(i);
        rows_.replace(i, std::move(row));
        moved(i, *before);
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
    // A row of the new list that is the very record its index held in
    // `previous` is as it was at the mark; the others count as changed.
    void new_list(const CardRows& previous) {
        if (mark_) {
            for (std::size_t i = 0; i < rows_.size(); ++i) {
                if (i >= previous.size() || previous.ref(i) != rows_.ref(i)) since_mark_.push_back(i);
            }
        }
        new_revisions();
    }
    void new_revisions() {
        list_revision_ = ++revision_;
        ++order_revision_;
        ++purpose_revision_;
    }
    void moved(std::size_t i, const CardData& before) {
        const CardData& after = rows_[i];
        ++revision_;
        if (mark_) since_mark_.push_back(i);
        shared_->changed(i, rows_.ref(i), revision_);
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
    std::shared_ptr<ShownCardRecords> shared_ = std::make_shared<ShownCardRecords>();
    std::optional<std::uint64_t> mark_;
    // Indices, repeated when a row changed more than once.
    std::vector<std::size_t> since_mark_;
    std::uint64_t revision_ = 0;
    std::uint64_t list_revision_ = 0;
    std::uint64_t order_revision_ = 0;
    std::uint64_t purpose_revision_ = 0;
};

}  // namespace parvelo
