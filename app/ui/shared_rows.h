#pragma once
/** `SharedRows<Row>`: a list of rows held through shared, immutable records.
 *  The controller's list of every card, the filtered list it shows and the
 *  model that shows it hold the same records, so each card is in memory once
 *  however many lists name it, and handing a list on copies pointers, not
 *  texts. It reads like a `std::vector<Row>` (`size`, `[]`, `at`, iteration
 *  all give `const Row&`); a row changes only by being replaced with a new
 *  record (`replace`, `update`), never in place, so a list on another thread
 *  that shares a record never sees it change.
 *
 *  A list belongs to one thread and is not synchronised; the records are
 *  immutable, so lists on different threads may share them. */
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace parvelo {

template <typename Row>
class SharedRows {
public:
    using Ref = std::shared_ptr<const Row>;
    using value_type = Row;

    /** Iterates the records as `const Row&`. */
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        using pointer = const Row*;
        using reference = const Row&;

        const_iterator() = default;
        explicit const_iterator(typename std::vector<Ref>::const_iterator at) : at_(at) {}

        reference operator*() const { return **at_; }
        pointer operator->() const { return at_->get(); }
        reference operator[](difference_type n) const { return *at_[n]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(at_++); }
        const_iterator& operator--() {
            --at_;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(at_--); }
        const_iterator& operator+=(difference_type n) {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        typename std::vector<Ref>::const_iterator at_;
    };

    SharedRows() = default;
    explicit SharedRows(std::vector<Ref> refs) : refs_(std::move(refs)) {}
    /** Each row becomes a record of its own. */
    SharedRows(std::vector<Row> rows) {  // NOLINT(google-explicit-constructor): a plain list is a list of rows
        refs_.reserve(rows.size());
        for (auto& row : rows) refs_.push_back(make(std::move(row)));
    }

    SharedRows(std::initializer_list<Row> rows) : SharedRows(std::vector<Row>(rows)) {}

    /** A record for `row`, to share between lists. */
    [[nodiscard]] static Ref make(Row row) { return std::make_shared<Row>(std::move(row)); }

    [[nodiscard]] std::size_t size() const { return refs_.size(); }
    [[nodiscard]] bool empty() const { return refs_.empty(); }
    [[nodiscard]] const Row& operator[](std::size_t i) const { return *refs_[i]; }
    [[nodiscard]] const Row& at(std::size_t i) const {
        if (i >= refs_.size()) throw std::out_of_range("SharedRows::at");
        return *refs_[i];
    }
    [[nodiscard]] const Row& front() const { return *refs_.front(); }
    [[nodiscard]] const Row& back() const { return *refs_.back(); }
    [[nodiscard]] const_iterator begin() const { return const_iterator(refs_.begin()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(refs_.end()); }

    /** The records themselves, to share with another list. */
    [[nodiscard]] const std::vector<Ref>& refs() const { return refs_; }
    [[nodiscard]] const Ref& ref(std::size_t i) const { return refs_[i]; }

    void reserve(std::size_t n) { refs_.reserve(n); }
    void swap(SharedRows& other) noexcept { refs_.swap(other.refs_); }
    void clear() { refs_.clear(); }
    void push_back(Ref ref) { refs_.push_back(std::move(ref)); }
    void push_back(Row row) { refs_.push_back(make(std::move(row))); }
    void replace(std::size_t i, Ref ref) { refs_[i] = std::move(ref); }
    void replace(std::size_t i, Row row) { refs_[i] = make(std::move(row)); }

    /** Runs `edit` on a copy of row `i` and keeps the copy when it differs;
     *  true when the row changed. The record the other lists hold stays. */
    template <typename Edit>
    bool update(std::size_t i, Edit&& edit) {
        Row copy = *refs_[i];
        edit(copy);
        if (copy == *refs_[i]) return false;
        refs_[i] = make(std::move(copy));
        return true;
    }

    /** Edits row `i` in place, for a list just built whose records no other
     *  list holds yet (rows fixed up on the thread that made them, before
     *  anyone else sees them). A record some other list does hold is edited
     *  as `update` does. Records are made non-const (`make`), so the edit
     *  is well-defined. */
    template <typename Edit>
    void edit_unshared(std::size_t i, Edit&& edit) {
        if (refs_[i].use_count() != 1) {
            (void)update(i, std::forward<Edit>(edit));
            return;
        }
        edit(const_cast<Row&>(*refs_[i]));  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    }

    /** Equal rows in the same order; a shared record is equal without a look inside. */
    friend bool operator==(const SharedRows& a, const SharedRows& b) {
        if (a.refs_.size() != b.refs_.size()) return false;
        for (std::size_t i = 0; i < a.refs_.size(); ++i) {
            if (a.refs_[i] != b.refs_[i] && !(*a.refs_[i] == *b.refs_[i])) return false;
        }
        return true;
    }
    friend bool operator==(const SharedRows& a, const std::vector<Row>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    std::vector<Ref> refs_;
};

}  // namespace parvelo
