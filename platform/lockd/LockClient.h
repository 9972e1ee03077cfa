#pragma once
// The lock service client state of this process: registration, mode, timeout and the locks
// held. One state per process, shared by every ResourceProxy; a child made by fork starts
// unregistered and without locks, whatever its parent held.

#include <map>
#include <mutex>
#include <string>

#include "lockd/LockTypes.h"
#include "tarn/UniqueFd.h"

namespace lockd::detail {

class LockClient {
 public:
  static LockClient& process();

  int ownLock(int objectId, bool& owned);
  int lock(int objectId);
  int unlock(int objectId);
  tarn::LockModeEnum_t mode();
  int setMode(tarn::LockModeEnum_t mode);
  int registerClient(tarn::LockModeEnum_t mode, int timeout);
  int unregisterClient();
  int timeout();
  int setTimeout(int seconds);

 private:
  LockClient() = default;
  // fork handlers: the child drops what it inherited.
  static void beforeFork();
  static void afterForkParent();
  static void afterForkChild();
  // One attempt at the object's lock file: 0 held, LOCK_TIMEOUT held elsewhere, or
  // LOCK_SERVICE_FAILED. The caller holds mutex_.
  int tryLock(const std::string& path);
  void release(const std::string& path);

  std::mutex mutex_;
  tarn::LockModeEnum_t mode_ = tarn::LOCK_MODE_UNREGISTERED;
  int timeout_ = LOCK_WAIT_FOREVER;
  std::map<std::string, tarn::UniqueFd> held_;  // lock file path -> descriptor carrying it
};

// The lock file of an object under the current root.
std::string lockPath(int objectId);

}  // namespace lockd::detail
