#include "tarn/TARNTimer.h"

#include <errno.h>
#include <limits.h>

#include "framework/Log.h"
#include "tarn/Clock.h"

const int64_t TARNTimer::NANOS_PER_SEC = 1000000000;

int TARNTimer::start(const long& seconds, const long& nanoseconds) {
  startTime_ = tarn::clock::monotonicNanos();
  TARN_LOG(0, "TARNTimer::start()");
  if (seconds < 0 || nanoseconds < 0) return EINVAL;
  expired_ = false;
  // A span beyond the 64-bit nanosecond range (some 292 years) is as good as never ending.
  const int64_t longest = (INT64_MAX - nanoseconds) / NANOS_PER_SEC;
  duration_ =
      seconds > longest ? INT64_MAX : static_cast<int64_t>(seconds) * NANOS_PER_SEC + nanoseconds;
  return 0;
}

bool TARNTimer::expired() {
  TARN_LOG(0, "TARNTimer::getExpired()");
  if (expired_) return true;
  expired_ = tarn::clock::monotonicNanos() - startTime_ >= duration_;
  return expired_;
}

timespec TARNTimer::timeLeft() {
  TARN_LOG(0, "TARNTimer::timeLeft()");
  if (expired_) return timespec{0, 0};
  int64_t elapsed = tarn::clock::monotonicNanos() - startTime_;
  if (elapsed >= duration_) return timespec{0, 0};
  int64_t remaining = duration_ - elapsed;
  return timespec{static_cast<time_t>(remaining / NANOS_PER_SEC),
                  static_cast<long>(remaining % NANOS_PER_SEC)};
}

void TARNTimer::sleep(const long& seconds, const long& nanoseconds) {
  if (seconds < 0) return;
  // nanosleep refuses a nanosecond count of a second or more; whole seconds in it are carried
  // over rather than the sleep being skipped.
  const long nanos = nanoseconds < 0 ? 0 : nanoseconds;
  const long carried = nanos / NANOS_PER_SEC;
  timespec request{seconds > LONG_MAX - carried ? LONG_MAX : seconds + carried,
                   nanos % NANOS_PER_SEC};
  timespec remaining{};
  while (tarn::clock::sleep(&request, &remaining) != 0) {
    if (errno != EINTR) return;
    request = remaining;
  }
}
