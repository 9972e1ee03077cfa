#pragma once
// Another process holding a lock-service lock until told to let go (for tests that link the
// lock service client).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/Door.h"
#include "framework/ProgramTag.h"
#include "lockd/ResourceProxy.h"

namespace tarntest {

// The process's lock-service mode (299 is the object mode and timeout are asked through).
inline tarn::LockModeEnum_t lockMode() {
  ResourceProxy client(299, HWAD_DOOR);
  tarn::LockModeEnum_t mode;
  client.getLockMode(mode);
  return mode;
}

// Leaves the lock service if a test left the process registered, so the next starts afresh.
inline void leaveLockService() {
  ResourceProxy client(299, HWAD_DOOR);
  if (lockMode() != tarn::LOCK_MODE_UNREGISTERED) client.unregisterClient();
}

class LockHolder {
 public:
  explicit LockHolder(int objectId) {
    // The release channel is a socket, so that telling a holder that already ended is harmless.
    int ready[2], release[2];
    if (pipe(ready) != 0 || socketpair(AF_UNIX, SOCK_STREAM, 0, release) != 0) ADD_FAILURE();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      setProgramTag("holder");
      ResourceProxy client(objectId, HWAD_DOOR);
      char rc = static_cast<char>(client.registerClient(tarn::LOCK_MODE_WAIT, 0) != 0 ||
                                  client.lock() != 0);
      if (write(ready[1], &rc, 1) != 1) _exit(2);
      char go;
      if (read(release[0], &go, 1) < 0) _exit(2);
      _exit(client.unlock() == 0 ? 0 : 3);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char rc = 1;
    EXPECT_EQ(read(ready[0], &rc, 1), 1);
    EXPECT_EQ(rc, 0) << "the holder could not take its lock";
    close(ready[0]);
  }
  ~LockHolder() { finish(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  pid_t pid() const { return pid_; }
  // Lets the holder release its lock and end (also from another process).
  void letGo() const {
    char go = 1;
    static_cast<void>(send(release_, &go, 1, MSG_NOSIGNAL));
  }
  // Lets go and waits for the holder; its exit status.
  int finish() {
    if (pid_ <= 0) return status_;
    letGo();
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return status_;
  }

 private:
  pid_t pid_ = 0;
  int release_ = -1;
  int status_ = -1;
};

}  // namespace tarntest
