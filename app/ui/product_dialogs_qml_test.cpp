// The product dialogs in the real QML window, offscreen: the lookup overlay
// with its list and new-product form, the Add Product dialog and the Add
// Product to Card dialog. Placement, what each state shows, the clicks and
// keys, and the callbacks they raise with their arguments in order. The
// callbacks' handlers have tests of their own; here the window's own
// handlers only record what was raised.
#include <QAccessible>
#include <QColor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qml_window_test.h"

namespace parvelo {
namespace {

using testing::eventually;

// Each row is built as name, image URL, id. `lookup_rows(2)` gives "Product 0" with id "p0" and
// "Product 1" with id "p1", none with an image, so a test can tell rows apart by number alone.
std::vector<ProductLookupData> lookup_rows(int n) {
    std::vector<ProductLookupData> rows;
    for (int i = 0; i < n; ++i) rows.push_back({"Product " + std::to_string(i), "", "p" + std::to_string(i)});
    return rows;
}

// Fixture whose window handlers append one line per callback to `calls_`. Tests compare the whole
// list, so an extra, missing or reordered callback fails them as surely as a wrong argument does.
class ProductDialogsQml : public testing::QmlWindowTest {
protected:
    ProductDialogsQml() : QmlWindowTest(testing::Only::visible) {}

    // The base must succeed first because `window_` is used straight after it;
    // `ASSERT_NO_FATAL_FAILURE` leaves this method if it did not. The window is shown last, once
    // each handler is in place.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(QmlWindowTest::SetUp());
        window_->on_close_product_lookup([this] {
            calls_.push_back("close_product_lookup");
            // The handler itself clears the open flag, as the two other close handlers do with
            // theirs. Tests can therefore check both that closing was requested and that the flag
            // followed.
            window_->set_lookup_open(false);
        });
        window_->on_lookup_search_changed([this](const std::string& text) { calls_.push_back("search " + text); });
        // The recorded order is id, name, card index, image, joined by bars. A pick of "p-lens"
        // for card 4 reads "pick p-lens|Lens|4|" followed by the image URL.
        window_->on_lookup_pick_product(
            [this](const std::string& id, const std::string& name, int index, const std::string& image) {
                calls_.push_back("pick " + id + "|" + name + "|" + std::to_string(index) + "|" + image);
            });
        // The card index sits between name and URL here. Since two of the three arguments are
        // strings, the bars are what expose a swap of name and URL.
        window_->on_lookup_create_product([this](const std::string& name, int index, const std::string& url) {
            calls_.push_back("create " + name + "|" + std::to_string(index) + "|" + url);
        });
        window_->on_close_add_product([this] {
            calls_.push_back("close_add_product");
            window_->set_add_product_open(false);
        });
        window_->on_add_product_name_edited([this](const std::string& text) { calls_.push_back("name " + text); });
        window_->on_add_product_url_edited([this](const std::string& text) { calls_.push_back("url " + text); });
        window_->on_create_product([this] { calls_.push_back("create_product"); });
        window_->on_add_product_input_accepted([this](const std::string& text) { calls_.push_back("accepted " + text); });
        window_->on_close_add_to_card([this] {
            calls_.push_back("close_add_to_card");
            window_->set_add_to_card_open(false);
        });
        window_->on_add_product_to_card([this](const std::string& p, const std::string& c) {
            calls_.push_back("add " + p + "|" + c);
        });
        window_->on_create_unit_for_card([this](const std::string& p, const std::string& c) {
            calls_.push_back("unit " + p + "|" + c);
        });
        window_->on_assign_unit_to_card([this](const std::string& s, const std::string& p, const std::string& c) {
            calls_.push_back("assign " + s + "|" + p + "|" + c);
        });
        show_and_activate();
    }

