#include "app/dashboard/background_job.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/status_toast.h"
#include "app/ui/main_window.h"

#include <atomic>
#include <utility>

namespace parvelo {
namespace {

std::atomic<int> running_jobs{0};

// Jobs of a context without a data client have no client to own them; this
// runner is joined when the process ends.
JobRunner& unowned_jobs() {
    static JobRunner runner;
    return runner;
}

}  // namespace

JobLink job_link(DashboardContext& context) {
    JobLink link;
    if (usable_window(context.window)) link.poster = context.window->poster();
    link.context = context.weak_from_this();
    return link;
}

void start_job(DashboardContext& context, JobKind kind, std::function<void()> worker) {
    const auto current = context.current_client();
    JobRunner& runner = current->client ? current->client->jobs() : unowned_jobs();
    // Counted before the worker exists, so no moment shows a started job as none.
    running_jobs.fetch_add(1);
    const bool started = runner.start(kind, [worker = std::move(worker)] {
        worker();
        running_jobs.fetch_sub(1);
    });
    if (!started) running_jobs.fetch_sub(1);
}

int jobs_running() { return running_jobs.load(); }

void post_to_ui(const JobLink& link, std::function<void(DashboardContext&)> result) {
    (void)link.poster.post([context = link.context, result = std::move(result)](MainWindow&) {
        if (auto shared = context.lock()) result(*shared);
    });
}

void post_card_result(const JobLink& link, std::string card_id, std::function<void(CardData&)> apply) {
    post_to_ui(link, [card_id = std::move(card_id), apply = std::move(apply)](DashboardContext& context) {
        if (edit_cards(context, card_id, apply) == 0) return;
        if (usable_window(context.window)) apply_filters(context);
    });
}

}  // namespace parvelo
