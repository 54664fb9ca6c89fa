#include "app/pending_edit_count.h"

#include <mutex>
#include <utility>

#include "common/log/log_line.h"
#include "service/db/sqlite_store.h"

namespace parvelo {
namespace {

// One for the process: a replaced client's last report and its successor's
// first count the same database, and must not overtake each other.
std::mutex reporting_mutex;

}  // namespace

PendingEditCountReporter::PendingEditCountReporter(std::shared_ptr<SqliteStore> store,
                                                   std::function<void(std::function<void()>)> post,
                                                   std::function<void(std::int64_t)> show)
    : store_(std::move(store)), post_(std::move(post)), show_(std::move(show)) {}

void PendingEditCountReporter::report() const {
    if (!store_ || !post_ || !show_) return;
    std::lock_guard lock(reporting_mutex);
    auto count = store_->count_pending_edits();
    if (!count) {
        log_line("[pending] Could not count the queued edits: " + count.error().debug_text());
        return;
    }
    post_([show = show_, count = *count] { show(count); });
}

}  // namespace parvelo
