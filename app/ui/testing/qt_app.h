#pragma once
// The one QGuiApplication of a UI test binary, made on first use and kept to
// the end of the process (Qt allows one per process, and tests share it).
#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

namespace parvelo::testing {

inline QGuiApplication& qt_app() {
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
        }
        // Software rendering: no GPU or GL context needed on test machines.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        static int argc = 1;
        static char name[] = "parvelo_ui_test";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// QTRY_* and QVERIFY report to QtTest, not to GoogleTest (a failure would
// just return), so waiting is done here and the result asserted by gtest.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition, int timeout_ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout_ms) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

}  // namespace parvelo::testing
