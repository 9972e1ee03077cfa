#pragma once
// An advisory lock on a lock file, shared by every process of the controller and by the threads
// of one process alike: each holder opens the file on its own, and two openings exclude each
// other (flock semantics), so one FileLock serves both. The lock goes with the object, and with
// the process if it dies, so a crashed holder never leaves it taken.

#include <string>

#include "tarn/UniqueFd.h"

namespace tarn {

class FileLock {
 public:
  enum class Mode { Exclusive, Shared };

  FileLock() = default;
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  // Opens (creating it with mode 0644 when missing; a symbolic link is refused) and locks path,
  // waiting as long as another holder keeps it. 0, or the error number of what failed.
  int lock(const std::string& path, Mode mode = Mode::Exclusive);
  // As lock, but creates missing directories of path first (mode 0755).
  int lockCreatingDirectories(const std::string& path, Mode mode = Mode::Exclusive);
  // Releases the lock (also done by the destructor).
  void unlock() { fd_.reset(); }
  bool held() const { return fd_.valid(); }

 private:
  UniqueFd fd_;
};

}  // namespace tarn
