#pragma once
// The one QGuiApplication of a UI test binary, made on first use and kept to
// the end of the process (Qt allows one per process, and tests share it).
#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMetaObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>
#include <QtQuickTest/quicktest.h>

#include <memory>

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
// just return), so waiting is done here and the result asserted by gtest. The
// limit is only reached when the condition never holds: a loaded machine may
// take seconds for what an idle one does at once.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition, int timeout_ms = 10000) {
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

// Runs the event loop until a timer started now with `interval_ms` has fired.
// Qt fires due timers in the order of their deadlines, so every timer due
// before it has fired by then: how a test waits to see that a timer did NOT
// end something, without guessing how long a loaded machine takes.
[[nodiscard]] inline bool timers_due_within_have_fired(int interval_ms) {
    QTimer probe;
    probe.setSingleShot(true);
    probe.setTimerType(Qt::PreciseTimer);
    bool fired = false;
    QObject::connect(&probe, &QTimer::timeout, [&fired] { fired = true; });
    probe.start(interval_ms);
    return eventually([&fired] { return fired; }, interval_ms + 10000);
}

// Runs the event loop until a closure posted now has run: whatever was posted
// to the UI thread before it (results, posts of other threads) has run too.
[[nodiscard]] inline bool posted_events_have_run() {
    // Shared: on a time-out the closure may still run after this returns.
    const auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        qApp, [ran] { *ran = true; }, Qt::QueuedConnection);
    return eventually([&ran] { return *ran; });
}

// Waits until the window has laid out what changed: every polish asked for
// (layouts, positioners, views placing their delegates) has run. A window
// that is not on screen never polishes, so there is nothing to wait for.
[[nodiscard]] inline bool laid_out(const QQuickWindow* window) {
    if (window == nullptr || !window->isExposed()) return true;
    return QQuickTest::qWaitForPolish(window, 10000);
}

}  // namespace parvelo::testing
