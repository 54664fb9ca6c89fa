#include "app/dashboard/card_rows.h"
#include "app/dashboard/card_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace parvelo {
namespace {

using namespace std::chrono;

CardSnapshot bare(std::string card_id) {
    CardSnapshot snapshot;
    snapshot.card_id = std::move(card_id);
    return snapshot;
}

CardData tile_of(const CardSnapshot& snapshot, system_clock::time_point now = system_clock::now()) {
    return build_card_tile(build_card_view(snapshot, "shop", now));
}

TEST(CardRows, BareCardGetsEveryDefault) {
    const auto row = tile_of(bare("unassigned:order:5"));
    EXPECT_EQ(row.card_id, "unassigned:order:5");
    EXPECT_EQ(row.recipient_name, "");
    EXPECT_EQ(row.initials, "?");
    EXPECT_EQ(row.contact_label, "No contact info");
    EXPECT_EQ(row.shopify_customer_url, "");
    EXPECT_EQ(row.shopify_order_url, "");
    EXPECT_EQ(row.shipment_status, "Missing");
    EXPECT_EQ(row.note, "Missing");
    EXPECT_EQ(row.badge, "Missing note");
    EXPECT_EQ(row.purpose_color, (Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(row.product_badges.empty());
    EXPECT_TRUE(row.product_names.empty());
    EXPECT_TRUE(row.products_on_hand.empty());
    EXPECT_EQ(row.product_summary, "");
    EXPECT_EQ(row.refresh_label, "Refresh");
    EXPECT_EQ(row.retry_label, "Retry");
    EXPECT_FALSE(row.retry_visible);
    EXPECT_TRUE(row.menu_entry_visible);
    EXPECT_EQ(row.avatar, UiImage{});
    EXPECT_EQ(row.last_updated_at, 0);
}

TEST(CardRows, FullCard) {
    auto snapshot = bare("alice");
    snapshot.recipient_name = "alice";
    snapshot.shipment_status = "In Transit";
    snapshot.shipment_status_date = "2024-05-03";
    snapshot.product_names = {"  Headset  ", "vision kit pro", "Case"};
    snapshot.partial_data = true;
    snapshot.notes = {{"d", "fine"}};
    snapshot.purpose = "Research";
    snapshot.purpose_color = "#4a7cff";
    snapshot.shopify_order_id = "1001";
    snapshot.shopify_customer_id = "77";
    snapshot.discord_username = "al";
    snapshot.recipient_product_names = {"A,B"};
    const auto now = system_clock::time_point(seconds(1'700'000'000));
    snapshot.last_updated_at = now - seconds(43201);
    const auto row = tile_of(snapshot, now);
    EXPECT_EQ(row.badge, "Partial data");
    EXPECT_EQ(row.note, "fine");
    EXPECT_EQ(row.initials, "A");
    EXPECT_EQ(row.contact_label, "@al");
    EXPECT_EQ(row.shipment_label, "Shipped");
    EXPECT_EQ(row.shipped_date, "2024-05-03");
    EXPECT_EQ(row.product_names.size(), 3U);
    EXPECT_EQ(row.product_summary, "Headset +2");
    ASSERT_EQ(row.product_badges.size(), 3U);
    EXPECT_EQ(row.product_badges[0].name, "Headset");
    EXPECT_EQ(row.product_badges[0].title, "Headset");
    EXPECT_EQ(row.product_badges[1].initials, "VK");
    EXPECT_EQ(row.product_badges[1].color_index, badge_color_index("vision kit pro"));
    EXPECT_FALSE(row.product_badges[2].has_image);
    EXPECT_EQ(row.purpose_color, (Rgba{0x4a, 0x7c, 0xff, 255}));
    EXPECT_EQ(row.shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
    EXPECT_EQ(row.shopify_customer_url, "https://admin.shopify.com/store/shop/customers/77");
    EXPECT_TRUE(row.is_stale);
    EXPECT_EQ(row.stale_label, "STALE");
    EXPECT_EQ(row.products_on_hand, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(row.last_updated_at, 1'700'000'000 - 43201);
}

TEST(CardRows, UnshippedStatusHasNoShipmentLine) {
    auto snapshot = bare("c");
    snapshot.shipment_status = "Unfulfilled";
    snapshot.shipment_status_date = "2024-01-01";
    snapshot.product_names = {"Kit"};
    const auto row = tile_of(snapshot);
    EXPECT_EQ(row.shipment_label, "");
    EXPECT_EQ(row.shipped_date, "");
    EXPECT_TRUE(row.product_names.empty());
    EXPECT_EQ(row.shipment_status_date, "2024-01-01");
}

TEST(CardRows, AvatarComesFromTheCacheFileWhenItDecodes) {
    auto snapshot = bare("c");
    snapshot.discord_user_id = "123";
    const auto dir = std::filesystem::path(::testing::TempDir()) / "avatar-test";
    std::filesystem::create_directories(dir);
    const auto views = build_card_rows({snapshot}, "shop", system_clock::now(),
                                       [&](const std::string& id) { return dir / (id + ".png"); });
    EXPECT_FALSE(views[0].avatar_path.has_value());  // no file: initials instead
    { std::ofstream(dir / "123.png") << "not a png"; }
    const auto with_file = build_card_rows({snapshot}, "shop", system_clock::now(),
                                           [&](const std::string& id) { return dir / (id + ".png"); });
    ASSERT_TRUE(with_file[0].avatar_path.has_value());
    EXPECT_EQ(build_card_tile(with_file[0]).avatar, UiImage{});  // undecodable file: empty image
    std::filesystem::remove_all(dir);
}

TEST(CardRows, BadgesOnlyLastChipCarriesTheImage) {
    CardData row;
    set_product_badges(row, {"a", "b"}, std::string("file:///x.png"));
    ASSERT_EQ(row.product_badges.size(), 2U);
    EXPECT_EQ(row.product_badges[0].image_url, "");
    EXPECT_EQ(row.product_badges[1].image_url, "file:///x.png");
    EXPECT_TRUE(row.product_badges[1].has_image);
    set_product_badges(row, {"solo"}, std::string(""));
    EXPECT_FALSE(row.product_badges[0].has_image);
    EXPECT_EQ(row.product_summary, "solo");
    set_product_badges_from_names(row, {});
    EXPECT_TRUE(row.product_badges.empty());
    EXPECT_EQ(row.product_summary, "");
}

TEST(CardRows, ViewOfARowKeepsIdentityAndTime) {
    auto snapshot = bare("unassigned:order:7");
    snapshot.recipient_name = "Pat Doe";
    snapshot.shipment_status = "Delivered";
    snapshot.product_names = {" Kit "};
    snapshot.email = "p@x";
    snapshot.last_updated_at = system_clock::time_point(seconds(99));
    auto row = tile_of(snapshot);
    row.archive_state = archive_state_archived;
    const auto view = card_view_from_card_data(row);
    EXPECT_EQ(view.card_id, "unassigned:order:7");
    EXPECT_EQ(view.last_updated, 99);
    EXPECT_EQ(view.recipient_name, "Pat Doe");
    EXPECT_EQ(view.product_names, (std::vector<std::string>{"Kit"}));
    EXPECT_EQ(view.shipment_status_date, std::string());
    EXPECT_EQ(view.email, std::string("p@x"));
    EXPECT_FALSE(view.purpose.has_value());
    EXPECT_EQ(view.archive_state, ArchiveState::Archived);
}

TEST(CardRows, NoteAndLookupsByIdentity) {
    std::vector<CardData> rows(3);
    rows[0].card_id = "a";
    rows[1].card_id = "b";
    rows[2].card_id = "a";
    rows[1].recipient_name = "same";
    rows[2].recipient_name = "same";
    set_card_note(rows, "a", "  typed  ");
    EXPECT_EQ(rows[0].note, "  typed  ");
    EXPECT_EQ(rows[1].note, "");
    EXPECT_EQ(rows[2].note, "  typed  ");
    EXPECT_EQ(cards_of_recipient(rows, "same").size(), 2U);
    set_product_badges(rows[1], {" Headset"}, std::nullopt);
    EXPECT_EQ(cards_with_product(rows, "Headset").size(), 1U);
    EXPECT_TRUE(cards_with_product(rows, "headset").empty());
}

TEST(CardRows, SmallListBuilders) {
    const auto chips = status_filter_rows({"Delivered", "Bogus"});
    ASSERT_EQ(chips.size(), 6U);
    EXPECT_EQ(chips[0].label, "Not Shipped");
    EXPECT_TRUE(chips[3].selected);
    EXPECT_EQ(std::count_if(chips.begin(), chips.end(), [](const auto& c) { return c.selected; }), 1);
    EXPECT_EQ(chips[5].color, (Rgba{0x4a, 0x7c, 0xff, 255}));
    std::vector<Product> products(25);
    for (int i = 0; i < 25; ++i) products[static_cast<std::size_t>(i)] = {"p" + std::to_string(i), "n" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt};
    const auto lookup = product_lookup_rows(products, 20);
    ASSERT_EQ(lookup.size(), 20U);
    EXPECT_EQ(lookup[0].product_id, "p0");
    EXPECT_EQ(lookup[0].image_url, "");
    EXPECT_TRUE(equal_ignoring_ascii_case("HeadSet", "headset"));
    EXPECT_FALSE(equal_ignoring_ascii_case("É", "é"));
}

}  // namespace
}  // namespace parvelo
