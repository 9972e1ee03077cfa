#include "tarn/AutoLock.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

#include "framework/Door.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "lockd/ResourceProxy.h"
#include "tarn/Clock.h"
#include "tarn/TARNTimer.h"

namespace {

// Mode and timeout are properties of the process's client; they are read and changed through
// a client for this object.
constexpr HWADOBJECTID kClientObject = 299;

// Before init has read them, the saved mode and timeout hold these: there is nothing to
// restore.
constexpr auto kModeNotRead = static_cast<tarn::LockModeEnum_t>(-1);
constexpr int kTimeoutNotRead = INT_MIN;

// How often uninit asks a record's client about its lock before giving up on the record (the
// query fails for good when the lock service is gone), and the pause between attempts.
constexpr int kOwnLockAttempts = 3;
constexpr long kOwnLockPauseNanos = 100 * 1000 * 1000;

constexpr int64_t kNanosPerSecond = 1000000000;

}  // namespace

AutoLock::LockInfo::LockInfo() = default;
AutoLock::LockInfo::~LockInfo() = default;

AutoLock::AutoLock(tarn::LockModeEnum_t mode, int timeout, tarn::RetryThrowReturn retry)
    : requestedMode_(mode),
      savedMode_(kModeNotRead),
      requestedTimeout_(timeout),
      savedTimeout_(kTimeoutNotRead),
      retry_(retry) {}

AutoLock::~AutoLock() {
  if (!initialized_) return;
  int rc = uninit();
  if (rc != 0) TARN_LOG_ID(4, ERROR_RESETTING_LOCK, rc);
}

int AutoLock::init(int force) {
  TARN_LOG(0, "In AutoLock init");
  force_ = force;
  // uninit restores what this init reads, and nothing an earlier one read.
  savedMode_ = kModeNotRead;
  savedTimeout_ = kTimeoutNotRead;
  if (setMode(requestedMode_, requestedTimeout_, savedMode_, savedTimeout_) == 0) {
    initialized_ = true;
    return 0;
  }
  TARN_LOG_ID(4, CANT_CHANGE_MODE);
  uninit();
  return CANT_CHANGE_MODE;
}

int AutoLock::setMode(tarn::LockModeEnum_t newMode, int newTimeout, tarn::LockModeEnum_t& oldMode,
                      int& oldTimeout) {
  std::unique_ptr<ResourceProxy> client;
  try {
    client = std::make_unique<ResourceProxy>(kClientObject, HWAD_DOOR, nullptr);
  } catch (const std::bad_alloc&) {
    TARN_LOG_ID(4, MEM_ALLOC_FAILED, "AutoLock::setMode", kClientObject);
    return MEM_ALLOC_FAILED;
  }
  TARN_LOG(0, "In AutoLock setMode");
  int rc = client->getLockMode(oldMode);
  if (rc != 0) return rc;

  if (newMode == oldMode) {
    if (oldMode == tarn::LOCK_MODE_UNREGISTERED) return 0;
    rc = client->getTimeout(oldTimeout);
    if (rc != 0) return rc;
    return applyTimeout(*client, newTimeout, oldTimeout);
  }
  if (newMode == tarn::LOCK_MODE_UNREGISTERED) {
    if (!initialized_) {
      TARN_LOG_ID(4, CANT_CHANGE_MODE);
      return CANT_CHANGE_MODE;
    }
    TARN_LOG(0, "Mode = UNREGISTERED, lets unregister");
    return client->unregisterClient();
  }
  if (oldMode == tarn::LOCK_MODE_UNREGISTERED) {
    TARN_LOG(0, "oldMode = UNREGISTERED, lets register");
    rc = client->registerClient(newMode, newTimeout);
    oldTimeout = newTimeout;
    return rc;
  }
  if (force_ == 0 && !initialized_ && oldMode == tarn::LOCK_MODE_PINNED) {
    TARN_LOG_ID(4, CANT_CHANGE_MODE);
    return CANT_CHANGE_MODE;
  }
  TARN_LOG(0, "newMode != oldMode, lets change mode");
  rc = client->setLockMode(newMode);
  if (rc != 0) return rc;
  rc = client->getTimeout(oldTimeout);
  if (rc != 0) return rc;
  return applyTimeout(*client, newTimeout, oldTimeout);
}

int AutoLock::applyTimeout(ResourceProxy& client, int newTimeout, int oldTimeout) {
  // An init that failed before it read the timeout leaves none to restore.
  if (newTimeout == kTimeoutNotRead || newTimeout == oldTimeout) return 0;
  // Going in, a longer timeout already in force is kept; coming back (initialised), the
  // timeout found by init is always restored.
  if (initialized_ || newTimeout > oldTimeout || oldTimeout == LOCK_WAIT_FOREVER) {
    TARN_LOG(0, "set timeout = %d", newTimeout);
    return client.setTimeout(newTimeout);
  }
  return 0;
}

