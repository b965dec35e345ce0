// A request to stop, made by a signal (SIGINT, SIGTERM) or the Windows console's Ctrl-C while zorv
// waits on a peer or writes a result. The handler only records it; HTTP exchanges in flight then
// end, output stops, and the work returns the request as an error (InterruptedError) through every
// layer, each finishing what must be finished (a session's DELETE) on the way. Only the top level
// acts on it: nothing is printed, and the process ends as the signal would have ended it.
#pragma once

#include <atomic>
#include <memory>

#include "base/error.h"

namespace zorv::base {

namespace detail {
inline std::atomic<int> interrupt_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
}  // namespace detail

// The number of the signal that asked to stop, or 0.
inline int Interrupted() { return detail::interrupt_signal.load(std::memory_order_relaxed); }
// Safe in a signal handler.
inline void Interrupt(int signal) { detail::interrupt_signal.store(signal, std::memory_order_relaxed); }

// Carried by the error of work that a request to stop ended.
struct Interruption : ErrorPayload {
  explicit Interruption(int signal) : signal(signal) {}
  int signal;
};

// The error that reports work stopped by `signal`: not a failure to show, but an end to pass up.
inline Error InterruptedError(int signal) { return Error("interrupted", std::make_shared<const Interruption>(signal)); }

// The signal that stopped the work `error` reports, or 0 when the work failed otherwise.
inline int InterruptionOf(const Error& error) {
  const Interruption* i = error.Find<Interruption>();
  return i == nullptr ? 0 : i->signal;
}

}  // namespace zorv::base
