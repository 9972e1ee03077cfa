#include "sim/DurableFile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>

#include "framework/Log.h"
#include "sim/ChangeCounter.h"
#include "sim/ChassisError.h"
#include "tarn/DurableFile.h"

namespace sim {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path) {
  const int error = errno;
  throw ChassisError(what + " " + path + ": " + strerror(error), error);
}

constexpr off_t kLargestFile = 16 << 20;

int identify(int at, const char* path, int flags, FileIdentity::Times times, FileIdentity& out) {
  unsigned wanted = STATX_TYPE | STATX_INO | STATX_SIZE;
  if (times == FileIdentity::Times::taken) wanted |= STATX_MTIME | STATX_CTIME;
  struct statx sx {};
  if (::statx(at, path, flags, wanted, &sx) == 0) {
    if ((sx.stx_mask & wanted) == wanted) {
      out = FileIdentity{};
      out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
      out.inode = sx.stx_ino;
      out.type = sx.stx_mode & S_IFMT;
      out.size = static_cast<off_t>(sx.stx_size);
      if (times == FileIdentity::Times::taken) {
        out.modified = {static_cast<time_t>(sx.stx_mtime.tv_sec), sx.stx_mtime.tv_nsec};
        out.changed = {static_cast<time_t>(sx.stx_ctime.tv_sec), sx.stx_ctime.tv_nsec};
      }
      return 0;
    }
    // A file system that cannot tell what is asked is asked the classic way, times and all.
  } else if (errno != ENOSYS && errno != EPERM) {
    return errno;
  }
  struct stat st {};
  if (::fstatat(at, path, &st, flags) != 0) return errno;
  out = FileIdentity::of(st);
  if (times == FileIdentity::Times::left) out.modified = out.changed = timespec{};
  return 0;
}

}  // namespace

int FileIdentity::ofPath(const std::string& path, Times times, FileIdentity& out) {
  return identify(AT_FDCWD, path.c_str(), 0, times, out);
}

int FileIdentity::ofOpen(int fd, Times times, FileIdentity& out) {
  return identify(fd, "", AT_EMPTY_PATH, times, out);
}

char* FileBytes::room(size_t more) {
  if (capacity_ - size_ < more) {
    std::unique_ptr<char[]> larger(new char[size_ + more]);
    if (size_ > 0) std::memcpy(larger.get(), data_.get(), size_);
    data_ = std::move(larger);
    capacity_ = size_ + more;
  }
  return data_.get() + size_;
}

bool readDescriptor(int fd, FileBytes& contents, FileIdentity* identity) {
  contents.clear();
  // Only a plain file of a sane size: a pipe or a device in the chassis's place would never
  // end, a huge file would exhaust memory.
  FileIdentity held;
  if (const int error = FileIdentity::ofOpen(fd, FileIdentity::Times::left, held)) {
    errno = error;
    return false;
  }
  if (!S_ISREG(held.type)) {
    errno = EINVAL;
    return false;
  }
  if (held.size > kLargestFile) {
    errno = EFBIG;
    return false;
  }
  if (identity) *identity = held;
  // Room for the size the file had and a byte more, so that a file of that size ends at the
  // second read; twice the room whenever it grew meanwhile.
  contents.room(static_cast<size_t>(held.size) + 1);
  for (;;) {
    char* at = contents.room(contents.roomLeft() > 0 ? 1 : contents.size());
    const ssize_t got = ::read(fd, at, contents.roomLeft());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    contents.grew(static_cast<size_t>(got));
  }
}

bool readDescriptor(int fd, std::string& contents, FileIdentity* identity) {
  FileBytes bytes;
  const bool whole = readDescriptor(fd, bytes, identity);
  const int error = errno;
  contents.assign(bytes.view());
  errno = error;
  return whole;
}

bool readFrom(int fd, size_t size, FileBytes& contents) {
  contents.clear();
  if (size > static_cast<size_t>(kLargestFile)) {
    errno = EFBIG;
    return false;
  }
  while (contents.size() < size) {
    const size_t left = size - contents.size();
    const ssize_t got = ::pread(fd, contents.room(left), left, static_cast<off_t>(contents.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      errno = ENODATA;
      return false;
    }
    contents.grew(static_cast<size_t>(got));
  }
  return true;
}

bool readWholeFile(const std::string& path, std::string& contents) {
  const tarn::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  return fd && readDescriptor(fd.get(), contents);
}

tarn::UniqueFd replaceFileDurably(const std::string& path, const void* data, size_t size) {
  tarn::Replacement done = tarn::replaceFile(path, data, size);
  if (!done.replaced) {
    errno = done.error;
    fail("cannot store", path);
  }
  // From the rename on the new contents are what every reader sees: the replacement is done.
  // A failure to flush the directory only leaves its survival of a power loss in doubt, and
  // reporting it as a failed write would have callers repeat a change that already happened.
  if (done.error != 0)
    TARN_LOG(4, "stored %s, but it may not survive a power loss: %s", path.c_str(),
             strerror(done.error));
  announceChange();
  return std::move(done.file);
}

void replaceFileDurably(const std::string& path, const std::string& contents) {
  replaceFileDurably(path, contents.data(), contents.size());
}

}  // namespace sim
