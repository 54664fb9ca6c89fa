#pragma once
// Queued pushes to GitHub (issue bodies, titles, note comments), retried with
// back-off until they succeed or give up after fifteen failures.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace parvelo {

class SqliteStore;
class GhIssuesClient;

/** What one flush pass did. */
struct FlushReport {
    int flushed = 0;   ///< pushed and removed from the queue
    int failed = 0;    ///< tried and failed; their retry count went up
    int skipped = 0;   ///< not due yet, or given up
};

/** Seconds an edit waits after its `retry_count`-th failure: 120, 240, 480, then 900. */
[[nodiscard]] std::int64_t pending_edit_backoff_seconds(int retry_count);

/** Whether an edit with these values is tried at `now` (Unix seconds). */
[[nodiscard]] bool pending_edit_due(int retry_count, const std::optional<std::string>& last_attempted_at,
                                    std::int64_t now);

/** The members of an "UpdateCardTitle" ("title") or "UpdateCardBody" ("body") payload. */
struct CardEditPayload {
    std::int64_t issue_number = 0;
    std::string text;

    friend bool operator==(const CardEditPayload&, const CardEditPayload&) = default;
};

/** The members of a "SaveNote" payload; each may be absent (the flusher decides what that means). */
struct SaveNotePayload {
    std::optional<std::string> card_id;
    std::optional<std::string> content;
    std::optional<std::int64_t> issue_number;
    std::optional<std::int64_t> note_rowid;

    friend bool operator==(const SaveNotePayload&, const SaveNotePayload&) = default;
};

/** Reads the payload of an "UpdateCardTitle" or "UpdateCardBody" edit (`edit_type`). An integer
 *  counts only without fraction or exponent and within 64 bits. Errors: "Invalid payload JSON: {}",
 *  "{edit_type} payload missing issue_number", "{edit_type} payload missing title|body",
 *  "Unknown edit_type: {}". */
[[nodiscard]] std::expected<CardEditPayload, std::string> read_card_edit_payload(std::string_view edit_type,
                                                                                 std::string_view payload);

/** Reads a "SaveNote" payload; a member of the wrong kind reads as absent.
 *  The only error is "Invalid payload JSON: {}". */
[[nodiscard]] std::expected<SaveNotePayload, std::string> read_save_note_payload(std::string_view payload);

/**
 * Pushes the pending-edit queue of one store through one issues client. The
 * owner starts its thread once; `stop` ends the thread promptly, waiting only
 * for a push in flight (which the issues client's stop flag cuts off within a
 * few seconds). A push cut off by a stop leaves its edit queued as it was.
 * Destroying a started flusher stops it.
 */
class PendingEditFlusher {
public:
    static constexpr std::chrono::seconds default_interval{60};
    /// The thread's name; the OS sees its first 15 characters.
    static constexpr std::string_view thread_name = "pending-edit-flusher";

    /** `after_pass`, when set, runs on the flusher's thread after each of its
     *  passes, whatever the pass did: the window's count of waiting edits
     *  follows the queue from there. */
    PendingEditFlusher(std::shared_ptr<SqliteStore> store, std::shared_ptr<const GhIssuesClient> issues,
                       std::chrono::milliseconds interval = default_interval, std::function<void()> after_pass = {});
    ~PendingEditFlusher();
    PendingEditFlusher(const PendingEditFlusher&) = delete;
    PendingEditFlusher& operator=(const PendingEditFlusher&) = delete;

    /** One pass over the queue, oldest first. Fails only when the queue cannot be read. */
    [[nodiscard]] std::expected<FlushReport, std::string> flush_once(std::int64_t now);

    /** Starts the thread: sleep the interval, flush, repeat. With a predecessor (the
     *  flusher of a replaced client on the same queue), the first flush waits until
     *  the predecessor's thread has ended, so one edit is never pushed by both.
     *  Fails when the thread cannot be created. */
    [[nodiscard]] std::expected<void, std::string> start(std::shared_ptr<PendingEditFlusher> predecessor = nullptr);

    /** Asks the thread to end after the push under way; returns at once. */
    void request_stop();

    /** `request_stop`, then joins the thread. Safe to call twice or without start. */
    void stop();

    /** Blocks until the thread has ended (or was never started). */
    void wait_finished();

    /** Whether the thread was started and has not ended yet. */
    [[nodiscard]] bool running() const;

    /** Passes the thread has finished so far (for tests). */
    [[nodiscard]] std::uint64_t passes_run() const { return passes_run_.load(); }

private:
    void thread_main(std::shared_ptr<PendingEditFlusher> predecessor);
    void run_loop();

    std::shared_ptr<SqliteStore> store_;
    std::shared_ptr<const GhIssuesClient> issues_;
    std::chrono::milliseconds interval_;
    std::function<void()> after_pass_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_requested_ = false;
    bool finished_ = true;
    // `stop_requested_` for the flush pass, which reads it between edits without the lock.
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> passes_run_{0};
    std::thread thread_;
};

}  // namespace parvelo
