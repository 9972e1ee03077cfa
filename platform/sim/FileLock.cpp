/*
 * Holds a file lock for an object's lifetime, either its own lock on a path or a shared kept one;
 * a failed lock throws ChassisError.
 */
#include "sim/FileLock.h"

#include <string.h>

#include "sim/ChassisError.h"

namespace sim {

FileLock::FileLock(const std::string& path) {
  if (const int error = lock_.lock(path))
    throw ChassisError("cannot lock " + path + ": " + strerror(error), error);
}

FileLock::FileLock(tarn::KeptLockFile& kept) {
  if (const int error = kept.lock())
    throw ChassisError("cannot lock " + kept.path() + ": " + strerror(error), error);
  kept_ = &kept;
}

FileLock::~FileLock() {
  if (kept_) kept_->unlock();
}

}  // namespace sim
