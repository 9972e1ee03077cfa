// AutoLock against the lock service client: mode and timeout around its lifetime, locks it
// takes and gives back, locks it finds held, and the multi-lock back-off.

#include <gtest/gtest.h>

#include <filesystem>

#include "LockHolder.h"
#include "TestSupport.h"
#include "framework/Door.h"
#include "framework/MessageIds.h"
#include "lockd/LockTable.h"
#include "lockd/ResourceProxy.h"
#include "tarn/AutoLock.h"

namespace {

constexpr int A = 101, B = 102, C = 103;
constexpr int64_t kSecond = 1000000000;

class AutoLockTest : public ::testing::Test {
 protected:
  // The lock service keeps its locks in the chassis directory.
  AutoLockTest() { root_.makeDirs("/var/opt/VLMRTARN/sim"); }
  void TearDown() override { tarntest::leaveLockService(); }
  tarn::LockModeEnum_t mode() { return tarntest::lockMode(); }
  int timeout() {
    int t;
    client_.getTimeout(t);
    return t;
  }
  bool held(int objectId) {
    ResourceProxy probe(objectId, HWAD_DOOR);
    bool owned = false;
    EXPECT_EQ(probe.ownLock(owned), 0);
    return owned;
  }
  void registerProcess(tarn::LockModeEnum_t m, int t) {
    ASSERT_EQ(client_.registerClient(m, t), 0);
  }

  tarntest::TempRoot root_;
  tarntest::FakeClock clock_;
  ResourceProxy client_{299, HWAD_DOOR};
};

TEST_F(AutoLockTest, ConstructionAloneAsksNothing) {
  {
    AutoLock guard(tarn::LOCK_MODE_WAIT, 60, tarn::RTR_RETURN);
    EXPECT_EQ(guard.test(), 0);
  }
  EXPECT_EQ(mode(), tarn::LOCK_MODE_UNREGISTERED);
  EXPECT_EQ(timeout(), LOCK_WAIT_FOREVER);
}

TEST_F(AutoLockTest, UnregisteredClientIsRegisteredAndUnregisteredAgain) {
  {
    AutoLock guard(tarn::LOCK_MODE_WAIT, 60, tarn::RTR_RETURN);
    ASSERT_EQ(guard.init(1), 0);
    EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT);
    EXPECT_EQ(timeout(), 60);
  }
  EXPECT_EQ(mode(), tarn::LOCK_MODE_UNREGISTERED);
}

TEST_F(AutoLockTest, ModeIsSwitchedAndRestored) {
  registerProcess(tarn::LOCK_MODE_NOWAIT, 20);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 30, tarn::RTR_RETURN);
  ASSERT_EQ(guard.init(0), 0);
  EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT);
  EXPECT_EQ(timeout(), 30);
  EXPECT_EQ(guard.uninit(), 0);
  EXPECT_EQ(mode(), tarn::LOCK_MODE_NOWAIT);
  EXPECT_EQ(timeout(), 20);
  // The object can be initialised again.
  ASSERT_EQ(guard.init(0), 0);
  EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT);
}

TEST_F(AutoLockTest, LongerClientTimeoutIsKeptAndTheSavedOneComesBack) {
  registerProcess(tarn::LOCK_MODE_WAIT, 60);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
  ASSERT_EQ(guard.init(0), 0);
  EXPECT_EQ(timeout(), 60);
  ASSERT_EQ(client_.setTimeout(45), 0);  // someone else changes it meanwhile
  EXPECT_EQ(guard.uninit(), 0);
  EXPECT_EQ(timeout(), 60);
}

TEST_F(AutoLockTest, UnlimitedClientTimeoutIsReplacedAndRestored) {
  registerProcess(tarn::LOCK_MODE_WAIT, LOCK_WAIT_FOREVER);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
  ASSERT_EQ(guard.init(0), 0);
  EXPECT_EQ(timeout(), 10);
  EXPECT_EQ(guard.uninit(), 0);
  EXPECT_EQ(timeout(), LOCK_WAIT_FOREVER);
}

