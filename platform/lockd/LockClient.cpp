#include "LockClient.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "framework/ProgramTag.h"
#include "lockd/LockTable.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"
#include "tarn/Clock.h"

namespace lockd::detail {

namespace {

// How often a waiting lock() looks again.
constexpr long kPollNanos = 20 * 1000 * 1000;

int64_t secondsToNanos(int seconds) { return static_cast<int64_t>(seconds) * 1000000000; }

// A lock over the whole file, held by the open file description: it conflicts with every
// other opening of the file, in this process or another, and dies with the description.
struct flock wholeFile(short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return fl;
}

void writeOwnerRecord(int fd) {
  char record[160];
  int n = snprintf(record, sizeof record, "pid %ld\nprogram %s\nsince %lld\n",
                   static_cast<long>(getpid()), fw::programTag(),
                   static_cast<long long>(tarn::clock::realtimeNow().tv_sec));
  if (n < 0) return;
  size_t len = static_cast<size_t>(n) < sizeof record ? static_cast<size_t>(n) : sizeof record - 1;
  // The record only informs people; the lock itself is the file lock, so a failed write is
  // not a failed lock.
  if (ftruncate(fd, 0) != 0) return;
  ssize_t written = pwrite(fd, record, len, 0);
  static_cast<void>(written);
}

}  // namespace

std::string lockPath(int objectId) { return lockDir() + "/" + std::to_string(objectId) + ".lock"; }

LockClient& LockClient::process() {
  // Never destroyed: clients may still be used by other static objects at exit.
  static LockClient* client = [] {
    auto* c = new LockClient;
    pthread_atfork(&LockClient::beforeFork, &LockClient::afterForkParent,
                   &LockClient::afterForkChild);
    return c;
  }();
  return *client;
}

void LockClient::beforeFork() { process().mutex_.lock(); }
void LockClient::afterForkParent() { process().mutex_.unlock(); }
void LockClient::afterForkChild() {
  // The inherited descriptors share the parent's lock descriptions; keeping them would keep the
  // parent's locks alive after the parent released them.
  LockClient& c = process();
  c.held_.clear();
  c.mode_ = tarn::LOCK_MODE_UNREGISTERED;
  c.timeout_ = LOCK_WAIT_FOREVER;
  c.mutex_.unlock();
}

namespace {

// Every call that needs the service makes sure of its lock directory in the chassis: without
// a chassis, or without a directory there, the service is gone.
bool serviceReachable() {
  try {
    std::error_code ec;
    return std::filesystem::is_directory(sim::Chassis::serviceDirectory("locks"), ec);
  } catch (const sim::ChassisError&) {
    return false;
  }
}

}  // namespace

int LockClient::ownLock(int objectId, bool& owned) {
  std::string path = lockPath(objectId);
  if (!serviceReachable()) return LOCK_SERVICE_FAILED;
  std::lock_guard<std::mutex> guard(mutex_);
  owned = held_.count(path) != 0;
  return 0;
}

int LockClient::tryLock(const std::string& path) {
  if (held_.count(path) != 0) return 0;
  if (!serviceReachable()) return LOCK_SERVICE_FAILED;
  tarn::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) return LOCK_SERVICE_FAILED;
  struct flock fl = wholeFile(F_WRLCK);
  if (fcntl(fd.get(), F_OFD_SETLK, &fl) != 0)
    return (errno == EAGAIN || errno == EACCES) ? LOCK_TIMEOUT : LOCK_SERVICE_FAILED;
  writeOwnerRecord(fd.get());
  held_.emplace(path, std::move(fd));
  return 0;
}

void LockClient::release(const std::string& path) {
  auto it = held_.find(path);
  if (it == held_.end()) return;
  // Clear the owner record while the lock is still ours; closing the description releases it.
  // A record left behind is harmless: readers trust only the file lock.
  int cleared = ftruncate(it->second.get(), 0);
  static_cast<void>(cleared);
  held_.erase(it);
}

int LockClient::lock(int objectId) {
  std::string path = lockPath(objectId);
  std::unique_lock<std::mutex> guard(mutex_);
  if (mode_ == tarn::LOCK_MODE_UNREGISTERED) return LOCK_NOT_REGISTERED;
  const bool wait = mode_ != tarn::LOCK_MODE_NOWAIT;
  const int limit = timeout_;
  const int64_t deadline = tarn::clock::monotonicNanos() + secondsToNanos(limit);
  for (;;) {
    int rc = tryLock(path);
    if (rc != LOCK_TIMEOUT) return rc;
    if (!wait) return LOCK_TIMEOUT;
    if (limit != LOCK_WAIT_FOREVER && tarn::clock::monotonicNanos() >= deadline)
      return LOCK_TIMEOUT;
    guard.unlock();
    timespec pause{0, kPollNanos};
    tarn::clock::sleep(&pause, nullptr);
    guard.lock();
    // Unregistering while waiting ends the wait.
    if (mode_ == tarn::LOCK_MODE_UNREGISTERED) return LOCK_NOT_REGISTERED;
  }
}

int LockClient::unlock(int objectId) {
  std::string path = lockPath(objectId);
  std::lock_guard<std::mutex> guard(mutex_);
  if (held_.count(path) == 0) return LOCK_NOT_OWNER;
  release(path);
  return 0;
}

tarn::LockModeEnum_t LockClient::mode() {
  std::lock_guard<std::mutex> guard(mutex_);
  return mode_;
}

int LockClient::setMode(tarn::LockModeEnum_t mode) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mode < tarn::LOCK_MODE_WAIT || mode >= tarn::LOCK_MODE_UNREGISTERED)
    return LOCK_INVALID_ARGUMENT;
  if (mode_ == tarn::LOCK_MODE_UNREGISTERED) return LOCK_NOT_REGISTERED;
  mode_ = mode;
  return 0;
}

int LockClient::registerClient(tarn::LockModeEnum_t mode, int timeout) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mode < tarn::LOCK_MODE_WAIT || mode >= tarn::LOCK_MODE_UNREGISTERED ||
      timeout < LOCK_WAIT_FOREVER)
    return LOCK_INVALID_ARGUMENT;
  if (!serviceReachable()) return LOCK_SERVICE_FAILED;
  mode_ = mode;
  timeout_ = timeout;
  return 0;
}

int LockClient::unregisterClient() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (mode_ == tarn::LOCK_MODE_UNREGISTERED) return LOCK_NOT_REGISTERED;
  while (!held_.empty()) release(held_.begin()->first);
  mode_ = tarn::LOCK_MODE_UNREGISTERED;
  return 0;
}

int LockClient::timeout() {
  std::lock_guard<std::mutex> guard(mutex_);
  return timeout_;
}

int LockClient::setTimeout(int seconds) {
  if (seconds < LOCK_WAIT_FOREVER) return LOCK_INVALID_ARGUMENT;
  std::lock_guard<std::mutex> guard(mutex_);
  timeout_ = seconds;
  return 0;
}

}  // namespace lockd::detail
