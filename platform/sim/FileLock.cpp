#include "sim/FileLock.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include "sim/ChassisError.h"

namespace sim {

FileLock::FileLock(const std::string& path)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644)) {
  if (fd_ < 0) {
    const int error = errno;
    throw ChassisError("cannot open lock file " + path + ": " + strerror(error), error);
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const int error = errno;
    ::close(fd_);
    throw ChassisError("cannot lock " + path + ": " + strerror(error), error);
  }
}

FileLock::~FileLock() { ::close(fd_); }  // closing the descriptor releases the lock

}  // namespace sim
