#pragma once
// A lock file kept open between holdings, for a process that takes the same lock again and
// again: a holding costs a lock and an unlock instead of an opening and a closing. Other openings
// of the file, in this process or another, are excluded exactly as by FileLock; the holdings of
// one KeptLockFile are not (flock locks belong to the opening), so threads that share one need
// their own exclusion around it. The file is opened anew when its path names another file by
// the time the lock is had (it was removed and made again meanwhile). A child process does not
// keep its parent's opening, which would hold the parent's holdings with it: it is closed in the
// child at the fork, and the child opens its own when it takes the lock.

#include <sys/types.h>

#include <string>

#include "tarn/UniqueFd.h"

namespace tarn {

class KeptLockFile {
 public:
  explicit KeptLockFile(std::string path) : path_(std::move(path)) {}
  ~KeptLockFile();
  KeptLockFile(const KeptLockFile&) = delete;
  KeptLockFile& operator=(const KeptLockFile&) = delete;

  // Waits for the exclusive lock, opening the file (created with mode 0644 when missing; a
  // symbolic link is refused) when needed. 0, or the error number of what failed.
  int lock();
  void unlock();
  const std::string& path() const { return path_; }

 private:
  friend struct KeptLockFiles;
  void close();

  std::string path_;
  UniqueFd fd_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace tarn
