#pragma once
/** Work that waits on the network never runs on the UI thread. A handler
 *  copies what the work needs (texts, store and configuration handles), makes
 *  a `JobLink` and calls `start_job` on the UI thread; the worker runs once on
 *  a worker of the current data client's job runner (app/job_runner.h), under
 *  its `JobKind`, and reports back, where it reports at all, with one
 *  `post_to_ui` from that worker.
 *
 *  A job holds no UI object and reads no window property: the link carries
 *  only weak handles, which are upgraded on the UI thread when the result
 *  runs. The runner joins its jobs when its client stops; the jobs are also
 *  counted here so that a test can wait until each has posted its result. A
 *  result about a card is applied by the card id the job was started for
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

/** Runs `worker` once as a job of `kind` on the job runner of the context's
 *  current data client and returns at once. Without a data client (a context
 *  start-up has not given one yet) the job runs on the process's own runner,
 *  joined at exit. After the client stopped, the job does not run. Ends the
 *  process with "failed to spawn thread" when no thread can be made. */
void start_job(DashboardContext& context, JobKind kind, std::function<void()> worker);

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
