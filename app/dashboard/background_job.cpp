#include "app/dashboard/background_job.h"

#include "app/dashboard/card_edits.h"
#include "app/dashboard/card_list.h"
#include "app/dashboard/status_toast.h"
#include "app/startup.h"
#include "app/ui/main_window.h"

#include <system_error>
#include <thread>
#include <utility>

namespace parvelo {

JobLink job_link(DashboardContext& context) {
    JobLink link;
    if (usable_window(context.window)) link.poster = context.window->poster();
    link.context = context.weak_from_this();
    return link;
}

void start_job(std::function<void()> worker) {
    try {
        std::thread(std::move(worker)).detach();
    } catch (const std::system_error&) {
        exit_fatal("failed to spawn thread");
    }
}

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
