/*
 * Checks the timer's countdown and its sleep. The countdown tests move a fake clock by hand, so
 * they take no real time and can compare exact values. The sleep tests use the fake clock, then a
 * strict sleep hook that records each request, and finally the real clock with a signal arriving
 * midway.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "tarn/Clock.h"
#include "tarn/TARNTimer.h"

namespace {

constexpr int64_t kSec = 1000000000;

TEST(TARNTimerTests, StartExpiredAndTimeLeftFollowTheClock) {
  tarntest::FakeClock clock;
  TARNTimer timer;
  ASSERT_EQ(timer.start(2, 0), 0);
  EXPECT_FALSE(timer.expired());
  timespec left = timer.timeLeft();
  EXPECT_EQ(left.tv_sec, 2);
  EXPECT_EQ(left.tv_nsec, 0);

  // 2 s less 0.25 s leaves 1 s and 750000000 ns, so the remainder has to borrow from the seconds.
  clock.advance(kSec / 4);
  left = timer.timeLeft();
  EXPECT_EQ(left.tv_sec, 1);
  EXPECT_EQ(left.tv_nsec, 750000000);
  EXPECT_FALSE(timer.expired());

  // Now 2.25 s have passed on a 2 s timer: the time left stops at zero and does not go negative.
  clock.advance(2 * kSec);
  left = timer.timeLeft();
  EXPECT_EQ(left.tv_sec, 0);
  EXPECT_EQ(left.tv_nsec, 0);
  EXPECT_TRUE(timer.expired());
}

TEST(TARNTimerTests, ExpiredStaysTrueUntilNextStart) {
  tarntest::FakeClock clock;
  TARNTimer timer;
  // A span of zero has expired as soon as it starts.
  ASSERT_EQ(timer.start(0, 0), 0);
  EXPECT_TRUE(timer.expired());
  clock.advance(-10 * kSec);  // even if the clock could go back, the answer stays
  EXPECT_TRUE(timer.expired());
  ASSERT_EQ(timer.start(5, 0), 0);
  EXPECT_FALSE(timer.expired());
}

TEST(TARNTimerTests, NegativeStartIsRefusedAndKeepsState) {
  tarntest::FakeClock clock;
  TARNTimer timer;
  ASSERT_EQ(timer.start(0, 0), 0);
  ASSERT_TRUE(timer.expired());
  // A refused start must not arm the timer: had either call taken effect, the expired state
  // checked below could have been lost.
  EXPECT_EQ(timer.start(-1, 0), EINVAL);
  EXPECT_EQ(timer.start(1, -1), EINVAL);
  EXPECT_TRUE(timer.expired());
}

// Spans too long for 64-bit nanoseconds must not wrap round into a span already elapsed.
TEST(TARNTimerTests, HugeSpansNeverExpire) {
  tarntest::FakeClock clock;
  struct Case {
    long seconds;
    long nanoseconds;
  };
  // LONG_MAX nanoseconds alone is about 9223372036 s, so after the 1000 s advance more than
  // 9000000000 s must still remain. The other two rows exceed 64-bit nanoseconds and have to be
  // capped.
  constexpr Case kCases[] = {{LONG_MAX, 0}, {0, LONG_MAX}, {LONG_MAX, LONG_MAX}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
    TARNTimer timer;
    ASSERT_EQ(timer.start(c.seconds, c.nanoseconds), 0);
    clock.advance(1000 * kSec);
    EXPECT_FALSE(timer.expired());
    EXPECT_GT(timer.timeLeft().tv_sec, 9000000000L);
  }
}

TEST(TARNTimerTests, NeverStartedTimerIsExpired) {
  TARNTimer timer;
  EXPECT_TRUE(timer.expired());
}

TEST(TARNTimerTests, SleepWithNegativeArgumentsReturnsAtOnce) {
  tarntest::FakeClock clock;
  TARNTimer::sleep(-1, 500);
  // Negative seconds return before the sleep hook is reached, whatever the nanoseconds say.
  EXPECT_EQ(clock.sleeps(), 0);
  TARNTimer::sleep(0, -5);  // counts as zero nanoseconds
  EXPECT_EQ(clock.sleptNanos(), 0);
  TARNTimer::sleep(2, 0);
  EXPECT_EQ(clock.sleptNanos(), 2 * kSec);
}

// A sleep seam that, like nanosleep, refuses a nanosecond count outside 0..999999999.
std::vector<timespec> sleepRequests;
int strictSleep(const timespec* request, timespec*) {
  if (request->tv_nsec < 0 || request->tv_nsec >= kSec) {
    errno = EINVAL;
    return -1;
  }
  sleepRequests.push_back(*request);
  return 0;
}

TEST(TARNTimerTests, SleepCarriesWholeSecondsOutOfTheNanoseconds) {
  // Only the sleep hook is replaced; both clock readings remain the real ones.
  const tarn::clock::Hooks strict{tarn::clock::realHooks().realtime,
                                tarn::clock::realHooks().monotonicNanos, strictSleep};
  const tarn::clock::Hooks* previous = tarn::clock::setHooks(&strict);
  struct Case {
    long seconds;
    long nanoseconds;
    time_t wantSeconds;
    long wantNanoseconds;
  };
  // 1500000000 ns becomes 1 s and 500000000 ns, while 999999999 ns is still within range and
  // carries nothing. In the last row the carried second would overflow, so the seconds stay at
  // LONG_MAX.
  constexpr Case kCases[] = {
      {0, 1500000000, 1, 500000000},
      {2, 999999999, 2, 999999999},
      {1, 3 * kSec, 4, 0},
      {LONG_MAX, kSec, LONG_MAX, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s " + std::to_string(c.nanoseconds) + " ns");
    sleepRequests.clear();
    TARNTimer::sleep(c.seconds, c.nanoseconds);
    ASSERT_EQ(sleepRequests.size(), 1u);
    EXPECT_EQ(sleepRequests[0].tv_sec, c.wantSeconds);
    EXPECT_EQ(sleepRequests[0].tv_nsec, c.wantNanoseconds);
  }
  tarn::clock::setHooks(previous);
}

// An empty handler is needed: by default SIGUSR1 ends the process, and an ignored signal would not
// interrupt the sleep.
void ignoreSignal(int) {}

TEST(TARNTimerTests, SleepLastsTheWholeTimeThroughSignals) {
  struct sigaction action {};
  action.sa_handler = ignoreSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  // Taken here so that the helper thread signals this thread in particular, half a second into its
  // one-second sleep.
  pthread_t sleeper = pthread_self();
  std::thread interrupter([sleeper] {
    timespec half{0, 500000000};
    nanosleep(&half, nullptr);
    pthread_kill(sleeper, SIGUSR1);
  });
  timespec begin{};
  clock_gettime(CLOCK_MONOTONIC, &begin);
  TARNTimer::sleep(1, 0);
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  interrupter.join();
  sigaction(SIGUSR1, &old, nullptr);

  // The nanosecond difference may be negative, as from 10.9 s to 11.95 s by way of 12.0 s, but the
  // sum is still right.
  int64_t slept = (end.tv_sec - begin.tv_sec) * kSec + (end.tv_nsec - begin.tv_nsec);
  EXPECT_GE(slept, kSec);
}

}  // namespace
