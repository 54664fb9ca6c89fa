#pragma once
/** Work that waits on the network never runs on the UI thread. A handler
 *  copies what the work needs (texts, store and configuration handles), makes
 *  a `JobLink` and calls `start_job`; the worker runs once on its own thread
 *  and reports back, where it reports at all, with one `post_to_ui`.
 *
 *  A job holds no UI object and reads no window property: the link carries
 *  only weak handles, which are upgraded on the UI thread when the result
 *  runs. Jobs are not named, joined or cancelled; they are counted only so
 *  that a test can wait until each has posted its result. A result about a
 *  card is applied by the card id the job was started for
 *  (`post_card_result`), never to the row index the handler was given. */
#include "app/dashboard/dashboard_context.h"
#include "app/ui/ui_poster.h"

#include <functional>
#include <memory>
#include <string>

namespace parvelo {

/** The weak way back from a job to its window and dashboard. */
struct JobLink {
    UiPoster poster;
    std::weak_ptr<DashboardContext> context;
};

/** The link of a context owned by a shared pointer, on the UI thread. A
 *  context without a window or not shared gives a link that drops every post. */
[[nodiscard]] JobLink job_link(DashboardContext& context);

/** Runs `worker` once on a new detached thread and returns at once. Ends the
 *  process with "failed to spawn thread" when no thread can be made. */
void start_job(std::function<void()> worker);

/** Jobs started whose worker has not returned yet. A worker posts before it
 *  returns, so at none every job's result is queued for the UI thread. */
[[nodiscard]] int jobs_running();

/** Queues `result` for the UI thread, where it runs once with the context
 *  while both the window and the context still exist, and is dropped
 *  otherwise. May be called from any thread. */
void post_to_ui(const JobLink& link, std::function<void(DashboardContext&)> result);

/** Posts `apply` for the card `card_id`: on the UI thread it runs on every
 *  `all_cards` entry with that id, then the filters run again. When no entry
 *  has the id any more (the card went with a sync), nothing changes. */
void post_card_result(const JobLink& link, std::string card_id, std::function<void(CardData&)> apply);

}  // namespace parvelo
