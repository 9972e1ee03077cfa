#pragma once
// The health status of every component of the platform that this chassis has, in the order
// of scanForAllComponents; a component that cannot be read is one of them, with the reason,
// and the scan goes on. A scan that takes more than a second may show a progress line
// meanwhile, for a person watching it at a terminal: how many locations are read of how many,
// and the one a long read waits for. The line is erased when the scan ends.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommandError.h"
#include "ComponentState.h"
#include "StatusReader.h"

namespace tarnstat {

class ChassisScan {
 public:
  // showProgress: whether the progress line may be shown (the caller knows the terminal).
  explicit ChassisScan(bool showProgress);
  // Reads through the caller's reader, which keeps what it learnt of each board (its power, a
  // section found busy) for the caller's other reads.
  ChassisScan(bool showProgress, StatusReader& reader);
  ~ChassisScan();
  ChassisScan(const ChassisScan&) = delete;
  ChassisScan& operator=(const ChassisScan&) = delete;

  // Throws CommandError when the scan cannot visit every location.
  std::vector<ComponentState> run();
  // The components whose location IDs begin with the given one and a slash, as run does.
  std::vector<ComponentState> runBelow(const std::string& locationId);

  // Whether both standard output (where the progress line is drawn) and standard error are
  // terminals.
  static bool onTerminal();

 private:
  static int count(char* locationId, void* total, void* below, void*, void*);
  static int visit(char* locationId, void* scan, void* below, void*, void*);
  void visitOne(const char* locationId);
  // The progress thread: waits a second for the scan, then redraws the line until it ends. A
  // thread of its own, because one read can be what takes long (a SEEPROM being retried).
  void watch();
  void endProgress();

  const bool showProgress_;
  StatusReader ownReader_;
  StatusReader& reader_;
  std::vector<ComponentState> found_;
  std::unique_ptr<CommandError> failure_;

  unsigned total_ = 0;  // locations of the scan, counted before it starts

  // Shared with the progress thread, under the mutex.
  std::mutex mutex_;
  std::condition_variable scanned_;
  bool done_ = false;
  unsigned read_ = 0;
  std::string reading_;  // the location being read, empty between reads
  std::chrono::steady_clock::time_point readSince_;
  std::thread progress_;
};

}  // namespace tarnstat
