/*
 * Checks the card row builders by sending small snapshots through `build_card_view` and
 * `build_card_tile` and comparing the resulting rows, field by field or as a whole. Reused
 * storage, handed-over values and the caching paths are held to one standard: the result must
 * equal what a fresh build or a plain copy gives. The later tests go the other way, from rows back
 * to views and through the filters, where rows and views must select the same cards in the same
 * order. Tests that depend on time pass a fixed one. Those that need files work in folders under
 * the test temp directory, and one changes an environment variable of the whole process, which it
 * must put back.
 */
#include "app/dashboard/card_filters.h"
#include "app/dashboard/card_rows.h"
#include "app/dashboard/card_text.h"
#include "app/dashboard/dashboard_context.h"
#include "app/dashboard/sync_results.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace parvelo {
namespace {

using namespace std::chrono;

// Everything but the id keeps its default, so a test sets just the fields it is about and the rest
// follow the no-data path.
CardSnapshot bare(std::string card_id) {
    CardSnapshot snapshot;
    snapshot.card_id = std::move(card_id);
    return snapshot;
}

// Runs both steps, snapshot to view and view to row, with the store slug "shop" that later shows
// up in the Shopify addresses. The default `now` is read anew at each call; a test that checks age
// or staleness has to pass its own.
CardData tile_of(const CardSnapshot& snapshot, system_clock::time_point now = system_clock::now()) {
    return build_card_tile(build_card_view(snapshot, "shop", now));
}

// Pins the fallback of each field for a card with nothing but an id. The absent note shows twice,
// as the text "Missing" and as the "Missing note" badge, while an absent name gives the initials
// "?".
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
    // A snapshot without a sync time is stored as 0, so 0 in a row means "no time known", not a
    // real moment.
    EXPECT_EQ(row.last_updated_at, 0);
}

