#include "tarn/KeptLockFile.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>

namespace tarn {

namespace {

std::atomic<unsigned> forks{0};

void countFork() { forks.fetch_add(1, std::memory_order_relaxed); }

// Counted from the first use on, which is before any opening that a fork could share.
unsigned forkCount() {
  static const int registered = pthread_atfork(nullptr, nullptr, countFork);
  (void)registered;
  return forks.load(std::memory_order_relaxed);
}

}  // namespace

int KeptLockFile::lock() {
  const unsigned now = forkCount();
  // The parent's opening, and maybe its lock: closed here, never unlocked.
  if (fd_ && forks_ != now) fd_.reset();
  for (;;) {
    if (!fd_) {
      UniqueFd fd(
          ::open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
      struct stat st {};
      if (!fd || ::fstat(fd.get(), &st) != 0) return errno;
      fd_ = std::move(fd);
      device_ = st.st_dev;
      inode_ = st.st_ino;
      forks_ = now;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        fd_.reset();
        return error;
      }
    }
    struct stat at {};
    if (::fstatat(AT_FDCWD, path_.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_dev == device_ &&
        at.st_ino == inode_)
      return 0;
    fd_.reset();  // a lock on a file nobody else opens any more: let go, take the one there now
  }
}

void KeptLockFile::unlock() {
  if (fd_) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace tarn
