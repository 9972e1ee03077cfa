#pragma once
// Client of the lock service for one hardware object.
//
// Locks belong to the process: every client of the process for the same object sees the
// same lock, and a lock held by this process is free for none of the others. The process's
// registration, mode and timeout are one state shared by all its clients. Locks hold across
// processes; a process that ends loses its locks.

#include "lockd/DoorClient.h"
#include "lockd/LockTypes.h"

class ResourceProxy : public DoorClient {
 public:
  ResourceProxy(int objectId, const char* door, char* unused = nullptr);
  ~ResourceProxy() override;

  int objectId() const { return objectId_; }

  // 0 and whether this process holds the object's lock.
  int ownLock(bool& owned);
  // 0 once the lock is held; LOCK_TIMEOUT when the client's timeout passes first.
  int lock();
  // Releases the process's lock; LOCK_NOT_OWNER when it holds none.
  int unlock();

  int getLockMode(tarn::LockModeEnum_t& mode);
  // A registered process changes between the registered modes; unregistering is
  // unregisterClient().
  int setLockMode(tarn::LockModeEnum_t mode);
  int registerClient(tarn::LockModeEnum_t mode, int timeout);
  // Leaves the lock service; every lock of the process is released.
  int unregisterClient();
  // The limit of lock()'s wait in seconds (LOCK_WAIT_FOREVER: no limit).
  int getTimeout(int& seconds);
  int setTimeout(int seconds);

 private:
  int objectId_;
};
