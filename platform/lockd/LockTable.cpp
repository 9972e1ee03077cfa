#include "lockd/LockTable.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "LockClient.h"
#include "sim/Chassis.h"
#include "tarn/UniqueFd.h"

namespace lockd {

namespace {

// Whether some opening holds the file's lock. F_OFD_GETLK only asks; it never takes the lock,
// so a holder or a waiter is not disturbed.
bool isHeld(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

HeldLock readRecord(int objectId, int fd) {
  HeldLock held{objectId, 0, "", 0};
  char buf[256];
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return held;
  std::istringstream in(std::string(buf, static_cast<size_t>(n)));
  std::string key;
  while (in >> key) {
    if (key == "pid")
      in >> held.pid;
    else if (key == "program")
      in >> held.program;
    else if (key == "since")
      in >> held.since;
  }
  return held;
}

// The object ID of a lock file name ("720.lock"), or false for any other name.
bool objectIdOf(const std::string& name, int& objectId) {
  const std::string suffix = ".lock";
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string digits = name.substr(0, name.size() - suffix.size());
  char* end = nullptr;
  long value = strtol(digits.c_str(), &end, 10);
  if (end == digits.c_str() || *end != '\0' || value != static_cast<int>(value)) return false;
  objectId = static_cast<int>(value);
  return true;
}

}  // namespace

std::string lockDir() { return sim::Chassis::directory() + "/locks"; }

std::vector<HeldLock> heldLocks() {
  std::vector<HeldLock> locks;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(lockDir(), ec)) {
    int objectId = 0;
    if (!objectIdOf(entry.path().filename().string(), objectId)) continue;
    const tarn::UniqueFd fd(open(entry.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) continue;
    if (isHeld(fd.get())) locks.push_back(readRecord(objectId, fd.get()));
  }
  std::sort(locks.begin(), locks.end(),
            [](const HeldLock& a, const HeldLock& b) { return a.objectId < b.objectId; });
  return locks;
}

}  // namespace lockd
