#pragma once
// The one place that says what time it is and that sleeps. Both are real by default; a test
// may install its own hooks to let time pass without waiting. Production code calls these and
// never asks whether it runs under a test.

#include <time.h>

#include <cstdint>

namespace tarn::clock {

struct Hooks {
  timespec (*realtime)();                                      // wall-clock time
  int64_t (*monotonicNanos)();                                 // a monotonic clock, nanoseconds
  int (*sleep)(const timespec* request, timespec* remaining);  // as nanosleep
};

timespec realtimeNow();
int64_t monotonicNanos();
// As nanosleep(2): 0, or -1 with errno (EINTR leaves the time still to sleep in remaining).
int sleep(const timespec* request, timespec* remaining);

// Installs hooks for the whole process; null restores the real clock. Returns the previous.
const Hooks* setHooks(const Hooks* hooks);
// The real clock, for hooks that want to defer to it.
const Hooks& realHooks();

}  // namespace tarn::clock
