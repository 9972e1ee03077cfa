/*
 * Routes every time query and sleep through one atomic pointer to a table of functions, which
 * starts at the real clock's table.
 */
#include "tarn/Clock.h"

#include <atomic>

namespace tarn::clock {

namespace {

timespec realRealtime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

int64_t realMonotonic() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int realSleep(const timespec* request, timespec* remaining) {
  return nanosleep(request, remaining);
}

constexpr Hooks kReal{realRealtime, realMonotonic, realSleep};
std::atomic<const Hooks*> current{&kReal};

}  // namespace

timespec realtimeNow() { return current.load(std::memory_order_acquire)->realtime(); }
int64_t monotonicNanos() { return current.load(std::memory_order_acquire)->monotonicNanos(); }
int sleep(const timespec* request, timespec* remaining) {
  return current.load(std::memory_order_acquire)->sleep(request, remaining);
}

const Hooks* setHooks(const Hooks* hooks) {
  // Only the pointer is kept, so the table must outlive its use by any thread.
  const Hooks* previous = current.exchange(hooks ? hooks : &kReal, std::memory_order_acq_rel);
  // The real table is returned as null, so passing the result back to setHooks restores what was
  // there.
  return previous == &kReal ? nullptr : previous;
}

const Hooks& realHooks() { return kReal; }

}  // namespace tarn::clock
