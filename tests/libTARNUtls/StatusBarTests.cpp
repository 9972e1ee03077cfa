#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CaptureFd.h"
#include "ProcessSignals.h"
#include "tarn/Clock.h"
#include "tarn/StatusBar.h"

namespace {

using namespace std::chrono_literals;

// A sleep seam that holds every sleeper until the test lets it go, one sleep at a time, so
// that each tick of the display thread can be looked at. freeRun() lets every sleep pass.
class StepClock {
 public:
  StepClock() {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
    released_ = 0;
    freeRun_ = false;
    hooks_ = tarn::clock::Hooks{tarn::clock::realHooks().realtime,
                                tarn::clock::realHooks().monotonicNanos, sleep};
    previous_ = tarn::clock::setHooks(&hooks_);
  }
  ~StepClock() {
    freeRun();
    tarn::clock::setHooks(previous_);
  }
  StepClock(const StepClock&) = delete;
  StepClock& operator=(const StepClock&) = delete;

  // Waits until count sleeps have begun; false after 20 s (a loaded machine, not a timing).
  bool waitForSleeps(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return requests_.size() >= count; });
  }
  // Lets the oldest held sleep end.
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  void freeRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    freeRun_ = true;
    changed_.notify_all();
  }
  std::vector<timespec> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  static int sleep(const timespec* request, timespec*) {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t mine = requests_.size();
    requests_.push_back(*request);
    changed_.notify_all();
    changed_.wait(lock, [&] { return freeRun_ || released_ > mine; });
    return 0;
  }

  static std::mutex mutex_;
  static std::condition_variable changed_;
  static std::vector<timespec> requests_;
  static size_t released_;
  static bool freeRun_;
  tarn::clock::Hooks hooks_{};
  const tarn::clock::Hooks* previous_ = nullptr;
};

std::mutex StepClock::mutex_;
std::condition_variable StepClock::changed_;
std::vector<timespec> StepClock::requests_;
size_t StepClock::released_ = 0;
bool StepClock::freeRun_ = false;

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class StatusBarTests : public ::testing::Test {
 protected:
  StatusBarTests() : capture_(1), bar(std::make_unique<StatusBar>()) {}
  ~StatusBarTests() override {
    clock.freeRun();  // the display thread may be held in a pause
    bar.reset();
    if (HasFailure()) fprintf(stderr, "standard output was: \"%s\"\n", output().c_str());
  }

  std::string output() const { return capture_.text(); }
  // Waits until the display thread has done its n-th tick (it then sleeps the mark pause).
  std::string afterTick(size_t n) {
    EXPECT_TRUE(clock.waitForSleeps(n));
    return output();
  }

  StepClock clock;
  tarntest::CaptureFd capture_;

 protected:
  std::unique_ptr<StatusBar> bar;
};

TEST_F(StatusBarTests, DefaultsWriteADotEveryTwoSecondsForEver) {
  unsigned length = 99, pause = 99, startPause = 99;
  std::string mark = "x", message = "x";
  bool running = true, displayed = true;
  EXPECT_EQ(bar->getLength(length), 0);
  EXPECT_EQ(bar->getPause(pause), 0);
  EXPECT_EQ(bar->getStartPause(startPause), 0);
  EXPECT_EQ(bar->getMark(mark), 0);
  EXPECT_EQ(bar->getStartMsg(message), 0);
  EXPECT_EQ(bar->isRunning(running), 0);
  EXPECT_EQ(bar->barDisplayed(displayed), 0);
  EXPECT_EQ(length, StatusBar::INFINITE_LENGTH);
  EXPECT_EQ(pause, 2u);
  EXPECT_EQ(startPause, 0u);
  EXPECT_EQ(mark, ".");
  EXPECT_EQ(message, "");
  EXPECT_FALSE(running);
  EXPECT_FALSE(displayed);

  ASSERT_EQ(bar->start(), 0);
  for (size_t tick = 1; tick <= 6; ++tick) {
    SCOPED_TRACE(tick);
    EXPECT_EQ(afterTick(tick), std::string(tick, '.'));
    clock.release();
  }
  for (const timespec& request : clock.requests()) EXPECT_TRUE(request == (timespec{2, 0}));
}

TEST_F(StatusBarTests, LengthThreeErasesEveryFourthTick) {
  ASSERT_EQ(bar->setLength(3), 0);
  ASSERT_EQ(bar->setPause(1), 0);
  const std::string erase = "\b\b\b   \b\b\b";
  const std::string expected[] = {
      ".",
      "..",
      "...",
      "..." + erase,
      "..." + erase + ".",
      "..." + erase + "..",
      "..." + erase + "...",
      "..." + erase + "..." + erase,
  };
  ASSERT_EQ(bar->start(), 0);
  size_t tick = 0;
  for (const std::string& text : expected) {
    SCOPED_TRACE(++tick);
    EXPECT_EQ(afterTick(tick), text);
    clock.release();
  }
  for (const timespec& request : clock.requests()) EXPECT_TRUE(request == (timespec{1, 0}));
}

TEST_F(StatusBarTests, WideMarkIsErasedByItsWidth) {
  ASSERT_EQ(bar->setLength(2), 0);
  ASSERT_EQ(bar->setMark("<>"), 0);
  ASSERT_EQ(bar->start(), 0);
  for (size_t tick = 1; tick < 3; ++tick) {
    afterTick(tick);
    clock.release();
  }
  EXPECT_EQ(afterTick(3), "<><>\b\b\b\b    \b\b\b\b");
}

