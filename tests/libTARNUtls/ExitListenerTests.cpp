#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ProcessSignals.h"
#include "TestSupport.h"
#include "tarn/ExitListener.h"

namespace {

using namespace std::chrono_literals;
using tarntest::BlockTermAndInt;
using tarntest::ProcessSignalHandlers;

// A child process that lives until end() closes its pipe (or the object goes).
class Child {
 public:
  Child() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      // Only its own read end: write ends of other children's pipes would keep those alive.
      dup2(ends[0], 0);
      close_range(3, ~0U, 0);
      char c;
      while (read(0, &c, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ends[0]);
    writeEnd_ = ends[1];
  }
  ~Child() { reap(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  long pid() const { return pid_; }
  void end() {
    if (writeEnd_ >= 0) close(writeEnd_);
    writeEnd_ = -1;
  }
  // Waits until the child has ended, leaving it a zombie (it still has its process ID).
  void waitEnded() {
    end();
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void reap() {
    end();
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int writeEnd_ = -1;
};

enum class Event { exited, ended };

struct Record {
  Event event;
  void* arg;
  bool operator==(const Record& o) const { return event == o.event && arg == o.arg; }
};

// What the callbacks saw; kept apart from the listener so that it outlives it.
class Recorder {
 public:
  void add(Event e, void* arg) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back({e, arg});
    changed_.notify_all();
  }
  // Waits (at most 20 s, for a loaded machine) until count records are there.
  bool waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return records_.size() >= count; });
  }
  std::vector<Record> records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Record> records_;
};

class Listener : public ExitListener {
 public:
  explicit Listener(Recorder& recorder, bool stopInDestructor = true)
      : recorder_(recorder), stopInDestructor_(stopInDestructor) {}
  ~Listener() override {
    if (stopInDestructor_) stopAllListeners();
  }
  void processExited(void* arg) override { recorder_.add(Event::exited, arg); }
  void listenerEnded(void* arg) override { recorder_.add(Event::ended, arg); }

 private:
  Recorder& recorder_;
  bool stopInDestructor_;
};

template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

class ExitListenerTests : public ::testing::Test {
 protected:
  Recorder recorder;
  int tag = 0;
  void* arg = &tag;
};

TEST_F(ExitListenerTests, EndedProcessCallsBackOnceEachInOrder) {
  Listener listener(recorder);
  Child child;
  ASSERT_EQ(listener.startListener(child.pid(), arg), 0);
  EXPECT_EQ(listener.checkListener(child.pid()), 0);
  child.end();
  ASSERT_TRUE(recorder.waitFor(2));
  EXPECT_EQ(listener.checkListener(child.pid()), ESRCH);
  listener.stopAllListeners();  // every listener thread has finished: no more callbacks
  EXPECT_EQ(recorder.records(), (std::vector<Record>{{Event::exited, arg}, {Event::ended, arg}}));
}

TEST_F(ExitListenerTests, SecondStartForTheSamePidStartsNothing) {
  Listener listener(recorder);
  Child child;
  ASSERT_EQ(listener.startListener(child.pid(), arg), 0);
  EXPECT_EQ(listener.startListener(child.pid(), nullptr), EALREADY);
  EXPECT_EQ(listener.stopListener(child.pid()), 0);
  listener.stopAllListeners();
  EXPECT_EQ(recorder.records(), (std::vector<Record>{{Event::ended, arg}}));
}

TEST_F(ExitListenerTests, UnknownProcessesAndPids) {
  Child gone;
  const long gonePid = gone.pid();
  gone.reap();
  Child alive;
  Listener listener(recorder);
  tarntest::LogCapture log;
  for (const long pid : {gonePid, 0L, -5L, 1L << 40}) {
    SCOPED_TRACE(pid);
    EXPECT_EQ(listener.startListener(pid, arg), ESRCH);
    EXPECT_EQ(listener.checkListener(pid), ESRCH);
    EXPECT_EQ(listener.stopListener(pid), ESRCH);
  }
  EXPECT_TRUE(log.records().empty());
  EXPECT_EQ(listener.stopListener(alive.pid()), ESRCH);  // alive but not watched
  EXPECT_TRUE(recorder.records().empty());
}

TEST_F(ExitListenerTests, StopListenerReturnsOnceTheListenerHasGone) {
  Listener listener(recorder);
  Child child;
  ASSERT_EQ(listener.startListener(child.pid(), arg), 0);
  ASSERT_EQ(listener.stopListener(child.pid()), 0);
  EXPECT_EQ(listener.checkListener(child.pid()), ESRCH);
  EXPECT_EQ(recorder.records(), (std::vector<Record>{{Event::ended, arg}}));

  child.waitEnded();  // nobody listens any more
  EXPECT_EQ(listener.stopListener(child.pid()), ESRCH);
  EXPECT_EQ(recorder.records(), (std::vector<Record>{{Event::ended, arg}}));
}

TEST_F(ExitListenerTests, RecheckWhileTheProcessLivesKeepsListening) {
  Listener listener(recorder);
  Child child;
  ASSERT_EQ(listener.startListener(child.pid(), arg), 0);
  {
    tarntest::LogCapture log;
    listener.forceListenerRecheck();
    EXPECT_TRUE(eventually([&] { return log.contains("interrupted, no fstat error"); }));
  }
  EXPECT_EQ(listener.checkListener(child.pid()), 0);
  EXPECT_TRUE(recorder.records().empty());

  child.waitEnded();
  listener.forceListenerRecheck();
  ASSERT_TRUE(recorder.waitFor(2));
  EXPECT_EQ(listener.checkListener(child.pid()), ESRCH);
  listener.stopAllListeners();
  EXPECT_EQ(recorder.records(), (std::vector<Record>{{Event::exited, arg}, {Event::ended, arg}}));
}

// The process has already ended when its listener starts: the listener sees that at once,
// while startListener still holds the list, and must still add and remove exactly one entry.
TEST_F(ExitListenerTests, ProcessEndedBeforeTheListenerStarts) {
  Listener listener(recorder);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    Child child;
    child.waitEnded();
    ASSERT_EQ(listener.startListener(child.pid(), arg), 0);
    ASSERT_TRUE(recorder.waitFor(2 * (round + 1)));
    EXPECT_EQ(listener.checkListener(child.pid()), ESRCH);
  }
  listener.stopAllListeners();
  const std::vector<Record> records = recorder.records();
  ASSERT_EQ(records.size(), 20u);
  for (size_t i = 0; i < records.size(); i += 2) {
    EXPECT_EQ(records[i], (Record{Event::exited, arg}));
    EXPECT_EQ(records[i + 1], (Record{Event::ended, arg}));
  }
}