    // Maps the item's own origin through whatever items lie between it and `parent`, so `parent`
    // need not be the direct one. `name` must already exist; a null `parent` would make Qt map to
    // the scene instead, giving misleading numbers.
    [[nodiscard]] QPointF pos_in(const char* name, const char* parent) const {
        return item(name)->mapToItem(item(parent), QPointF(0, 0));
    }
    [[nodiscard]] QColor colour(const char* name) const { return item(name)->property("color").value<QColor>(); }
    // The border is a grouped property, an object of its own, so its colour takes a second
    // property read through that object.
    [[nodiscard]] QColor border_colour(const char* name) const {
        return item(name)->property("border").value<QObject*>()->property("color").value<QColor>();
    }
    // Takes scene coordinates and sends the click to the view, so whatever lies topmost at that
    // point receives it. This is how tests hit a backdrop or a bare part of a panel, which `click`
    // by name cannot aim at.
    void click_at(QPointF scene) { QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, scene.toPoint()); }
    // Fills the list and the card's details before raising the open flag, so the overlay appears
    // with its content in place. The final assertion ends only this helper, not the calling test.
    void open_lookup(int rows) {
        window_->set_lookup_products(lookup_rows(rows));
        // Index 4 is what callbacks later report, as in "create Lens|4|". It differs from the row
        // numbers clicked in the tests, so passing a row number by mistake would show.
        window_->set_lookup_card_index(4);
        window_->set_lookup_card_id("unassigned:order:7");
        window_->set_lookup_card_label("Pat Doe");
        // A test that opens the lookup repeatedly may have left the new-product form showing;
        // clearing this flag makes each opening start from the list.
        window_->set_lookup_create_open(false);
        window_->set_lookup_open(true);
        // The request is a counter. Setting a property to the value it already holds signals no
        // change, so adding one makes each opening a fresh request for focus.
        window_->set_lookup_focus_request(window_->get_lookup_focus_request() + 1);
        ASSERT_TRUE(present("product_lookup_dialog"));
    }
    // Tolerates an item that does not exist yet, which lets `eventually` poll it while the overlay
    // is still being made. It asks for active focus, the state in which key presses really reach
    // the item.
    [[nodiscard]] bool has_focus(const char* name) const {
        QQuickItem* target = item(name);
        return target != nullptr && target->hasActiveFocus();
    }
    // Reaches the form by the same click a user makes, from a lookup without rows. The name field
    // may take focus a little later, so callers that type first wait for `has_focus`.
    void open_form() {
        open_lookup(0);
        click("lookup_create_new_area");
        ASSERT_TRUE(present("new_product_form"));
    }

    // Callbacks in the order raised. Tests that loop over cases clear it at the start of each
    // case, so one case's calls cannot satisfy the next.
    std::vector<std::string> calls_;
};

// ---- Lookup overlay ------------------------------------------------------------

TEST_F(ProductDialogsQml, LookupFramePlacementAndFocus) {
    EXPECT_FALSE(present("product_lookup_dialog"));
    open_lookup(2);
    EXPECT_EQ(colour("product_lookup_backdrop"), QColor(0, 0, 0, 0x66));
    // Position and size together put the centre at 360 + 240 = 600 and 120 + 260 = 380. The two
    // other dialogs share that centre, for example 400 + 200 and 190 + 190.
    EXPECT_EQ(item("product_lookup_dialog")->position(), QPointF(360, 120));
    EXPECT_EQ(item("product_lookup_dialog")->size(), QSizeF(480, 520));
    EXPECT_EQ(colour("product_lookup_dialog"), QColor("#242838"));
    // The card is named by its recipient or customer, not by its key.
    EXPECT_EQ(item("product_lookup_subtitle")->property("text").toString(), "Adding item to Pat Doe");
    // The list spans the dialog from its left edge, while the search box starts at the same height
    // but 24 further in.
    EXPECT_EQ(pos_in("product_lookup_list", "product_lookup_dialog"), QPointF(0, 76));
    EXPECT_EQ(pos_in("product_search_box", "product_lookup_dialog"), QPointF(24, 76));
    EXPECT_TRUE(present("product_search_placeholder"));
    EXPECT_TRUE(eventually([&] { return has_focus("product_search_input"); }));
}

