#pragma once
/** The one runner of a data client's short-lived background work: the
 *  dashboard's jobs (look-ups, writes, checks), the live client's note posts
 *  and the stopper of a client a newer one replaced.
 *
 *  Each piece of work runs once on a worker thread of its own, under a named
 *  `JobKind`, so a reader of a thread list or a log line knows what it is.
 *  The runner is owned by its data client and stops with it: `stop()` sets
 *  the runner's stop flag (and a job's `gh` runs watch the owner's flag,
 *  which the owner sets first), then joins every worker, so no worker
 *  outlives its client. A job cannot be killed; it ends at its next check of
 *  the flag, a `gh` run in flight is cut off within its stop grace, and an
 *  HTTPS transfer ends within its own time limit.
 *
 *  Any thread may call the runner. A worker that drops the last hold on the
 *  runner's owner (and so stops the runner from that worker) is not joined by
 *  itself: it is handed to the process's leftover workers
 *  (common/threads/leftover_workers.h). */
#include "app/sync/stop_flag.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace parvelo {

/** What a worker of the runner is doing. */
enum class JobKind {
    ClientBuild,           ///< the settings' new data client: database, `gh`
    SettingsCheck,         ///< the settings' Project URL and Shopify token checks
    PurposeOptionsFetch,   ///< the Project field "Purpose"'s options for a new client
    DiscordGuildLookup,    ///< the bot's first guild, for a configuration without one
    DiscordUsernameWrite,  ///< a card's Discord username: look-up, avatar, Project write
    DiscordDmOpen,         ///< the launcher of a Discord direct-message link
    RecipientWrite,        ///< a recipient field written back to the Project
    RecipientLink,         ///< a Project item linked to or made for a Shopify customer
    ProductWrite,          ///< a new catalogue product stored and pushed
    ProductImageUpload,    ///< a product image copied in and pushed
    ProductImageLookup,    ///< a Shopify product's image for the product lookup
    UnitWrite,             ///< serial units made for a product
    NotePost,              ///< a saved note posted to its card's issue
    Stopper,               ///< the threads of a replaced client, stopped and joined
};

/** The kind's name as thread lists and log lines show it, such as "note-post". */
[[nodiscard]] std::string_view job_kind_name(JobKind kind);

/** Every kind, in declaration order (for tests and the README's table). */
[[nodiscard]] std::span<const JobKind> all_job_kinds();

class JobRunner {
public:
    /** Jobs see `stop_requested()` once `owner_stop` is set or `stop()` ran;
     *  without an owner's flag only `stop()` counts. */
    explicit JobRunner(StopFlag owner_stop = nullptr);
    /** `stop()`. */
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    /** Runs `work` once on a new worker of `kind` and returns at once; true.
     *  After `stop()` the work is dropped unrun (nothing would join its
     *  worker); false. Ends the process with "failed to spawn thread" when no
     *  thread can be made, a broken invariant as at start-up. */
    [[nodiscard]] bool start(JobKind kind, std::function<void()> work);

    /** Whether the owner's flag or `stop()` asked the jobs to end. */
    [[nodiscard]] bool stop_requested() const;

    /** Asks every job to end and joins every worker, then refuses new work.
     *  Returns once the last worker (but the caller's own, when a worker
     *  calls it) has ended. Safe to call twice. */
    void stop();

    /** Workers started whose work has not returned yet. */
    [[nodiscard]] int running() const;
    [[nodiscard]] int running(JobKind kind) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace parvelo
