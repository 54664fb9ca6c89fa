#pragma once
/** Threads whose owner was stopped from the thread itself (its last share
 *  dropped there): a thread cannot join itself, so it is handed here and
 *  joined by the next stop on another thread, or when the process ends, so
 *  none is detached.
 *
 *  Any thread may call both functions. */
#include <thread>

namespace parvelo {

/** Keeps `worker`, which must be the calling thread, until it can be joined. */
void hand_to_leftover_workers(std::thread worker);

/** Joins every handed thread but the caller's own. */
void join_leftover_workers();

}  // namespace parvelo
