/*
 * Passes lock calls on to the process-wide LockClient, adding only the object ID. Two proxies with
 * the same ID therefore share one lock: a second lock() succeeds at once, and a single unlock()
 * from either gives it up. registerClient must come first, or lock() returns LOCK_NOT_REGISTERED.
 */
#include "lockd/ResourceProxy.h"

#include "LockClient.h"

using lockd::detail::LockClient;

ResourceProxy::ResourceProxy(int objectId, const char* door, char*)
    : DoorClient(door), objectId_(objectId) {}

ResourceProxy::~ResourceProxy() = default;

int ResourceProxy::ownLock(bool& owned) {
  return serviceCall([&] { return LockClient::process().ownLock(objectId_, owned); });
}

int ResourceProxy::lock() {
  return serviceCall([&] { return LockClient::process().lock(objectId_); });
}

int ResourceProxy::unlock() {
  return serviceCall([&] { return LockClient::process().unlock(objectId_); });
}

int ResourceProxy::getLockMode(tarn::LockModeEnum_t& mode) {
  mode = LockClient::process().mode();
  return 0;
}

int ResourceProxy::setLockMode(tarn::LockModeEnum_t mode) {
  return LockClient::process().setMode(mode);
}

int ResourceProxy::registerClient(tarn::LockModeEnum_t mode, int timeout) {
  return serviceCall([&] { return LockClient::process().registerClient(mode, timeout); });
}

// Releases every lock the process holds, not just the one of this object.
int ResourceProxy::unregisterClient() { return LockClient::process().unregisterClient(); }

int ResourceProxy::getTimeout(int& seconds) {
  seconds = LockClient::process().timeout();
  return 0;
}

int ResourceProxy::setTimeout(int seconds) { return LockClient::process().setTimeout(seconds); }
