#pragma once
/** `RowText`: an immutable UTF-8 text of a row record, one pointer wide.
 *
 *  The window holds a record per card with some thirty texts each, most of
 *  them short or empty; a `std::string` costs 32 bytes whatever it holds,
 *  which for thirty texts is most of a card's memory. A `RowText` is the
 *  size of a pointer: empty holds nothing, up to seven bytes sit in the word
 *  itself, and a longer text is one shared, counted block, so a copy of a
 *  record (an edit of one field, a list handed on) copies no text, and rows
 *  given the same `RowText` hold one block between them. Texts compare by
 *  their bytes, as `std::string` does.
 *
 *  It reads like a `std::string_view` of its bytes (and converts to one and
 *  to `std::string`); it changes only by assignment of a whole text. The
 *  count is atomic: records built on one thread are shared with another. */
#include <array>
#include <atomic>
#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace parvelo {

class RowText {
public:
    /** The longest text held in the word itself, without a block. */
    static constexpr std::size_t inline_capacity = 7;

    RowText() noexcept = default;
    RowText(std::string_view text) {  // NOLINT(google-explicit-constructor): a text is a text
        if (text.empty()) return;
        if (text.size() <= inline_capacity) {
            unsigned char bytes[sizeof word_] = {};
            bytes[0] = static_cast<unsigned char>((text.size() << 1) | 1U);
            std::memcpy(bytes + 1, text.data(), text.size());
            std::memcpy(&word_, bytes, sizeof word_);
            return;
        }
        if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("RowText: text too long");
        void* memory = ::operator new(sizeof(Block) + text.size());
        auto* made = ::new (memory) Block{{1}, static_cast<std::uint32_t>(text.size())};
        std::memcpy(static_cast<char*>(memory) + sizeof(Block), text.data(), text.size());
        word_ = reinterpret_cast<std::uintptr_t>(made);  // NOLINT(cppcoreguidelines-pro-type-reinterpret-cast)
    }
    RowText(const std::string& text) : RowText(std::string_view(text)) {}  // NOLINT(google-explicit-constructor)
    RowText(const char* text) : RowText(std::string_view(text)) {}         // NOLINT(google-explicit-constructor)
    RowText(std::nullptr_t) = delete;

    RowText(const RowText& other) noexcept : word_(other.word_) { retain(); }
    RowText(RowText&& other) noexcept : word_(std::exchange(other.word_, 0)) {}
    RowText& operator=(const RowText& other) noexcept {
        RowText(other).swap(*this);
        return *this;
    }
    RowText& operator=(RowText&& other) noexcept {
        RowText(std::move(other)).swap(*this);
        return *this;
    }
    ~RowText() { release(); }

    void swap(RowText& other) noexcept { std::swap(word_, other.word_); }
    void clear() noexcept { RowText().swap(*this); }

