/*
 * Keeps injected faults in a text file shared between processes, one line per operation with its
 * error number and the times it is still to occur. Changes read the list, edit it and write it
 * back under one file lock, so that concurrent updates are not lost. A caller asking for a fault
 * first passes a cheap in-process check, which spares it the lock and the file while none are set.
 */
#include "sim/FaultFile.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <sstream>

#include "sim/ChangeCounter.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "sim/DurableFile.h"
#include "sim/FileLock.h"
#include "tarn/Clock.h"

namespace sim {

namespace {

std::string lockPath() { return Chassis::directory() + "/faults.lock"; }

// A file that cannot be read counts as no faults, and a line that does not parse or has no
// positive count is skipped. Fields are split at white space, so an operation name must not
// contain any.
std::vector<PendingFault> readFaults(const std::string& path) {
  std::vector<PendingFault> faults;
  std::string text;
  if (!readWholeFile(path, text)) return faults;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    PendingFault fault{};
    long long remaining = 0;
    if (fields >> fault.operation >> fault.error >> remaining && remaining > 0) {
      fault.remaining = static_cast<unsigned>(remaining);
      faults.push_back(fault);
    }
  }
  return faults;
}

void writeFaults(const std::string& path, const std::vector<PendingFault>& faults) {
  if (!faults.empty()) {
    std::string text;
    for (const PendingFault& f : faults)
      text +=
          f.operation + " " + std::to_string(f.error) + " " + std::to_string(f.remaining) + "\n";
    replaceFileDurably(path, text);
    return;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    throw ChassisError("cannot remove " + path + ": " + strerror(errno));
  // replaceFileDurably announces its own change, but a removal has to be announced here.
  announceChange();
}

// Whether a fault file may exist: asked of the file system only when the change counter has
// moved since it was last found absent, or after a second.
bool mayHaveFaults(uint64_t count) {
  constexpr int64_t kRecheckNanos = 1000000000;
  static std::mutex mutex;
  static bool absent = false;
  static uint64_t absentCount = 0;
  static int64_t absentAt = 0;
  const int64_t now = tarn::clock::monotonicNanos();
  std::lock_guard<std::mutex> hold(mutex);
  if (absent && (count == absentCount || onlyOwnImageChanges(absentCount, count)) &&
      now - absentAt < kRecheckNanos) {
    // The counter value moves forward but absentAt stays, so the second still runs from the last
    // real look at the file system.
    absentCount = count;
    return false;
  }
  FileIdentity file;
  absent = FileIdentity::ofPath(Chassis::faultPath(), FileIdentity::Times::left, file) != 0;
  absentCount = count;
  absentAt = now;
  return !absent;
}

}  // namespace

// Replaces an earlier fault for the same operation instead of adding to it; a count of 0 just
// removes it.
void setFault(const std::string& operation, int error, unsigned count) {
  FileLock lock(lockPath());
  const std::string path = Chassis::faultPath();
  std::vector<PendingFault> faults = readFaults(path);
  std::vector<PendingFault> kept;
  for (const PendingFault& f : faults)
    if (f.operation != operation) kept.push_back(f);
  if (count > 0) kept.push_back({operation, error, count});
  writeFaults(path, kept);
}

void clearFaults() {
  FileLock lock(lockPath());
  writeFaults(Chassis::faultPath(), {});
}

std::vector<PendingFault> pendingFaults() { return readFaults(Chassis::faultPath()); }

bool takeFault(const char* operation, uint64_t count, int& error) {
  if (!mayHaveFaults(count)) return false;
  const std::string path = Chassis::faultPath();
  try {
    // The list is read under the lock, so two processes cannot both take the last occurrence.
    FileLock lock(lockPath());
    std::vector<PendingFault> faults = readFaults(path);
    for (size_t i = 0; i < faults.size(); ++i) {
      if (faults[i].operation != operation) continue;
      error = faults[i].error;
      // With 2 remaining, the first call stores 1 and the second drops the entry; dropping the
      // last entry removes the file.
      if (--faults[i].remaining == 0) faults.erase(faults.begin() + static_cast<long>(i));
      writeFaults(path, faults);
      return true;
    }
  } catch (const ChassisError&) {
    // A fault file that cannot be handled injects nothing; the call goes on as usual.
  }
  return false;
}

}  // namespace sim
