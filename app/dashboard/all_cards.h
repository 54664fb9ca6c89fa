#pragma once
/** `AllCards`: every card row of the latest sync result, as the controller
 *  holds them, with a revision that moves on every access that could change a
 *  row. A filter pass that finds the revision it last showed, and the same
 *  cards to show, knows the window already holds those rows without comparing
 *  each of them (a pass over 50,000 cards would otherwise read every field of
 *  every card). Read through a const reference or `rows()`; change through
 *  `edit()`, assignment or the non-const accessors, which all move the
 *  revision, even when the caller then changes nothing. */
#include "app/ui/row_records.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace parvelo {

class AllCards {
public:
    using iterator = std::vector<CardData>::iterator;
    using const_iterator = std::vector<CardData>::const_iterator;

    AllCards() = default;
    AllCards& operator=(std::vector<CardData> rows) {
        rows_ = std::move(rows);
        ++revision_;
        return *this;
    }

    [[nodiscard]] const std::vector<CardData>& rows() const { return rows_; }
    /** The rows to change in place. */
    [[nodiscard]] std::vector<CardData>& edit() {
        ++revision_;
        return rows_;
    }
    [[nodiscard]] std::uint64_t revision() const { return revision_; }

    [[nodiscard]] std::size_t size() const { return rows_.size(); }
    [[nodiscard]] bool empty() const { return rows_.empty(); }
    [[nodiscard]] const CardData& operator[](std::size_t i) const { return rows_[i]; }
    [[nodiscard]] CardData& operator[](std::size_t i) { return edit()[i]; }
    [[nodiscard]] const_iterator begin() const { return rows_.begin(); }
    [[nodiscard]] const_iterator end() const { return rows_.end(); }
    [[nodiscard]] iterator begin() { return edit().begin(); }
    [[nodiscard]] iterator end() { return edit().end(); }

private:
    std::vector<CardData> rows_;
    std::uint64_t revision_ = 0;
};

}  // namespace parvelo