    [[nodiscard]] bool empty() const noexcept { return word_ == 0; }
    [[nodiscard]] std::size_t size() const noexcept {
        if (is_inline()) return (word_ & 0xffU) >> 1;
        return word_ == 0 ? 0 : block()->size;
    }
    [[nodiscard]] const char* data() const noexcept {
        if (is_inline()) return reinterpret_cast<const char*>(&word_) + 1;  // NOLINT: the word's own bytes
        return word_ == 0 ? "" : block()->chars();
    }
    [[nodiscard]] std::string_view view() const noexcept { return {data(), size()}; }
    [[nodiscard]] std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }  // NOLINT(google-explicit-constructor)
    operator std::string() const { return str(); }                  // NOLINT(google-explicit-constructor)

    [[nodiscard]] const char* begin() const noexcept { return data(); }
    [[nodiscard]] const char* end() const noexcept { return data() + size(); }
    [[nodiscard]] bool starts_with(std::string_view prefix) const noexcept { return view().starts_with(prefix); }
    [[nodiscard]] bool ends_with(std::string_view suffix) const noexcept { return view().ends_with(suffix); }
    [[nodiscard]] std::size_t find(std::string_view part, std::size_t from = 0) const noexcept {
        return view().find(part, from);
    }

    /** Whether both hold the one block of a longer text (a copy of the other,
     *  or both copies of one); short and empty texts hold no block. */
    [[nodiscard]] bool shares_block_with(const RowText& other) const noexcept {
        return word_ == other.word_ && word_ != 0 && !is_inline();
    }

    friend bool operator==(const RowText& a, const RowText& b) noexcept {
        // Every text up to seven bytes is held in the word, so two words
        // that differ are different texts unless both are blocks.
        if (a.word_ == b.word_) return true;
        if (a.is_inline() || b.is_inline() || a.word_ == 0 || b.word_ == 0) return false;
        return a.view() == b.view();
    }
    friend bool operator==(const RowText& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const RowText& a, const std::string& b) noexcept { return a.view() == std::string_view(b); }
    friend bool operator==(const RowText& a, const char* b) noexcept { return a.view() == std::string_view(b); }
    friend std::strong_ordering operator<=>(const RowText& a, const RowText& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const RowText& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const RowText& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const RowText& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::ostream& operator<<(std::ostream& out, const RowText& text) { return out << text.view(); }

    /** Joined texts, as `std::string`s join. */
    template <typename Text>
        requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, RowText>)
    friend std::string operator+(const Text& a, const RowText& b) {
        return join(a, b.view());
    }
    template <typename Text>
        requires(std::is_convertible_v<const Text&, std::string_view> && !std::is_same_v<Text, RowText>)
    friend std::string operator+(const RowText& a, const Text& b) {
        return join(a.view(), b);
    }
    friend std::string operator+(const RowText& a, const RowText& b) { return join(a.view(), b.view()); }

private:
    // A block's bytes follow it in one allocation (no terminating zero: a
    // text is read through its size).
    struct Block {
        std::atomic<std::uint32_t> refs;
        std::uint32_t size;
        [[nodiscard]] const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }  // NOLINT
    };
    static_assert(sizeof(std::uintptr_t) == 8 && std::endian::native == std::endian::little,
                  "a short text sits in the bytes after the word's lowest");

    // The lowest bit tells a short text in the word (set; the length in the
    // bits above it, the bytes in the word's other seven) from a block's
    // address (clear; blocks are aligned), and 0 is the empty text.
    [[nodiscard]] bool is_inline() const noexcept { return (word_ & 1U) != 0; }
    [[nodiscard]] Block* block() const noexcept { return reinterpret_cast<Block*>(word_); }  // NOLINT
    void retain() const noexcept {
        if (word_ != 0 && !is_inline()) block()->refs.fetch_add(1, std::memory_order_relaxed);
    }
    [[nodiscard]] static std::string join(std::string_view a, std::string_view b) {
        std::string joined;
        joined.reserve(a.size() + b.size());
        return joined.append(a).append(b);
    }
    void release() noexcept {
        if (word_ == 0 || is_inline()) return;
        Block* held = block();
        word_ = 0;
        if (held->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            held->~Block();
            ::operator delete(held);
        }
    }

    std::uintptr_t word_ = 0;
};

/** Hands out one `RowText` per distinct text among the last few asked for,
 *  so rows built one after another share the texts many cards have alike
 *  (a status, a date, a purpose, a label) instead of a block each. A slot
 *  per hash of the text, each holding the last text that hashed there: a
 *  text seen again shares its block while no other text took the slot, and
 *  at most `slot_count` blocks are kept. One thread's; the texts it gives out go
 *  anywhere. */
class RowTextShare {
public:
    static constexpr std::size_t slot_count = 256;

    [[nodiscard]] RowText get(std::string_view text) {
        // Short texts hold no block: nothing to share.
        if (text.size() <= RowText::inline_capacity) return RowText(text);
        RowText& slot = slots_[std::hash<std::string_view>{}(text) % slot_count];
        if (slot != text) slot = RowText(text);
        return slot;
    }

private:
    std::array<RowText, slot_count> slots_;
};

}  // namespace parvelo

template <>
struct std::hash<parvelo::RowText> {
    [[nodiscard]] std::size_t operator()(const parvelo::RowText& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};
