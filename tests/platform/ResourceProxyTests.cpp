// The lock service client: per-process registration, mode and timeout, and locks on hardware
// objects that hold across processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "LockHolder.h"
#include "TestSupport.h"
#include "framework/Door.h"
#include "lockd/LockTable.h"
#include "lockd/ResourceProxy.h"
#include "tarn/Clock.h"

namespace {

// Exercises the lock client in one process and across forked ones. Each test gets a temporary root
// with a chassis directory and a client for one object, and leaves the lock service afterwards.
// Mode, timeout and ownership belong to the process, so several proxies in a test act as one
// owner; a rival has to be another process, either a LockHolder or a forked child that registers
// for itself. Tests that run out a timeout or count pauses put a FakeClock in place first.
// Registration comes before any lock, because an unregistered process is refused.
constexpr int kObject = 720;

// Runs a check in a forked child; its exit status.
template <class Check>
int inChild(Check check) {
  pid_t pid = fork();
  // _exit ends the child without running destructors or the rest of the test program, so the
  // fixture is torn down only in the parent. An exit status keeps just the low eight bits, so
  // checks should return small codes.
  if (pid == 0) _exit(check());
  int status = 0;
  waitpid(pid, &status, 0);
  // 128 stands for a child that did not exit normally, for example one killed by a signal, so a
  // crash cannot pass for a check that returned 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

class ResourceProxyTest : public ::testing::Test {
 protected:
  // The lock service keeps its locks in the chassis directory.
  ResourceProxyTest() { root_.makeDirs("/var/opt/VLMRTARN/sim"); }
  // Runs before the members are destroyed, so the process leaves the service while its temporary
  // root still exists.
  void TearDown() override { tarntest::leaveLockService(); }
  tarntest::TempRoot root_;
  ResourceProxy client_{kObject, HWAD_DOOR};
};

TEST_F(ResourceProxyTest, UnregisteredProcessHoldsNothingAndCannotLock) {
  tarn::LockModeEnum_t mode;
  int timeout = 0;
  EXPECT_EQ(client_.getLockMode(mode), 0);
  EXPECT_EQ(mode, tarn::LOCK_MODE_UNREGISTERED);
  EXPECT_EQ(client_.getTimeout(timeout), 0);
  EXPECT_EQ(timeout, LOCK_WAIT_FOREVER);
  bool owned = true;
  EXPECT_EQ(client_.ownLock(owned), 0);
  EXPECT_FALSE(owned);
  EXPECT_EQ(client_.lock(), LOCK_NOT_REGISTERED);
  EXPECT_EQ(client_.setLockMode(tarn::LOCK_MODE_WAIT), LOCK_NOT_REGISTERED);
  EXPECT_EQ(client_.unregisterClient(), LOCK_NOT_REGISTERED);
}

TEST_F(ResourceProxyTest, ModeAndTimeoutBelongToTheProcess) {
  // Registered through the client for object 720 but read and changed through the one for 299:
  // both see 30 and later 5, so the settings cannot be stored per proxy or per object.
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_PINNED, 30), 0);
  ResourceProxy other(299, HWAD_DOOR);
  tarn::LockModeEnum_t mode;
  int timeout = 0;
  other.getLockMode(mode);
  other.getTimeout(timeout);
  EXPECT_EQ(mode, tarn::LOCK_MODE_PINNED);
  EXPECT_EQ(timeout, 30);
  EXPECT_EQ(other.setLockMode(tarn::LOCK_MODE_WAIT), 0);
  EXPECT_EQ(other.setTimeout(5), 0);
  client_.getLockMode(mode);
  client_.getTimeout(timeout);
  EXPECT_EQ(mode, tarn::LOCK_MODE_WAIT);
  EXPECT_EQ(timeout, 5);
  // The process is registered by now, so these refusals are about the values and not about a
  // missing registration.
  EXPECT_EQ(other.setLockMode(tarn::LOCK_MODE_UNREGISTERED), LOCK_INVALID_ARGUMENT);
  EXPECT_EQ(other.setTimeout(-2), LOCK_INVALID_ARGUMENT);
  EXPECT_EQ(other.registerClient(tarn::LOCK_MODE_UNREGISTERED, 5), LOCK_INVALID_ARGUMENT);
}