TEST_F(ExitListenerTests, StopAllListenersEndsEveryListener) {
  Listener listener(recorder);
  std::vector<std::unique_ptr<Child>> children;
  int args[3];
  for (int& a : args) {
    children.push_back(std::make_unique<Child>());
    ASSERT_EQ(listener.startListener(children.back()->pid(), &a), 0);
  }
  listener.stopAllListeners();
  for (const auto& child : children) EXPECT_EQ(listener.checkListener(child->pid()), ESRCH);
  const std::vector<Record> records = recorder.records();
  ASSERT_EQ(records.size(), 3u);
  for (const Record& r : records) EXPECT_EQ(r.event, Event::ended);
}

// The derived class does not stop its listeners: the base destructor cancels them, waits for
// their clean-up and makes no callback on the half-destroyed object.
TEST_F(ExitListenerTests, DestroyingWithListenersRunning) {
  std::vector<std::unique_ptr<Child>> children;
  {
    Listener listener(recorder, false);
    for (int i = 0; i < 3; ++i) {
      children.push_back(std::make_unique<Child>());
      ASSERT_EQ(listener.startListener(children.back()->pid(), arg), 0);
    }
  }
  EXPECT_TRUE(recorder.records().empty());
}

// Several threads starting, rechecking and stopping listeners of their own processes at once.
TEST_F(ExitListenerTests, ConcurrentUse) {
  Listener listener(recorder);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        Child child;
        EXPECT_EQ(listener.startListener(child.pid(), arg), 0);
        listener.forceListenerRecheck();
        if (i % 2 == 0) {
          EXPECT_EQ(listener.stopListener(child.pid()), 0);
        } else {
          child.waitEnded();
          EXPECT_TRUE(eventually([&] { return listener.checkListener(child.pid()) == ESRCH; }));
        }
      }
    });
  for (std::thread& t : threads) t.join();
  listener.stopAllListeners();
  const std::vector<Record> records = recorder.records();
  size_t ended = 0;
  for (const Record& r : records) ended += r.event == Event::ended ? 1 : 0;
  EXPECT_EQ(ended, 20u);
}

size_t recheckLogs(const tarntest::LogCapture& log) {
  const std::vector<fw::LogRecord> records = log.records();
  return static_cast<size_t>(std::count_if(records.begin(), records.end(), [](const auto& r) {
    return r.text.find("interrupted, no fstat error") != std::string::npos;
  }));
}

