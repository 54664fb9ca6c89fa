/*
 * Drives a MainWindow through its setters, Qt properties, raised callbacks, key handling, toast
 * timer and cross-thread posting, and checks what comes back. The fixture tests each build their
 * own window, so no window state passes from one test to the next. The two table tests expand
 * PARVELO_WINDOW_TABLES instead, and hold its rows against the static meta-object and against the
 * calls found in the QML resources. Timers and posted work finish later than the call that starts
 * them, so those tests wait through the testing helpers before they check the result.
 */
#include "app/ui/main_window.h"

#include <QDir>
#include <QDirIterator>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QElapsedTimer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <map>
#include <regex>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ui/testing/qt_app.h"
#include "app/ui/testing/window_rule_cases.h"
#include "app/ui/window_keys.h"

namespace parvelo {
namespace {

using testing::eventually;

class MainWindowTest : public ::testing::Test {
protected:
    // Runs before each fixture test, so qt_app() is called many times in one process and has to
    // cope with that.
    void SetUp() override { testing::qt_app(); }
};

struct PropertyCase {
    const char* name;
    // Takes the window as an argument, so the loop decides which window a case sees and the case
    // keeps no state of its own.
    std::function<void(MainWindow&)> check;
};

// Initial value, one notification for a change, none for writing the same
// value again, and the Qt property that QML binds to.
#define PROPERTY_CASE(prop, initial, changed)                                   \
    PropertyCase {                                                              \
        #prop, [](MainWindow& window) {                                         \
            EXPECT_EQ(window.get_##prop(), initial) << #prop " initial";        \
            QSignalSpy spy(&window, &MainWindow::prop##_changed);               \
            window.set_##prop(changed);                                         \
            EXPECT_EQ(spy.count(), 1) << #prop " change";                       \
            EXPECT_EQ(window.get_##prop(), changed) << #prop " stored";         \
            window.set_##prop(changed);                                         \
            EXPECT_EQ(spy.count(), 1) << #prop " same value";                   \
            EXPECT_TRUE(window.property(#prop).isValid()) << #prop " Qt property"; \
        }                                                                       \
    }

TEST_F(MainWindowTest, EveryPropertyStartsAtItsInitialValueAndNotifiesOnlyOnChange) {
    // The changed value must differ from the initial one, or no signal would come and the count of
    // 1 would fail. Values with commas inside braces are wrapped in parentheses, because the
    // preprocessor splits macro arguments at commas that braces alone enclose.
    const std::vector<PropertyCase> cases = {
        PROPERTY_CASE(search_text, std::string(""), std::string("changed value")),
        PROPERTY_CASE(search_focused, false, true),
        PROPERTY_CASE(current_tab, 0, 7),
        PROPERTY_CASE(tab_switch_flash, false, true),
        PROPERTY_CASE(connection_status, 0, 7),
        PROPERTY_CASE(refresh_all_busy, false, true),
        PROPERTY_CASE(refresh_all_label, std::string("Refresh all"), std::string("changed value")),
        PROPERTY_CASE(pending_edit_count, 0, 7),
        PROPERTY_CASE(settings_button_visible, true, false),
        PROPERTY_CASE(startup_problem, std::string(""), std::string("changed value")),
        PROPERTY_CASE(purpose_options, std::vector<std::string>{}, (std::vector<std::string>{"Gift", "Review"})),
        PROPERTY_CASE(result_count, 0, 7),
        PROPERTY_CASE(archived_hidden_count, 0, 7),
        PROPERTY_CASE(show_archived, false, true),
        PROPERTY_CASE(grid_view, false, true),
        PROPERTY_CASE(recipient_grid_view, false, true),
        PROPERTY_CASE(group_cards_view, false, true),
        PROPERTY_CASE(breadcrumb_label, std::string(""), std::string("changed value")),
        PROPERTY_CASE(selected_group_key, std::string(""), std::string("changed value")),
        PROPERTY_CASE(selected_group_index, -1, 7),
        PROPERTY_CASE(recipient_tile_count, 0, 7),
        PROPERTY_CASE(product_detail_open, false, true),
        PROPERTY_CASE(product_detail_id, std::string(""), std::string("changed value")),
        PROPERTY_CASE(product_detail_name, std::string(""), std::string("changed value")),
        PROPERTY_CASE(product_detail_has_image, false, true),
        PROPERTY_CASE(product_detail_image, UiImage{}, (UiImage{"file:///tmp/a.png", true})),
        PROPERTY_CASE(product_detail_shopify_url, std::string(""), std::string("changed value")),
        PROPERTY_CASE(product_detail_issue_ref, std::string(""), std::string("changed value")),
        PROPERTY_CASE(unit_creation_pending, false, true),
        PROPERTY_CASE(product_image_busy, false, true),
        PROPERTY_CASE(lookup_open, false, true),
        PROPERTY_CASE(lookup_card_index, -1, 7),
        PROPERTY_CASE(lookup_card_id, std::string(""), std::string("changed value")),
        PROPERTY_CASE(lookup_card_label, std::string(""), std::string("changed value")),
        PROPERTY_CASE(lookup_search_text, std::string(""), std::string("changed value")),
        PROPERTY_CASE(lookup_create_open, false, true),
        PROPERTY_CASE(lookup_focus_request, 0, 7),
        PROPERTY_CASE(lookup_fetching_image, false, true),
        PROPERTY_CASE(lookup_image_url, std::string(""), std::string("changed value")),
        PROPERTY_CASE(lookup_error, std::string(""), std::string("changed value")),
        PROPERTY_CASE(add_product_open, false, true),
        PROPERTY_CASE(add_product_name, std::string(""), std::string("changed value")),
        PROPERTY_CASE(add_product_url, std::string(""), std::string("changed value")),
        PROPERTY_CASE(add_product_error, std::string(""), std::string("changed value")),
        PROPERTY_CASE(add_product_choices_open, false, true),
        PROPERTY_CASE(add_to_card_open, false, true),
        PROPERTY_CASE(add_to_card_card_id, std::string(""), std::string("changed value")),
        PROPERTY_CASE(recipient_picker_open, false, true),
        PROPERTY_CASE(picker_card_index, -1, 7),
        PROPERTY_CASE(picker_card_name, std::string(""), std::string("changed value")),
        PROPERTY_CASE(picker_search_text, std::string(""), std::string("changed value")),
        PROPERTY_CASE(picker_create_open, false, true),
        PROPERTY_CASE(picker_create_name, std::string(""), std::string("changed value")),
        PROPERTY_CASE(settings_open, false, true),
        PROPERTY_CASE(settings_saving, false, true),
        PROPERTY_CASE(settings_store_slug, std::string(""), std::string("changed value")),
        PROPERTY_CASE(settings_project_url, std::string(""), std::string("changed value")),
        PROPERTY_CASE(settings_message, std::string(""), std::string("changed value")),
        PROPERTY_CASE(shopify_token_configured, false, true),
        PROPERTY_CASE(discord_token_configured, false, true),
        PROPERTY_CASE(shopify_token_editing, false, true),
        PROPERTY_CASE(shopify_token_input, std::string(""), std::string("changed value")),
        PROPERTY_CASE(discord_token_input, std::string(""), std::string("changed value")),
        PROPERTY_CASE(toast_visible, false, true),
        PROPERTY_CASE(toast_text, std::string(""), std::string("changed value")),
        PROPERTY_CASE(toast_is_error, false, true),
        PROPERTY_CASE(toast_has_undo, false, true),
    };
    for (const auto& c : cases) {
        // A fresh window for each case, so that the initial value is checked before another case
        // can have changed it.
        MainWindow window;
        c.check(window);
    }
    // The properties below don't fit the macro: one is written through the Qt property, the width
    // is derived from other properties, and the models are constant properties that report changes
    // through their own signals.
    MainWindow window;
    EXPECT_FALSE(window.get_search_has_focus());
    EXPECT_EQ(window.get_card_list_width(), 1128);
    EXPECT_TRUE(window.get_cards().empty());
    EXPECT_TRUE(window.get_status_filters().empty());
    EXPECT_TRUE(window.get_recipient_tiles().empty());
    EXPECT_TRUE(window.get_products().empty());
    EXPECT_TRUE(window.get_product_detail_units().empty());
    EXPECT_TRUE(window.get_lookup_products().empty());
    EXPECT_TRUE(window.get_add_product_choices().empty());
    EXPECT_TRUE(window.get_add_to_card_products().empty());
    EXPECT_TRUE(window.get_picker_recipients().empty());
}

TEST_F(MainWindowTest, SearchHasFocusIsWrittenOnlyByTheWindow) {
    MainWindow window;
    QSignalSpy spy(&window, &MainWindow::search_has_focus_changed);
    // setProperty() returns true when the declared property accepts the write, even if the value
    // stays the same. Writing true twice therefore succeeds twice, and the spy has to show that
    // just the first write notified.
    EXPECT_TRUE(window.setProperty("search_has_focus", true));
    EXPECT_TRUE(window.get_search_has_focus());
    EXPECT_TRUE(window.setProperty("search_has_focus", true));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(MainWindowTest, ProgramOnlyPropertiesAreReadOnlyToQml) {
    MainWindow window;
    // For a declared property without write access setProperty() returns false before the value
    // matters, so one integer serves for numbers, texts and a model alike.
    for (const char* name : {"connection_status", "cards", "toast_text", "lookup_card_index", "card_list_width"}) {
        EXPECT_FALSE(window.setProperty(name, 3)) << name;
    }
    // The return value alone would not show that nothing was stored, so two of the refused
    // properties are read back at their initial values, 0 and -1.
    EXPECT_EQ(window.get_connection_status(), 0);
    EXPECT_EQ(window.get_lookup_card_index(), -1);
}

TEST_F(MainWindowTest, CardListWidthFollowsTheDetailPanelAndGridView) {
    MainWindow window;
    QSignalSpy spy(&window, &MainWindow::card_list_width_changed);
    window.set_product_detail_open(true);
    // The open panel takes 330 from the full width: 1128 - 330 = 798.
    EXPECT_EQ(window.get_card_list_width(), 798);
    EXPECT_EQ(window.property("card_list_width").toInt(), 798);
    window.set_grid_view(true);
    // In grid view the open panel no longer narrows the list, so the width returns to 1128.
    EXPECT_EQ(window.get_card_list_width(), 1128);
    window.set_product_detail_open(false);  // width stays 1128: no notification
    // Two real changes are counted: 1128 to 798 when the panel opens, and 798 to 1128 when the
    // grid is switched on.
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(MainWindowTest, DialogOpenFollowsEveryDialogAndNotifiesOnlyOnChange) {
    // Setters are held as member pointers so that each dialog goes through the same steps. A new
    // dialog that should count towards dialog_open needs a line here, and the expected signal
    // counts follow from the size of the list.
    const std::vector<std::pair<const char*, void (MainWindow::*)(bool)>> dialogs = {
        {"settings", &MainWindow::set_settings_open},
        {"lookup", &MainWindow::set_lookup_open},
        {"add product", &MainWindow::set_add_product_open},
        {"add to card", &MainWindow::set_add_to_card_open},
        {"picker", &MainWindow::set_recipient_picker_open},
    };
    MainWindow window;
    QSignalSpy spy(&window, &MainWindow::dialog_open_changed);
    EXPECT_FALSE(window.dialog_open());
    for (const auto& [name, open] : dialogs) {
        (window.*open)(true);
        EXPECT_TRUE(window.dialog_open()) << name;
        // The getter and the Qt property are separate ways to the same answer, so both are checked
        // while the dialog is open.
        EXPECT_TRUE(window.property("dialog_open").toBool()) << name;
        (window.*open)(false);
        EXPECT_FALSE(window.dialog_open()) << name;
    }
    // Each dialog gives one signal on opening and one on closing, so five dialogs give 10.
    EXPECT_EQ(spy.count(), 2 * static_cast<int>(dialogs.size()));
    // Two at once: open until the last one closes.
    window.set_settings_open(true);
    // Opening the second dialog, or closing one of two, leaves dialog_open at true and must stay
    // silent. This part adds just the first opening and the last closing: 10 + 2 = 12.
    window.set_lookup_open(true);
    window.set_settings_open(false);
    EXPECT_TRUE(window.dialog_open());
    window.set_lookup_open(false);
    EXPECT_FALSE(window.dialog_open());
    EXPECT_EQ(spy.count(), 2 * static_cast<int>(dialogs.size()) + 2);
}

TEST_F(MainWindowTest, ModelsAreReplacedWholeOrByOneCardRow) {
    MainWindow window;
    // The model pointer is fetched once and used for the rest of the test, so the window has to
    // keep the same model object while its contents are replaced.
    auto* model = window.property("cards").value<QAbstractItemModel*>();
    ASSERT_NE(model, nullptr);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    CardData a;
    a.card_id = "a";
    CardData b;
    b.card_id = "b";
    window.set_cards({a, b});
    EXPECT_EQ(model->rowCount(), 2);
    b.note = "Fragile";
    // Replaces index 1, the second card. It has to arrive as a single dataChanged, and filling the
    // empty model beforehand must not have produced one.
    window.set_cards_row(1, b);
    EXPECT_EQ(window.get_cards()[1].note, "Fragile");
    EXPECT_EQ(changed.count(), 1);
    window.set_cards({a});
    EXPECT_EQ(model->rowCount(), 1);
    // Going from no rows to two and then to one must be reported without a model reset, because a
    // reset makes a view drop and rebuild its items.
    EXPECT_EQ(reset.count(), 0);

    window.set_purpose_options({"Gift", "Review"});
    EXPECT_EQ(window.property("purpose_options").toStringList(), QStringList({"Gift", "Review"}));
}

// Every Qt property's value, models by their row count.
std::vector<std::pair<std::string, QVariant>> property_values(const MainWindow& window) {
    std::vector<std::pair<std::string, QVariant>> values;
    const QMetaObject& meta = MainWindow::staticMetaObject;
    // Starts at propertyOffset() to leave out what QObject itself declares, such as objectName.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        QVariant value = property.read(&window);
        // A model property returns the same pointer whatever the model holds, so comparing
        // pointers would miss added or removed rows. The row count takes its place, which shows a
        // change in length but not an edit inside a row.
        if (auto* model = value.value<QAbstractItemModel*>()) {
            value = model->rowCount();
        }
        values.emplace_back(property.name(), std::move(value));
    }
    return values;
}

TEST_F(MainWindowTest, RaisingWithoutAHandlerDoesNothing) {
    MainWindow window;
    const auto before = property_values(window);
    // Two empty snapshots would compare equal, so this makes sure the property list was really
    // read before the comparison below is relied on.
    ASSERT_GT(before.size(), 60U);
    // A focus request is a signal and leaves no property value behind, so the snapshots could not
    // show it.
    QSignalSpy focus(&window, &MainWindow::key_handler_focus_requested);
    // Both ways in are used without a handler: the raise_ methods that C++ calls and the plainly
    // named invokables that QML calls.
    window.raise_sync_cards_updated();
    window.tab_clicked(2);
    window.lookup_pick_product("p", "n", 1, "u");
    window.raise_search_changed("ada");
    EXPECT_EQ(property_values(window), before);
    EXPECT_EQ(focus.count(), 0);
    // The callbacks still reach a handler registered afterwards.
    int tabs = 0;
    // The calls made before this registration are not kept for later delivery: the count is 1
    // after the next click, not 2.
    window.on_tab_clicked([&](int) { ++tabs; });
    window.tab_clicked(2);
    EXPECT_EQ(tabs, 1);
}

TEST_F(MainWindowTest, HandlersReceiveTheArgumentsInOrder) {
    MainWindow window;
    std::vector<std::string> calls;
    // Joining the arguments into one text makes a swapped pair visible, which separate checks on
    // similar strings could miss.
    window.on_lookup_pick_product([&](std::string id, std::string name, int index, std::string url) {
        calls.push_back(id + "|" + name + "|" + std::to_string(index) + "|" + url);
    });
    window.on_remove_card_product([&](int card, int product) {
        calls.push_back("remove " + std::to_string(card) + "," + std::to_string(product));
    });
    window.on_assign_unit_to_card([&](std::string serial, std::string product, std::string card_id) {
        calls.push_back(serial + "|" + product + "|" + card_id);
    });
    // QML-side texts arrive as QString and reach the handler as UTF-8 std::string, so the single
    // character U+00E9 is expected as the two bytes C3 A9.
    window.lookup_pick_product(QStringLiteral("p-1"), QStringLiteral("Lens \u00e9"), 4, QStringLiteral("u"));
    window.raise_remove_card_product(2, 0);
    window.assign_unit_to_card(QStringLiteral("SN-1"), QStringLiteral("p-1"), QStringLiteral("ada"));
    EXPECT_EQ(calls, (std::vector<std::string>{"p-1|Lens \xc3\xa9|4|u", "remove 2,0", "SN-1|p-1|ada"}));
}

TEST_F(MainWindowTest, ACallbackRaisedInsideItsOwnHandlerDoesNothing) {
    MainWindow window;
    int tab_calls = 0;
    int sync_calls = 0;
    window.on_tab_clicked([&](int index) {
        ++tab_calls;
        window.tab_clicked(index + 1);  // re-entrant: dropped
    });
    window.on_sync_cards_updated([&] {
        ++sync_calls;
        window.raise_tab_clicked(0);  // another callback still runs
    });
    // The sync handler runs once and raises tab 0. The tab handler counts 1 and calls
    // tab_clicked(1), which is dropped because that handler is still running. Without the drop the
    // two would recurse without end.
    window.raise_sync_cards_updated();
    EXPECT_EQ(sync_calls, 1);
    EXPECT_EQ(tab_calls, 1);
    window.raise_tab_clicked(0);  // the handler is back in its slot
    EXPECT_EQ(tab_calls, 2);
}

// One callback line of the tables as text: the name and its parameter names in order, ready to
// compare with what the meta-object and the QML use.
struct CallbackRow {
    std::string name;
    std::vector<std::string> parameters;
};

// Builds the list by expanding the window tables with macros that yield nothing for properties and
// models and one initializer for a callback. Both table tests read it, so a new callback line is
// covered without an edit here.
std::vector<CallbackRow> callback_rows() {
#define PARVELO_TEST_SKIP(...)
// Keeps the parameter's name as text and drops its kind, since the tests compare names and counts.
#define PARVELO_TEST_PARAMETER(kind, parameter) #parameter
#define PARVELO_TEST_CALLBACK(...) PARVELO_WITH_CALLBACK_NAME(PARVELO_TEST_CALLBACK_I, __VA_ARGS__)
// The comma at the end belongs to the row, so rows can follow one another directly inside the
// braces; a braced list accepts the last one as a trailing comma.
#define PARVELO_TEST_CALLBACK_I(name, ...) CallbackRow{#name, {PARVELO_PARAMS(PARVELO_TEST_PARAMETER, __VA_ARGS__)}},
    return {PARVELO_WINDOW_TABLES(PARVELO_TEST_SKIP, PARVELO_TEST_SKIP, PARVELO_TEST_CALLBACK)};
#undef PARVELO_TEST_SKIP
#undef PARVELO_TEST_PARAMETER
#undef PARVELO_TEST_CALLBACK
#undef PARVELO_TEST_CALLBACK_I
}

// Every table row reaches the meta-object: a property with its own notify
// signal, writable from the QML exactly when the QML writes it; every
// callback an invokable of its own name, its parameters named as in its line.
TEST(MainWindowTables, EveryRowIsAQtPropertyOrInvokable) {
    struct Row {
        const char* name;
        bool qml_writes;
        bool is_model;
    };
    // A std::string on one side makes the comparison in the macro below compare characters. Two
    // string literals would compare addresses.
    const std::string program = "program";
// A writers entry other than program counts as written by the QML, and the property must then be
// writable through Qt.
#define PARVELO_TEST_PROPERTY(name, kind, initial, writers, setter) Row{#name, #writers != program, false},
// The parameter is called Row_ because a parameter named Row would also replace the struct name in
// the expansion.
#define PARVELO_TEST_MODEL(name, Row_) Row{#name, false, true},
#define PARVELO_TEST_SKIP(...)
    const std::vector<Row> properties = {
        PARVELO_WINDOW_TABLES(PARVELO_TEST_PROPERTY, PARVELO_TEST_MODEL, PARVELO_TEST_SKIP)};
#undef PARVELO_TEST_PROPERTY
#undef PARVELO_TEST_MODEL
#undef PARVELO_TEST_SKIP

    const QMetaObject& meta = MainWindow::staticMetaObject;
    for (const auto& row : properties) {
        const int index = meta.indexOfProperty(row.name);
        // indexOfProperty() gives -1 for an unknown name, and the checks that follow would then
        // run on an invalid property, so the test stops here.
        ASSERT_GE(index, 0) << row.name;
        const QMetaProperty property = meta.property(index);
        EXPECT_EQ(property.isWritable(), row.qml_writes) << row.name;
        if (row.is_model) {
            // A model property is constant because the object behind it stays the same; changes in
            // its rows are announced by the model itself.
            EXPECT_TRUE(property.isConstant()) << row.name;
        } else {
            EXPECT_EQ(property.notifySignal().name().toStdString(), std::string(row.name) + "_changed") << row.name;
        }
    }
    for (const auto& callback : callback_rows()) {
        bool found = false;
        // Starts at methodOffset() so that methods inherited from QObject cannot satisfy a row by
        // having the same name.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            // Signals and slots are listed among the methods too. The type test keeps to
            // invokables, so a signal that shares a callback's name is not taken for it.
            if (method.methodType() != QMetaMethod::Method || method.name().toStdString() != callback.name) continue;
            found = true;
            std::vector<std::string> parameters;
            for (const auto& parameter : method.parameterNames()) {
                parameters.push_back(parameter.toStdString());
            }
            // Checked for each invokable with the name, so an overload with other parameters fails
            // even if a matching one exists.
            EXPECT_EQ(parameters, callback.parameters) << callback.name;
        }
        EXPECT_TRUE(found) << callback.name;
    }
}

// A QML call with an argument too few or too many fails only when it runs,
// so each call the QML makes to a callback is held to the callback's line.
TEST(MainWindowTables, EveryQmlCallOfACallbackPassesItsDeclaredArguments) {
    std::map<std::string, std::size_t> arity;
    for (const auto& callback : callback_rows()) {
        arity[callback.name] = callback.parameters.size();
    }
    // Matches the word shell, a dot, a name and an opening parenthesis. The name is captured for
    // the lookup, and a plain property read such as shell.grid_view has no parenthesis and is
    // passed over.
    const std::regex call(R"(\bshell\.(\w+)\()");
    int calls = 0;
    // Reads the QML from the Qt resources built into the program, not from disk. Subdirectories
    // are not searched, because the iterator is given no flag for it.
    QDirIterator files(QStringLiteral(":/qt/qml/Parvelo/Ui"), {QStringLiteral("*.qml")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        // Has to stay alive and unchanged during the loop below, since the regex matches point
        // into this string.
        const std::string text = file.readAll().toStdString();
        for (auto match = std::sregex_iterator(text.begin(), text.end(), call); match != std::sregex_iterator();
             ++match) {
            const auto declared = arity.find((*match)[1].str());
            // The QML also calls names that are not in the callback tables; those have no declared
            // count to compare with.
            if (declared == arity.end()) continue;
            // Top-level commas up to the closing parenthesis; brackets and
            // quoted texts inside an argument do not count.
            std::size_t commas = 0;
            // Tells a call without arguments from a call with one, as neither has a comma.
            bool empty = true;
            int depth = 0;
            char quote = 0;
            // The match ends with the opening parenthesis, so the scan starts at the first
            // character of the arguments.
            for (auto at = static_cast<std::size_t>(match->position() + match->length()); at < text.size(); ++at) {
                const char c = text[at];
                if (quote != 0) {
                    // Steps over the character after a backslash, so an escaped quote does not end
                    // the text.
                    if (c == '\\') ++at;
                    else if (c == quote) quote = 0;
                    continue;
                }
                // Must come before the depth is lowered: at depth 0 this parenthesis closes the
                // call itself, while deeper ones close something inside an argument.
                if (c == ')' && depth == 0) break;
                if (c == '"' || c == '\'') quote = c;
                else if (c == '(' || c == '[' || c == '{') ++depth;
                else if (c == ')' || c == ']' || c == '}') --depth;
                else if (c == ',' && depth == 0) ++commas;
                // Spaces and line breaks alone leave the call empty. An opening quote does reach
                // this line, so passing an empty text still counts as one argument. The cast is
                // needed because isspace() is undefined for negative values.
                if (std::isspace(static_cast<unsigned char>(c)) == 0) empty = false;
            }
            // Arguments are one more than the commas between them. In shell.x(a, f(b, c)) the
            // inner comma sits at depth 1, so one comma is counted and the call has two arguments.
            EXPECT_EQ(empty ? 0 : commas + 1, declared->second)
                << file.fileName().toStdString() << ": " << declared->first;
            ++calls;
        }
    }
    // The QML raises most callbacks itself; far fewer calls means the files were not read.
    EXPECT_GT(calls, 40);
}

TEST_F(MainWindowTest, RegisteringAgainReplacesTheHandler) {
    MainWindow window;
    std::vector<int> seen;
    window.on_next_tab([&] { seen.push_back(1); });
    window.on_next_tab([&] { seen.push_back(2); });
    window.next_tab();
    // A list instead of a counter shows which handler ran: had the second been added beside the
    // first, both numbers would be here.
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST_F(MainWindowTest, PickerRoutesCloseThePickerBeforeRaising) {
    MainWindow window;
    std::vector<std::string> calls;
    // The handler records whether the picker is open at the moment it runs, which is how the order
    // of closing and raising becomes visible in the result.
    window.on_assign_recipient([&](int index, std::string key) {
        calls.push_back("assign " + std::to_string(index) + " " + key + " open=" +
                        (window.get_recipient_picker_open() ? "1" : "0"));
    });
    window.on_create_and_assign_recipient([&](int index, std::string name) {
        calls.push_back("create " + std::to_string(index) + " " + name + " open=" +
                        (window.get_recipient_picker_open() ? "1" : "0"));
    });
    window.on_recipient_search_changed([&](std::string text) { calls.push_back("search " + text); });

    window.set_recipient_picker_open(true);
    window.recipient_row_clicked(3, QStringLiteral("ada"));
    // The row click has closed the picker, so it is opened again; otherwise open=0 in the second
    // entry would prove nothing.
    window.set_recipient_picker_open(true);
    window.create_recipient_submitted(3, QStringLiteral("Bo Lind"));
    window.recipient_search_edited(QStringLiteral("bo"));
    EXPECT_EQ(calls, (std::vector<std::string>{"assign 3 ada open=0", "create 3 Bo Lind open=0", "search bo"}));
}

TEST_F(MainWindowTest, PickerCloseSequenceResetsTheDialog) {
    MainWindow window;
    window.set_recipient_picker_open(true);
    // Each field is moved away from its initial value first, so that the checks at the end can
    // only pass through the reset.
    window.set_picker_search_text("bo");
    window.set_picker_create_open(true);
    window.set_picker_create_name("Bo");
    window.picker_close_sequence();
    EXPECT_FALSE(window.get_recipient_picker_open());
    EXPECT_EQ(window.get_picker_search_text(), "");
    EXPECT_FALSE(window.get_picker_create_open());
    EXPECT_EQ(window.get_picker_create_name(), "");
}

TEST_F(MainWindowTest, RefreshAllButtonIsIgnoredWhileBusyButF5IsNot) {
    MainWindow window;
    int calls = 0;
    window.on_refresh_all([&] { ++calls; });
    window.refresh_all_button_clicked();
    window.set_refresh_all_busy(true);
    window.refresh_all_button_clicked();
    EXPECT_EQ(calls, 1);
    // F5 takes the key route to the same callback while the busy flag is still set, which brings
    // the count from 1 to 2. The second button click was dropped and added nothing.
    window.run_key_action(window.classify_key(Qt::Key_F5, QString(), Qt::NoModifier), QString());
    EXPECT_EQ(calls, 2);
}

TEST_F(MainWindowTest, LookupRoutesAddTheCardIndexAndGiveTheKeysBack) {
    MainWindow window;
    std::vector<std::string> calls;
    // Connected without a receiver object, so the lambda runs directly when the signal is emitted.
    // That puts the focus entries into the same list as the callbacks, in their true order.
    QObject::connect(&window, &MainWindow::key_handler_focus_requested, [&] { calls.push_back("focus"); });
    window.on_lookup_pick_product([&](std::string id, std::string name, int index, std::string url) {
        calls.push_back("pick " + id + " " + name + " " + std::to_string(index) + " " + url);
    });
    window.on_lookup_create_product([&](std::string name, int index, std::string url) {
        calls.push_back("create " + name + " " + std::to_string(index) + " " + url);
    });
    window.on_close_product_lookup([&] { calls.push_back("close"); });
    window.on_save_settings([&] { calls.push_back("save"); });
    window.on_cancel_settings([&] { calls.push_back("cancel"); });

    // The overlay calls below pass no index; the 5 in the expected entries has to come from this
    // property.
    window.set_lookup_card_index(5);
    window.lookup_overlay_picked(QStringLiteral("p-1"), QStringLiteral("Kit"), QStringLiteral("img"));
    window.lookup_overlay_created(QStringLiteral("Kit"), QStringLiteral("shop"));
    window.lookup_overlay_closed();
    window.settings_save_clicked();
    window.settings_cancel_clicked();
    // Each route raises its callback first and asks for the focus afterwards, so a callback entry
    // is followed by one focus entry throughout.
    EXPECT_EQ(calls, (std::vector<std::string>{"pick p-1 Kit 5 img", "focus", "create Kit 5 shop", "focus", "close",
                                               "focus", "save", "focus", "cancel", "focus"}));
}

TEST_F(MainWindowTest, TypingSetsTheSearchTextAndRaisesSearchChanged) {
    MainWindow window;
    std::vector<std::string> seen;
    // Stores the argument and the property side by side. The entry ad/ad shows that search_text
    // already held the new value when the handler ran.
    window.on_search_changed([&](std::string text) { seen.push_back(text + "/" + window.get_search_text()); });
    window.search_box_edited(QStringLiteral("ad"));
    // A write from the program changes the text but must not raise search_changed, which would
    // make a handler react to its own update. The list therefore keeps a single entry.
    window.set_search_text("program");
    EXPECT_EQ(seen, std::vector<std::string>{"ad/ad"});
    EXPECT_EQ(window.get_search_text(), "program");
}

TEST_F(MainWindowTest, KeyActionsRaiseTheirCallbacks) {
    MainWindow window;
    std::vector<std::string> calls;
    window.on_previous_tab([&] { calls.push_back("previous"); });
    window.on_next_tab([&] { calls.push_back("next"); });
    window.on_escape_pressed([&] { calls.push_back("escape"); });
    window.on_home_key_pressed([&] { calls.push_back("home"); });
    window.on_end_key_pressed([&] { calls.push_back("end"); });
    window.on_type_to_search([&](std::string text) { calls.push_back("type " + text); });
    struct Press {
        int key;
        const char* text;
    };
    // Eight presses give six entries: Page Up and Right have no callback here. Escape comes with
    // the control character 0x1B as its text and must still count as Escape, not as typed text.
    for (const Press press : {Press{Qt::Key_Up, ""}, Press{Qt::Key_Down, ""}, Press{Qt::Key_Escape, "\x1b"},
                              Press{Qt::Key_Home, ""}, Press{Qt::Key_End, ""}, Press{Qt::Key_B, "b"},
                              Press{Qt::Key_PageUp, ""}, Press{Qt::Key_Right, ""}}) {
        const QString text = QString::fromUtf8(press.text);
        window.run_key_action(window.classify_key(press.key, text, Qt::NoModifier), text);
    }
    // The window's own state decides whether a letter may start a search.
    window.setProperty("search_has_focus", true);
    window.run_key_action(window.classify_key(Qt::Key_C, QStringLiteral("c"), Qt::NoModifier), QStringLiteral("c"));
    window.setProperty("search_has_focus", false);
    // An open dialog blocks typing to search just as a focused search box does, so neither
    // lower-case c appears in the list. The Shift press after the dialog closes does, and keeps
    // its capital letter.
    window.set_lookup_open(true);
    window.run_key_action(window.classify_key(Qt::Key_C, QStringLiteral("c"), Qt::NoModifier), QStringLiteral("c"));
    window.set_lookup_open(false);
    window.run_key_action(window.classify_key(Qt::Key_C, QStringLiteral("C"), Qt::ShiftModifier), QStringLiteral("C"));
    EXPECT_EQ(calls, (std::vector<std::string>{"previous", "next", "escape", "home", "end", "type b", "type C"}));
}

TEST_F(MainWindowTest, FocusOperationsAskTheQmlToMoveTheFocus) {
    MainWindow window;
    // The window does not move the focus itself; it emits a signal, and each operation must emit
    // its own one exactly once.
    QSignalSpy key_handler(&window, &MainWindow::key_handler_focus_requested);
    QSignalSpy search(&window, &MainWindow::search_focus_requested);
    window.focus_key_handler();
    window.focus_search();
    EXPECT_EQ(key_handler.count(), 1);
    EXPECT_EQ(search.count(), 1);
}

// ---- Status toast ------------------------------------------------------------

TEST_F(MainWindowTest, PlainToastHidesItselfAfterItsTimeout) {
    MainWindow window;
    EXPECT_EQ(window.toast_timer_interval(), 5000);
    // Set before the toast is shown, so the timer starts with 50 ms and the test need not wait for
    // the default of 5000.
    window.set_toast_timer_interval(50);
    window.set_toast_text("Copied to clipboard");
    window.set_toast_visible(true);
    EXPECT_TRUE(window.toast_timer_running());
    ASSERT_TRUE(eventually([&] { return !window.get_toast_visible(); }, 5000));
    EXPECT_FALSE(window.toast_timer_running());
}

TEST_F(MainWindowTest, UndoToastIsNeverTimedOutByTheWindow) {
    MainWindow window;
    window.set_toast_timer_interval(30);
    // Set before the toast becomes visible, because the decision whether to start the timer is
    // checked right after showing it.
    window.set_toast_has_undo(true);
    window.set_toast_visible(true);
    EXPECT_FALSE(window.toast_timer_running());
    // Waits for 120 ms worth of timers, four times the interval, so a timer started by mistake
    // would have hidden the toast by now.
    ASSERT_TRUE(testing::timers_due_within_have_fired(120));
    EXPECT_TRUE(window.get_toast_visible());
}

TEST_F(MainWindowTest, HidingAToastStopsItsTimer) {
    MainWindow window;
    window.set_toast_visible(true);
    EXPECT_TRUE(window.toast_timer_running());
    window.set_toast_visible(false);
    EXPECT_FALSE(window.toast_timer_running());
}

TEST_F(MainWindowTest, EachToastRestartsItsOwnTimer) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> show_second;
    };
    const std::vector<Case> cases = {
        {"new text over a visible toast",
         [](MainWindow& w) {
             w.set_toast_text("Second");
             w.set_toast_visible(true);
         }},
        {"the same message shown again", [](MainWindow& w) { w.set_toast_visible(true); }},
        {"error style over a plain toast",
         [](MainWindow& w) {
             w.set_toast_is_error(true);
             w.set_toast_visible(true);
         }},
    };
    for (const auto& c : cases) {
        MainWindow window;
        // Long enough that the toast cannot run out during the test, which compares remaining
        // times instead of waiting for the end.
        window.set_toast_timer_interval(100000);
        window.set_toast_text("First");
        window.set_toast_visible(true);
        // Lets more than 40 ms pass on the first timer. Without that gap a restarted timer and an
        // untouched one would show nearly the same remaining time.
        ASSERT_TRUE(eventually([&] { return window.toast_timer_remaining_ms() < 100000 - 40; })) << c.name;
        const int left_of_first = window.toast_timer_remaining_ms();
        ASSERT_LT(left_of_first, 100000 - 40) << c.name;
        c.show_second(window);
        // An untouched timer can only count down, so a higher value than before means it was
        // started again from 100000.
        EXPECT_GT(window.toast_timer_remaining_ms(), left_of_first) << c.name;
    }
}

TEST_F(MainWindowTest, AnUndoToastOverAPlainOneIsNotHiddenByTheOlderTimer) {
    MainWindow window;
    window.set_toast_timer_interval(40);
    window.set_toast_text("Copied to clipboard");
    window.set_toast_visible(true);
    // The window is still visible with its 40 ms timer running when the undo toast replaces the
    // text. Showing it again has to stop that timer, not merely avoid starting a new one.
    window.set_toast_text("Archived ada. Undo?");
    window.set_toast_has_undo(true);
    window.set_toast_visible(true);
    EXPECT_FALSE(window.toast_timer_running());
    ASSERT_TRUE(testing::timers_due_within_have_fired(150));
    EXPECT_TRUE(window.get_toast_visible());
}

TEST_F(MainWindowTest, ToastTextChangeWhileHiddenStartsNothing) {
    MainWindow window;
    window.set_toast_text("Saved");
    // Text and style may be prepared in advance: the timer belongs to showing a toast, so neither
    // write may start it or make the toast visible.
    window.set_toast_is_error(true);
    EXPECT_FALSE(window.toast_timer_running());
    EXPECT_FALSE(window.get_toast_visible());
}

// ---- Weak handle and posting ---------------------------------------------------

TEST_F(MainWindowTest, WeakHandleEmptiesWhenTheWindowGoes) {
    // Held by pointer so that the test can destroy the window while the handle lives on. A
    // QPointer becomes null when its QObject is destroyed.
    auto window = std::make_unique<MainWindow>();
    QPointer<MainWindow> weak = window->weak_handle();
    EXPECT_EQ(weak.data(), window.get());
    window.reset();
    EXPECT_TRUE(weak.isNull());
}

TEST_F(MainWindowTest, PostedWorkRunsOnTheUiThreadWithTheWindow) {
    MainWindow window;
    const UiPoster poster = window.poster();
    // Atomic because the worker thread writes it. ran_on can be a plain pointer, since the posted
    // work that sets it is expected to run on this thread.
    std::atomic<bool> posted{false};
    QThread* ran_on = nullptr;
    std::thread worker([&] {
        posted = poster.post([&](MainWindow& target) {
            ran_on = QThread::currentThread();
            target.set_connection_status(2);
        });
    });
    // The worker is finished before this thread handles any events, so the status of 0 below shows
    // that the work was queued and did not run inside post().
    worker.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(window.get_connection_status(), 0);  // queued, not run inline
    ASSERT_TRUE(eventually([&] { return window.get_connection_status() == 2; }, 5000));
    EXPECT_EQ(ran_on, QThread::currentThread());
}

TEST_F(MainWindowTest, PostsToAGoneWindowAreDropped) {
    auto window = std::make_unique<MainWindow>();
    const UiPoster poster = window->poster();
    bool ran = false;
    // A result of true says that the work was queued, not that it will run: destroying the window
    // before the events are handled drops it.
    EXPECT_TRUE(poster.post([&](MainWindow&) { ran = true; }));  // queued before the window goes
    window.reset();
    EXPECT_FALSE(poster.post([&](MainWindow&) { ran = true; }));
    // Handles whatever is still queued, so that ran staying false means the work was dropped and
    // not just late.
    ASSERT_TRUE(testing::posted_events_have_run());
    EXPECT_FALSE(ran);
    // A default-constructed poster has no window behind it and refuses work in the same way as one
    // whose window is gone.
    EXPECT_FALSE(UiPoster{}.post([&](MainWindow&) { ran = true; }));
}

TEST_F(MainWindowTest, ManyThreadsPostWhileTheWindowGoes) {
    auto window = std::make_unique<MainWindow>();
    const UiPoster poster = window->poster();
    std::atomic<int> ran{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int i = 0; i < 4; ++i) {
        workers.emplace_back([&] {
            // The workers go on calling post() after the window is destroyed, so queueing, refusal
            // and the moment between them are all exercised from four threads. The result is
            // ignored because either answer is correct here.
            while (!stop) {
                (void)poster.post([&](MainWindow&) { ++ran; });
            }
        });
    }
    // Posts already run while the workers keep posting, so the window goes in the middle.
    ASSERT_TRUE(eventually([&] { return ran.load() > 0; }));
    // The order matters: the window goes while the workers still post, and they are told to stop
    // afterwards. The other way round, there would be no overlap to test.
    window.reset();
    stop = true;
    for (auto& worker : workers) {
        // Joined before the locals go out of scope, since the threads use them by reference and
        // destroying a joinable std::thread ends the program.
        worker.join();
    }
    // Taken once no worker can post any more. Posts left over from the window's lifetime may still
    // be queued, and handling them must not raise the count.
    const int before = ran;
    ASSERT_TRUE(testing::posted_events_have_run());
    EXPECT_EQ(ran.load(), before);
}

// ---- Images ----------------------------------------------------------------------

TEST_F(MainWindowTest, ImagesAreLoadedOnlyWhenTheyDecode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("123.png");
    QImage pixel(2, 2, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(good));
    const QString bad = dir.filePath("456.png");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a png");
    // Closing writes the buffered bytes out, so the loader later finds a file that exists and has
    // content but is no picture.
    file.close();

    const UiImage loaded = ui_image_from_file(good.toStdString());
    EXPECT_TRUE(loaded.decoded);
    EXPECT_EQ(QUrl(QString::fromStdString(loaded.source)).toLocalFile(), good);
    // The same file rewritten later with another picture gets another address,
    // so the toolkit's picture cache cannot hand back the old picture.
    pixel.fill(Qt::blue);
    ASSERT_TRUE(pixel.save(good));
    QFile rewritten(good);
    ASSERT_TRUE(rewritten.open(QIODevice::ReadWrite));
    // Moves the modification time 5 seconds ahead, so the two versions differ in time even if both
    // were written within one tick of the file system clock.
    ASSERT_TRUE(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    rewritten.close();
    const UiImage again = ui_image_from_file(good.toStdString());
    EXPECT_TRUE(again.decoded);
    EXPECT_NE(again.source, loaded.source);
    // Both addresses lead to the same local path, so the part that differs lies outside the path
    // and the file can still be found through it.
    EXPECT_EQ(QUrl(QString::fromStdString(again.source)).toLocalFile(), good);
    EXPECT_EQ(ui_image_from_file(good.toStdString()), again) << "an unchanged file keeps its address";
    // Undecodable content, a missing file and an empty path give the same default image, so a
    // caller has one failure result to handle.
    EXPECT_EQ(ui_image_from_file(bad.toStdString()), UiImage{});
    EXPECT_EQ(ui_image_from_file(dir.filePath("missing.png").toStdString()), UiImage{});
    EXPECT_EQ(ui_image_from_file(""), UiImage{});
}

}  // namespace
}  // namespace parvelo
