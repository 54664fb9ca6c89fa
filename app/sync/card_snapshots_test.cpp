/*
 * Tests the join of stored cards with recipients and the conversions between `Card` and
 * `CardSnapshot`, on records built in memory. `stored_card` and `stored_recipient` fill in records
 * that differ only by id, and the tests then change the fields they are about. The join is reached
 * through `snapshots_from_store` and directly through `StoredSnapshotJoin`, where a cursor carried
 * from card to card must agree with a fresh look-up. The conversion tests check which values
 * survive the way back and which become absent or are rewritten.
 */
#include "app/sync/card_snapshots.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace parvelo {
namespace {

Card stored_card(std::string id) {
    Card card;
    card.card_id = std::move(id);
    card.recipient_name = "Alice";
    card.shopify_order_id = "5001";
    card.shopify_customer_id = "11";
    card.email = "a@example.com";
    card.shipment_status = "Delivered";
    card.shipment_status_date = "2026-01-03";
    card.last_updated_at = 1'700'000'123;
    // The second reference has no `serial_id` key at all; it reads as an absent serial and is
    // written back as an explicit null.
    card.product_refs_json = R"([{"product_id":"p1","serial_id":"s1"},{"product_id":"p2"}])";
    card.product_names = {"Lens A", "Lens B"};
    card.notes = {Note{"2026-01-02", "called"}};
    // Set so that a test can see that the conversion back from a snapshot drops it.
    card.github_issue_number = 42;
    return card;
}

Recipient stored_recipient(std::string id) {
    Recipient r;
    r.recipient_id = std::move(id);
    r.discord_username = "alice#1";
    r.discord_user_id = "9001";
    r.purpose = "Review";
    r.purpose_color = "#e05050";
    r.vision_rx_od = "-1.00";
    r.vision_rx_os = "-1.25";
    // The stray spaces, the empty entry and the trailing comma must all vanish when the list is
    // split, leaving two names.
    r.product_names = " Lens A ,, Lens B,";
    r.product_shopify_urls = "https://s/products/1";
    return r;
}

TEST(SnapshotsFromStore, JoinsOnTheCardIdAndLeavesOutUnassignedCards) {
    auto joined = stored_card("alice");
    auto by_recipient_id_only = stored_card("bob");
    // Points at a recipient that exists, while no recipient has the id "bob", so a join on the
    // wrong field would give this card Alice's profile.
    by_recipient_id_only.recipient_id = "alice";
    auto leftover = stored_card("unassigned:order:7");
    // The flag is what leaves the card out; the join does not look at the form of the id.
    leftover.is_unassigned = true;

    const auto snapshots =
        snapshots_from_store({joined, by_recipient_id_only, leftover}, {stored_recipient("alice")});
    // Stops the test here on a wrong count, since the elements are indexed below.
    ASSERT_EQ(snapshots.size(), 2u);

    const auto& alice = snapshots[0];
    EXPECT_EQ(alice.card_id, "alice");
    EXPECT_EQ(alice.purpose, "Review");
    EXPECT_EQ(alice.purpose_color, "#e05050");
    EXPECT_EQ(alice.vision_rx_od, "-1.00");
    EXPECT_EQ(alice.vision_rx_os, "-1.25");
    EXPECT_EQ(alice.discord_username, "alice#1");
    EXPECT_EQ(alice.discord_user_id, "9001");
    EXPECT_EQ(alice.recipient_product_names, (std::vector<std::string>{"Lens A", "Lens B"}));
    EXPECT_EQ(alice.recipient_product_urls, (std::vector<std::string>{"https://s/products/1"}));
    EXPECT_EQ(alice.product_refs,
              (std::vector<ProductRef>{{"p1", std::string("s1")}, {"p2", std::nullopt}}));
    EXPECT_EQ(alice.notes, joined.notes);
    EXPECT_EQ(alice.shipment_status_date, "2026-01-03");

    const auto& bob = snapshots[1];
    EXPECT_EQ(bob.card_id, "bob");
    EXPECT_FALSE(bob.purpose.has_value()) << "the join is on card_id, not recipient_id";
    EXPECT_FALSE(bob.discord_username.has_value());
    EXPECT_TRUE(bob.recipient_product_names.empty());
}

// A join that goes on from the last card's recipient finds what a fresh
// look-up finds, whatever order the cards come in: in card_id order, past a
// long run of recipients without a card, backwards, again, before the first
// recipient and past the last; of two recipients given with one id, the later.
TEST(StoredSnapshotJoin, ACursorFindsTheRecipientAFreshLookUpFinds) {
    std::vector<Recipient> recipients;
    std::map<std::string, std::string> purpose_of;
    // Added from r59 down to r00, so the constructor has to sort them. The leading zero makes byte
    // order agree with number order.
    for (int i = 59; i >= 0; --i) {
        auto recipient = stored_recipient((i < 10 ? "r0" : "r") + std::to_string(i));
        recipient.purpose = "purpose of " + recipient.recipient_id;
        purpose_of[recipient.recipient_id] = *recipient.purpose;
        recipients.push_back(std::move(recipient));
    }
    auto later = stored_recipient("r10");
    later.purpose = "later r10";
    purpose_of["r10"] = *later.purpose;
    // Comes after the first r10 in the input, so it must be the one that is kept.
    recipients.push_back(std::move(later));
    const StoredSnapshotJoin join(std::move(recipients));

    // Ids such as r005, r055 and r589 fall between two recipients and match none. From r00 to r50
    // is more than the eight steps `find` takes before it searches ahead, and "z" leaves the
    // cursor past the last recipient before r59 is asked for.
    const std::vector<std::vector<std::string>> orders = {
        {"a", "r00", "r005", "r01", "r10", "r30", "r59", "z"},
        {"r00", "r50", "r51", "r59"},
        {"r59", "r30", "r10", "r00", "a"},
        {"r20", "r20", "r19", "r19"},
        {"r05", "r40", "r06", "r41", "r055", "r10"},
        {"z", "r59", "r589", "a", "r00"},
    };
    for (const auto& order : orders) {
        // Each order starts with an unplaced cursor, so its first card takes the full search.
        StoredSnapshotJoin::Cursor cursor;
        for (const auto& id : order) {
            const auto expected = purpose_of.contains(id) ? std::optional(purpose_of.at(id)) : std::nullopt;
            const auto joined = join.snapshot(stored_card(id), cursor);
            // A card without a recipient still gives a snapshot; only its purpose is absent.
            ASSERT_TRUE(joined) << id;
            EXPECT_EQ(joined->purpose, expected) << id << " after the cards before it";
            EXPECT_EQ(join.snapshot(stored_card(id))->purpose, expected) << id << " alone";
        }
    }
    auto unassigned = stored_card("r10");
    unassigned.is_unassigned = true;
    StoredSnapshotJoin::Cursor cursor;
    EXPECT_FALSE(join.snapshot(std::move(unassigned), cursor));
    // The unassigned card returned before any look-up, so the cursor must still serve the next
    // card.
    EXPECT_EQ(join.snapshot(stored_card("r11"), cursor)->purpose, purpose_of.at("r11"));
}

TEST(SnapshotConversions, UnreadableRefsAndMissingNameDoNotFail) {
    auto card = stored_card("c");
    card.product_refs_json = "{not json";
    card.recipient_name.reset();
    const auto snapshot = CardSnapshot::from_card(card, std::nullopt);
    EXPECT_TRUE(snapshot.product_refs.empty());
    EXPECT_EQ(snapshot.recipient_name, "");

    const auto back = card_from_snapshot(snapshot);
    // The name was absent in the card but comes back present and empty, because the snapshot holds
    // a plain string.
    EXPECT_EQ(back.recipient_name, std::optional<std::string>(""));
    // The unreadable text is not kept: an empty list of references is written in its place.
    EXPECT_EQ(back.product_refs_json, "[]");
    EXPECT_FALSE(back.recipient_id.has_value());
    EXPECT_FALSE(back.github_issue_number.has_value());
}

TEST(SnapshotConversions, RoundTripKeepsTheCardsOwnFields) {
    const auto card = stored_card("alice");
    // The recipient brings product names of its own, which go to a separate field, so the card's
    // list must return unchanged.
    const auto back = card_from_snapshot(CardSnapshot::from_card(card, stored_recipient("alice")));
    EXPECT_EQ(back.last_updated_at, card.last_updated_at);
    // Compared with literal text, not with the card's, because the missing serial of p2 is now
    // spelled out as null.
    EXPECT_EQ(back.product_refs_json, R"([{"product_id":"p1","serial_id":"s1"},{"product_id":"p2","serial_id":null}])");
    EXPECT_EQ(back.product_names, card.product_names);
    EXPECT_EQ(back.notes, card.notes);
    EXPECT_EQ(back.shopify_order_id, card.shopify_order_id);
    EXPECT_EQ(back.shopify_customer_id, card.shopify_customer_id);
    EXPECT_EQ(back.email, card.email);
    EXPECT_EQ(back.shipment_status, card.shipment_status);
    EXPECT_EQ(back.shipment_status_date, card.shipment_status_date);
}

TEST(SnapshotConversions, TimesTheClockCannotHoldBecomeAbsent) {
    // One value on each side of the accepted range: below zero, and far more seconds than the
    // clock's ticks can count.
    for (const std::int64_t seconds : {std::int64_t{-5}, std::numeric_limits<std::int64_t>::max()}) {
        auto card = stored_card("c");
        card.last_updated_at = seconds;
        const auto snapshot = CardSnapshot::from_card(card, std::nullopt);
        EXPECT_FALSE(snapshot.last_updated_at.has_value()) << seconds;
        EXPECT_FALSE(card_from_snapshot(snapshot).last_updated_at.has_value());
    }
    // Built directly, without `from_card`, so the time before the epoch reaches the check made on
    // the way back to a card.
    CardSnapshot before_epoch;
    before_epoch.last_updated_at = std::chrono::system_clock::time_point(std::chrono::seconds(-10));
    EXPECT_FALSE(card_from_snapshot(before_epoch).last_updated_at.has_value());
}

}  // namespace
}  // namespace parvelo
