#pragma once
// Measures a time span against the monotonic clock, and sleeps through signals.

#include <time.h>

#include <cstdint>

class TARNTimer {
 public:
  static const int64_t NANOS_PER_SEC;

  TARNTimer() = default;
  ~TARNTimer() = default;

  // 0, or EINVAL for a negative argument (the start time is taken all the same).
  int start(const long& seconds, const long& nanoseconds);
  // Whether the span has elapsed; once true, true until the next successful start.
  bool expired();
  // The time still to go, {0, 0} once elapsed.
  timespec timeLeft();
  // Sleeps the whole time even when signals interrupt; negative seconds do not sleep.
  static void sleep(const long& seconds, const long& nanoseconds);

 private:
  bool expired_ = false;
  int64_t duration_ = -1;
  int64_t startTime_ = 0;
};
