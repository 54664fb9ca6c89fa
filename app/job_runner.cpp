#include "app/job_runner.h"

#include "common/fatal/exit_fatal.h"
#include "common/threads/leftover_workers.h"

#include <pthread.h>

#include <array>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace parvelo {
namespace {

constexpr std::array kinds{
    JobKind::ClientBuild,         JobKind::SettingsCheck,      JobKind::PurposeOptionsFetch,
    JobKind::DiscordGuildLookup,  JobKind::DiscordUsernameWrite, JobKind::DiscordDmOpen,
    JobKind::RecipientWrite,      JobKind::RecipientLink,      JobKind::ProductWrite,
    JobKind::ProductImageUpload,  JobKind::ProductImageLookup, JobKind::UnitWrite,
    JobKind::NotePost,            JobKind::Stopper,
};

}  // namespace

struct JobRunner::State {
    struct Worker {
        JobKind kind;
        std::thread thread;
        /** Set under `mutex` once the work and its captures are gone. */
        std::shared_ptr<bool> done;
    };

    explicit State(StopFlag owner) : owner_stop(std::move(owner)) {}

    /** Joins `workers` (none of them still listed); the caller's own is left over. */
    static void join(std::vector<Worker>& workers) {
        for (auto& worker : workers) {
            if (!worker.thread.joinable()) continue;
            if (worker.thread.get_id() == std::this_thread::get_id()) {
                hand_to_leftover_workers(std::move(worker.thread));
            } else {
                worker.thread.join();
            }
        }
    }

    /** Takes the workers whose work has ended, under `mutex`. */
    std::vector<Worker> take_finished() {
        std::vector<Worker> finished;
        for (auto it = workers.begin(); it != workers.end();) {
            if (*it->done) {
                finished.push_back(std::move(*it));
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
        return finished;
    }

    const StopFlag owner_stop;
    std::atomic<bool> stopped{false};
    mutable std::mutex mutex;
    bool refusing = false;
    std::vector<Worker> workers;
    std::array<int, kinds.size()> running{};
};

std::string_view job_kind_name(JobKind kind) {
    switch (kind) {
        case JobKind::ClientBuild: return "client-build";
        case JobKind::SettingsCheck: return "settings-check";
        case JobKind::PurposeOptionsFetch: return "purpose-fetch";
        case JobKind::DiscordGuildLookup: return "discord-guild";
        case JobKind::DiscordUsernameWrite: return "discord-user";
        case JobKind::DiscordDmOpen: return "discord-dm";
        case JobKind::RecipientWrite: return "recipient-write";
        case JobKind::RecipientLink: return "recipient-link";
        case JobKind::ProductWrite: return "product-write";
        case JobKind::ProductImageUpload: return "image-upload";
        case JobKind::ProductImageLookup: return "image-lookup";
        case JobKind::UnitWrite: return "unit-write";
        case JobKind::NotePost: return "note-post";
        case JobKind::Stopper: return "stopper";
    }
    return "job";
}

std::span<const JobKind> all_job_kinds() { return kinds; }

JobRunner::JobRunner(StopFlag owner_stop) : state_(std::make_shared<State>(std::move(owner_stop))) {}

JobRunner::~JobRunner() { stop(); }

bool JobRunner::start(JobKind kind, std::function<void()> work) {
    std::vector<State::Worker> finished;
    {
        std::lock_guard lock(state_->mutex);
        finished = state_->take_finished();
        if (!state_->refusing) {
            auto done = std::make_shared<bool>(false);
            const auto slot = static_cast<std::size_t>(kind);
            // Counted before the thread exists, so no moment shows a started job as none.
            ++state_->running[slot];
            try {
                // The lock is held while the thread is made: the worker's last
                // step takes it, so it never marks a slot not yet listed.
                std::thread thread([state = state_, kind, slot, done, work = std::move(work)]() mutable {
                    // Linux keeps 15 characters of a thread's name.
                    const std::string name(job_kind_name(kind).substr(0, 15));
                    pthread_setname_np(pthread_self(), name.c_str());
                    work();
                    // The captures go here, before the worker counts as done: a
                    // joiner then finds nothing of the job left to destroy.
                    work = nullptr;
                    std::lock_guard end(state->mutex);
                    --state->running[slot];
                    *done = true;
                });
                state_->workers.push_back(State::Worker{kind, std::move(thread), std::move(done)});
            } catch (const std::system_error&) {
                exit_fatal("failed to spawn thread");
            }
            work = nullptr;
        }
    }
    State::join(finished);
    // Work refused after `stop()` is dropped here, outside the lock: its
    // captures may hold the last share of another client.
    const bool refused = static_cast<bool>(work);
    work = nullptr;
    return !refused;
}

bool JobRunner::stop_requested() const { return state_->stopped.load() || parvelo::stop_requested(state_->owner_stop); }

void JobRunner::stop() {
    state_->stopped.store(true);
    std::vector<State::Worker> workers;
    {
        std::lock_guard lock(state_->mutex);
        state_->refusing = true;
        workers = std::move(state_->workers);
        state_->workers.clear();
    }
    State::join(workers);
    join_leftover_workers();
}

int JobRunner::running() const {
    std::lock_guard lock(state_->mutex);
    int total = 0;
    for (const int count : state_->running) total += count;
    return total;
}

int JobRunner::running(JobKind kind) const {
    std::lock_guard lock(state_->mutex);
    return state_->running[static_cast<std::size_t>(kind)];
}

}  // namespace parvelo
