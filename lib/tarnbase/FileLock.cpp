#include "tarn/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace tarn {

namespace {

// Makes every missing directory above the last component of path.
int makeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

int FileLock::lock(const std::string& path, Mode mode) {
  unlock();
  // flock needs no write access, so a reader-only user can still take the lock of a file
  // another user created. A FIFO put in the lock file's place must not hold up the opening
  // (flock waits all the same, and locks a FIFO as well as a file).
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!fd) return errno;
  const int operation = mode == Mode::Exclusive ? LOCK_EX : LOCK_SH;
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return errno;
  }
  fd_ = std::move(fd);
  return 0;
}

int FileLock::lockCreatingDirectories(const std::string& path, Mode mode) {
  const int result = lock(path, mode);
  if (result != ENOENT) return result;
  if (const int made = makeParents(path)) return made;
  return lock(path, mode);
}

}  // namespace tarn
