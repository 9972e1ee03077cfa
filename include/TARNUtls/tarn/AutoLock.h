#pragma once
// AutoLock: a scoped guard around the process's lock-service client. While initialised it
// runs the client in a requested mode and timeout and takes locks on hardware objects on
// request; uninit (or the destructor) puts every object it met back into the lock state it
// found, and mode and timeout back to what init found. Used by one thread at a time.

#include <cstddef>
#include <memory>

#include "lockd/LockTypes.h"

class ResourceProxy;

class AutoLock {
 public:
  // One record per hardware object used through this AutoLock, in order of first use.
  struct LockInfo {
    LockInfo();
    ~LockInfo();
    LockInfo(const LockInfo&) = delete;
    LockInfo& operator=(const LockInfo&) = delete;

    HWADOBJECTID objectId = 0;
    std::unique_ptr<ResourceProxy> client;
    bool alreadyHeld = false;  // whether the process held the lock when the record was made
    std::unique_ptr<LockInfo> next;
  };

  AutoLock(tarn::LockModeEnum_t mode, int timeout, tarn::RetryThrowReturn retry);
  ~AutoLock();
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

  // Saves the client's mode and timeout and switches to the requested ones. A non-zero force
  // lets it leave mode 1. 0 or CANT_CHANGE_MODE.
  int init(int force);
  // Restores the lock states, then mode and timeout; frees the records.
  int uninit();
  int setMode(tarn::LockModeEnum_t newMode, int newTimeout, tarn::LockModeEnum_t& oldMode,
              int& oldTimeout);
  int findProxy(HWADOBJECTID id, LockInfo*& info);

  int lock(HWADOBJECTID id);
  // Take all the locks or none: LOCK_TIMEOUT once the requested timeout has passed, with none of
  // the locks of the call held. Locks held before the call are left as they were.
  int lock(HWADOBJECTID first, HWADOBJECTID second);
  int lock(HWADOBJECTID first, HWADOBJECTID second, HWADOBJECTID third);
  // Releases a lock this object took; a lock held before this object met it stays.
  int unlock(HWADOBJECTID id);

  void printinfo();
  // The ownership query of the first record's client; 0 without records.
  int test();

 private:
  // Changes the client's timeout as the timeout rule allows; oldTimeout is the current one.
  int applyTimeout(ResourceProxy& client, int newTimeout, int oldTimeout);
  // Sets the timeout of the process's client through the first record.
  int setClientTimeout(int seconds);
  // The record for the object, initialising this object first if needed: what lock and
  // unlock do before they ask the client.
  int prepare(HWADOBJECTID id, LockInfo*& info);
  // The multi-lock forms: all of the objects' locks, or none of them.
  int lockAll(const HWADOBJECTID* ids, size_t count);
  int64_t deadlineFromNow() const;

  tarn::LockModeEnum_t requestedMode_;
  tarn::LockModeEnum_t savedMode_;
  int requestedTimeout_;
  int savedTimeout_;
  bool initialized_ = false;
  int force_ = 0;
  std::unique_ptr<LockInfo> locks_;
  tarn::RetryThrowReturn retry_;
};
