#include "tarn/ExitListener.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <semaphore.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>

#include "BlockedSignals.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/UniqueFd.h"

// Each listener holds a process file descriptor of its process. It turns readable when the
// process ends (a zombie counts as ended) and stays so; that is the hang-up the listener waits
// for, and what the re-check after SIGRTMIN looks at.
//
// A listener is stopped through an event descriptor it waits on beside the process, not by
// thread cancellation: it then always ends at the same point, from where it runs its list
// clean-up and its resource clean-up in that order, and a stop can never strike inside a
// clean-up, a callback or the logging.

struct ExitListener::MonitorInfo {
  MonitorInfo(ExitListener* listener, long process, void* userArg)
      : pid(process), arg(userArg), owner(listener) {}
  ~MonitorInfo() {
    if (semaphoreReady) sem_destroy(&semaphore);
  }
  MonitorInfo(const MonitorInfo&) = delete;
  MonitorInfo& operator=(const MonitorInfo&) = delete;

  tarn::UniqueFd fd;
  tarn::UniqueFd stopFd;  // readable once the listener is asked to stop
  long pid;
  sem_t semaphore{};
  bool semaphoreReady = false;
  void* arg;
  char path[256] = {};  // names the process in messages
  ExitListener* owner;
  std::uint64_t serial = 0;
};

namespace {

// A thread primitive that fails here leaves the object unusable: log and end the process.
[[noreturn]] void fatal(int id, int error) {
  TARN_LOG_ID(4, id, error);
  exit(error);
}

// The failure of a call the guard has logged already.
void endOnFailure(int error) {
  if (error != 0) exit(error);
}

// Holds the object's mutex; the process ends when it cannot be taken, or a wait on it fails.
class ObjectLock {
 public:
  explicit ObjectLock(tarn::Mutex& mutex) : guard_(mutex) { endOnFailure(guard_.error()); }
  void wait(tarn::Condition& condition) { endOnFailure(guard_.wait(condition)); }