TEST_F(ProductDialogsQml, LookupRowsAndContentHeight) {
    struct Case {
        int rows;
        qreal content_height;
        qreal create_new_y;
        bool no_match;
    };
    // A row takes 44: 40 of its own and a gap of 4. "Create New" follows the rows and adds another
    // 44, so 3 rows give 132 and then 176. With no rows the no-match line fills one slot, which is
    // why 0 and 1 rows measure the same.
    for (const Case& c : std::vector<Case>{{0, 88, 44, true}, {1, 88, 44, false}, {3, 176, 132, false},
                                           {20, 924, 880, false}}) {
        SCOPED_TRACE(c.rows);
        // The overlay stays open from one case to the next, so later cases also check that an open
        // list takes on a new number of rows.
        open_lookup(c.rows);
        EXPECT_EQ(item("product_lookup_area")->property("contentHeight").toReal(), c.content_height);
        EXPECT_EQ(item("lookup_create_new")->y(), c.create_new_y);
        EXPECT_EQ(present("product_lookup_no_match"), c.no_match);
        for (int i = 0; i < c.rows; ++i) {
            QQuickItem* row = item(QString("product_lookup_row_%1").arg(i));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->y(), 44.0 * i);
            // The width of 432 is the dialog's 480 less a margin of 24 on both sides.
            EXPECT_EQ(row->size(), QSizeF(432, 40));
        }
    }
}

TEST_F(ProductDialogsQml, PickForwardsTheRowWithTheCardIndexInserted) {
    window_->set_lookup_products({{"Lens", "https://img/l.jpg", "p-lens"}, {"Cloth", "", "p-cloth"}});
    window_->set_lookup_card_index(4);
    window_->set_lookup_open(true);
    // The second row is clicked first, so the expected order cannot come from the order of the
    // list. The recording handler leaves the overlay open, which lets the second click find its
    // row.
    click("product_lookup_row_1");
    click("product_lookup_row_0");
    EXPECT_EQ(calls_, (std::vector<std::string>{"pick p-cloth|Cloth|4|", "pick p-lens|Lens|4|https://img/l.jpg"}));
}

TEST_F(ProductDialogsQml, SearchEditsRaiseTheWholeTextAndThePlaceholderFollows) {
    open_lookup(1);
    ASSERT_TRUE(eventually([&] { return has_focus("product_search_input"); }));
    // Two keys raise two callbacks, each carrying the text so far: "search a", then "search ab".
    // The two Backspaces below walk the same way back.
    type("ab");
    EXPECT_FALSE(present("product_search_placeholder"));
    EXPECT_EQ(window_->get_lookup_search_text(), "ab");
    QTest::keyClick(view_, Qt::Key_Backspace);
    QTest::keyClick(view_, Qt::Key_Backspace);
    EXPECT_TRUE(present("product_search_placeholder"));
    // Return must add nothing to the record; the list below ends with the call from the last
    // Backspace.
    QTest::keyClick(view_, Qt::Key_Return);
    EXPECT_EQ(calls_, (std::vector<std::string>{"search a", "search ab", "search a", "search "}));
}

