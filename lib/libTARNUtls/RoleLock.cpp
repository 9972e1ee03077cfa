#include "tarn/RoleLock.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "RoleGroup.h"
#include "framework/Log.h"
#include "tarn/Permissions.h"
#include "tarn/Root.h"
#include "tarn/UniqueFd.h"

namespace tarn {

namespace {

// The lock directory and each area in it.
constexpr mode_t kDirectoryMode = S_ISGID | 0770;
constexpr mode_t kLockFileMode = 0660;

thread_local RoleLock::Busy busy;

std::string lockDirectory() { return rootPath("/var/opt/VLMRTARN/lock"); }
std::string areaIn(const std::string& directory, const std::string& area) {
  return directory + "/" + area;
}

// Keys can be longer than a file name may be; a 64-bit FNV-1a hash of the key, in 16 hex digits,
// names its lock file in the area's directory instead (two keys sharing a hash would only share
// a lock).
std::string lockFileIn(const std::string& dir, const std::string& key) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  constexpr char kDigits[] = "0123456789abcdef";
  char name[] = "/XXXXXXXXXXXXXXXX.lock";  // the digits go over the X's
  for (size_t i = 16; i > 0; --i, hash >>= 4) name[i] = kDigits[hash & 0xF];
  return dir + name;
}

// The role's group. Without one nobody but the superuser holds the role, and the superuser's
// group stands in.
gid_t roleGroup() {
  gid_t gid = 0;
  if (detail::roleGroupId(PLATFORM_SVC_NAME, gid) != 0) {
    TARN_LOG(3, "no group holds the platform service role: its locks go to group 0");
    return 0;
  }
  return gid;
}

// Gives an open directory the role's group and the lock directories' bits. Only a member of the
// group (or the superuser) may give it that group.
int claim(int directory) {
  if (::fchown(directory, static_cast<uid_t>(-1), roleGroup()) != 0) return errno;
  if (::fchmod(directory, kDirectoryMode) != 0) return errno;
  return 0;
}

// Renames from to to unless to exists; a file system that cannot tell gets a plain rename.
int putInPlace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return ::rename(from.c_str(), to.c_str());
}

// Makes the directory under a name of its own, claims it and only then puts it in place, so that
// nobody ever finds it half made. A process that made it at the same time wins.
int makeDirectory(const std::string& dir) {
  if (const int made = makeParentDirectories(dir)) return made;
  const size_t slash = dir.rfind('/');
  std::string draft = dir.substr(0, slash + 1) + "." + dir.substr(slash + 1) + ".XXXXXX";
  if (::mkdtemp(&draft[0]) == nullptr) return errno;  // mode 0700 until claimed
  UniqueFd fd(::open(draft.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  int error = fd ? claim(fd.get()) : errno;
  // Never over one another process has just put there: one that was opening a lock file in it
  // would find it gone.
  if (error == 0 && putInPlace(draft, dir) == 0) return 0;
  if (error == 0 && errno != EEXIST && errno != ENOTEMPTY) error = errno;
  ::rmdir(draft.c_str());
  return error;
}

// Whether this user may give the directory its group and bits.
bool mayClaim(const struct stat& st) { return ::geteuid() == 0 || ::geteuid() == st.st_uid; }

// Makes the directory when it is missing. One of an older release, with other bits, gets these
// from a user who may give them; any other user goes on with it as it is.
int prepareDirectory(const std::string& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    if (const int error = makeDirectory(dir)) return error;
    if (::lstat(dir.c_str(), &st) != 0) return errno;
  }
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if ((st.st_mode & 07777) == kDirectoryMode) return 0;
  int error = EPERM;
  if (mayClaim(st)) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    error = fd ? claim(fd.get()) : errno;
  }
  if (error != 0)
    TARN_LOG(3, "the lock directory %s keeps mode %o, not %o: %s", dir.c_str(),
             static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(kDirectoryMode),
             strerror(error));
  return 0;
}

// The areas this process has made ready, so that a lock costs no look at its directories again.
// One removed meanwhile shows when a lock file cannot be made in it, and is made anew. A process
// uses a handful of areas: a list is searched faster than a hash is worked out.
struct ReadyAreas {
  std::mutex mutex;
  std::vector<std::string> paths;

  bool contains(const std::string& area) {
    std::lock_guard<std::mutex> hold(mutex);
    return std::find(paths.begin(), paths.end(), area) != paths.end();
  }
  void set(const std::string& area, bool ready) {
    std::lock_guard<std::mutex> hold(mutex);
    const auto found = std::find(paths.begin(), paths.end(), area);
    if (ready && found == paths.end()) paths.push_back(area);
    if (!ready && found != paths.end()) paths.erase(found);
  }
};
ReadyAreas& readyAreas() {
  static ReadyAreas* areas = new ReadyAreas;  // never destroyed: locks may be taken at exit
  return *areas;
}

// Makes the lock directory and the area in it ready unless this process has already.
int prepareArea(const std::string& directory, const std::string& area) {
  if (readyAreas().contains(area)) return 0;
  // The lock directory is the role's too, so that a member who is not the superuser can make
  // an area in it.
  if (const int error = prepareDirectory(directory)) return error;
  if (const int error = prepareDirectory(area)) return error;
  readyAreas().set(area, true);
  return 0;
}

// Opens the lock file, making it when missing. Its bits are set by hand: the creator's umask
// could keep the other members out.
UniqueFd openLockFile(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  for (;;) {
    UniqueFd fd(::open(path.c_str(), kFlags));
    if (fd || errno != ENOENT) return fd;
    fd.reset(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kLockFileMode));
    if (fd) {
      if (::fchmod(fd.get(), kLockFileMode) != 0)
        TARN_LOG(3, "cannot give %s mode %o: %s", path.c_str(),
                 static_cast<unsigned>(kLockFileMode), strerror(errno));
      return fd;
    }
    if (errno != EEXIST) return fd;
  }
}

}  // namespace

std::string RoleLock::path(const std::string& area, const std::string& key) {
  return lockFileIn(areaIn(lockDirectory(), area), key);
}

int RoleLock::lock(const std::string& area, const std::string& key, FileLock::Mode mode) {
  unlock();
  busy = Busy{};
  // The lock directory is named once, for the area's path and for making it ready.
  const std::string top = lockDirectory();
  const std::string dir = areaIn(top, area);
  file_ = lockFileIn(dir, key);
  const std::string& file = file_;
  if (const int error = prepareArea(top, dir)) return error;
  UniqueFd fd = openLockFile(file);
  if (!fd && errno == ENOENT) {  // the area went after this process had made it ready
    readyAreas().set(dir, false);
    if (const int error = prepareArea(top, dir)) return error;
    fd = openLockFile(file);
  }
  if (!fd) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  const int result = lock_.lockWithinBound(std::move(fd), mode);
  if (result == EWOULDBLOCK) {
    busy = Busy{file, lock_.busyHolder()};
    TARN_LOG(3, "%s was held by process %d for more than %d seconds", file.c_str(),
             static_cast<int>(busy.holder), FileLock::kWaitBoundSeconds);
  }
  return result;
}

const RoleLock::Busy& RoleLock::lastBusy() { return busy; }

}  // namespace tarn
