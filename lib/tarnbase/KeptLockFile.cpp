#include "tarn/KeptLockFile.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <mutex>
#include <unordered_set>

namespace tarn {

// The lock files this process has open. A fork waits while one is being opened or closed, so the
// child finds each either open and here, or closed.
struct KeptLockFiles {
  static std::mutex mutex;
  // Never destroyed: lock files kept by other static objects close after it would be.
  static std::unordered_set<KeptLockFile*>& open() {
    static auto* files = new std::unordered_set<KeptLockFile*>;
    return *files;
  }
  static void watchForks() {
    static const int registered = pthread_atfork([] { mutex.lock(); }, [] { mutex.unlock(); },
                                                 [] {
                                                   // The child's copies of the openings: closing
                                                   // them lets go of nothing the parent holds.
                                                   for (KeptLockFile* file : open())
                                                     file->fd_.reset();
                                                   open().clear();
                                                   mutex.unlock();
                                                 });
    (void)registered;
  }
};

std::mutex KeptLockFiles::mutex;

KeptLockFile::~KeptLockFile() { close(); }

void KeptLockFile::close() {
  std::lock_guard<std::mutex> hold(KeptLockFiles::mutex);
  if (!fd_) return;
  KeptLockFiles::open().erase(this);
  fd_.reset();
}

int KeptLockFile::lock() {
  for (;;) {
    if (!fd_) {
      KeptLockFiles::watchForks();
      std::lock_guard<std::mutex> hold(KeptLockFiles::mutex);
      UniqueFd fd(
          ::open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
      struct stat st {};
      if (!fd || ::fstat(fd.get(), &st) != 0) return errno;
      KeptLockFiles::open().insert(this);
      fd_ = std::move(fd);
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
    while (::flock(fd_.get(), LOCK_EX) != 0) {
      if (errno != EINTR) {
        const int error = errno;
        close();
        return error;
      }
    }
    struct stat at {};
    if (::fstatat(AT_FDCWD, path_.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && at.st_dev == device_ &&
        at.st_ino == inode_)
      return 0;
    close();  // a lock on a file nobody else opens any more: let go, take the one there now
  }
}

void KeptLockFile::unlock() {
  if (fd_) ::flock(fd_.get(), LOCK_UN);
}

}  // namespace tarn