// Signals sent to this process belong to its own threads: a listener thread must never run the
// process's handlers, so a thread that holds them blocked defers them until it lets them in, and
// then runs them itself. Meanwhile the listeners keep waiting.
TEST_F(ExitListenerTests, SignalsToTheProcessRunInItsOwnThreadsOnly) {
  ProcessSignalHandlers handlers;
  Listener listener(recorder);
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < 4; ++i) {
    children.push_back(std::make_unique<Child>());
    ASSERT_EQ(listener.startListener(children.back()->pid(), arg), 0);
  }
  {
    BlockTermAndInt blocked;
    tarntest::LogCapture log;
    kill(getpid(), SIGTERM);
    kill(getpid(), SIGINT);
    // Every listener comes back from its wait at least once: one that could take the signals
    // has run a handler by then.
    listener.forceListenerRecheck();
    ASSERT_TRUE(eventually([&] { return recheckLogs(log) >= children.size(); }));
    EXPECT_EQ(handlers.count(), 0);
  }
  const std::vector<ProcessSignalHandlers::Run> runs = handlers.runs();
  ASSERT_EQ(runs.size(), 2u);
  std::vector<int> signals;
  for (const auto& run : runs) {
    EXPECT_TRUE(pthread_equal(run.thread, pthread_self()));
    signals.push_back(run.signo);
  }
  std::sort(signals.begin(), signals.end());
  EXPECT_EQ(signals, (std::vector<int>{SIGINT, SIGTERM}));

  for (const auto& child : children) EXPECT_EQ(listener.checkListener(child->pid()), 0);
  EXPECT_TRUE(recorder.records().empty());
  for (const auto& child : children) child->end();
  ASSERT_TRUE(recorder.waitFor(2 * children.size()));
  for (const auto& child : children) EXPECT_EQ(listener.checkListener(child->pid()), ESRCH);
}

// A stream of SIGTERM and SIGINT interrupts the thread that starts and stops listeners, in
// every wait it makes; each listener still reports its process's end as it happens, its
// callbacks in order, and each signal's handler runs.
TEST_F(ExitListenerTests, StartAndStopUnderAStreamOfSignals) {
  ProcessSignalHandlers handlers;
  Listener listener(recorder);
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    BlockTermAndInt blocked;  // so that they reach the test's thread
    while (!stop) {
      for (int signo : ProcessSignalHandlers::kSignals) kill(getpid(), signo);
      std::this_thread::sleep_for(100us);
    }
  });
  constexpr int kRounds = 20;
  int args[kRounds];
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE(i);
    Child child;
    ASSERT_EQ(listener.startListener(child.pid(), &args[i]), 0);
    if (i % 2 == 0) {
      EXPECT_EQ(listener.stopListener(child.pid()), 0);
      EXPECT_EQ(recorder.records().back(), (Record{Event::ended, &args[i]}));
    } else {
      child.end();
      ASSERT_TRUE(eventually([&] { return listener.checkListener(child.pid()) == ESRCH; }));
    }
  }
  stop = true;
  sender.join();
  listener.stopAllListeners();

  std::vector<Record> expected;
  for (int i = 0; i < kRounds; ++i) {
    if (i % 2 != 0) expected.push_back({Event::exited, &args[i]});
    expected.push_back({Event::ended, &args[i]});
  }
  EXPECT_EQ(recorder.records(), expected);
  std::vector<int> seen;
  for (const auto& run : handlers.runs()) seen.push_back(run.signo);
  for (int signo : ProcessSignalHandlers::kSignals)
    EXPECT_NE(std::find(seen.begin(), seen.end(), signo), seen.end()) << signo;
}

// Watched processes ended by SIGTERM or SIGINT: each listener calls back once, process end
// first, however the signals interleave.
TEST_F(ExitListenerTests, WatchedProcessesEndedBySignals) {
  Listener listener(recorder);
  constexpr int kChildren = 6;
  std::vector<std::unique_ptr<Child>> children;
  int args[kChildren];
  for (int i = 0; i < kChildren; ++i) {
    children.push_back(std::make_unique<Child>());
    ASSERT_EQ(listener.startListener(children.back()->pid(), &args[i]), 0);
  }
  for (int i = 0; i < kChildren; ++i)
    kill(static_cast<pid_t>(children[i]->pid()), i % 2 == 0 ? SIGTERM : SIGINT);
  ASSERT_TRUE(recorder.waitFor(2 * kChildren));
  listener.stopAllListeners();
  const std::vector<Record> records = recorder.records();
  ASSERT_EQ(records.size(), 2u * kChildren);
  for (int i = 0; i < kChildren; ++i) {
    SCOPED_TRACE(i);
    auto exited = std::find(records.begin(), records.end(), Record{Event::exited, &args[i]});
    auto ended = std::find(records.begin(), records.end(), Record{Event::ended, &args[i]});
    ASSERT_NE(exited, records.end());
    ASSERT_NE(ended, records.end());
    EXPECT_LT(exited, ended);
    EXPECT_EQ(std::count(records.begin(), records.end(), *exited), 1);
    EXPECT_EQ(std::count(records.begin(), records.end(), *ended), 1);
  }
}

}  // namespace