TEST_F(AutoLockTest, ModeChangesThatInitRefuses) {
  tarntest::LogCapture log;
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  {
    AutoLock guard(tarn::LOCK_MODE_UNREGISTERED, 10, tarn::RTR_RETURN);
    EXPECT_EQ(guard.init(1), CANT_CHANGE_MODE);
    EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT);
  }
  EXPECT_TRUE(log.containsId(CANT_CHANGE_MODE));

  ASSERT_EQ(client_.setLockMode(tarn::LOCK_MODE_PINNED), 0);
  AutoLock unforced(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
  EXPECT_EQ(unforced.init(0), CANT_CHANGE_MODE);
  EXPECT_EQ(mode(), tarn::LOCK_MODE_PINNED);
  AutoLock lazily(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
  EXPECT_EQ(lazily.lock(A), CANT_CHANGE_MODE) << "lock() initialises unforced";
  EXPECT_FALSE(held(A));

  AutoLock forced(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
  ASSERT_EQ(forced.init(1), 0);
  EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT);
  EXPECT_EQ(forced.uninit(), 0);
  EXPECT_EQ(mode(), tarn::LOCK_MODE_PINNED);
}

TEST_F(AutoLockTest, LockTakenHereIsReleasedAtTheEnd) {
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  {
    AutoLock guard(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
    ASSERT_EQ(guard.lock(A), 0);  // initialises on first use
    EXPECT_TRUE(held(A));
    EXPECT_EQ(guard.lock(A), 0);
    EXPECT_EQ(guard.test(), 0);
  }
  EXPECT_FALSE(held(A));
  EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT);
}

TEST_F(AutoLockTest, LockHeldBeforeIsNeitherTakenNorReleased) {
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  ResourceProxy mine(A, HWAD_DOOR);
  ASSERT_EQ(mine.lock(), 0);
  {
    AutoLock guard(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
    EXPECT_EQ(guard.lock(A), 0);
    EXPECT_EQ(guard.unlock(A), 0);
    EXPECT_TRUE(held(A)) << "unlock refuses a lock held before";
    // Released behind the guard's back: uninit takes it again.
    ASSERT_EQ(mine.unlock(), 0);
  }
  EXPECT_TRUE(held(A));
}

TEST_F(AutoLockTest, LockTakenAndReleasedHereStaysReleased) {
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
  ASSERT_EQ(guard.lock(A), 0);
  EXPECT_EQ(guard.unlock(A), 0);
  EXPECT_FALSE(held(A));
  // Taken behind the guard's back: the state it found (free) comes back.
  ResourceProxy mine(A, HWAD_DOOR);
  ASSERT_EQ(mine.lock(), 0);
  EXPECT_EQ(guard.uninit(), 0);
  EXPECT_FALSE(held(A));
}

TEST_F(AutoLockTest, LockHeldByAnotherProcessTimesOut) {
  tarntest::LockHolder holder(A);
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 60, tarn::RTR_RETURN);
  int64_t start = clock_.monotonic();
  EXPECT_EQ(guard.lock(A), LOCK_TIMEOUT);
  EXPECT_GE(clock_.monotonic() - start, 60 * kSecond) << "the requested timeout is in force";
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(guard.lock(A), 0);
}

TEST_F(AutoLockTest, TwoAndThreeLocksAreTakenTogether) {
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  {
    AutoLock guard(tarn::LOCK_MODE_WAIT, 30, tarn::RTR_RETURN);
    ASSERT_EQ(guard.lock(A, B), 0);
    EXPECT_TRUE(held(A));
    EXPECT_TRUE(held(B));
    EXPECT_EQ(timeout(), 30) << "the back-off timeout is undone";
    ASSERT_EQ(guard.lock(A, B, C), 0);
    EXPECT_TRUE(held(C));
  }
  EXPECT_TRUE(lockd::heldLocks().empty());
  EXPECT_EQ(timeout(), 10);
}

// A held lock after the first makes the forms back off and retry until their deadline, and
// leaves none of their locks held.
TEST_F(AutoLockTest, MultiLockBacksOffUntilTheDeadline) {
  tarntest::LockHolder holder(C);
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 20, tarn::RTR_RETURN);

  int64_t start = clock_.monotonic();
  EXPECT_EQ(guard.lock(A, C), LOCK_TIMEOUT);
  int64_t twoLocks = clock_.monotonic() - start;
  EXPECT_FALSE(held(A));
  EXPECT_EQ(timeout(), 20);

  start = clock_.monotonic();
  EXPECT_EQ(guard.lock(A, B, C), LOCK_TIMEOUT);
  int64_t threeLocks = clock_.monotonic() - start;
  EXPECT_FALSE(held(A));
  EXPECT_FALSE(held(B));

  start = clock_.monotonic();
  EXPECT_EQ(guard.lock(A, C, B), LOCK_TIMEOUT);
  int64_t thirdFree = clock_.monotonic() - start;
  EXPECT_FALSE(held(A));
  EXPECT_FALSE(held(B));

  // Each attempt waits out one back-off timeout on the held lock; the forms give up at the
  // first attempt that ends past the deadline.
  for (int64_t spent : {twoLocks, threeLocks, thirdFree}) {
    EXPECT_GT(spent, 20 * kSecond);
    EXPECT_LE(spent, 26 * kSecond);
  }
}

TEST_F(AutoLockTest, NegativeTimeoutTriesOnce) {
  tarntest::LockHolder holder(B);
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  AutoLock guard(tarn::LOCK_MODE_WAIT, -1, tarn::RTR_RETURN);
  int64_t start = clock_.monotonic();
  EXPECT_EQ(guard.lock(A, B), LOCK_TIMEOUT);
  EXPECT_LE(clock_.monotonic() - start, 6 * kSecond);
  start = clock_.monotonic();
  EXPECT_EQ(guard.lock(A, B, C), LOCK_TIMEOUT);
  EXPECT_LE(clock_.monotonic() - start, 6 * kSecond);
  EXPECT_FALSE(held(A));
  EXPECT_EQ(guard.uninit(), 0);
  EXPECT_EQ(timeout(), 10);
}

TEST_F(AutoLockTest, FailedResetIsLoggedByTheDestructor) {
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  tarntest::LogCapture log;
  {
    AutoLock guard(tarn::LOCK_MODE_WAIT, 10, tarn::RTR_RETURN);
    ASSERT_EQ(guard.lock(A), 0);
    // The lock service goes away under the guard.
    std::filesystem::rename(lockd::lockDir(), root_.path("/gone"));
    root_.writeFile("/var/opt/VLMRTARN/sim/locks", "");
  }
  EXPECT_TRUE(log.containsId(ERROR_RESETTING_LOCK));
  EXPECT_EQ(mode(), tarn::LOCK_MODE_WAIT) << "mode and timeout are restored all the same";
}

TEST_F(AutoLockTest, PrintInfo) {
  registerProcess(tarn::LOCK_MODE_NOWAIT, 20);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 30, tarn::RTR_RETURN);
  ASSERT_EQ(guard.init(0), 0);
  testing::internal::CaptureStdout();
  guard.printinfo();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "old mode 2 old timeout 20\nnew mode 0 new timeout 30\n");
}

}  // namespace
