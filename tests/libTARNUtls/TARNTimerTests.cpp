#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <climits>
#include <string>
#include <thread>

#include "TestSupport.h"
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

  clock.advance(kSec / 4);
  left = timer.timeLeft();
  EXPECT_EQ(left.tv_sec, 1);
  EXPECT_EQ(left.tv_nsec, 750000000);
  EXPECT_FALSE(timer.expired());

  clock.advance(2 * kSec);
  left = timer.timeLeft();
  EXPECT_EQ(left.tv_sec, 0);
  EXPECT_EQ(left.tv_nsec, 0);
  EXPECT_TRUE(timer.expired());
}

TEST(TARNTimerTests, ExpiredStaysTrueUntilNextStart) {
  tarntest::FakeClock clock;
  TARNTimer timer;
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
  EXPECT_EQ(clock.sleeps(), 0);
  TARNTimer::sleep(0, -5);  // counts as zero nanoseconds
  EXPECT_EQ(clock.sleptNanos(), 0);
  TARNTimer::sleep(2, 0);
  EXPECT_EQ(clock.sleptNanos(), 2 * kSec);
}

void ignoreSignal(int) {}

TEST(TARNTimerTests, SleepLastsTheWholeTimeThroughSignals) {
  struct sigaction action {};
  action.sa_handler = ignoreSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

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

  int64_t slept = (end.tv_sec - begin.tv_sec) * kSec + (end.tv_nsec - begin.tv_nsec);
  EXPECT_GE(slept, kSec);
}

}  // namespace
