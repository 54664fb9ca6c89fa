#include "app/ui/row_text.h"

#include <gtest/gtest.h>

#include <compare>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace parvelo {
namespace {

using namespace std::string_literals;

// Texts on both sides of the seven bytes a word holds, and bytes a text
// type could lose: multi-byte UTF-8 and an embedded zero.
const std::vector<std::string> texts = {
    "",
    "a",
    "Retry",
    "Refresh",                 // 7 bytes: the longest in the word
    "Research",                // 8 bytes: the shortest in a block
    "Zoë",                     // 4 bytes, one of them two
    "Chloé 🚚",                // two- and four-byte sequences, 11 bytes
    "Shipped with tracking 1Z999AA10123456784",
    "a\0b"s,                   // a zero inside the word
    "tracking\0number 12345"s, // a zero inside a block
    "Refresi",                 // one byte off "Refresh", to tell equal from alike
};

TEST(RowText, KeepsEveryByteAndItsLength) {
    for (const auto& text : texts) {
        const RowText held(text);
        EXPECT_EQ(held.size(), text.size()) << text;
        EXPECT_EQ(held.empty(), text.empty()) << text;
        EXPECT_EQ(std::string(held.view()), text) << text;
        EXPECT_EQ(held.str(), text) << text;
        EXPECT_EQ(std::string(held.begin(), held.end()), text) << text;
        const std::string converted = held;
        EXPECT_EQ(converted, text) << text;
        std::ostringstream printed;
        printed << held;
        EXPECT_EQ(printed.str(), text) << text;
    }
}

TEST(RowText, IsOnePointerWideAndEmptyByDefault) {
    static_assert(sizeof(RowText) == sizeof(void*));
    const RowText none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0U);
    EXPECT_EQ(none.view(), std::string_view());
    EXPECT_EQ(none, RowText(""));
    EXPECT_EQ(none, "");
}

TEST(RowText, ComparesAsStringsDo) {
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            const RowText ta(a);
            const RowText tb(b);
            const auto expected = a <=> b;
            EXPECT_EQ(ta == tb, a == b) << a << " / " << b;
            EXPECT_EQ(ta <=> tb, expected) << a << " / " << b;
            EXPECT_EQ(ta == b, a == b) << a << " / " << b;
            EXPECT_EQ(b == ta, a == b) << a << " / " << b;
            EXPECT_EQ(ta == std::string_view(b), a == b) << a << " / " << b;
            EXPECT_EQ(ta <=> b, expected) << a << " / " << b;
            EXPECT_EQ(ta <=> std::string_view(b), expected) << a << " / " << b;
            if (b.find('\0') == std::string::npos) {
                EXPECT_EQ(ta == b.c_str(), a == b) << a << " / " << b;
                EXPECT_EQ(ta <=> b.c_str(), expected) << a << " / " << b;
            }
        }
    }
}

TEST(RowText, CopiesShareOneBlockThatOutlivesTheOriginal) {
    const std::string long_text = "Shipped with tracking 1Z999AA10123456784";
    auto original = std::make_unique<RowText>(long_text);
    const RowText copy = *original;
    EXPECT_TRUE(copy.shares_block_with(*original));
    EXPECT_EQ(copy.data(), original->data());
    original.reset();
    EXPECT_EQ(copy, long_text);

    // Equal texts made apart hold a block each and still compare equal.
    const RowText apart(long_text);
    EXPECT_FALSE(apart.shares_block_with(copy));
    EXPECT_EQ(apart, copy);

    // Texts in the word hold no block to share.
    const RowText short_text("Retry");
    const RowText short_copy = short_text;
    EXPECT_FALSE(short_copy.shares_block_with(short_text));
    EXPECT_EQ(short_copy, short_text);
}

TEST(RowText, AssignmentMoveAndClearReplaceTheWholeText) {
    for (const auto& from : texts) {
        for (const auto& to : texts) {
            RowText text(from);
            text = to;
            EXPECT_EQ(text, to) << from << " -> " << to;
            RowText moved_from(from);
            RowText moved(std::move(moved_from));
            EXPECT_EQ(moved, from);
            EXPECT_TRUE(moved_from.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
            RowText target(to);
            target = std::move(moved);
            EXPECT_EQ(target, from);
            RowText self(from);
            const RowText& alias = self;
            self = alias;
            EXPECT_EQ(self, from);
            self.clear();
            EXPECT_TRUE(self.empty());
        }
    }
}

TEST(RowText, JoinsAsStringsJoin) {
    const RowText name("Chloé 🚚");
    EXPECT_EQ("Archived " + name + ". Undo?", "Archived Chloé 🚚. Undo?");
    EXPECT_EQ(std::string("to ") + name, "to Chloé 🚚");
    EXPECT_EQ(name + RowText(" 7"), "Chloé 🚚 7");
}

TEST(RowText, HashesAsItsBytes) {
    for (const auto& text : texts) {
        EXPECT_EQ(std::hash<RowText>{}(RowText(text)), std::hash<std::string_view>{}(text)) << text;
    }
}

TEST(RowTextShare, GivesEqualTextsOneBlock) {
    RowTextShare share;
    const RowText first = share.get("In Transit");
    const RowText second = share.get(std::string("In Transit"));
    EXPECT_EQ(first, "In Transit");
    EXPECT_TRUE(second.shares_block_with(first));
    const RowText other = share.get("Delivered");
    EXPECT_EQ(other, "Delivered");
    EXPECT_FALSE(other.shares_block_with(first));
    EXPECT_EQ(share.get("Retry"), "Retry");
}

TEST(RowTextShare, GivesBackEveryTextAskedForWhenTextsCrowdTheSlots) {
    RowTextShare share;
    std::vector<std::pair<std::string, RowText>> given;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < 4 * RowTextShare::slot_count; ++i) {
            auto text = "recipient-" + std::to_string(i);
            given.emplace_back(text, share.get(text));
        }
    }
    for (const auto& [text, held] : given) EXPECT_EQ(held, text);
}

// Records are shared between the threads that build and show them: copies
// made and dropped on several threads at once leave the text whole.
TEST(RowTextThreaded, CopiesOnManyThreadsKeepTheText) {
    const std::string long_text = "Shipped with tracking 1Z999AA10123456784";
    const RowText shared(long_text);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20'000; ++i) {
                const RowText copy = shared;
                RowText moved = copy;
                moved = RowText(copy);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared, long_text);
}

}  // namespace
}  // namespace parvelo
