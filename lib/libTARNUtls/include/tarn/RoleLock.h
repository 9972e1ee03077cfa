#pragma once
// A lock of the system's own lock directory, one lock file per key (a container's path, a file)
// in <root>/var/opt/VLMRTARN/lock/<area>/, that only the users of the platform service role can
// take or keep. The lock directory and each area in it belong to the role's group with mode 2770,
// and the lock files are made with mode 0660 and take that group, so a user outside the role
// cannot even open one. The first holder makes a directory that is missing, whole or not at all;
// one left by an older release with other bits is given these by its owner or the superuser. A
// lock is waited for at most FileLock::kWaitBoundSeconds.

#include <sys/types.h>

#include <string>

#include "tarn/FileLock.h"

namespace tarn {

class RoleLock {
 public:
  RoleLock() = default;
  RoleLock(const RoleLock&) = delete;
  RoleLock& operator=(const RoleLock&) = delete;

  // Takes the lock of key in the area, making what is missing of the directories. 0;
  // EWOULDBLOCK when another holder kept it past the bound (lastBusy() then names the holder);
  // EACCES or EPERM when this user may not take it; or the error number of what else failed.
  int lock(const std::string& area, const std::string& key,
           FileLock::Mode mode = FileLock::Mode::Exclusive);
  void unlock() { lock_.unlock(); }
  bool held() const { return lock_.held(); }
  // The lock file of the last lock(), held or not.
  const std::string& file() const { return file_; }

  // The lock file of key in the area.
  static std::string path(const std::string& area, const std::string& key);

  // What this thread's last lock() found busy: the lock file and the process that held it (0
  // when the system does not say); an empty path when its last lock() did not give up. For a
  // caller whose library passes on no more than a failure.
  struct Busy {
    std::string path;
    pid_t holder = 0;
  };
  static const Busy& lastBusy();

 private:
  FileLock lock_;
  std::string file_;
};

}  // namespace tarn
