// Recipients, products and serial instances: upsert rules, orders and foreign keys.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "service/db/sqlite_store.h"
#include "service/db/tests/store_fixture.h"

namespace parvelo {
namespace {

using testing::make_card;
using testing::StoreTest;

// The baseline row for the recipient tests. Its fields get non-empty values, so a column that an
// upsert wrongly clears, keeps or swaps shows up when whole records are compared.
Recipient stored_recipient() {
    Recipient r;
    r.recipient_id = "ada";
    r.github_item_id = "PVTI_1";
    r.discord_username = "ada#1";
    r.discord_user_id = "111";
    r.purpose = "Review";
    r.purpose_color = "BLUE";
    r.vision_rx_od = "-1.25";
    r.vision_rx_os = "-1.50";
    r.product_names = "Lens,Frame";
    r.product_shopify_urls = "u1,u2";
    r.avatar_hash = "hash1";
    r.avatar_gh_sha = "sha1";
    return r;
}

// One upsert scenario: change edits the incoming row, while expect edits a copy of the stored row.
// An empty expect therefore means that the stored values must survive the update.
struct UpsertCase {
    const char* name;
    void (*change)(Recipient&);
    void (*expect)(Recipient&);  // applied to the stored record to give the expected one
};

class RecipientUpsertTest : public StoreTest, public ::testing::WithParamInterface<UpsertCase> {};

// The first upsert inserts the row and the second meets it by its id. The expected record starts
// from the stored row, not from the update, so a kept column and a replaced one give different
// results.
TEST_P(RecipientUpsertTest, FollowsTheKeepOrReplaceRule) {
    ASSERT_TRUE(store_->upsert_recipient(stored_recipient()));
    Recipient update = stored_recipient();
    GetParam().change(update);
    ASSERT_TRUE(store_->upsert_recipient(update));

    Recipient expected = stored_recipient();
    GetParam().expect(expected);
    // The result has two levels: the outer one says whether the read worked, the inner one whether
    // a row was found. Both are checked before the double dereference.
    auto got = store_->get_recipient("ada");
    ASSERT_TRUE(got) << got.error().debug_text();
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ(**got, expected);
}

// The batch gives each row what the single upsert gives it, and writes only a
// row the rule changes: an unchanged recipient beside it costs no write.
TEST_P(RecipientUpsertTest, ABatchFollowsTheSameRuleAndWritesOnlyWhatChanges) {
    // bob differs from the baseline only in his id and is sent again unchanged, so the second
    // batch mixes a row that may need a write with one that does not.
    Recipient bob = stored_recipient();
    bob.recipient_id = "bob";
    ASSERT_TRUE(store_->upsert_recipients(std::vector<Recipient>{stored_recipient(), bob}));
    Recipient update = stored_recipient();
    GetParam().change(update);

    // Sampled after the setup batch, so the difference below counts only the second batch.
    const auto before = store_->total_changes();
    const auto failures = store_->upsert_recipients(std::vector<Recipient>{update, bob});
    ASSERT_TRUE(failures) << failures.error().debug_text();
    EXPECT_TRUE(failures->empty());

    Recipient expected = stored_recipient();
    GetParam().expect(expected);
    EXPECT_EQ(**store_->get_recipient("ada"), expected);
    EXPECT_EQ(**store_->get_recipient("bob"), bob);
    // Two cases leave ada as she was, the same row again and the absent id and avatars, and must
    // cost 0 changes. The other three change her row and must cost exactly 1, which also shows
    // that bob was not written.
    EXPECT_EQ(store_->total_changes() - before, expected == stored_recipient() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientUpsertTest,
    ::testing::Values(
        UpsertCase{"the_same_row_again", [](Recipient&) {}, [](Recipient&) {}},
        UpsertCase{"absent_discord_id_and_avatars_are_kept",
                   [](Recipient& r) {
                       // Absent values here mean "not known" to the upsert, so \"111\", \"hash1\"
                       // and \"sha1\" stay; the expect step is empty for that reason.
                       r.discord_user_id.reset();
                       r.avatar_hash.reset();
                       r.avatar_gh_sha.reset();
                   },
                   [](Recipient&) {}},
        UpsertCase{"present_discord_id_and_avatars_replace",
                   [](Recipient& r) {
                       r.discord_user_id = "222";
                       r.avatar_hash = "hash2";
                       r.avatar_gh_sha = "sha2";
                   },
                   [](Recipient& r) {
                       r.discord_user_id = "222";
                       r.avatar_hash = "hash2";
                       r.avatar_gh_sha = "sha2";
                   }},
        UpsertCase{"absent_user_name_purpose_and_rx_are_cleared",
                   [](Recipient& r) {
                       // These columns follow the opposite rule: an absent value in the update
                       // overwrites the stored one with nothing.
                       r.discord_username.reset();
                       r.purpose.reset();
                       r.purpose_color.reset();
                       r.vision_rx_od.reset();
                       r.vision_rx_os.reset();
                       r.github_item_id.reset();
                   },
                   [](Recipient& r) {
                       r.discord_username.reset();
                       r.purpose.reset();
                       r.purpose_color.reset();
                       r.vision_rx_od.reset();
                       r.vision_rx_os.reset();
                       r.github_item_id.reset();
                   }},
        UpsertCase{"empty_product_texts_replace",
                   [](Recipient& r) {
                       // The product texts are plain strings with no absent state, so an empty one
                       // counts as a value and replaces \"Lens,Frame\".
                       r.product_names.clear();
                       r.product_shopify_urls.clear();
                   },
                   [](Recipient& r) {
                       r.product_names.clear();
                       r.product_shopify_urls.clear();
                   }}),
    [](const auto& test) { return std::string(test.param.name); });

// Pairs a single-column setter with a pointer to the member it should change, so one test body can
// serve each setter. The lambdas capture nothing, which lets them convert to plain function
// pointers.
struct SetterCase {
    const char* name;
    std::expected<void, StoreError> (*set)(SqliteStore&, std::optional<std::string_view>);
    std::optional<std::string> Recipient::*field;
};

class RecipientSetterTest : public StoreTest, public ::testing::WithParamInterface<SetterCase> {};

// Compares whole records after each call, so a setter that touched a neighbouring column would
// fail as surely as one that missed its own.
TEST_P(RecipientSetterTest, SetsAndClearsOneColumn) {
    ASSERT_TRUE(store_->upsert_recipient(stored_recipient()));
    ASSERT_TRUE(GetParam().set(*store_, "new"));
    auto got = store_->get_recipient("ada");
    ASSERT_TRUE(got && got->has_value());
    Recipient expected = stored_recipient();
    expected.*GetParam().field = "new";
    EXPECT_EQ(**got, expected);

    // Here nullopt clears the column. An upsert with the same field absent would keep the old
    // value, so the setter is the way to remove it.
    ASSERT_TRUE(GetParam().set(*store_, std::nullopt));
    got = store_->get_recipient("ada");
    ASSERT_TRUE(got && got->has_value());
    expected.*GetParam().field = std::nullopt;
    EXPECT_EQ(**got, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecipientSetterTest,
    ::testing::Values(
        SetterCase{"avatar_hash",
                   [](SqliteStore& s, std::optional<std::string_view> v) { return s.set_recipient_avatar_hash("ada", v); },
                   &Recipient::avatar_hash},
        SetterCase{"avatar_gh_sha",
                   [](SqliteStore& s, std::optional<std::string_view> v) {
                       return s.set_recipient_avatar_gh_sha("ada", v);
                   },
                   &Recipient::avatar_gh_sha},
        SetterCase{"discord_user_id",
                   [](SqliteStore& s, std::optional<std::string_view> v) {
                       return s.set_recipient_discord_user_id("ada", v);
                   },
                   &Recipient::discord_user_id}),
    [](const auto& test) { return std::string(test.param.name); });

// A row that differs from the stored one in a single column is written,
// whichever column it is.
TEST_F(StoreTest, AnUpsertWritesARowThatDiffersInOneColumn) {
    // Each entry alters one field and leaves the rest equal to the stored row, so a column left
    // out of the upsert's comparison shows up as a missing write. vision_rx_os is cleared instead
    // of changed, which also covers a value compared with NULL.
    const struct {
        const char* name;
        void (*change)(Recipient&);
    } cases[] = {
        {"github_item_id", [](Recipient& r) { r.github_item_id = "PVTI_2"; }},
        {"discord_username", [](Recipient& r) { r.discord_username = "ada#2"; }},
        {"discord_user_id", [](Recipient& r) { r.discord_user_id = "222"; }},
        {"purpose", [](Recipient& r) { r.purpose = "Gift"; }},
        {"purpose_color", [](Recipient& r) { r.purpose_color = "RED"; }},
        {"vision_rx_od", [](Recipient& r) { r.vision_rx_od = "-2.00"; }},
        {"vision_rx_os", [](Recipient& r) { r.vision_rx_os.reset(); }},
        {"product_names", [](Recipient& r) { r.product_names = "Lens"; }},
        {"product_shopify_urls", [](Recipient& r) { r.product_shopify_urls = "u1"; }},
        {"avatar_hash", [](Recipient& r) { r.avatar_hash = "hash2"; }},
        {"avatar_gh_sha", [](Recipient& r) { r.avatar_gh_sha = "sha2"; }},
    };
    // Both the single and the batch path run over the same table, since each must notice a
    // difference in each listed column.
    for (const bool batch : {false, true}) {
        for (const auto& c : cases) {
            Recipient stored = stored_recipient();
            // The id is made unique per case and path, for example \"purpose-single\" and
            // \"purpose-batch\", so each round begins with a fresh insert and no earlier round can
            // affect it.
            stored.recipient_id = std::string(c.name) + (batch ? "-batch" : "-single");
            ASSERT_TRUE(store_->upsert_recipient(stored));
            Recipient update = stored;
            c.change(update);
            // Taken after the baseline insert, so the expected 1 is the update alone.
            const auto before = store_->total_changes();
            if (batch) {
                const auto failures = store_->upsert_recipients(std::vector<Recipient>{update});
                ASSERT_TRUE(failures && failures->empty()) << c.name;
            } else {
                ASSERT_TRUE(store_->upsert_recipient(update)) << c.name;
            }
            EXPECT_EQ(store_->total_changes() - before, 1) << c.name << (batch ? " (batch)" : "");
            EXPECT_EQ(**store_->get_recipient(stored.recipient_id), update) << c.name << (batch ? " (batch)" : "");
        }
    }
}

// A row its own statement refuses is named and the rest are kept; a failure
// that ends the transaction keeps none of them.
TEST_F(StoreTest, ABatchKeepsTheRowsAroundARefusedOneAndNoneWhenItFailsWhole) {
    // bob stands between two good rows, so the test sees both that the row before him is kept and
    // that the batch carries on after him.
    Recipient ada = stored_recipient();
    Recipient bob = stored_recipient();
    bob.recipient_id = "bob";
    Recipient cy = stored_recipient();
    cy.recipient_id = "cy";
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the surrounding
    // transaction open, which is what lets the other rows be kept.
    raw().exec("CREATE TRIGGER refuse_bob BEFORE INSERT ON recipients WHEN NEW.recipient_id = 'bob' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const auto failures = store_->upsert_recipients(std::vector<Recipient>{ada, bob, cy});
    // A refused row does not make the call itself fail: the outer result is good and the refusal
    // is listed inside it.
    ASSERT_TRUE(failures) << failures.error().debug_text();
    ASSERT_EQ(failures->size(), 1u);
    EXPECT_EQ(failures->front().recipient_id, "bob");
    EXPECT_EQ(failures->front().error.extended_code, SQLITE_CONSTRAINT_TRIGGER);
    auto all = store_->list_recipients();
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (std::vector<Recipient>{ada, cy}));

    raw().exec("DROP TRIGGER refuse_bob");
    // RAISE(ROLLBACK) ends the whole transaction instead of one statement, so no later row can be
    // saved within it.
    raw().exec("CREATE TRIGGER end_all BEFORE INSERT ON recipients WHEN NEW.recipient_id = 'bob' "
               "BEGIN SELECT RAISE(ROLLBACK, 'stopped'); END");
    Recipient dee = stored_recipient();
    dee.recipient_id = "dee";
    ada.purpose = "Gift";
    // bob comes last on purpose: by then an update of ada and an insert of dee have gone through,
    // and both must be undone.
    const auto ended = store_->upsert_recipients(std::vector<Recipient>{ada, dee, bob});
    ASSERT_FALSE(ended);
    all = store_->list_recipients();
    ASSERT_TRUE(all);
    // The two rows are ada and cy from the first batch; ada still has her old purpose and dee was
    // never kept.
    EXPECT_EQ(all->size(), 2u);
    EXPECT_EQ((*store_->get_recipient("ada"))->purpose, "Review");
    EXPECT_FALSE(store_->get_recipient("dee")->has_value());
    // The store goes on writing after the failed batch.
    EXPECT_TRUE(store_->upsert_recipients(std::vector<Recipient>{dee}));
    EXPECT_TRUE(store_->get_recipient("dee")->has_value());
}

TEST_F(StoreTest, RecipientReadsAndMisses) {
    // A missing row is a successful read with an empty inner value, not an error.
    auto none = store_->get_recipient("nobody");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
    auto empty = store_->list_recipients();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Setting a column of an unknown id succeeds without creating a row; the list further down
    // holds just the three recipients stored here.
    EXPECT_TRUE(store_->set_recipient_avatar_hash("nobody", "x"));

    Recipient b = stored_recipient();
    b.recipient_id = "b";
    Recipient upper = stored_recipient();
    // The capital letter tests the sort order: in byte order \"C\" (0x43) comes before \"a\"
    // (0x61), while an order that ignores case would put it last.
    upper.recipient_id = "C";
    ASSERT_TRUE(store_->upsert_recipient(b));
    ASSERT_TRUE(store_->upsert_recipient(upper));
    // Only the id is set, so the later comparison shows that absent columns read back as absent
    // and not as empty texts.
    ASSERT_TRUE(store_->upsert_recipient(Recipient{.recipient_id = "a"}));
    // Another writer may leave the product texts NULL; they read as empty texts.
    raw().exec("UPDATE recipients SET product_names = NULL, product_shopify_urls = NULL WHERE recipient_id = 'b'");

    auto all = store_->list_recipients();
    ASSERT_TRUE(all) << all.error().debug_text();
    ASSERT_EQ(all->size(), 3u);
    EXPECT_EQ(all->at(0).recipient_id, "C");
    EXPECT_EQ(all->at(1), Recipient{.recipient_id = "a"});
    EXPECT_EQ(all->at(2).recipient_id, "b");
    EXPECT_EQ(all->at(2).product_names, "");
    EXPECT_EQ(all->at(2).product_shopify_urls, "");
}

TEST_F(StoreTest, BadStoredRecipientFailsTheList) {
    ASSERT_TRUE(store_->upsert_recipient(stored_recipient()));
    // A blob keeps its type in a TEXT column, so the read meets a value that is not text. One such
    // row fails the whole list instead of being skipped.
    raw().exec("UPDATE recipients SET purpose = X'00FF'");
    auto all = store_->list_recipients();
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().kind, StoreErrorKind::ColumnType);
    auto one = store_->get_recipient("ada");
    ASSERT_FALSE(one);
    // The single read fails too, and its error names the column at fault.
    EXPECT_EQ(one.error().column_name, "purpose");
}

// Builds a product whose two addresses derive from its id, so products with different ids differ
// in those columns too. The addresses use p.product_id because id has already been moved from.
Product product(std::string id, std::string name, std::optional<std::int64_t> issue = std::nullopt) {
    Product p;
    p.product_id = std::move(id);
    p.name = std::move(name);
    p.image_url = "https://img/" + p.product_id;
    p.shopify_product_url = "https://shop/" + p.product_id;
    p.github_issue_number = issue;
    return p;
}

// Sets only the two key columns; the other fields keep the defaults of SerialInstance, which makes
// this an unassigned unit.
SerialInstance unit(std::string serial, std::string product_id) {
    SerialInstance u;
    u.serial_id = std::move(serial);
    u.product_id = std::move(product_id);
    return u;
}

class ProductTest : public StoreTest {};

// The replacement has neither an issue number nor an image, although the stored row had both.
// Equality with the replacement therefore proves that absent product fields are cleared, unlike a
// recipient's absent id and avatars.
TEST_F(ProductTest, UpsertReplacesTheWholeRowAndKeepsUnits) {
    ASSERT_TRUE(store_->upsert_product(product("p1", "Lens", 12)));
    ASSERT_TRUE(store_->upsert_serial_instance(unit("s1", "p1")));
    Product replacement = product("p1", "Lens v2");
    replacement.image_url.reset();
    ASSERT_TRUE(store_->upsert_product(replacement));

    auto got = store_->get_product("p1");
    ASSERT_TRUE(got && got->has_value());
    EXPECT_EQ(**got, replacement);
    // V001 gives this column a default of 0, so the 1 must have been written by the store.
    EXPECT_EQ(raw().value("SELECT is_serializable FROM products"), "1");
    auto units = store_->list_serial_instances("p1");
    ASSERT_TRUE(units);
    // The unit still refers to p1, so replacing a product must not take its units away.
    EXPECT_EQ(units->size(), 1u);

    auto missing = store_->get_product("p9");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

// Upper case sorts before lower case in byte order, so Zeta precedes alpha. The two products named
// Beta are ordered by id: p0 comes first although it was stored last.
TEST_F(ProductTest, ListIsByteOrderOfNames) {
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"p1", "Zeta"}, {"p2", "alpha"}, {"p3", "Beta"}, {"p0", "Beta"}}) {
        ASSERT_TRUE(store_->upsert_product(product(id, name)));
    }
    auto all = store_->list_products();
    ASSERT_TRUE(all);
    std::vector<std::string> order;
    for (const auto& p : *all) order.push_back(p.name + "/" + p.product_id);
    EXPECT_EQ(order, (std::vector<std::string>{"Beta/p0", "Beta/p3", "Zeta/p1", "alpha/p2"}));
}

// serial_instances refers to products without a cascade, so a product's units have to be deleted
// before the product itself.
TEST_F(ProductTest, DeleteRemovesProductWithItsUnits) {
    ASSERT_TRUE(store_->upsert_product(product("p1", "Lens")));
    ASSERT_TRUE(store_->upsert_product(product("p2", "Frame")));
    ASSERT_TRUE(store_->upsert_serial_instance(unit("s1", "p1")));
    ASSERT_TRUE(store_->upsert_serial_instance(unit("s2", "p1")));
    // The primary key is the serial together with the product, so this row stands beside p1's s1.
    // It catches a delete that matches on the serial alone.
    ASSERT_TRUE(store_->upsert_serial_instance(unit("s1", "p2")));  // same serial, other product

    ASSERT_TRUE(store_->delete_product("p1"));
    auto db = raw();
    EXPECT_EQ(db.value("SELECT group_concat(product_id) FROM products"), "p2");
    EXPECT_EQ(db.value("SELECT group_concat(serial_id || '@' || product_id) FROM serial_instances"), "s1@p2");
    // Deleting an unknown id succeeds and leaves the remaining product alone.
    EXPECT_TRUE(store_->delete_product("never-stored"));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM products"), "1");
}

TEST_F(ProductTest, FailedDeleteKeepsTheUnits) {
    ASSERT_TRUE(store_->upsert_product(product("p1", "Lens")));
    ASSERT_TRUE(store_->upsert_serial_instance(unit("s1", "p1")));
    // Make the second statement fail after the units are already gone.
    raw().exec("CREATE TRIGGER refuse BEFORE DELETE ON products BEGIN SELECT RAISE(ABORT, 'refused'); END");

    auto deleted = store_->delete_product("p1");
    ASSERT_FALSE(deleted);
    // The text given to RAISE comes through unchanged as the text shown for the error.
    EXPECT_EQ(deleted.error().display_text(), "refused");
    auto units = store_->list_serial_instances("p1");
    ASSERT_TRUE(units);
    // The unit is back because the failed product delete undoes the unit delete before it; the two
    // steps hold together or not at all.
    EXPECT_EQ(units->size(), 1u);
}

TEST_F(ProductTest, UnitsRoundTripInSerialOrder) {
    ASSERT_TRUE(store_->upsert_product(product("p1", "Lens")));
    // The card must exist first, because assigned_card_id is a foreign key to cards.
    ASSERT_TRUE(store_->save_card(make_card("card-1")));
    // Serials are text, so \"10\" sorts before \"9\" as '1' is less than '9'. Storing 9 first
    // shows that the order comes from the query and not from insertion.
    SerialInstance assigned = unit("9", "p1");
    assigned.state = "Assigned";
    assigned.assigned_card_id = "card-1";
    assigned.assigned_at = "2026-01-01";
    assigned.github_issue_number = 31;
    ASSERT_TRUE(store_->upsert_serial_instance(assigned));
    ASSERT_TRUE(store_->upsert_serial_instance(unit("10", "p1")));

    auto units = store_->list_serial_instances("p1");
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ(units->at(0), unit("10", "p1"));
    EXPECT_EQ(units->at(1), assigned);

    // Replacing a unit replaces it whole.
    ASSERT_TRUE(store_->upsert_serial_instance(unit("9", "p1")));
    units = store_->list_serial_instances("p1");
    ASSERT_TRUE(units);
    // The state, card, date and issue number set earlier are gone, because the bare unit carried
    // none of them.
    EXPECT_EQ(units->at(1), unit("9", "p1"));

    // An unknown product gives an empty list, the same answer as for a product without units.
    auto none = store_->list_serial_instances("p-none");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// A unit that breaks one foreign key; the rest of the row is valid, so the refusal can have only
// that cause.
struct UnitRefusalCase {
    const char* name;
    SerialInstance unit;
};

class UnitRefusalTest : public StoreTest, public ::testing::WithParamInterface<UnitRefusalCase> {};

// Storing p1 first leaves each case a single broken reference: one names a product that does not
// exist, the other uses p1 but names a missing card. SQLite checks foreign keys only on
// connections where they are switched on, so this also covers how the store opens its connection.
TEST_P(UnitRefusalTest, ForeignKeysAreEnforced) {
    ASSERT_TRUE(store_->upsert_product(product("p1", "Lens")));
    auto stored = store_->upsert_serial_instance(GetParam().unit);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().extended_code, SQLITE_CONSTRAINT_FOREIGNKEY);
    EXPECT_EQ(raw().value("SELECT COUNT(*) FROM serial_instances"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnitRefusalTest,
    ::testing::Values(UnitRefusalCase{"unknown_product", unit("s1", "p-none")},
                      UnitRefusalCase{"unknown_card",
                                      [] {
                                          // The product is valid here, so the missing card alone
                                          // must cause the refusal.
                                          SerialInstance u = unit("s1", "p1");
                                          u.assigned_card_id = "no-card";
                                          return u;
                                      }()}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ProductTest, BadStoredProductFailsTheRead) {
    ASSERT_TRUE(store_->upsert_product(product("p1", "Lens")));
    // INTEGER affinity converts only text that looks like a number, so 'twelve' stays text and the
    // read meets the wrong type.
    raw().exec("UPDATE products SET github_issue_number = 'twelve'");
    auto all = store_->list_products();
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().kind, StoreErrorKind::ColumnType);
    // The read by id must fail as well, instead of reporting the product as missing.
    EXPECT_FALSE(store_->get_product("p1"));
}

}  // namespace
}  // namespace parvelo