int AutoLock::uninit() {
  TARN_LOG(0, "In AutoLock uninit");
  int result = 0;
  for (LockInfo* record = locks_.get(); record != nullptr; record = record->next.get()) {
    record->client->onErr82(tarn::RTR_RETURN);
    bool held = false;
    int rc = record->client->ownLock(held);
    for (int attempt = 1; rc != 0 && attempt < kOwnLockAttempts; ++attempt) {
      result = rc;
      TARNTimer::sleep(0, kOwnLockPauseNanos);
      rc = record->client->ownLock(held);
    }
    if (rc != 0) {
      result = rc;
      continue;  // the lock state is unknown: leave it
    }
    if (held == record->alreadyHeld) continue;
    rc = record->alreadyHeld ? record->client->lock() : record->client->unlock();
    if (rc != 0) result = rc;
  }
  locks_.reset();

  int rc = kModeNotRead == savedMode_
               ? 0
               : setMode(savedMode_, savedTimeout_, requestedMode_, requestedTimeout_);
  initialized_ = false;
  if (rc != 0) {
    TARN_LOG_ID(4, CANT_CHANGE_MODE);
    return CANT_CHANGE_MODE;
  }
  return result;
}

int AutoLock::findProxy(HWADOBJECTID id, LockInfo*& info) {
  std::unique_ptr<LockInfo>* tail = &locks_;
  for (; *tail != nullptr; tail = &(*tail)->next) {
    if ((*tail)->objectId == id) {
      info = tail->get();
      return 0;
    }
  }
  std::unique_ptr<LockInfo> record;
  try {
    record = std::make_unique<LockInfo>();
    record->objectId = id;
    record->client = std::make_unique<ResourceProxy>(id, HWAD_DOOR, nullptr);
  } catch (const std::bad_alloc&) {
    TARN_LOG_ID(4, MEM_ALLOC_FAILED, "AutoLock::findProxy", id);
    return MEM_ALLOC_FAILED;
  }
  int rc = record->client->ownLock(record->alreadyHeld);
  record->client->onErr82(retry_);
  info = record.get();
  *tail = std::move(record);
  return rc;
}

int AutoLock::prepare(HWADOBJECTID id, LockInfo*& info) {
  int rc = findProxy(id, info);
  if (rc != 0) return rc;
  return initialized_ ? 0 : init(0);
}

int AutoLock::lock(HWADOBJECTID id) {
  TARN_LOG(0, "In AutoLock lock");
  LockInfo* info = nullptr;
  int rc = prepare(id, info);
  if (rc != 0) return rc;
  bool already = false;
  rc = info->client->ownLock(already);
  TARN_LOG(0, "In AutoLock lock already = %d", already ? 1 : 0);
  if (rc != 0) return rc;
  if (already) return 0;
  TARN_LOG(0, "In AutoLock lock: locking");
  return info->client->lock();
}

int AutoLock::unlock(HWADOBJECTID id) {
  TARN_LOG(0, "In AutoLock unlock");
  LockInfo* info = nullptr;
  int rc = prepare(id, info);
  if (rc != 0) return rc;
  bool held = false;
  rc = info->client->ownLock(held);
  if (rc != 0) return rc;
  if (held && !info->alreadyHeld) return info->client->unlock();
  return 0;
}

int64_t AutoLock::deadlineFromNow() const {
  return tarn::clock::monotonicNanos() + static_cast<int64_t>(requestedTimeout_) * kNanosPerSecond;
}

int AutoLock::setClientTimeout(int seconds) {
  return locks_ == nullptr ? 0 : locks_->client->setTimeout(seconds);
}

int AutoLock::lockAll(const HWADOBJECTID* ids, size_t count) {
  // Every call takes its objects in one global order, by object ID: no two calls can each hold
  // a lock the other waits for, so a wait ends when a holder finishes its work, not at a timeout.
  std::vector<HWADOBJECTID> order(ids, ids + count);
  std::sort(order.begin(), order.end());
  order.erase(std::unique(order.begin(), order.end()), order.end());
  const int64_t deadline = deadlineFromNow();
  std::vector<HWADOBJECTID> taken;  // by this call; locks held before it stay as they were
  int rc = 0;
  for (const HWADOBJECTID id : order) {
    LockInfo* info = nullptr;
    rc = prepare(id, info);
    if (rc != 0) break;
    bool before = false;
    rc = info->client->ownLock(before);
    if (rc != 0) break;
    if (before) continue;
    // Each wait is bounded by what is left of the deadline, in the client's whole seconds
    // rounded up: rounded down, a call would give up before its deadline, and with less than
    // a second left would not wait at all. None left still tries once.
    const int64_t left = deadline - tarn::clock::monotonicNanos();
    rc = setClientTimeout(
        left > 0 ? static_cast<int>((left + kNanosPerSecond - 1) / kNanosPerSecond) : 0);
    if (rc != 0) break;
    rc = lock(id);
    if (rc != 0) break;
    taken.push_back(id);
  }
  setClientTimeout(requestedTimeout_);
  if (rc == 0) return 0;
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) unlock(*it);
  return rc;
}

int AutoLock::lock(HWADOBJECTID first, HWADOBJECTID second) {
  const HWADOBJECTID ids[] = {first, second};
  return lockAll(ids, 2);
}

int AutoLock::lock(HWADOBJECTID first, HWADOBJECTID second, HWADOBJECTID third) {
  const HWADOBJECTID ids[] = {first, second, third};
  return lockAll(ids, 3);
}

void AutoLock::printinfo() {
  // stdio rather than a stream: the stream library's start-up would be paid by every program
  // that loads this library.
  printf("old mode %d old timeout %d\n", static_cast<int>(savedMode_), savedTimeout_);
  fflush(stdout);
  printf("new mode %d new timeout %d\n", static_cast<int>(requestedMode_), requestedTimeout_);
  fflush(stdout);
}

int AutoLock::test() {
  if (locks_ == nullptr) return 0;
  bool owned = false;
  return locks_->client->ownLock(owned);
}
