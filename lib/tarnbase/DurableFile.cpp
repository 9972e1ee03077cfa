#include "tarn/DurableFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tarn/FileLock.h"

namespace tarn {

namespace {

int lockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The owner, group and permission bits a replacement takes over from the file it replaces.
struct Ownership {
  bool existed = false;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0644;
};

int ownershipOf(const std::string& path, Ownership& out) {
  // No file name, only a directory's (its temporary would be made beside the wrong name).
  if (path.empty() || path.back() == '/') return EISDIR;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  // A link is replaced as a new file; a device or a pipe must not have a file put in its place.
  if (S_ISLNK(st.st_mode)) return 0;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  out = Ownership{true, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
  return 0;
}

// Only the owner may be out of reach (a writer not privileged to give files away): the group is
// then kept if it can be.
int keepOwnership(int fd, const Ownership& from) {
  if (!from.existed || ::fchown(fd, from.owner, from.group) == 0) return 0;
  const int error = errno;
  const int groupOnly = ::fchown(fd, static_cast<uid_t>(-1), from.group);
  (void)groupOnly;
  return error;
}

// Makes the temporary of a replacement and takes its lock: whoever holds the lock of the file the
// name leads to owns the name. A file there that this writer did not make is either a live
// writer's (its lock is then waited for, at most FileLock::kWaitBoundSeconds, and the name is gone
// or leads elsewhere after) or what a dead one left (nobody holds it): that is removed, never
// written into, so a link planted at the name leads no write anywhere.
int makeTemporary(const std::string& temporary, UniqueFd& out) {
  for (;;) {
    UniqueFd fd(
        ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool made = fd.valid();
    if (!made) {
      if (errno != EEXIST) return errno;
      fd.reset(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (!fd && errno == ENOENT) continue;
      // No writer makes a symbolic link: it is left over, or planted.
      if (!fd && errno == ELOOP) {
        if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return errno;
        continue;
      }
      if (!fd) return errno;
    }
    if (made) {
      if (const int error = lockExclusive(fd.get())) return error;
    } else {
      // Anyone who may read the file could hold its lock for ever: it is waited for no longer
      // than the bound. The lock is taken through a second descriptor of the same opening, so
      // that it stays with fd.
      FileLock theirs;
      if (const int error = theirs.lockWithinBound(UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0)),
                                                   FileLock::Mode::Exclusive))
        return error;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd.get(), &held) != 0) return errno;
    if (::lstat(temporary.c_str(), &named) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    if (!sameFile(held, named)) continue;
    if (made) {
      out = std::move(fd);
      return 0;
    }
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return errno;
  }
}

}  // namespace

int writeAll(int fd, const void* data, size_t size) {
  const char* const bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t put = ::write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    done += static_cast<size_t>(put);
  }
  return 0;
}

int writeAll(int fd, const std::string& bytes) { return writeAll(fd, bytes.data(), bytes.size()); }

int syncDirectory(const std::string& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno;
  return ::fsync(fd.get()) == 0 ? 0 : errno;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int openPlainFile(const std::string& path, int flags, mode_t mode, UniqueFd& fd) {
  fd.reset();
  UniqueFd opened(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
  // A FIFO without a reader is refused by open itself, as a directory opened for writing is.
  if (!opened) return errno == ENXIO ? EINVAL : errno;
  struct stat st {};
  if (::fstat(opened.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if ((flags & O_ACCMODE) != O_RDONLY && st.st_nlink != 1) return EMLINK;
  fd = std::move(opened);
  return 0;
}

int appendLine(int fd, const std::string& path, const std::string& line) {
  struct stat st {};
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (error == 0) {
    std::string bytes;
    char last = '\n';
    if (st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n') bytes = "\n";
    bytes += line;
    bytes += '\n';
    error = writeAll(fd, bytes);
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    if (error == 0 && st.st_size == 0) error = syncDirectory(directoryOf(path));
    if (error != 0) {
      // A cut-back that fails as well leaves nothing more to do: the write's error is told.
      const int cut = ::ftruncate(fd, st.st_size);
      (void)cut;
    }
  }
  return error;
}

Replacement replaceFile(const std::string& path, const void* data, size_t size) {
  Replacement result;
  Ownership ownership;
  if ((result.error = ownershipOf(path, ownership)) != 0) return result;
  const std::string temporary = path + ".new";
  UniqueFd fd;
  if ((result.error = makeTemporary(temporary, fd)) != 0) return result;
  result.madeTemporary = true;
  // Before the mode: a change of owner clears the set-id bits.
  result.ownershipError = keepOwnership(fd.get(), ownership);
  int error = ::fchmod(fd.get(), ownership.mode) == 0 ? 0 : errno;
  if (error == 0) error = writeAll(fd.get(), data, size);
  if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    result.error = error;
    return result;
  }
  // The next writer, waiting on this file's lock, finds the name gone and makes its own.
  ::flock(fd.get(), LOCK_UN);
  result.replaced = true;
  result.file = std::move(fd);
  result.error = syncDirectory(directoryOf(path));
  return result;
}

Replacement replaceFile(const std::string& path, const std::string& contents) {
  return replaceFile(path, contents.data(), contents.size());
}

}  // namespace tarn
