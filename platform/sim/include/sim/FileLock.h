#pragma once
// An exclusive lock on a lock file, held for the object's lifetime. Every process that changes
// a file of the chassis holds the lock of that file around its read-modify-write.

#include <string>

#include "tarn/FileLock.h"
#include "tarn/KeptLockFile.h"

namespace sim {

class FileLock {
 public:
  // Creates the lock file if needed and waits for the lock; throws ChassisError on failure.
  explicit FileLock(const std::string& path);
  // The same through a lock file the caller keeps open between holdings.
  explicit FileLock(tarn::KeptLockFile& kept);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  tarn::FileLock lock_;
  tarn::KeptLockFile* kept_ = nullptr;
};

}  // namespace sim