 private:
  tarn::MutexGuard guard_;
};

void broadcast(tarn::Condition& condition) { endOnFailure(condition.broadcast()); }

void changeMask(int how, const sigset_t* set, sigset_t* previous) {
  const int rc = pthread_sigmask(how, set, previous);
  if (rc != 0) fatal(PTHREAD_SIGMASK_FAILED, rc);
}

class ThreadAttributes {
 public:
  ThreadAttributes() : error_(pthread_attr_init(&attr_)) {}
  ~ThreadAttributes() {
    if (error_ != 0) return;
    const int rc = pthread_attr_destroy(&attr_);
    if (rc != 0) TARN_LOG_ID(4, PTHREAD_ATTR_DESTROY_FAILED, rc);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  int initError() const { return error_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
  int error_;
};

tarn::UniqueFd pidfdOpen(long pid) {
  return tarn::UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
}

enum class Ending { processEnded, stopped, descriptorLost };

enum class Recheck { processGone, processPresent, checkFailed };

// After SIGRTMIN: is the descriptor still sound, and has its process ended meanwhile?
Recheck recheck(int fd, int& error) {
  struct stat st {};
  int rc;
  do {
    rc = fstat(fd, &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    error = errno;
    return Recheck::checkFailed;
  }
  pollfd ready{fd, POLLIN, 0};
  do {
    rc = poll(&ready, 1, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc > 0 && (ready.revents & (POLLIN | POLLHUP)) != 0) return Recheck::processGone;
  if (syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0) != 0 && errno == ESRCH)
    return Recheck::processGone;
  return Recheck::processPresent;
}

// Waits until the process behind fd ends or the listener is asked to stop. SIGRTMIN, the only
// signal a listener takes, is let through only inside ppoll, atomically, so a recheck request
// sent just before the wait is not lost.
Ending waitForEnd(int fd, int stopFd, const char* path, const sigset_t& waitMask) {
  for (;;) {
    pollfd watched[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = ppoll(watched, 2, nullptr, &waitMask);
    const int pollError = errno;
    if (n >= 0) {
      if ((watched[1].revents & POLLIN) != 0) return Ending::stopped;
      if ((watched[0].revents & (POLLIN | POLLHUP)) != 0) return Ending::processEnded;
      if (((watched[0].revents | watched[1].revents) & (POLLERR | POLLNVAL)) != 0) {
        // Polling again would only report the same at once, for ever.
        TARN_LOG_ID(4, POLL_FAILED, path, watched[0].revents | watched[1].revents);
        return Ending::descriptorLost;
      }
      continue;
    }
    if (pollError == EINTR) {
      errno = 0;
      int error = 0;
      switch (recheck(fd, error)) {
        case Recheck::processGone:
          return Ending::processEnded;
        case Recheck::processPresent:
          TARN_LOG(1, "interrupted, no fstat error");
          break;
        case Recheck::checkFailed:
          TARN_LOG(1, "interrupted, error on fstat: ecode=%d", error);
          break;
      }
      continue;
    }
    if (pollError == EAGAIN) continue;
    TARN_LOG_ID(4, POLL_FAILED, path, pollError);
    exit(pollError);
  }
}

}  // namespace

ExitListener::ExitListener() = default;

ExitListener::~ExitListener() {
  {
    ObjectLock lock(mutex);
    // The derived part is already destroyed: listeners ending from here on make no callbacks.
    destroying = true;
    for (const ThreadIDProccessIDCombo& entry : threadPIDList) requestStop(entry.threadId);
    threadPIDList.clear();
    // Their clean-up still locks this mutex and changes this object.
    while (!liveListeners.empty()) lock.wait(condition);
  }
}

int ExitListener::startListener(long pid, void* arg) {
  ObjectLock lock(mutex);
  if (hasEntry(pid)) return EALREADY;
  if (pid <= 0 || pid > INT_MAX) return ESRCH;

  ThreadAttributes attributes;
  if (attributes.initError() != 0) {
    TARN_LOG_ID(4, PTHREAD_ATTR_INIT_FAILED, attributes.initError());
    return PTHREAD_ATTR_INIT_FAILED;
  }
  int rc = pthread_attr_setdetachstate(attributes.get(), PTHREAD_CREATE_DETACHED);
  if (rc != 0) {
    TARN_LOG_ID(4, PTHREAD_ATTR_SETDETACHSTATE_FAILED, rc);
    return PTHREAD_ATTR_SETDETACHSTATE_FAILED;
  }

  std::unique_ptr<MonitorInfo> info(new (std::nothrow) MonitorInfo(this, pid, arg));
  try {
    // Reserved now so that nothing can fail once the thread runs.
    threadPIDList.reserve(threadPIDList.size() + 1);
    liveListeners.reserve(liveListeners.size() + 1);
  } catch (const std::bad_alloc&) {
    info.reset();
  }
  if (!info) {
    TARN_LOG_ID(4, MEM_ALLOC_FAILED, "MonitorInfo");
    return ENOMEM;
  }
  const int n = snprintf(info->path, sizeof info->path, "/proc/%ld", pid);
  if (n < 0 || static_cast<size_t>(n) >= sizeof info->path) {
    TARN_LOG_ID(4, SPRINTF_FAILED);
    return SPRINTF_FAILED;
  }
  info->fd = pidfdOpen(pid);
  if (!info->fd) {
    const int error = errno;
    if (error == ESRCH) return ESRCH;  // the process is gone: nothing worth a message
    TARN_LOG_ID(4, FILE_OPEN_FAILED, info->path, error);
    return FILE_OPEN_FAILED;
  }
  if (sem_init(&info->semaphore, 0, 0) != 0) {
    const int error = errno;
    TARN_LOG_ID(4, SEM_INIT_FAILED, error);
    return SEM_INIT_FAILED;
  }
  info->semaphoreReady = true;
  info->stopFd.reset(eventfd(0, EFD_CLOEXEC));
  if (!info->stopFd) {
    const int error = errno;
    TARN_LOG_ID(4, FILE_OPEN_FAILED, "eventfd", error);
    return FILE_OPEN_FAILED;
  }
  info->serial = ++lastSerial;

  pthread_t thread;
  {
    tarn::detail::BlockedSignals blocked;
    endOnFailure(blocked.error());
    rc = pthread_create(&thread, attributes.get(), exitListener, info.get());
    endOnFailure(blocked.restore());
  }
  if (rc != 0) {
    TARN_LOG_ID(4, PTHREAD_CREATE_FAILED, rc);
    return PTHREAD_CREATE_FAILED;
  }
  MonitorInfo* started = info.release();  // the thread owns it now
  liveListeners.push_back(LiveListener{thread, pid, started->serial, started->stopFd.get()});
  // The thread posts once its signal handling is in place; until the entry below is appended
  // it cannot take this object's mutex, even when its process has already ended.
  while (sem_wait(&started->semaphore) != 0) {
    if (errno != EINTR) fatal(SEM_WAIT_FAILED, errno);
  }
  threadPIDList.push_back(ThreadIDProccessIDCombo{pid, thread});
  return 0;
}

int ExitListener::stopListener(long pid) {
  ObjectLock lock(mutex);
  int found = 0;
  std::uint64_t newest = 0;
  for (const ThreadIDProccessIDCombo& entry : threadPIDList) {
    if (entry.pid != pid) continue;
    ++found;
    newest = std::max(newest, requestStop(entry.threadId));
  }
  if (found == 0) return ESRCH;
  if (found > 1) TARN_LOG(1, "multiple entries in threadPIDList for pid=%ld", pid);
  // Listeners started for pid after this point have newer serials and are not waited for.
  while (listenersLive(pid, newest)) {
    lock.wait(condition);
    if (hasEntry(pid))
      TARN_LOG(0, "stopListener: found pid present after thread cancel");
    else
      TARN_LOG(0, "stopListener: found pid removed after thread cancel");
  }
  return 0;
}

int ExitListener::checkListener(long pid) {
  ObjectLock lock(mutex);
  const auto found =
      std::count_if(threadPIDList.begin(), threadPIDList.end(),
                    [pid](const ThreadIDProccessIDCombo& e) { return e.pid == pid; });
  if (found == 0) return ESRCH;
  if (found > 1) TARN_LOG(1, "multiple entries in threadPIDList for pid=%ld", pid);
  return 0;
}

void ExitListener::forceListenerRecheck() {
  ObjectLock lock(mutex);
  for (const ThreadIDProccessIDCombo& entry : threadPIDList) pthread_kill(entry.threadId, SIGRTMIN);
}

void ExitListener::stopAllListeners() {
  ObjectLock lock(mutex);
  for (const ThreadIDProccessIDCombo& entry : threadPIDList) requestStop(entry.threadId);
  const std::uint64_t newest = lastSerial;
  auto started = [newest](const LiveListener& live) { return live.serial <= newest; };
  while (std::any_of(liveListeners.begin(), liveListeners.end(), started)) lock.wait(condition);
}

void* ExitListener::exitListener(void* monitorInfo) {
  MonitorInfo* info = static_cast<MonitorInfo*>(monitorInfo);

  struct sigaction action {};
  action.sa_handler = handlerRTMIN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGRTMIN, &action, nullptr);
  sigset_t rtmin;
  sigemptyset(&rtmin);
  sigaddset(&rtmin, SIGRTMIN);
  sigset_t waitMask;
  changeMask(SIG_BLOCK, &rtmin, &waitMask);
  sigdelset(&waitMask, SIGRTMIN);

  if (sem_post(&info->semaphore) != 0) {
    const int error = errno;
    TARN_LOG(4, "sem_post failed");
    exit(error);
  }
  const Ending ending = waitForEnd(info->fd.get(), info->stopFd.get(), info->path, waitMask);
  // The entry goes first, so that checkListener already says ESRCH in the callbacks.
  listenerClientListCleanUp(info);
  if (ending == Ending::processEnded && info->owner->callbacksAllowed())
    info->owner->processExited(info->arg);
  listenerResourceCleanUp(info);
  return nullptr;
}

void ExitListener::listenerClientListCleanUp(void* monitorInfo) {
  TARN_LOG(0, "ExitListener::listenerClientListCleanUp");
  if (monitorInfo == nullptr) return;
  TARN_LOG(0, "cleaning up in listenerClientListCleanUp");
  ExitListener* owner = static_cast<MonitorInfo*>(monitorInfo)->owner;
  ObjectLock lock(owner->mutex);
  const pthread_t self = pthread_self();
  auto& list = owner->threadPIDList;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [self](const ThreadIDProccessIDCombo& e) {
                              return pthread_equal(e.threadId, self) != 0;
                            }),
             list.end());
  broadcast(owner->condition);
}

void ExitListener::listenerResourceCleanUp(void* monitorInfo) {
  TARN_LOG(0, "ExitListener::listenerResourceCleanUp");
  if (monitorInfo == nullptr) return;
  TARN_LOG(0, "cleaning up in listenerResourceCleanUp");
  MonitorInfo* info = static_cast<MonitorInfo*>(monitorInfo);
  info->fd.reset();
  ExitListener* owner = info->owner;
  if (owner->callbacksAllowed()) owner->listenerEnded(info->arg);
  const std::uint64_t serial = info->serial;
  delete info;
  owner->listenerFinished(serial);  // the last use of the owner
}

void ExitListener::handlerRTMIN(int) {}

std::uint64_t ExitListener::requestStop(pthread_t thread) {
  for (const LiveListener& live : liveListeners) {
    if (!pthread_equal(live.thread, thread)) continue;
    const std::uint64_t one = 1;
    if (write(live.stopFd, &one, sizeof one) != static_cast<ssize_t>(sizeof one))
      TARN_LOG_ID(1, WRITE_FAILED, "eventfd", errno);
    return live.serial;
  }
  return 0;
}

bool ExitListener::callbacksAllowed() {
  ObjectLock lock(mutex);
  return !destroying;
}

void ExitListener::listenerFinished(std::uint64_t serial) {
  ObjectLock lock(mutex);
  liveListeners.erase(
      std::remove_if(liveListeners.begin(), liveListeners.end(),
                     [serial](const LiveListener& live) { return live.serial == serial; }),
      liveListeners.end());
  broadcast(condition);
}

bool ExitListener::hasEntry(long pid) const {
  return std::any_of(threadPIDList.begin(), threadPIDList.end(),
                     [pid](const ThreadIDProccessIDCombo& e) { return e.pid == pid; });
}

bool ExitListener::listenersLive(long pid, std::uint64_t upToSerial) const {
  return std::any_of(liveListeners.begin(), liveListeners.end(), [&](const LiveListener& live) {
    return live.pid == pid && live.serial <= upToSerial;
  });
}
