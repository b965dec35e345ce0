// A request to stop, made by a signal (SIGINT, SIGTERM) or the Windows console's Ctrl-C while zorv
// waits on a peer. The handler only records it; HTTP exchanges in flight then end, and the code
// that installed the handler finishes what must be finished (a session's DELETE) before the
// process ends as the signal would have ended it.
#pragma once

#include <atomic>

namespace zorv::base {

namespace detail {
inline std::atomic<int> interrupt_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
}  // namespace detail

// The number of the signal that asked to stop, or 0.
inline int Interrupted() { return detail::interrupt_signal.load(std::memory_order_relaxed); }
// Safe in a signal handler.
inline void Interrupt(int signal) { detail::interrupt_signal.store(signal, std::memory_order_relaxed); }
inline void ClearInterrupt() { detail::interrupt_signal.store(0, std::memory_order_relaxed); }

}  // namespace zorv::base
