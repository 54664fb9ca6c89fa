#pragma once
// The dashboard handlers driven through the MainWindow facade (offscreen, no
// view): a window, a scripted data client, manual timers and clocks, and a
// context built over them the way start-up builds it.
#include "app/dashboard/dashboard_handlers.h"

#include "app/dashboard/background_job.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/status_toast.h"
#include "app/dashboard/sync_results.h"
#include "app/sync/recipient_field_writes.h"
#include "app/ui/main_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace parvelo::testing_support {

namespace fs = std::filesystem;
using namespace std::chrono;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "dashboard_handlers_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};

// One Qt application for each test program that includes this fixture.
[[maybe_unused]] inline auto* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

/** Runs the event loop, where the jobs post their results, until `done`
 *  holds or `limit_ms` has passed; whether it held at the end. */
template <typename Condition>
bool settle(Condition done, int limit_ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limit_ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

/** Runs the event loop until every background job has ended and the results
 *  it posted have run, without starting another: from then on no job changes
 *  the window, so a test may check what did not happen. */
[[nodiscard]] inline bool jobs_settled(int limit_ms = 15000) {
    return settle(
        [] {
            if (jobs_running() != 0) return false;
            QCoreApplication::processEvents();
            return jobs_running() == 0;
        },
        limit_ms);
}

/** The data client as the handlers see it: fixed cards, scripted request results. */
class FakeClient : public DataClient {
public:
    std::vector<CardSnapshot> cards;
    std::expected<void, std::string> sync_result;
    int sync_requests = 0;
    int resync_requests = 0;
    /** False: a client without a sync thread, as the offline one. */
    bool passes = true;

    std::vector<CardSnapshot> list_cards() const override { return cards; }
    bool runs_sync_passes() const override { return passes; }
    std::expected<void, std::string> request_sync() override {
        ++sync_requests;
        return sync_result;
    }
    std::expected<void, std::string> request_resync() override {
        ++resync_requests;
        return sync_result;
    }
    std::expected<std::string, EditError> create_item(const std::string&, const std::string&,
                                                      const std::optional<std::string>&,
                                                      const std::optional<std::string>&) override {
        return std::unexpected(EditError{.kind = EditError::Kind::Failed, .text = "not used"});
    }
    std::vector<std::string> deactivated_items;
    std::expected<void, EditError> deactivate_item(const std::string& item_id) override {
        deactivated_items.push_back(item_id);
        return {};
    }
    std::expected<void, EditError> update_item_field(const std::string&, const std::string&) override { return {}; }
    struct NoteWrite {
        std::string card_id;
        std::string content;
        friend bool operator==(const NoteWrite&, const NoteWrite&) = default;
    };
    std::vector<NoteWrite> note_writes;
    std::expected<void, EditError> note_result;
    std::expected<void, EditError> add_note(const std::string& card_id, const std::string& content) override {
        note_writes.push_back({card_id, content});
        return note_result;
    }
    std::vector<CatalogItem> search_items(const std::string&) const override { return {}; }
    std::optional<RecipientDetail> recipient_detail(const std::string&) const override { return std::nullopt; }

    struct ProductWrite {
        std::string card_id;
        std::vector<std::string> product_names;
        std::vector<ProductRef> product_refs;
        friend bool operator==(const ProductWrite&, const ProductWrite&) = default;
    };
    std::vector<ProductWrite> product_writes;
    std::expected<void, std::string> product_write_result;
    std::expected<void, std::string> set_card_products(const std::string& card_id,
                                                       const std::vector<std::string>& product_names,
                                                       const std::vector<ProductRef>& product_refs) override {
        product_writes.push_back({card_id, product_names, product_refs});
        return product_write_result;
    }

    // Recipient picker: the offered recipients, and each assignment asked for
    // (card id, recipient key), answered with `assign_result` when it is set
    // and with the recipient key otherwise.
    std::vector<RecipientOption> options;
    std::vector<std::pair<std::string, std::string>> assignments;
    std::optional<std::expected<std::string, std::string>> assign_result;
    std::vector<RecipientOption> recipient_options() const override { return options; }
    std::expected<std::string, std::string> assign_card_recipient(const std::string& card_id,
                                                                  const std::string& recipient_key) override {
        assignments.emplace_back(card_id, recipient_key);
        if (assign_result) return *assign_result;
        return recipient_key;
    }

    // Where the recipient saves are recorded, as the live client keeps them.
    std::shared_ptr<RecipientFieldWrites> field_writes = std::make_shared<RecipientFieldWrites>();
    std::shared_ptr<RecipientFieldWrites> recipient_field_writes() const override { return field_writes; }
};

/** Timers fired by the test, in the order they were started. The toast's
 *  timer is one of them: a toast replaces its pending hide. */
struct ManualTimers {
    struct Pending {
        QPointer<MainWindow> window;
        milliseconds delay;
        std::function<void(MainWindow&)> work;
        bool toast = false;
    };
    std::vector<Pending> pending;

    TimerStarter starter() {
        return [this](QPointer<MainWindow> window, milliseconds delay, std::function<void(MainWindow&)> work) {
            pending.push_back({window, delay, std::move(work)});
        };
    }
    TimerStarter toast_timer() {
        return [this](QPointer<MainWindow> window, milliseconds delay, std::function<void(MainWindow&)> work) {
            std::erase_if(pending, [](const Pending& timer) { return timer.toast; });
            pending.push_back({window, delay, std::move(work), true});
        };
    }
    void fire_all() {
        auto due = std::exchange(pending, {});
        for (auto& timer : due) {
            if (timer.window) timer.work(*timer.window);
        }
    }
};

inline CardSnapshot card(std::string id, std::string name, std::string status, std::vector<std::string> products = {},
                  std::optional<std::string> purpose = std::nullopt) {
    CardSnapshot snapshot;
    snapshot.card_id = std::move(id);
    snapshot.recipient_name = std::move(name);
    snapshot.shipment_status = std::move(status);
    snapshot.product_names = std::move(products);
    snapshot.purpose = std::move(purpose);
    return snapshot;
}

class Dashboard : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "dashboard-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        archive_path_ = dir_ / "par-velo" / "archive_store.json";
        client_ = std::make_shared<FakeClient>();
    }
    void TearDown() override {
        context_.reset();
        window_.reset();
        fs::remove_all(dir_);
    }

    /** Builds the context over the client's cards (and `store`, when given)
     *  and runs the start-up fill. */
    void start(std::shared_ptr<SqliteStore> store = nullptr) {
        context_ = make_dashboard_context(*window_, client_, std::move(store), AppConfig{"shop", "", "node", {}, {}, {}},
                                          archive_path_);
        context_->start_timer = timers_.starter();
        context_->toast_timer = timers_.toast_timer();
        context_->wall_clock = [this] { return now_; };
        context_->monotonic_clock = [this] { return monotonic_; };
        testing::internal::CaptureStderr();
        initial_fill(*context_);
        register_dashboard_handlers(*window_, context_);
        log_ = testing::internal::GetCapturedStderr();
    }

    [[nodiscard]] std::vector<std::string> shown_ids() const {
        std::vector<std::string> ids;
        for (const auto& row : window_->get_cards()) ids.push_back(row.card_id);
        return ids;
    }
    [[nodiscard]] int row_of(const std::string& card_id) const {
        const auto& rows = window_->get_cards();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].card_id == card_id) return static_cast<int>(i);
        }
        return -1;
    }
    [[nodiscard]] std::string archive_file() const {
        std::ifstream in(archive_path_);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Silences the handlers' diagnostic lines while `action` runs and returns them.
    template <typename Action>
    std::string quietly(Action action) {
        testing::internal::CaptureStderr();
        action();
        return testing::internal::GetCapturedStderr();
    }

    fs::path dir_;
    fs::path archive_path_;
    std::shared_ptr<FakeClient> client_;
    std::unique_ptr<MainWindow> window_ = std::make_unique<MainWindow>();
    std::shared_ptr<DashboardContext> context_;
    ManualTimers timers_;
    system_clock::time_point now_ = system_clock::time_point(seconds(1'734'180'000));
    DashboardState::Clock::time_point monotonic_ = DashboardState::Clock::now();
    std::string log_;
};

}  // namespace parvelo::testing_support
