#pragma once
/** Counts the complaints of QAbstractItemModelTester, which arrive as
 *  warnings of its category, while an object of this type lives. */
#include <QtGlobal>

#include <string_view>

namespace parvelo::testing {

class ModelTestFailures {
public:
    ModelTestFailures() {
        count() = 0;
        previous() = qInstallMessageHandler(&ModelTestFailures::handle);
    }
    ~ModelTestFailures() { qInstallMessageHandler(previous()); }
    ModelTestFailures(const ModelTestFailures&) = delete;
    ModelTestFailures& operator=(const ModelTestFailures&) = delete;

    /** The complaints since this object was made. */
    [[nodiscard]] static int& count() {
        static int failures = 0;
        return failures;
    }

private:
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && context.category != nullptr && std::string_view(context.category) == "qt.modeltest") {
            ++count();
        }
        if (previous() != nullptr) previous()(type, context, message);
    }
};

}  // namespace parvelo::testing
