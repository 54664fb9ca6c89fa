#pragma once
// The real QML window in a test: a fresh engine and MainWindow for each case,
// every QML warning a failure, and the look-ups, clicks and keys the window
// tests share.
#include <QAccessible>
#include <QMessageLogContext>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/testing/qt_app.h"

namespace parvelo::testing {

// Which items a look-up by objectName may return.
enum class Only { any, visible };

inline void collect_named(QQuickItem* item, const QString& name, std::vector<QQuickItem*>& found,
                          Only only = Only::any) {
    if (item == nullptr) return;
    if (item->objectName() == name && (only == Only::any || item->isVisible())) found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect_named(child, name, found, only);
}

// Every item named `name` under `root` (itself included), depth first.
[[nodiscard]] inline std::vector<QQuickItem*> find_all(QQuickItem* root, const QString& name, Only only = Only::any) {
    std::vector<QQuickItem*> found;
    collect_named(root, name, found, only);
    return found;
}

// The first item named `name` under `root`, or null.
[[nodiscard]] inline QQuickItem* find_named(QQuickItem* root, const QString& name, Only only = Only::any) {
    const auto found = find_all(root, name, only);
    return found.empty() ? nullptr : found.front();
}

// `item` and every item under it, depth first.
inline void collect_all(QQuickItem* item, std::vector<QQuickItem*>& found) {
    found.push_back(item);
    for (QQuickItem* child : item->childItems()) collect_all(child, found);
}

// Where `item` sits in `other`'s coordinates.
[[nodiscard]] inline QPointF position_in(const QQuickItem* item, const QQuickItem* other) {
    return item->mapToItem(other, QPointF(0, 0));
}

[[nodiscard]] inline QPointF scene_centre(const QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

inline void click_centre(QQuickWindow* window, const QQuickItem* item) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scene_centre(item).toPoint());
}

// One key click per character, to whatever item has the keys.
inline void type_keys(QQuickWindow* window, std::string_view text) {
    for (const char c : text) QTest::keyClick(window, c);
}

// A card with what every tile shows: its id, which is also the recipient's
// name, and a shipment status.
[[nodiscard]] inline CardData card(const std::string& id) {
    CardData row;
    row.card_id = id;
    row.recipient_name = id;
    row.shipment_status = "In Transit";
    return row;
}

// `count` such cards, "card-0" onwards.
[[nodiscard]] inline std::vector<CardData> cards(int count) {
    std::vector<CardData> rows;
    for (int i = 0; i < count; ++i) rows.push_back(card("card-" + std::to_string(i)));
    return rows;
}

// The window's accessibility tree as an assistive tool walks it, depth first.
[[nodiscard]] inline std::vector<QAccessibleInterface*> accessible_tree(QQuickWindow* window) {
    std::vector<QAccessibleInterface*> nodes;
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(window)};
    while (!pending.empty()) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        nodes.push_back(node);
        for (int i = node->childCount() - 1; i >= 0; --i) pending.push_back(node->child(i));
    }
    return nodes;
}

// Warnings from QML files, kept from the message handler to the end of the
// case. Qt's handler is a plain function, so the record is process-wide.
inline std::vector<QString>& qml_warnings() {
    static std::vector<QString> warnings;
    return warnings;
}

inline void record_qml_warning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && message.contains(QLatin1String(".qml"))) {
        qml_warnings().push_back(message);
    }
}

class QmlWindowTest : public ::testing::Test {
protected:
    // `lookup` decides whether item() and all() see hidden items too.
    explicit QmlWindowTest(Only lookup = Only::any) : lookup_(lookup) {}

    void SetUp() override {
        qt_app();
        qml_warnings().clear();
        previous_handler_ = qInstallMessageHandler(record_qml_warning);
        engine_ = std::make_unique<QQmlEngine>();
        auto created = MainWindow::create(*engine_);
        ASSERT_TRUE(created.has_value()) << created.error();
        window_ = std::move(*created);
        view_ = window_->quick_window();
        ASSERT_NE(view_, nullptr);
    }

    void TearDown() override {
        window_.reset();
        engine_.reset();
        qInstallMessageHandler(previous_handler_);
        for (const auto& warning : qml_warnings()) ADD_FAILURE() << "QML warning: " << warning.toStdString();
    }

    void show_and_activate() {
        view_->show();
        view_->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view_));
    }

    // Every look-up first lets the window lay out what changed, so a position,
    // a size or a delegate read through it is the one the next frame shows.
    [[nodiscard]] std::vector<QQuickItem*> all(const QString& name) const {
        settle();
        return find_all(view_->contentItem(), name, lookup_);
    }
    [[nodiscard]] std::vector<QQuickItem*> all(const char* name) const { return all(QString::fromLatin1(name)); }
    [[nodiscard]] QQuickItem* item(const QString& name) const {
        settle();
        return find_named(view_->contentItem(), name, lookup_);
    }
    [[nodiscard]] QQuickItem* item(const char* name) const { return item(QString::fromLatin1(name)); }
    [[nodiscard]] bool present(const char* name) const { return item(name) != nullptr; }
    [[nodiscard]] QString text_of(const char* name) const {
        QQuickItem* found = item(name);
        return found != nullptr ? found->property("text").toString() : QStringLiteral("<absent>");
    }

    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        click_centre(view_, target);
    }
    void click(const char* name) {
        QQuickItem* target = item(name);
        ASSERT_NE(target, nullptr) << name;
        click_centre(view_, target);
    }
    void type(std::string_view text) { type_keys(view_, text); }
    void settle() const { EXPECT_TRUE(laid_out(view_)) << "the window's layout never settled"; }

    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<MainWindow> window_;
    QQuickWindow* view_ = nullptr;

private:
    Only lookup_;
    QtMessageHandler previous_handler_ = nullptr;
};

}  // namespace parvelo::testing