TEST_F(ProductDialogsQml, EscapeByKeyCodeClosesFromEveryInput) {
    struct Case {
        const char* name;
        std::function<void()> setup;
    };
    // Each setup moves the keyboard focus to a different place before Escape is pressed. The key
    // scope case takes focus off the search field first, so the key reaches the scope directly
    // rather than by passing up from the field.
    const std::vector<Case> cases = {
        {"search input", [] {}},
        {"key scope", [this] {
             item("product_search_input")->setFocus(false);
             item("product_lookup_scope")->forceActiveFocus();
             ASSERT_TRUE(item("product_lookup_scope")->hasActiveFocus());
             ASSERT_FALSE(item("product_search_input")->hasActiveFocus());
         }},
        {"form name input", [this] { click("lookup_create_new_area"); }},
        {"form url input", [this] {
             click("lookup_create_new_area");
             click("new_product_url_input");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls_.clear();
        open_lookup(1);
        // The opening's focus request has to land before the setup runs; arriving later, it could
        // pull focus back to the search field and the case would test the wrong input.
        ASSERT_TRUE(eventually([&] { return has_focus("product_search_input"); }));
        c.setup();
        QTest::keyClick(view_, Qt::Key_Escape);
        // Exactly one entry is expected. If a field and the scope around it both acted on the same
        // key press, the close would be recorded twice.
        EXPECT_EQ(calls_, std::vector<std::string>{"close_product_lookup"});
        EXPECT_FALSE(window_->get_lookup_open());
    }
}

TEST_F(ProductDialogsQml, ClicksInsideThePanelKeepItOpenAndOutsideClose) {
    open_lookup(1);
    ASSERT_TRUE(eventually([&] { return has_focus("product_search_input"); }));
    click("product_lookup_title");
    click("product_lookup_subtitle");
    // This is scene point 600, 620: halfway across the panel and 20 above its bottom edge at 640.
    // It checks that bare panel area swallows the click instead of letting it through to the
    // backdrop.
    click_at(QPointF(360 + 240, 120 + 500));
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(window_->get_lookup_open());
    EXPECT_TRUE(has_focus("product_search_input"));
    // With the cursor in the search field the first click outside only takes
    // the keys from it; the next one closes.
    click_at(QPointF(100, 100));
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(window_->get_lookup_open());
    EXPECT_FALSE(has_focus("product_search_input"));
    click_at(QPointF(100, 100));
    EXPECT_EQ(calls_, std::vector<std::string>{"close_product_lookup"});
}

TEST_F(ProductDialogsQml, CloseButtonHoverAndClick) {
    open_lookup(0);
    QQuickItem* close = item("product_lookup_close");
    EXPECT_EQ(pos_in("product_lookup_close", "product_lookup_dialog"), QPointF(440, 12));
    EXPECT_EQ(colour("product_lookup_close").alpha(), 0);
    // The point 14, 14 inside the button lies at scene 814, 146, which is 360 + 440 + 14 and 120 +
    // 12 + 14. The colour is polled afterwards because the hover may take effect only after
    // further events.
    QTest::mouseMove(view_, close->mapToScene(QPointF(14, 14)).toPoint());
    EXPECT_TRUE(eventually([&] { return colour("product_lookup_close") == QColor("#3a4060"); }));
    click("product_lookup_close");
    EXPECT_EQ(calls_, std::vector<std::string>{"close_product_lookup"});
}

// ---- New-product form ------------------------------------------------------------

TEST_F(ProductDialogsQml, CreateNewOpensAnEmptyFormWithTheNameFocused) {
    open_lookup(2);
    // Sets a search that the form must leave untouched: after Back the field is expected to read
    // "le" again.
    window_->set_lookup_search_text("le");
    click("lookup_create_new_area");
    EXPECT_TRUE(window_->get_lookup_create_open());
    EXPECT_FALSE(present("product_lookup_list"));
    EXPECT_EQ(pos_in("new_product_name_box", "product_lookup_dialog"), QPointF(24, 76 + 28));
    EXPECT_EQ(pos_in("new_product_create_button", "new_product_form"), QPointF(24, 184));
    EXPECT_EQ(pos_in("new_product_back_button", "new_product_form"), QPointF(112, 184));
    EXPECT_TRUE(eventually([&] { return has_focus("new_product_name_input"); }));
    EXPECT_EQ(item("new_product_name_input")->property("text").toString(), "");
    click("new_product_back_button");
    EXPECT_FALSE(window_->get_lookup_create_open());
    EXPECT_EQ(item("product_search_input")->property("text").toString(), "le");
    // Setting the search text from code, opening the form and going back are all silent. Only
    // typing in the field raises the search callback.
    EXPECT_TRUE(calls_.empty());
}

TEST_F(ProductDialogsQml, NameRequiredRule) {
    struct Case {
        const char* typed;
        bool refused;
    };
    // Blank names are refused and leave the red mark. " Lens " passes, and its outer spaces are
    // still there when the name is handed on, so the check trims only to decide.
    for (const Case& c : std::vector<Case>{{"", true}, {"   ", true}, {" Lens ", false}}) {
        SCOPED_TRACE(c.typed);
        calls_.clear();
        open_form();
        ASSERT_TRUE(eventually([&] { return has_focus("new_product_name_input"); }));
        type(c.typed);
        click("new_product_create_button");
        EXPECT_EQ(present("name_required_note"), c.refused);
        EXPECT_EQ(border_colour("new_product_name_box"), QColor(c.refused ? "#e05050" : "#3a4060"));
        if (c.refused) {
            EXPECT_TRUE(calls_.empty());
            EXPECT_EQ(pos_in("name_required_note", "new_product_form"), QPointF(24, 66));
            // The URL field leaves the mark; the name field clears it.
            click("new_product_url_input");
            // Typing in the URL field leaves the note standing, while the first character in the
            // name field removes it at once, without another press of the create button.
            type("u");
            EXPECT_TRUE(present("name_required_note"));
            click("new_product_name_input");
            type("L");
            EXPECT_FALSE(present("name_required_note"));
            EXPECT_EQ(border_colour("new_product_name_box"), QColor("#3a4060"));
        } else {
            // The double space is the record's own separator followed by the typed leading space.
            // Nothing follows the last bar, so the "u" typed into the URL field in the earlier
            // cases has not carried over into this opening.
            EXPECT_EQ(calls_, std::vector<std::string>{"create  Lens |4|"});
        }
        // Closing here makes the next case open the overlay anew, with none of this case's typing
        // left in the form.
        window_->set_lookup_open(false);
    }
}

TEST_F(ProductDialogsQml, CreateForwardsNameCardIndexAndUrlInThatOrder) {
    open_form();
    ASSERT_TRUE(eventually([&] { return has_focus("new_product_name_input"); }));
    type("Lens");
    click("new_product_url_input");
    type("https://s/products/812");
    // Return in the URL field must not submit the form; the empty record below shows that only the
    // button creates.
    QTest::keyClick(view_, Qt::Key_Return);
    EXPECT_TRUE(calls_.empty());
    click("new_product_create_button");
    EXPECT_EQ(calls_, std::vector<std::string>{"create Lens|4|https://s/products/812"});
}

TEST_F(ProductDialogsQml, ImagePlaceShowsFetchingOrTheFoundMarker) {
    open_form();
    struct Case {
        bool fetching;
        std::string url;
        bool note;
        bool marker;
    };
    // Fetching wins: while it runs the note shows whether or not a URL is known. The marker needs
    // a URL and no fetch in progress. The two share position 24, 138 and never show together.
    for (const Case& c : std::vector<Case>{{true, "https://img", true, false},
                                           {false, "https://img", false, true},
                                           {false, "", false, false},
                                           {true, "", true, false}}) {
        // Both properties change on a form that is already open, so the cases also check that it
        // switches between note and marker in place.
        window_->set_lookup_fetching_image(c.fetching);
        window_->set_lookup_image_url(c.url);
        EXPECT_EQ(present("fetching_image_note"), c.note);
        EXPECT_EQ(present("fetched_image_placeholder"), c.marker);
        if (c.note) {
            EXPECT_EQ(pos_in("fetching_image_note", "new_product_form"), QPointF(24, 138));
        }
        if (c.marker) {
            EXPECT_EQ(pos_in("fetched_image_placeholder", "new_product_form"), QPointF(24, 138));
            EXPECT_EQ(item("fetched_image_placeholder")->size(), QSizeF(36, 36));
        }
    }
}

TEST_F(ProductDialogsQml, TheFormShowsWhyTheProductWasNotMadeUnderItsButtons) {
    // Accessibility is made active before the form opens, so the error line queried below is
    // created with it already on.
    QAccessible::setActive(true);
    open_form();
    EXPECT_FALSE(present("new_product_error_line"));
    window_->set_lookup_error("Could not save product to GitHub. Check your connection and try again.");
    ASSERT_TRUE(present("new_product_error_line"));
    EXPECT_EQ(text_of("new_product_error_line"),
              "Could not save product to GitHub. Check your connection and try again.");
    // The line starts 40 below the top of the button row, which sits at 184 within the form.
    EXPECT_EQ(pos_in("new_product_error_line", "new_product_form"), QPointF(24, 224));
    EXPECT_EQ(colour("new_product_error_line"), QColor("#e05050"));
    // Plain text format keeps any markup in a message from being interpreted, so the user reads
    // its characters as they are.
    EXPECT_EQ(item("new_product_error_line")->property("textFormat").toInt(), Qt::PlainText);
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(item("new_product_error_line"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::StaticText);
    EXPECT_EQ(line->text(QAccessible::Name), text_of("new_product_error_line"));
    window_->set_lookup_error("");
    EXPECT_FALSE(present("new_product_error_line"));
}

// ---- Add Product dialog ----------------------------------------------------------

TEST_F(ProductDialogsQml, AddProductDialogFrameAndErrorLine) {
    EXPECT_FALSE(present("add_product_box"));
    window_->set_add_product_open(true);
    ASSERT_TRUE(present("add_product_box"));
    EXPECT_EQ(colour("add_product_backdrop"), QColor(0, 0, 0, 0x80));
    EXPECT_EQ(item("add_product_box")->position(), QPointF(400, 190));
    EXPECT_EQ(item("add_product_box")->size(), QSizeF(400, 380));
    EXPECT_EQ(pos_in("add_product_close", "add_product_box"), QPointF(360, 12));
    EXPECT_EQ(pos_in("add_product_title", "add_product_box"), QPointF(24, 24));
    // Counted from the right edge: margin 24 and width 110 put the add button at 266. The discard
    // button stands a gap of 8 and its own width of 80 further left, at 178.
    EXPECT_EQ(pos_in("add_product_add", "add_product_box").x(), 400 - 24 - 110);
    EXPECT_EQ(pos_in("add_product_discard", "add_product_box").x(), 400 - 24 - 110 - 8 - 80);
    EXPECT_FALSE(present("add_product_error_line"));
    EXPECT_TRUE(eventually([&] { return has_focus("add_product_name_input"); }));  // typing names the product
    // Measured while no error shows, as the base for checking how far the URL group moves once the
    // error line appears.
    const qreal url_y = pos_in("add_product_url_group", "add_product_box").y();

    window_->set_add_product_error("Product name is required");
    settle();
    ASSERT_TRUE(present("add_product_error_line"));
    EXPECT_EQ(item("add_product_error_line")->property("text").toString(), "Product name is required");
    EXPECT_EQ(colour("add_product_error_line"), QColor("#e05050"));
    const QQuickItem* name_box = item("add_product_name_box");
    // The name box is 32 high and the line sits 4 below it, so its place follows the box rather
    // than a fixed number.
    EXPECT_EQ(pos_in("add_product_error_line", "add_product_box").y(),
              name_box->mapToItem(item("add_product_box"), QPointF(0, 0)).y() + 32 + 4);
    // The line's height depends on the font, so it is read rather than assumed. The URL group must
    // move down by that height plus a gap of 4, leaving no overlap.
    const qreal line_height = item("add_product_error_line")->height();
    EXPECT_EQ(pos_in("add_product_url_group", "add_product_box").y(), url_y + line_height + 4);
}

TEST_F(ProductDialogsQml, AddProductDialogClicksAndEdits) {
    window_->set_add_product_open(true);
    click("add_product_title");
    click("add_product_tip");
    EXPECT_TRUE(calls_.empty());
    click("add_product_name_input");
    type("W");
    click("add_product_url_input");
    type("u");
    // Neither key does anything in this dialog: Escape does not close it and Return does not
    // submit. The complete record further down confirms that both were silent.
    QTest::keyClick(view_, Qt::Key_Escape);
    QTest::keyClick(view_, Qt::Key_Return);
    EXPECT_TRUE(window_->get_add_product_open());
    EXPECT_EQ(window_->get_add_product_name(), "W");
    EXPECT_EQ(window_->get_add_product_url(), "u");
    // The create handler only records, so the dialog is still open for the discard click that
    // follows it.
    click("add_product_add");
    click("add_product_discard");
    EXPECT_EQ(calls_, (std::vector<std::string>{"name W", "url u", "create_product", "close_add_product"}));
    calls_.clear();
    window_->set_add_product_open(true);
    click_at(QPointF(50, 50));
    EXPECT_EQ(calls_, std::vector<std::string>{"close_add_product"});
}

TEST_F(ProductDialogsQml, ChoiceListShowsFiveRowsAndPassesTheValue) {
    std::vector<AddProductChoiceData> choices;
    for (int i = 0; i < 7; ++i) choices.push_back({"Label " + std::to_string(i), "value-" + std::to_string(i)});
    window_->set_add_product_choices(choices);
    window_->set_add_product_open(true);
    EXPECT_FALSE(present("add_product_choice_list"));
    window_->set_add_product_choices_open(true);
    ASSERT_TRUE(present("add_product_choice_list"));
    // Seven choices are given but the list stops at five rows of 28, which is 140. Row 2
    // accordingly starts at 2 × 28 = 56.
    EXPECT_EQ(item("add_product_choice_list")->height(), 140);
    EXPECT_EQ(item("add_product_choice_row_2")->y(), 56);
    // Labels and values differ on purpose: the callback must pass "value-2", not the "Label 2"
    // that the row shows.
    click("add_product_choice_row_2");
    EXPECT_EQ(calls_, std::vector<std::string>{"accepted value-2"});
    window_->set_add_product_choices({});
    EXPECT_FALSE(present("add_product_choice_list"));
}

// ---- Add Product to Card dialog ----------------------------------------------------

TEST_F(ProductDialogsQml, AddToCardGroupsAndTheirCallbacks) {
    // A unit is given as product id, serial, state and a flag. The flag is false only for LEN-002,
    // the unit that is later expected to be dimmed and to ignore clicks.
    window_->set_add_to_card_products({
        {"Lens", "p-lens",
         {{"p-lens", "LEN-001", "Created", true}, {"p-lens", "LEN-002", "Assigned", false},
          {"p-lens", "LEN-003", "Created", true}}},
        {"Cloth", "p-cloth", {}},
    });
    window_->set_add_to_card_card_id("card-7");
    window_->set_add_to_card_open(true);
    ASSERT_TRUE(present("add_to_card_box"));
    EXPECT_EQ(colour("add_to_card_backdrop"), QColor(0, 0, 0, 0x80));
    EXPECT_EQ(item("add_to_card_box")->position(), QPointF(390, 140));
    EXPECT_EQ(item("add_to_card_box")->size(), QSizeF(420, 480));
    EXPECT_EQ(pos_in("add_to_card_title", "add_to_card_box"), QPointF(16, 16));
    // A group without units is 32 high and each unit adds 30, so three units give 32 + 90 = 122.
    EXPECT_EQ(item("add_to_card_group_0")->height(), 122);
    EXPECT_EQ(item("add_to_card_group_1")->height(), 32);
    QQuickItem* unit = item("add_to_card_unit_1");
    EXPECT_EQ(unit->x(), 16);
    // Indent and width add up to 388, which is the box's 420 less 16 on both sides.
    EXPECT_EQ(unit->width(), 372);
    EXPECT_EQ(unit->opacity(), 0.5);

    // The group's first child is clicked, and this adds the product itself. The plus just after it
    // asks for a new unit instead, so the two targets in one group must stay distinct.
    click(item("add_to_card_group_0")->childItems().front());
    click(item("add_to_card_group_plus"));
    // The dimmed LEN-002 and the title further down both leave no trace in the record; of the
    // three units' rows only LEN-003 is clicked with effect.
    click("add_to_card_unit_1");
    click("add_to_card_unit_2");
    click("add_to_card_title");
    EXPECT_EQ(calls_, (std::vector<std::string>{"add p-lens|card-7", "unit p-lens|card-7",
                                                "assign LEN-003|p-lens|card-7"}));
    QTest::keyClick(view_, Qt::Key_Escape);
    EXPECT_TRUE(window_->get_add_to_card_open());
    click("add_to_card_close");
    EXPECT_FALSE(window_->get_add_to_card_open());
    window_->set_add_to_card_open(true);
    click_at(QPointF(50, 50));
    EXPECT_FALSE(window_->get_add_to_card_open());
    // One close comes from the button and one from the backdrop. Escape in between the checks
    // contributed none, otherwise the count would be three.
    EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "close_add_to_card"), 2);
}

// ---- Accessibility -------------------------------------------------------------------

TEST_F(ProductDialogsQml, TextsAndInputsAreExposedWithTheirRoles) {
    QAccessible::setActive(true);
    open_lookup(1);
    ASSERT_TRUE(eventually([&] { return has_focus("product_search_input"); }));
    type("le");
    const std::vector<QAccessibleInterface*> nodes = testing::accessible_tree(view_);
    QStringList texts;
    int inputs = 0;
    for (QAccessibleInterface* node : nodes) {
        if (node->role() == QAccessible::StaticText) texts << node->text(QAccessible::Name);
        // Matching on the typed text as the node's value proves that what the user enters is
        // exposed, and the count below requires exactly one such field.
        if (node->role() == QAccessible::EditableText && node->text(QAccessible::Value) == "le") {
            ++inputs;
            EXPECT_FALSE(node->state().readOnly);
            EXPECT_FALSE(node->state().disabled);
        }
    }
    // "Product 0" must still be listed although it does not contain "le": narrowing the rows is
    // left to the search handler, which here only records.
    for (const char* expected : {"Shipment Product Lookup", "Adding item to Pat Doe", "X", "Product 0", "+",
                                 "Create New"}) {
        EXPECT_TRUE(texts.contains(expected)) << expected;
    }
    // Once text is typed the placeholder is hidden, and it must vanish for assistive technology
    // too, or it would be read out beside the real text.
    EXPECT_FALSE(texts.contains("Search products..."));
    EXPECT_EQ(inputs, 1);
}

}  // namespace
}  // namespace parvelo
