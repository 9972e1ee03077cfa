#pragma once
// An advisory lock on a lock file, shared by every process of the controller and by the threads
// of one process alike: each holder opens the file on its own, and two openings exclude each
// other (flock semantics), so one FileLock serves both. The lock goes with the object, and with
// the process if it dies, so a crashed holder never leaves it taken.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tarn/UniqueFd.h"

namespace tarn {

class FileLock {
 public:
  enum class Mode { Exclusive, Shared };

  // How long lockWithinBound waits for another holder before it gives up. Long enough for any
  // change of the system to finish, short enough that a holder stopped in the middle of one (or
  // one that hangs) holds nobody up for good.
  static constexpr int kWaitBoundSeconds = 10;
  // Sets the bound of every later lockWithinBound of the process, in nanoseconds: a test's seam,
  // so that giving up can be seen without waiting for it; 0 restores kWaitBoundSeconds. Returns
  // the bound before.
  static int64_t setWaitBound(int64_t nanos);

  FileLock() = default;
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  // Opens (creating it with mode 0644 when missing; a symbolic link is refused) and locks path,
  // waiting as long as another holder keeps it. 0, or the error number of what failed.
  int lock(const std::string& path, Mode mode = Mode::Exclusive);
  // Locks the lock file opened as fd, waiting at most the bound while another opening holds it.
  // 0; EWOULDBLOCK when the bound passed first (busyHolder() then says who held it); or the
  // error number of what failed.
  int lockWithinBound(UniqueFd fd, Mode mode);
  // Releases the lock (also done by the destructor).
  void unlock() { fd_.reset(); }
  bool held() const { return fd_.valid(); }
  // The process that held the lock when lockWithinBound last gave up, as the kernel's table of
  // locks tells it; 0 when it does not.
  pid_t busyHolder() const { return busyHolder_; }

 private:
  UniqueFd fd_;
  pid_t busyHolder_ = 0;
};

// Makes every missing directory above the last component of path, with mode 0755. 0, or the
// error number of the one that could not be made.
int makeParentDirectories(const std::string& path);

}  // namespace tarn
