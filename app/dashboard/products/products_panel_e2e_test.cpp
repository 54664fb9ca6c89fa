// The products screen end to end: the real QML window over a fixture store
// and the fake gh. A click on the product's tile opens its panel; "+", then
// Enter in the empty entry row, makes the next serial unit as a sub-issue of
// the product's issue, and the panel shows it.
#include "app/dashboard/testing/products_fixture.h"
#include "app/ui/testing/qt_app.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QUrl>

#include <fstream>

namespace parvelo {
namespace {

using namespace testing_support;

// Searches depth first, an item before its children and earlier children before later ones, and
// returns the first visible item with the name. A hidden item of that name is passed over, so a
// match is something a user could click. A null root gives null.
QQuickItem* find_item(QQuickItem* item, const QString& name) {
    if (item == nullptr) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find_item(child, name)) return found;
    }
    return nullptr;
}

class ProductsPanelEndToEnd : public ProductsDashboard {
protected:
    void SetUp() override {
        ProductsDashboard::SetUp();
        // The graphics API has to be chosen before the window's scene graph starts, so this comes
        // ahead of creating the window. The software renderer needs no GPU.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        engine_ = std::make_unique<QQmlEngine>();
        auto created = MainWindow::create(*engine_);
        ASSERT_TRUE(created.has_value()) << created.error();
        window_ = std::move(*created);
        view_ = window_->quick_window();
        view_->show();
        // Input sent before the window is exposed could be lost, so no test starts until it is on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_));
    }
    void TearDown() override {
        // The base tear-down runs while the engine still exists, because the window was created
        // from that engine; the engine goes last.
        ProductsDashboard::TearDown();
        engine_.reset();
    }

    // A look-up first lets the window lay out what changed: a panel or row just
    // made is placed at the next polish.
    QQuickItem* item(const char* name) {
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value;
        // the search goes on even when the layout did not settle.
        EXPECT_TRUE(testing::laid_out(view_)) << "the window's layout never settled";
        return find_item(view_->contentItem(), QString::fromLatin1(name));
    }
    // Clicks the middle of the item in scene coordinates: an unscaled 100 by 40 item at (20, 10)
    // is clicked at (70, 30). A missing item fails the test but ends only this helper, not the
    // test that called it.
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(view_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    std::unique_ptr<QQmlEngine> engine_;
    // Borrowed from window_, so it must not be used once that is gone.
    QQuickWindow* view_ = nullptr;
};

// The entry row is left empty, so the serial is generated: the largest stored number is 7, which
// makes WID-008.
TEST_F(ProductsPanelEndToEnd, AUnitAddedInThePanelIsASubIssueWithTheNextSerial) {
    client_->cards = {card("ann", "ann", "In Transit", {"Widget"})};
    add_product("p1", "Widget", 40);
    add_unit("p1", "WID-007");
    start_with_store();
    gh_creates_issue(51);

    quietly([&] {
        window_->raise_tab_clicked(3);
        click("product_tile_0");
    });
    ASSERT_TRUE(window_->get_product_detail_open());
    ASSERT_NE(item("product_detail_panel"), nullptr);
    ASSERT_NE(item("serial_unit_row_0"), nullptr);

    quietly([&] {
        click("add_unit_button_area");
        click("add_serial_unit_row");
        QTest::keyClick(view_, Qt::Key_Return);
        // The pending flag is cleared in the same UI callback that refills the unit rows, so once
        // this wait ends the panel can be checked without another one.
        ASSERT_TRUE(settle([&] { return !window_->get_unit_creation_pending(); }));
    });

    EXPECT_EQ(unit_serials(), (std::vector<std::string>{"WID-007", "WID-008"}));
    QQuickItem* row = item("serial_unit_row_1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QQuickItem*>("serial_unit_serial")->property("text").toString(), "WID-008");
    auto calls = gh_.normalized_arg_lists();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[0], unit_lookup_args());
    // Dropping the look-up moves the other calls down by one: index 0 is now the issue creation
    // and index 2 the sub-issue link.
    calls.erase(calls.begin());
    EXPECT_EQ(calls[0], (std::vector<std::string>{"issue", "create", "--repo", "Kestrova/ulvane-outgoing", "--title",
                                                  "Widget (WID-008)", "--label", "pv-product-unit", "--body-file",
                                                  "<file:par-velo-issue-body.txt>"}));
    // The link goes to the product's issue 40 and names the new issue by its database id 9051, not
    // by its number 51.
    EXPECT_EQ(calls[2], (std::vector<std::string>{"api", "repos/Kestrova/ulvane-outgoing/issues/40/sub_issues",
                                                  "--method", "POST", "-F", "sub_issue_id=9051"}));
    EXPECT_EQ((*store_->list_serial_instances("p1"))[1].github_issue_number, 51);
}

TEST_F(ProductsPanelEndToEnd, PictureFrameOpensTheImageDialogAndUploadsTheChosenFile) {
    add_product("p1", "Widget");
    start_with_store();
    ProductDetailServices services;
    services.locate_gh = [this] { return std::optional<GhRunner>(GhRunner(gh_.gh_path().string())); };
    register_product_detail_handlers(*window_, context_, services);  // the toolkit's own dialog
    // The answers describe a first upload: the branch exists, the image is not there yet (404),
    // and the PUT succeeds.
    gh_.set_rules(nlohmann::json::array({
        {{"has_substring", {"git/ref/heads/product-images"}}, {"stdout", "{}"}},
        {{"has_substring", {"?ref=product-images"}}, {"exit", 1}, {"stderr", "gh: Not Found (HTTP 404)"}},
        {{"has", {"PUT"}}, {"stdout", R"({"content":{"sha":"new"}})"}},
    }));
    const fs::path picked = dir_ / "picked.webp";
    std::ofstream(picked, std::ios::binary) << "RIFF";

    quietly([&] { window_->raise_upload_product_image_clicked("p1"); });
    QObject* dialog = nullptr;
    for (QObject* child : view_->findChildren<QObject*>()) {
        // The dialog itself, not the popup that draws it (which shows the same title).
        if (child->property("title").toString() == "Select product image" &&
            child->metaObject()->indexOfMethod("accept()") >= 0) {
            dialog = child;
        }
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("nameFilters").toStringList(),
              QStringList{"Images (*.jpg *.jpeg *.png *.webp)"});
    // The file is set before accept, since accepting is what hands the choice to the upload.
    dialog->setProperty("selectedFile", QUrl::fromLocalFile(QString::fromStdString(picked.string())));
    ASSERT_TRUE(QMetaObject::invokeMethod(dialog, "accept"));

    quietly([&] {
        // The product starts without an image URL, so its appearance in the store shows that the
        // upload has been recorded.
        ASSERT_TRUE(settle([&] { return (*store_->get_product("p1"))->image_url.has_value(); }));
    });
    const auto calls = gh_.calls();
    ASSERT_EQ(calls.size(), 3U);
    // The stored path is built from the product id and ends in .jpg although the picked file is a
    // .webp.
    EXPECT_EQ(calls[2].args[3], "repos/Kestrova/ulvane-outgoing/contents/images/p1.jpg");
    EXPECT_EQ(calls[2].body->find(R"("sha")"), std::string::npos);  // a first upload has no sha
}

}  // namespace
}  // namespace parvelo