TEST_F(ResourceProxyTest, LockIsTheProcessesForEveryClientOfTheObject) {
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 0), 0);
  ResourceProxy second(kObject, HWAD_DOOR);
  ResourceProxy unrelated(kObject + 1, HWAD_DOOR);
  EXPECT_EQ(client_.lock(), 0);
  bool owned = false;
  EXPECT_EQ(second.ownLock(owned), 0);
  EXPECT_TRUE(owned);
  EXPECT_EQ(unrelated.ownLock(owned), 0);
  EXPECT_FALSE(owned);
  EXPECT_EQ(second.lock(), 0) << "a lock the process holds is granted again";
  // Locks are not counted: two successful lock() calls are undone by this one unlock(), and the
  // next unlock() finds no owner.
  EXPECT_EQ(second.unlock(), 0);
  EXPECT_EQ(client_.ownLock(owned), 0);
  EXPECT_FALSE(owned);
  EXPECT_EQ(client_.unlock(), LOCK_NOT_OWNER);
}

TEST_F(ResourceProxyTest, LockHeldByAnotherProcessTimesOutAfterTheClientsTimeout) {
  tarntest::LockHolder holder(kObject);
  tarntest::FakeClock clock;
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 60), 0);
  int64_t start = clock.monotonic();
  EXPECT_EQ(client_.lock(), LOCK_TIMEOUT);
  // The clock counts nanoseconds, so the wait must last from 60 up to but not including 61
  // seconds. The LL suffix matters, as 60 * 1000000000 does not fit a 32-bit int.
  EXPECT_GE(clock.monotonic() - start, 60LL * 1000000000);
  EXPECT_LT(clock.monotonic() - start, 61LL * 1000000000);
  bool owned = true;
  EXPECT_EQ(client_.ownLock(owned), 0);
  EXPECT_FALSE(owned);

  // In the no-wait mode the first refusal is the answer.
  ASSERT_EQ(client_.setLockMode(tarn::LOCK_MODE_NOWAIT), 0);
  // The 60 second timeout is still set, so an unchanged sleep count is what shows that the mode
  // alone stops the waiting. The result code is the same LOCK_TIMEOUT in both modes.
  int sleeps = clock.sleeps();
  EXPECT_EQ(client_.lock(), LOCK_TIMEOUT);
  EXPECT_EQ(clock.sleeps(), sleeps);

  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(client_.lock(), 0);
}

TEST_F(ResourceProxyTest, WaiterGetsTheLockWhenTheOtherProcessReleasesIt) {
  tarntest::LockHolder holder(kObject);
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 30), 0);
  // No FakeClock here: two real processes have to overlap. The child releases after 200 ms while
  // the parent sits in lock(), whose 30 seconds leave ample room for a slow machine.
  pid_t waiter = fork();
  if (waiter == 0) {
    // Let the parent's lock() start waiting, then release.
    timespec pause{0, 200 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    // Called on the child's copy of the holder object; the parent's copy is still needed for
    // finish() below.
    holder.letGo();
    _exit(0);
  }
  EXPECT_EQ(client_.lock(), 0);
  int status = 0;
  waitpid(waiter, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(holder.finish(), 0);
}

TEST_F(ResourceProxyTest, ProcessEndReleasesItsLocks) {
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_NOWAIT, 0), 0);
  int rc = inChild([] {
    ResourceProxy child(kObject, HWAD_DOOR);
    if (child.registerClient(tarn::LOCK_MODE_WAIT, 0) != 0) return 1;
    // The result of lock() becomes the exit status, so the 0 expected below proves the child
    // really held the lock when it ended.
    return child.lock();  // never unlocked
  });
  EXPECT_EQ(rc, 0);
  // In no-wait mode a lock still held would be refused at once, so it must already be free when
  // inChild() returns.
  EXPECT_EQ(client_.lock(), 0);
}