TEST(CardRows, FullCard) {
    auto snapshot = bare("alice");
    snapshot.recipient_name = "alice";
    snapshot.shipment_status = "In Transit";
    snapshot.shipment_status_date = "2024-05-03";
    // The blanks around "Headset" are deliberate: the chip's name and title and the summary must
    // come out trimmed.
    snapshot.product_names = {"  Headset  ", "vision kit pro", "Case"};
    // The card has a note as well, so the badge can only come from this flag.
    snapshot.partial_data = true;
    snapshot.notes = {{"d", "fine"}};
    snapshot.purpose = "Research";
    snapshot.purpose_color = "#4a7cff";
    snapshot.shopify_order_id = "1001";
    snapshot.shopify_customer_id = "77";
    snapshot.discord_username = "al";
    // One entry holding a comma list; it has to be split, giving the two products "A" and "B" on
    // hand.
    snapshot.recipient_product_names = {"A,B"};
    const auto now = system_clock::time_point(seconds(1'700'000'000));
    // Twelve hours are 43200 seconds, so this card was synced twelve hours and one second before
    // `now`, an age that must already count as stale.
    snapshot.last_updated_at = now - seconds(43201);
    const auto row = tile_of(snapshot, now);
    EXPECT_EQ(row.badge, "Partial data");
    EXPECT_EQ(row.note, "fine");
    EXPECT_EQ(row.initials, "A");
    EXPECT_EQ(row.contact_label, "@al");
    EXPECT_EQ(row.shipment_label, "Shipped");
    EXPECT_EQ(row.shipped_date, "2024-05-03");
    EXPECT_EQ(row.product_names.size(), 3U);
    // The first name plus the number of the others: three names give "Headset" and 3 - 1 = 2.
    EXPECT_EQ(row.product_summary, "Headset +2");
    ASSERT_EQ(row.product_badges.size(), 3U);
    EXPECT_EQ(row.product_badges[0].name, "Headset");
    EXPECT_EQ(row.product_badges[0].title, "Headset");
    // Three words still give two letters: the first letters of "vision" and "kit", in upper case.
    EXPECT_EQ(row.product_badges[1].initials, "VK");
    // Compared with the function's own result, not with a number, so the test holds the chip to
    // the name's colour without fixing which colour that is.
    EXPECT_EQ(row.product_badges[1].color_index, badge_color_index("vision kit pro"));
    // This is the last chip, the one place where an image could sit, so its being without one
    // covers the whole row.
    EXPECT_FALSE(row.product_badges[2].has_image);
    EXPECT_EQ(row.purpose_color, (Rgba{0x4a, 0x7c, 0xff, 255}));
    EXPECT_EQ(row.shopify_order_url, "https://admin.shopify.com/store/shop/orders/1001");
    EXPECT_EQ(row.shopify_customer_url, "https://admin.shopify.com/store/shop/customers/77");
    EXPECT_TRUE(row.is_stale);
    EXPECT_EQ(row.stale_label, "STALE");
    EXPECT_EQ(row.products_on_hand, (std::vector<std::string>{"A", "B"}));
    // The row keeps the sync time as whole seconds since the epoch: 1700000000 - 43201 =
    // 1699956799.
    EXPECT_EQ(row.last_updated_at, 1'700'000'000 - 43201);
}

// Cards built one after another hold one block for each text they have
// alike, and one for a note shown whole; their own texts stay their own.
TEST(CardRows, RowsShareTheTextsCardsHaveAlike) {
    const auto now = system_clock::time_point(seconds(1'700'000'000));
    const auto card = [&](std::string id, std::string note) {
        auto snapshot = bare(std::move(id));
        // Reads the id back from the snapshot because `id` was moved from on the line above. It
        // also makes the two names differ, so a text shared by mistake would show.
        snapshot.recipient_name = "Recipient " + snapshot.card_id;
        snapshot.shipment_status = "Return In Transit";
        snapshot.shipment_status_date = "2024-05-03";
        snapshot.purpose = "Outreach programme";
        snapshot.product_names = {"vision kit pro", "Protective case"};
        snapshot.notes = {{"d", std::move(note)}};
        snapshot.partial_data = true;
        return tile_of(snapshot, now);
    };
    const auto first = card("card-000000001", "Shipped with tracking 1Z999AA1");
    const auto second = card("card-000000002", "Shipped with tracking 1Z999AA2");
    // Pointers to members let one loop check the same field on both rows; the name beside each
    // goes into the failure message, since a pointer to member prints nothing useful.
    const std::vector<std::pair<const char*, RowText CardData::*>> alike = {
        {"shipment_status", &CardData::shipment_status},
        {"shipment_status_date", &CardData::shipment_status_date},
        {"shipped_date", &CardData::shipped_date},
        {"purpose", &CardData::purpose},
        {"contact_label", &CardData::contact_label},
        {"product_summary", &CardData::product_summary},
        {"badge", &CardData::badge},
    };
    for (const auto& [name, field] : alike) {
        // Both texts are equal anyway, so comparing them would prove nothing; the check has to ask
        // whether they use the same storage.
        EXPECT_TRUE((first.*field).shares_block_with(second.*field)) << name << ": " << first.*field;
    }
    EXPECT_TRUE(first.product_badges[1].name.shares_block_with(second.product_badges[1].name));
    // Sharing inside one chip: the title repeats the name, so a second block for it would be
    // waste.
    EXPECT_TRUE(first.product_badges[1].title.shares_block_with(first.product_badges[1].name));
    EXPECT_TRUE(first.latest_note.shares_block_with(first.note));
    EXPECT_EQ(first.note, "Shipped with tracking 1Z999AA1");
    // The two notes differ in their last character alone, which would expose a row that took over
    // the other card's text.
    EXPECT_EQ(second.note, "Shipped with tracking 1Z999AA2");
    EXPECT_EQ(second.latest_note, "Shipped with tracking 1Z999AA2");
    EXPECT_FALSE(first.card_id.shares_block_with(second.card_id));
    EXPECT_EQ(second.card_id, "card-000000002");
    EXPECT_EQ(second.recipient_name, "Recipient card-000000002");
    EXPECT_EQ(second.purpose, "Outreach programme");
    EXPECT_EQ(second.product_summary, "vision kit pro +1");
}

// A status that is not a shipped one blanks the shipment label, the shipped date and the row's
// `product_names`, although the snapshot has a date and a product. The raw `shipment_status_date`
// stays, so the date is not lost, just not shown as a shipping date.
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
    // This lookup names a path for whatever id it gets, so the check that the file exists has to
    // happen inside `build_card_rows`.
    const auto views = build_card_rows({snapshot}, "shop", system_clock::now(),
                                       [&](const std::string& id) { return dir / (id + ".png"); });
    EXPECT_FALSE(views[0].avatar_path.has_value());  // no file: initials instead
    { std::ofstream(dir / "123.png") << "not a png"; }
    const auto with_file = build_card_rows({snapshot}, "shop", system_clock::now(),
                                           [&](const std::string& id) { return dir / (id + ".png"); });
    // Existence alone decides whether the view gets a path; the contents are first looked at when
    // the row is built, which is why junk passes here and fails on the next line.
    ASSERT_TRUE(with_file[0].avatar_path.has_value());
    EXPECT_EQ(build_card_tile(with_file[0]).avatar, UiImage{});  // undecodable file: empty image
    // The first check needs `123.png` to be absent, so the folder must not stay behind for a later
    // run in the same temp directory.
    std::filesystem::remove_all(dir);
}

// A row written over a row of another card holds exactly what a fresh row
// of the view holds, whether the view is copied or handed over: nothing of
// the earlier card survives.
TEST(CardRows, RowWrittenOverAnotherEqualsAFreshRow) {
    // A row filled with values that differ from what a fresh row would hold. A field that
    // `assign_card_tile` forgot would keep its old value and break the comparison below. When
    // `CardData` gains a field, give it an unusual value here too, or a leftover in it goes
    // unnoticed.
    CardData used;
    used.avatar = {"file:///a.png", true};
    used.contact_label = used.discord_user_id = used.discord_username = used.email = "old";
    used.product_summary = used.shipped_date = used.shipment_label = used.badge = used.note = "old";
    used.recipient_key = used.purpose = used.card_id = used.initials = used.recipient_name = "old";
    used.refresh_label = used.retry_label = used.shopify_customer_url = used.shopify_order_url = "old";
    used.stale_label = used.shipment_status_date = used.shipment_status = used.unassigned_customer_name = "old";
    used.vision_rx_od = used.vision_rx_os = used.last_status_update = used.pending_text = "old";
    // With one name and `last_index` 0 this chip is the one allowed to carry the image, so the old
    // row has a picture that must vanish as well.
    used.product_badges = avatar_rows({"Old"}, 0, std::string("file:///b.png"));
    used.product_names = used.products_on_hand = {"old"};
    used.archive_state = archive_state_archived;
    used.purpose_color = {1, 2, 3, 4};
    used.is_stale = used.is_unassigned = used.refreshing = used.refresh_failed = used.retry_visible = true;
    // The reverse of the flags above: a fresh row has this one true, so false is the value that
    // would reveal a leftover.
    used.menu_entry_visible = false;
    used.details_open = true;
    used.last_updated_at = 5;

    auto full = bare("full");
    full.recipient_name = "Full Name";
    full.shipment_status = "Delivered";
    full.shipment_status_date = "2024-05-03";
    full.product_names = {"Kit", "Case"};
    full.notes = {{"d", "a note"}};
    full.purpose = "Research";
    full.purpose_color = "#4a7cff";
    full.email = "f@x";
    full.discord_username = "fuller";
    full.vision_rx_od = "-1.0";
    full.shopify_order_id = "7";
    full.recipient_product_names = {"Kit, Lens"};
    full.last_updated_at = system_clock::time_point(seconds(1'000));
    const auto now = system_clock::time_point(seconds(1'000'000));
    // The bare card tests that old values are cleared, the full one that they are replaced.
    for (const auto& snapshot : {bare("bare"), full}) {
        const auto view = build_card_view(snapshot, "shop", now);
        // Copied inside the loop so that each snapshot starts from the old row, not from the
        // result of the previous turn.
        auto row = used;
        assign_card_tile(row, view);
        EXPECT_EQ(row, build_card_tile(view)) << snapshot.card_id;
        // A view handed over gives the same row as a view copied from.
        auto taken = used;
        // The temporary copy selects the overload that takes the texts and leaves `view` itself
        // intact.
        assign_card_tile(taken, CardView(view));
        EXPECT_EQ(taken, row) << snapshot.card_id;
    }
}

// A snapshot handed over to its view gives the view a copied snapshot gives:
// the shipped names are a copy of the card's names, taken before the names
// go, and nothing is read from a field after it was handed over.
TEST(CardRows, ViewOfASnapshotHandedOverEqualsTheViewOfACopy) {
    auto full = bare("full");
    full.recipient_name = "Full Name";
    full.shipment_status = "Delivered";
    full.shipment_status_date = "2024-05-03";
    full.product_names = {"Kit", " Case "};
    // One reference with its second part and one without, so both forms have to survive the move.
    full.product_refs = {{"P-1", std::string("S-1")}, {"P-2", std::nullopt}};
    // The last note is the newest. Its run of blanks and its tab make sure that any tidying of the
    // text comes out the same on both paths.
    full.notes = {{"d", "first"}, {"e", "the   newest\tnote"}};
    full.recipient_product_names = {"Kit, Lens"};
    full.recipient_product_urls = {"https://s/1, https://s/2"};
    full.discord_username = "fuller";
    full.discord_user_id = "42";
    full.shopify_customer_id = "11";
    full.shopify_order_id = "7";
    full.email = "f@x";
    full.unassigned_customer_name = "Walk In";
    full.purpose = "Research";
    full.purpose_color = "#4a7cff";
    full.vision_rx_od = "-1.0";
    full.vision_rx_os = "-1.5";
    full.last_updated_at = system_clock::time_point(seconds(1'000));
    full.partial_data = true;
    // Copies of the full card for the other branch: with "Unfulfilled" the names must stay in
    // `product_names` although nothing has shipped.
    auto not_shipped = full;
    not_shipped.card_id = "not-shipped";
    not_shipped.shipment_status = "Unfulfilled";
    auto unassigned = bare("unassigned:order:9");
    unassigned.is_unassigned = true;
    unassigned.product_names = {"Kit"};
    const auto now = system_clock::time_point(seconds(1'000'000));
    const auto avatar_dir = std::filesystem::path(::testing::TempDir()) / "handed-over-avatars";
    std::filesystem::create_directories(avatar_dir);
    // The file just has to exist; these checks compare the path in the view and need no picture
    // that decodes.
    std::ofstream(avatar_dir / "42.png") << "not an image";
    const AvatarFileLookup avatar_file = [&avatar_dir](const std::string& user_id) {
        return std::optional<std::filesystem::path>(avatar_dir / (user_id + ".png"));
    };
    for (const auto& snapshot : {bare("bare"), full, not_shipped, unassigned}) {
        const auto copied = build_card_view(snapshot, "shop", now, avatar_file);
        // The loop variable is const, and `std::move` on a const object would pick the copying
        // overload, so the test would compare a copy with a copy. A separate mutable snapshot
        // makes the move real.
        auto handed = snapshot;
        const auto taken = build_card_view(std::move(handed), "shop", now, avatar_file);
        EXPECT_EQ(build_card_tile(taken), build_card_tile(copied)) << snapshot.card_id;
        // A row does not carry the product references, so comparing rows cannot cover them; this
        // and the checks below look at the view directly.
        EXPECT_EQ(taken.product_refs, snapshot.product_refs) << snapshot.card_id;
        // Compared with the untouched snapshot, not with the other view, so a mistake made on both
        // paths would still be seen.
        EXPECT_EQ(taken.product_names, snapshot.product_names) << snapshot.card_id;
        EXPECT_EQ(taken.shipped_product_names, copied.shipped_product_names) << snapshot.card_id;
        EXPECT_EQ(taken.recipient_product_urls, copied.recipient_product_urls) << snapshot.card_id;
        EXPECT_EQ(taken.purpose_color, snapshot.purpose_color) << snapshot.card_id;
        EXPECT_EQ(taken.discord_user_id, snapshot.discord_user_id) << snapshot.card_id;
        EXPECT_EQ(taken.avatar_path, copied.avatar_path) << snapshot.card_id;
    }
    // Guards the path comparison in the loop, which two absent paths would also pass.
    EXPECT_TRUE(build_card_view(CardSnapshot(full), "shop", now, avatar_file).avatar_path.has_value());
    std::filesystem::remove_all(avatar_dir);
    // For a delivered card the shipped names equal the card's names exactly, " Case " with its
    // blanks included: the view keeps names as given, and trimming comes with the chips.
    EXPECT_EQ(build_card_view(CardSnapshot(full), "shop", now).shipped_product_names, full.product_names);
}

// One listing of the avatar folder: a user id names its file only when the
// folder held it, and no folder means no avatars.
TEST(CardRows, ListedAvatarFilesComeFromOneListingOfTheFolder) {
    const auto home = std::filesystem::path(::testing::TempDir()) / "listed-avatars";
    // A folder left by an earlier run would break the "no folder yet" check.
    std::filesystem::remove_all(home);
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from `getenv` may no longer be valid after `setenv`.
    // Later `saved` is just tested for null.
    const std::string saved_value = saved ? saved : "";
    // Points the avatar folder at the temp directory. The variable belongs to the whole process,
    // so tests that run later see it until it is put back below.
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    EXPECT_EQ(listed_avatar_files()("123"), std::nullopt);  // no folder yet
    const auto dir = home / "Parvelo" / "avatars";
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "123.png") << "x"; }
    const auto lookup = listed_avatar_files();
    { std::ofstream(dir / "456.png") << "x"; }  // after the listing
    EXPECT_EQ(lookup("123"), dir / "123.png");
    EXPECT_EQ(lookup("456"), std::nullopt);
    EXPECT_EQ(lookup("789"), std::nullopt);
    EXPECT_EQ(lookup("../123"), std::nullopt);  // not a Discord id
    // A new listing sees the file that the older `lookup` still does not know: a lookup is a
    // picture of the folder at one moment, so each pass needs its own.
    EXPECT_EQ(listed_avatar_files()("456"), dir / "456.png");
    // Unset and set to an empty text are different states, so a variable that was not there is
    // removed again instead of being given an empty value.
    if (saved) {
        setenv("XDG_CONFIG_HOME", saved_value.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::remove_all(home);
}

// A sync pass writes its rows over those of the last pass: the result is the
// rows a fresh build gives, with the product references of this pass only.
TEST(CardRows, SyncRowsWrittenOverTheLastPassEqualFreshRows) {
    const auto now = system_clock::time_point(seconds(1'000'000));
    const auto snapshot = [](std::string id, std::string name, std::vector<ProductRef> refs) {
        auto made = bare(std::move(id));
        made.recipient_name = std::move(name);
        made.product_names = {name + " kit"};
        made.product_refs = std::move(refs);
        made.notes = {{"d", "note of " + made.card_id}};
        return made;
    };
    const std::vector<CardSnapshot> first{snapshot("a", "Ann", {{"p1", std::nullopt}}), snapshot("b", "Bo", {}),
                                          snapshot("c", "Cy", {{"p3", std::string("s3")}})};
    // Fewer cards, in another order and with other references: the row list has to shrink from
    // three to two, "c" moves to the front and loses its reference, and "b" gains one.
    const std::vector<CardSnapshot> second{snapshot("c", "Cyd", {}), snapshot("b", "Bo", {{"p2", std::nullopt}})};
    DashboardContext context;
    // Both contexts get the same fixed clock; otherwise anything derived from the current time
    // could differ between the two builds.
    context.wall_clock = [now] { return now; };
    std::vector<CardData> rows;
    fill_rows_from_snapshots(context, first, "shop", rows);
    // The second pass puts card "c" into this slot, so the flag would end up on a different card
    // if it survived.
    rows[0].refreshing = true;  // a handler's edit of the last pass's row
    fill_rows_from_snapshots(context, second, "shop", rows);
    DashboardContext fresh;
    fresh.wall_clock = [now] { return now; };
    std::vector<CardData> fresh_rows;
    fill_rows_from_snapshots(fresh, second, "shop", fresh_rows);
    EXPECT_EQ(rows, fresh_rows);
    EXPECT_EQ(context.card_list.product_refs, fresh.card_list.product_refs);
    // Card "c" is in the second pass but has no references, so it gets no entry at all; "b" is the
    // one left.
    ASSERT_EQ(context.card_list.product_refs.size(), 1U);
    EXPECT_TRUE(context.card_list.product_refs.contains("b"));
}

// The cache gives what decoding the file gives, decodes again when the file's
// size or time changes, and forgets a file no pass asked for.
TEST(CardRows, AvatarImagesAreDecodedAgainOnlyWhenTheFileChanges) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "avatar-images";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto path = (dir / "1.png").string();
    AvatarImageCache cache;
    EXPECT_EQ(cache.image(path), UiImage{});  // no file
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    const auto decoded = cache.image(path);
    // Without this the next comparison could pass with two empty images.
    EXPECT_TRUE(decoded.decoded);
    EXPECT_EQ(decoded, ui_image_from_file(path));

    // Same size and time: the decoded image stands without reading the file.
    const auto size = std::filesystem::file_size(path);
    // The size and this time are what the cache compares. The file is then filled with as many
    // junk bytes and its time is set back, so the cache cannot tell the difference and an
    // unchanged image proves that it did not read the file.
    const auto time = std::filesystem::last_write_time(path);
    { std::ofstream(path, std::ios::binary) << std::string(size, 'x'); }
    std::filesystem::last_write_time(path, time);
    EXPECT_EQ(cache.image(path), decoded);
    // Another time: decoded again, and the junk gives the empty image.
    std::filesystem::last_write_time(path, time + std::chrono::seconds(5));
    EXPECT_EQ(cache.image(path), UiImage{});

    // The cache now holds the empty image of the junk file, stamped five seconds ahead, so the new
    // file's time differs and the picture must be decoded again.
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
    const auto again = std::filesystem::last_write_time(path);
    // The picture is back, under the address of the rewritten file.
    const auto rewritten = cache.image(path);
    EXPECT_TRUE(rewritten.decoded);
    EXPECT_EQ(rewritten, ui_image_from_file(path));
    // Same path and same picture, yet the source must differ, because a picture cached by its
    // source would otherwise hide the rewritten file.
    EXPECT_NE(rewritten.source, decoded.source) << "the toolkit would show its cached picture";
    // The first call closes the pass in which the file was asked for, so the entry stays; the
    // second closes a pass without any request and drops it.
    cache.end_pass();
    cache.end_pass();  // a pass that did not ask for it
    { std::ofstream(path, std::ios::binary) << std::string(std::filesystem::file_size(path), 'x'); }
    std::filesystem::last_write_time(path, again);
    EXPECT_EQ(cache.image(path), UiImage{});  // forgotten, so read again
    std::filesystem::remove_all(dir);
}

TEST(CardRows, BadgesOnlyLastChipCarriesTheImage) {
    CardData row;
    // The image belongs to the last name: with two names, chip 0 stays without one and chip 1
    // carries it.
    set_product_badges(row, {"a", "b"}, std::string("file:///x.png"));
    ASSERT_EQ(row.product_badges.size(), 2U);
    EXPECT_EQ(row.product_badges[0].image_url, "");
    EXPECT_EQ(row.product_badges[1].image_url, "file:///x.png");
    EXPECT_TRUE(row.product_badges[1].has_image);
    set_product_badges(row, {"solo"}, std::string(""));
    EXPECT_FALSE(row.product_badges[0].has_image);
    // The two earlier chips are replaced, not added to, and a single name gets no "+n" in the
    // summary.
    EXPECT_EQ(row.product_summary, "solo");
    // An empty list of names clears both the chips and the summary of the row before it.
    set_product_badges_from_names(row, {});
    EXPECT_TRUE(row.product_badges.empty());
    EXPECT_EQ(row.product_summary, "");
}

TEST(CardRows, ViewOfARowKeepsIdentityAndTime) {
    auto snapshot = bare("unassigned:order:7");
    snapshot.recipient_name = "Pat Doe";
    snapshot.shipment_status = "Delivered";
    // The view gets its names back from the row's chips, which hold them trimmed, so " Kit "
    // returns as "Kit".
    snapshot.product_names = {" Kit "};
    snapshot.email = "p@x";
    snapshot.last_updated_at = system_clock::time_point(seconds(99));
    auto row = tile_of(snapshot);
    // Set on the row, since the archive state is a plain number there; the view must turn it back
    // into the `ArchiveState` value.
    row.archive_state = archive_state_archived;
    const auto view = card_view_from_card_data(row);
    EXPECT_EQ(view.card_id, "unassigned:order:7");
    EXPECT_EQ(view.last_updated, 99);
    EXPECT_EQ(view.recipient_name, "Pat Doe");
    EXPECT_EQ(view.product_names, (std::vector<std::string>{"Kit"}));
    EXPECT_EQ(view.shipment_status_date, std::string());
    EXPECT_EQ(view.email, std::string("p@x"));
    // The snapshot had no purpose, and the way back must give an absent value again, not a text.
    EXPECT_FALSE(view.purpose.has_value());
    EXPECT_EQ(view.archive_state, ArchiveState::Archived);
}

TEST(CardRows, NoteAndLookupsByIdentity) {
    std::vector<CardData> rows(3);
    rows[0].card_id = "a";
    rows[1].card_id = "b";
    // The same id as the first row: a card can stand in the list more than once, and the note has
    // to reach each of its rows.
    rows[2].card_id = "a";
    rows[1].recipient_name = "same";
    rows[2].recipient_name = "same";
    // The blanks around the text must stay, since the note is kept as typed.
    set_card_note(rows, "a", "  typed  ");
    EXPECT_EQ(rows[0].note, "  typed  ");
    EXPECT_EQ(rows[1].note, "");
    EXPECT_EQ(rows[2].note, "  typed  ");
    EXPECT_EQ(cards_of_recipient(rows, "same").size(), 2U);
    // The leading blank is ignored when products are matched, but letter case is not: "Headset"
    // finds this row and "headset" does not.
    set_product_badges(rows[1], {" Headset"}, std::nullopt);
    EXPECT_EQ(cards_with_product(rows, "Headset").size(), 1U);
    EXPECT_TRUE(cards_with_product(rows, "headset").empty());
}

TEST(CardRows, SmallListBuilders) {
    // "Bogus" matches no chip: it neither adds a seventh nor selects anything, so "Delivered" at
    // index 3 is the one selected.
    const auto chips = status_filter_rows({"Delivered", "Bogus"});
    ASSERT_EQ(chips.size(), 6U);
    EXPECT_EQ(chips[0].label, "Not Shipped");
    EXPECT_TRUE(chips[3].selected);
    EXPECT_EQ(std::count_if(chips.begin(), chips.end(), [](const auto& c) { return c.selected; }), 1);
    EXPECT_EQ(chips[5].color, (Rgba{0x4a, 0x7c, 0xff, 255}));
    std::vector<Product> products(25);
    for (int i = 0; i < 25; ++i) products[static_cast<std::size_t>(i)] = {"p" + std::to_string(i), "n" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt};
    // 25 products against a limit of 20: the first 20 stay in their order, from "p0" to "p19".
    const auto lookup = product_lookup_rows(products, 20);
    ASSERT_EQ(lookup.size(), 20U);
    EXPECT_EQ(lookup[0].product_id, "p0");
    EXPECT_EQ(lookup[0].image_url, "");
    EXPECT_TRUE(equal_ignoring_ascii_case("HeadSet", "headset"));
    // Case is folded for ASCII letters only, so accented letters have to match exactly.
    EXPECT_FALSE(equal_ignoring_ascii_case("É", "é"));
}

// The filter pass reads the window's rows where they are; a row must filter
// exactly as its view does, on every tab and layout, ties and gaps included.
TEST(CardRows, RowsFilterAsTheirViews) {
    // Builds rows directly instead of from snapshots, so dates, times and archive states can be
    // combined freely.
    const auto row = [](std::string id, std::string name, std::string status, std::string date,
                        std::vector<std::string> products, std::int64_t updated, int archive, std::string purpose,
                        std::string email) {
        CardData data;
        data.card_id = std::move(id);
        data.recipient_name = std::move(name);
        data.shipment_status = std::move(status);
        data.shipment_status_date = std::move(date);
        for (auto& product : products) {
            NameBadgeData badge;
            badge.name = std::move(product);
            data.product_badges.push_back(std::move(badge));
        }
        data.last_updated_at = updated;
        data.archive_state = archive;
        data.purpose = std::move(purpose);
        data.email = std::move(email);
        data.contact_label = "@" + data.card_id;
        return data;
    };
    // Picked for ties and gaps: "c3" and "c1" have names that differ in case alone, with equal
    // date and sync time; "c4" stands there twice, fully alike; some dates are empty, some times
    // 0, and two names start with or contain letters outside ASCII.
    const std::vector<CardData> rows = {
        row("c3", "Anna Berg", "Delivered", "2024-03-01", {"Headset", " Dock "}, 50, archive_state_active, "Research", ""),
        row("c1", "anna berg", "In Transit", "2024-03-01", {"Dock"}, 50, archive_state_archived, "", "a@x.test"),
        row("c2", "Ivan", "Unfulfilled", "", {}, 0, archive_state_to_be_archived, "Outreach", ""),
        row("c9", "Émile", "Returned", "2023-12-30", {"Headset"}, 70, archive_state_archived, "Research", ""),
        row("c4", "Bram", "Missing", "2024-01-02", {"Cable"}, 0, archive_state_active, "", "b@x.test"),
        row("c4", "Bram", "Missing", "2024-01-02", {"Cable"}, 0, archive_state_active, "", "b@x.test"),
        row("c0", "Zoë", "Delivered", "2024-03-01", {"Headset"}, 90, archive_state_active, "Outreach", ""),
    };
    ProductRefsByCard refs;
    refs["c2"] = {{"prod-an7", std::nullopt}};
    refs["c0"] = {{"prod-1", "S-1"}};
    std::vector<CardView> views;
    for (const auto& data : rows) {
        views.push_back(card_view_from_card_data(data));
        // A view made from a row lacks the references, so they are added here from the same map
        // that `filter_card_rows` reads through `stored`; otherwise the two searches would work on
        // different data.
        if (const auto found = refs.find(data.card_id); found != refs.end()) views.back().product_refs = found->second;
    }
    CardProductRefs stored;
    stored = refs;

    std::vector<TabState> tabs;
    for (const std::string search : {"", "an", "PROD-AN"}) {
        for (const bool archived : {false, true}) {
            TabState tab;
            tab.search_text = search;
            tab.show_archived = archived;
            tabs.push_back(tab);
            // `tab` is changed step by step and copied into the list after each step: plain, grid,
            // group open, then "Dock" and "Bram" selected. With three searches and two archive
            // settings that makes 3 * 2 * 5 = 30 tabs, and the filtered one below is the 31st.
            tab.show_grid();
            tabs.push_back(tab);
            tab.open_group();
            tabs.push_back(tab);
            tab.selected_id = "Dock";
            tabs.push_back(tab);
            // "Dock" is a product and "Bram" a recipient, so across the view modes the selected id
            // sometimes names an existing group and sometimes does not.
            tab.selected_id = "Bram";
            tabs.push_back(tab);
        }
    }
    TabState filtered;
    filtered.status_filter = {"Delivered", "In Transit"};
    filtered.purpose_filter = {"Research"};
    filtered.show_archived = true;
    tabs.push_back(filtered);

    for (const auto mode : {ViewMode::ByStatusUpdated, ViewMode::ByShipDate, ViewMode::ByRecipient,
                            ViewMode::ByProductShipped}) {
        for (std::size_t t = 0; t < tabs.size(); ++t) {
            const auto from_rows = filter_card_rows(rows, stored, tabs[t], mode);
            EXPECT_EQ(from_rows, filter_views(views, tabs[t], mode)) << view_mode_name(mode) << " tab " << t;
            // The order is a stable sort by less_by_mode: equal cards keep their order.
            auto sorted = from_rows.shown;
            // Sorting the indexes first restores the order of `rows`; the stable sort after it
            // then yields the expected order. The two equal "c4" rows must therefore come out as 4
            // before 5.
            std::sort(sorted.begin(), sorted.end());
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](std::size_t a, std::size_t b) { return less_by_mode(mode, views[a], views[b]); });
            EXPECT_EQ(from_rows.shown, sorted) << view_mode_name(mode) << " tab " << t;
        }
    }
    // The search reaches a card through its product reference alone.
    TabState by_ref;
    by_ref.search_text = "prod-an";
    // Index 2 is card "c2": none of its own texts contain "prod-an", but its reference "prod-an7"
    // does. The "prod-1" of "c0" does not match.
    EXPECT_EQ(filter_card_rows(rows, stored, by_ref, ViewMode::ByStatusUpdated).shown, std::vector<std::size_t>{2});
    // The search follows every change of the references.
    const std::size_t zoe = rows.size() - 1;
    // The references are changed in three ways, by an edit through `operator[]`, by `erase` and by
    // assigning a whole new map, and the next search has to reflect each of them.
    stored["c0"].push_back({"prod-an8", std::nullopt});
    auto found = filter_card_rows(rows, stored, by_ref, ViewMode::ByStatusUpdated).shown;
    // Which cards are found matters here, not their order, so the indexes are sorted before they
    // are compared with 2 and 6.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::size_t>{2, zoe}));
    stored.erase("c2");
    EXPECT_EQ(filter_card_rows(rows, stored, by_ref, ViewMode::ByStatusUpdated).shown, std::vector<std::size_t>{zoe});
    stored = ProductRefsByCard{};
    EXPECT_TRUE(filter_card_rows(rows, stored, by_ref, ViewMode::ByStatusUpdated).shown.empty());
}

}  // namespace
}  // namespace parvelo