// The marks are erased by the columns they take, never into the start message: a bullet is one
// column in three bytes of UTF-8.
TEST_F(StatusBarTests, MarkIsErasedByItsColumnsNotItsBytes) {
  struct Locale {
    Locale() : previous(setlocale(LC_CTYPE, nullptr)) {}
    ~Locale() { setlocale(LC_CTYPE, previous.c_str()); }
    std::string previous;
  } restore;
  if (setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no UTF-8 locale";
  const std::string bullet = "\xe2\x80\xa2";
  ASSERT_EQ(bar->setLength(2), 0);
  ASSERT_EQ(bar->setMark(bullet), 0);
  ASSERT_EQ(bar->setStartMsg("Working "), 0);
  ASSERT_EQ(bar->start(), 0);
  for (size_t tick = 1; tick < 3; ++tick) {
    afterTick(tick);
    clock.release();
  }
  EXPECT_EQ(afterTick(3), "Working " + bullet + bullet + "\b\b  \b\b");
}

TEST_F(StatusBarTests, StartMessageFollowsTheStartPauseThenTheFirstMark) {
  ASSERT_EQ(bar->setStartMsg("Working"), 0);
  ASSERT_EQ(bar->setStartPause(1), 0);
  ASSERT_EQ(bar->start(), 0);
  EXPECT_EQ(afterTick(1), "");  // held in the start pause: nothing written yet
  EXPECT_TRUE(clock.requests()[0] == (timespec{1, 0}));
  clock.release();
  EXPECT_EQ(afterTick(2), "Working.");
  EXPECT_TRUE(clock.requests()[1] == (timespec{2, 0}));
}

TEST_F(StatusBarTests, StopThenStartShowsTheMessageAgain) {
  ASSERT_EQ(bar->setStartMsg("Go"), 0);
  ASSERT_EQ(bar->start(), 0);
  EXPECT_EQ(afterTick(1), "Go.");
  bool flag = false;
  EXPECT_EQ(bar->barDisplayed(flag), 0);
  EXPECT_TRUE(flag);

  ASSERT_EQ(bar->stop(), 0);
  EXPECT_EQ(bar->isRunning(flag), 0);
  EXPECT_FALSE(flag);
  ASSERT_EQ(bar->start(), 0);
  // The display thread is still in its pause: nothing shown since this start.
  EXPECT_EQ(bar->barDisplayed(flag), 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(bar->isRunning(flag), 0);
  EXPECT_TRUE(flag);

  clock.release();
  EXPECT_EQ(afterTick(2), "Go.Go.");
  EXPECT_EQ(bar->barDisplayed(flag), 0);
  EXPECT_TRUE(flag);
}

TEST_F(StatusBarTests, StoppedBarWritesNothingUntilStartedAgain) {
  ASSERT_EQ(bar->start(), 0);
  EXPECT_EQ(afterTick(1), ".");
  ASSERT_EQ(bar->stop(), 0);
  clock.release();
  // The thread now waits for a start; give it a moment to (wrongly) write more.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(output(), ".");
  EXPECT_EQ(clock.requests().size(), 1u);
  ASSERT_EQ(bar->start(), 0);
  EXPECT_EQ(afterTick(2), "..");
}

TEST_F(StatusBarTests, RepeatedStartAndStopOfANeverStartedBar) {
  bool running = true;
  EXPECT_EQ(bar->stop(), 0);
  EXPECT_EQ(bar->isRunning(running), 0);
  EXPECT_FALSE(running);
  EXPECT_EQ(bar->start(), 0);
  EXPECT_EQ(bar->start(), 0);  // already running: changes nothing
  EXPECT_EQ(bar->isRunning(running), 0);
  EXPECT_TRUE(running);
  EXPECT_EQ(afterTick(1), ".");
  clock.release();
  EXPECT_EQ(afterTick(2), "..");  // one display thread, one mark per tick
}

TEST_F(StatusBarTests, BarNeverStartedIsDestroyedQuietly) {
  bar.reset();
  EXPECT_EQ(output(), "");
  EXPECT_TRUE(clock.requests().empty());
}

// Signals sent to the process belong to its own threads: while the test's thread holds them
// back they wait, though the display thread goes on ticking, and then they run in the test's.
TEST_F(StatusBarTests, SignalsToTheProcessRunInItsOwnThreadsOnly) {
  tarntest::ProcessSignalHandlers handlers;
  ASSERT_EQ(bar->start(), 0);
  ASSERT_TRUE(clock.waitForSleeps(1));
  {
    tarntest::BlockTermAndInt blocked;
    for (int signo : tarntest::ProcessSignalHandlers::kSignals) kill(getpid(), signo);
    clock.release();
    ASSERT_TRUE(clock.waitForSleeps(2));  // the display thread has run a tick since
    EXPECT_EQ(handlers.count(), 0);
  }
  const std::vector<tarntest::ProcessSignalHandlers::Run> runs = handlers.runs();
  ASSERT_EQ(runs.size(), tarntest::ProcessSignalHandlers::kSignals.size());
  for (const auto& run : runs) EXPECT_TRUE(pthread_equal(run.thread, pthread_self()));
}

TEST_F(StatusBarTests, SettersRoundTrip) {
  EXPECT_EQ(bar->setLength(7), 0);
  EXPECT_EQ(bar->setPause(5), 0);
  EXPECT_EQ(bar->setStartPause(3), 0);
  EXPECT_EQ(bar->setMark("#"), 0);
  EXPECT_EQ(bar->setStartMsg("Copying"), 0);
  unsigned length = 0, pause = 0, startPause = 0;
  std::string mark, message;
  bar->getLength(length);
  bar->getPause(pause);
  bar->getStartPause(startPause);
  bar->getMark(mark);
  bar->getStartMsg(message);
  EXPECT_EQ(length, 7u);
  EXPECT_EQ(pause, 5u);
  EXPECT_EQ(startPause, 3u);
  EXPECT_EQ(mark, "#");
  EXPECT_EQ(message, "Copying");
}

}  // namespace