TEST_F(ResourceProxyTest, ForkedChildInheritsNeitherLocksNorRegistration) {
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 0), 0);
  ASSERT_EQ(client_.lock(), 0);
  // The codes 1 to 4 tell which step failed in the child. Ending in LOCK_TIMEOUT shows that the
  // child is a rival of its parent, not a second owner.
  EXPECT_EQ(inChild([] {
              ResourceProxy child(kObject, HWAD_DOOR);
              bool owned = true;
              tarn::LockModeEnum_t mode;
              child.getLockMode(mode);
              if (child.ownLock(owned) != 0 || owned) return 1;
              if (mode != tarn::LOCK_MODE_UNREGISTERED) return 2;
              if (child.registerClient(tarn::LOCK_MODE_NOWAIT, 0) != 0) return 3;
              return child.lock() == LOCK_TIMEOUT ? 0 : 4;
            }),
            0);

  // A child that lingers must not keep the released lock alive. It says when it runs: by then
  // fork's child handlers, which let go of the inherited lock descriptions, are done.
  int lingering[2], ready[2];
  ASSERT_EQ(pipe(lingering), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // The child must drop its own copy of the write end, or its read() below would never see the
    // end of the pipe.
    close(lingering[1]);
    close(ready[0]);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    _exit(read(lingering[0], &c, 1) < 0 ? 1 : 0);
  }
  close(lingering[0]);
  close(ready[1]);
  char started;
  // Blocks until the child has written its byte. If the child died first, the pipe would end and
  // read() would return 0, failing here instead of hanging.
  ASSERT_EQ(read(ready[0], &started, 1), 1);
  close(ready[0]);
  ASSERT_EQ(client_.unlock(), 0);
  // A third process asks while the first child is still alive in its read(), so success means the
  // lingering child does not hold the lock.
  EXPECT_EQ(inChild([] {
              ResourceProxy other(kObject, HWAD_DOOR);
              if (other.registerClient(tarn::LOCK_MODE_NOWAIT, 0) != 0) return 1;
              return other.lock();
            }),
            0);
  // Closing the last write end lets the child's read() return 0 and the child exit. Waiting for it
  // before this close would never end.
  close(lingering[1]);
  waitpid(child, nullptr, 0);
}

TEST_F(ResourceProxyTest, HeldLocksShowsTheHolder) {
  EXPECT_TRUE(lockd::heldLocks().empty());
  {
    tarntest::LockHolder holder(kObject);
    std::vector<lockd::HeldLock> locks = lockd::heldLocks();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].objectId, kObject);
    EXPECT_EQ(locks[0].pid, holder.pid());
    EXPECT_EQ(locks[0].program, "holder");
    EXPECT_GT(locks[0].since, 0);
    // Looking does not take the lock: a no-wait attempt still meets the holder.
    ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_NOWAIT, 0), 0);
    EXPECT_EQ(client_.lock(), LOCK_TIMEOUT);
  }
  // The holder's scope has ended, and its lock must have left the list with it.
  EXPECT_TRUE(lockd::heldLocks().empty());
}

TEST_F(ResourceProxyTest, UnregisteringReleasesEveryLock) {
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 0), 0);
  ResourceProxy second(kObject + 1, HWAD_DOOR);
  ASSERT_EQ(client_.lock(), 0);
  ASSERT_EQ(second.lock(), 0);
  EXPECT_EQ(lockd::heldLocks().size(), 2u);
  // Called on one client, yet it also releases the lock taken through the other, since
  // registration covers the whole process.
  EXPECT_EQ(client_.unregisterClient(), 0);
  EXPECT_TRUE(lockd::heldLocks().empty());
  bool owned = true;
  EXPECT_EQ(second.ownLock(owned), 0);
  EXPECT_FALSE(owned);
}

TEST_F(ResourceProxyTest, UnreachableServiceFollowsTheErrorPolicy) {
  // Must come before the directory is replaced: registering also needs the service, as the failed
  // call further down shows.
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 0), 0);
  // A file where the lock directory belongs: the service cannot be reached.
  std::filesystem::remove_all(lockd::lockDir());
  root_.writeFile("/var/opt/VLMRTARN/sim/locks", "");
  tarntest::FakeClock clock;
  bool owned = false;

  client_.onErr82(tarn::RTR_RETURN);
  EXPECT_EQ(client_.lock(), LOCK_SERVICE_FAILED);
  EXPECT_EQ(client_.ownLock(owned), LOCK_SERVICE_FAILED);
  EXPECT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 5), LOCK_SERVICE_FAILED);
  EXPECT_EQ(clock.sleeps(), 0);

  client_.onErr82(tarn::RTR_RETRY);
  EXPECT_EQ(client_.lock(), LOCK_SERVICE_FAILED);
  EXPECT_EQ(clock.sleeps(), 2) << "three attempts, two pauses";

  client_.onErr82(tarn::RTR_THROW);
  EXPECT_THROW(client_.ownLock(owned), int);
  // Answers of the service are never thrown.
  EXPECT_EQ(client_.unlock(), LOCK_NOT_OWNER);
}

}  // namespace
