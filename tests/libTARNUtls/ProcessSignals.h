#pragma once
// Signals sent to the whole process, for the tests of the threads the library makes: which
// thread ran the process's handlers, and a thread that holds them back meanwhile.

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace tarntest {

// The process's own handlers of SIGTERM and SIGINT for one test: which signal ran in which
// thread, in the order they ran.
class ProcessSignalHandlers {
 public:
  struct Run {
    int signo;
    pthread_t thread;
  };

  ProcessSignalHandlers() {
    runs_ = 0;
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &previous_[i]);
  }
  ~ProcessSignalHandlers() {
    for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  ProcessSignalHandlers(const ProcessSignalHandlers&) = delete;
  ProcessSignalHandlers& operator=(const ProcessSignalHandlers&) = delete;

  std::vector<Run> runs() const {
    const int n = std::min(runs_.load(), kMaxRuns);
    return std::vector<Run>(log_, log_ + n);
  }
  int count() const { return runs_; }

  static constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};

 private:
  static constexpr int kMaxRuns = 4096;
  static void record(int signo) {
    const int n = runs_.fetch_add(1);
    if (n < kMaxRuns) log_[n] = Run{signo, pthread_self()};
  }
  static inline std::atomic<int> runs_{0};
  static inline Run log_[kMaxRuns];
  struct sigaction previous_[kSignals.size()];
};

// Blocks SIGTERM and SIGINT in the calling thread while it lives.
class BlockTermAndInt {
 public:
  BlockTermAndInt() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : ProcessSignalHandlers::kSignals) sigaddset(&set, signo);
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~BlockTermAndInt() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockTermAndInt(const BlockTermAndInt&) = delete;
  BlockTermAndInt& operator=(const BlockTermAndInt&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace tarntest
