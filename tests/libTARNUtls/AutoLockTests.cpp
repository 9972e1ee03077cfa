// AutoLock against the lock service client: mode and timeout around its lifetime, locks it
// takes and gives back, locks it finds held, and the multi-lock back-off.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <vector>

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

// An init refused after it read the mode but before the timeout leaves the client's timeout as
// it found it, also when an earlier init of the same object read another one.
TEST_F(AutoLockTest, RefusedInitLeavesTheTimeoutItDidNotRead) {
  struct Case {
    const char* what;
    tarn::LockModeEnum_t found;
    tarn::LockModeEnum_t requested;
    int force;
  };
  const Case kCases[] = {
      {"unregistering before initialised", tarn::LOCK_MODE_WAIT, tarn::LOCK_MODE_UNREGISTERED, 1},
      {"leaving the pinned mode unforced", tarn::LOCK_MODE_PINNED, tarn::LOCK_MODE_WAIT, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    registerProcess(tarn::LOCK_MODE_WAIT, LOCK_WAIT_FOREVER);
    ASSERT_EQ(client_.setLockMode(c.found), 0);
    tarntest::LogCapture log;
    {
      AutoLock guard(c.requested, 10, tarn::RTR_RETURN);
      EXPECT_EQ(guard.init(c.force), CANT_CHANGE_MODE);
      EXPECT_EQ(mode(), c.found);
      EXPECT_EQ(timeout(), LOCK_WAIT_FOREVER);
    }
    EXPECT_EQ(timeout(), LOCK_WAIT_FOREVER);
    // The lock service refuses a timeout below the unlimited one; none may be sent at all.
    EXPECT_FALSE(log.contains("set timeout")) << "a timeout sent that init never read";
    ASSERT_EQ(client_.unregisterClient(), 0);
  }

  registerProcess(tarn::LOCK_MODE_WAIT, 20);
  AutoLock guard(tarn::LOCK_MODE_NOWAIT, 30, tarn::RTR_RETURN);
  ASSERT_EQ(guard.init(0), 0);
  ASSERT_EQ(guard.uninit(), 0);
  ASSERT_EQ(timeout(), 20);
  ASSERT_EQ(client_.setTimeout(LOCK_WAIT_FOREVER), 0);
  ASSERT_EQ(client_.setLockMode(tarn::LOCK_MODE_PINNED), 0);
  EXPECT_EQ(guard.init(0), CANT_CHANGE_MODE);
  EXPECT_EQ(timeout(), LOCK_WAIT_FOREVER) << "the first init's 20 s is not brought back";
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

// A lock another process keeps past the deadline: LOCK_TIMEOUT within the timeout (and the
// lock service's poll), none of the call's locks held, whichever order the caller names them in.
TEST_F(AutoLockTest, MultiLockTimesOutAtTheDeadlineWithNoneHeld) {
  tarntest::LockHolder holder(B);
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  AutoLock guard(tarn::LOCK_MODE_WAIT, 20, tarn::RTR_RETURN);
  ASSERT_EQ(guard.lock(C), 0);  // held before the calls: stays held
  const std::vector<std::vector<int>> calls = {{A, B}, {B, A}, {A, B, C}, {C, B, A}, {B, C, A}};
  for (const std::vector<int>& ids : calls) {
    SCOPED_TRACE(ids.size() == 2 ? ids[0] * 1000 + ids[1]
                                 : ids[0] * 1000000 + ids[1] * 1000 + ids[2]);
    const int64_t start = clock_.monotonic();
    EXPECT_EQ(ids.size() == 2 ? guard.lock(ids[0], ids[1]) : guard.lock(ids[0], ids[1], ids[2]),
              LOCK_TIMEOUT);
    const int64_t spent = clock_.monotonic() - start;
    EXPECT_GE(spent, 19 * kSecond);
    EXPECT_LE(spent, 21 * kSecond);
    EXPECT_FALSE(held(A));
    EXPECT_TRUE(held(C));
    EXPECT_EQ(timeout(), 20);
  }
}

// The fake clock, but every look at it takes a millisecond, as calls do on a real machine: what
// is left of a deadline after the first lock is then never a whole number of seconds.
class TickingClock {
 public:
  explicit TickingClock(tarntest::FakeClock& fake) {
    fake_ = &fake;
    under_ = tarn::clock::setHooks(&kHooks);
  }
  ~TickingClock() { tarn::clock::setHooks(under_); }
  TickingClock(const TickingClock&) = delete;
  TickingClock& operator=(const TickingClock&) = delete;

 private:
  static int64_t read() {
    fake_->advance(1000000);
    return fake_->monotonic();
  }
  static timespec wall() { return under_->realtime(); }
  static int sleep(const timespec* request, timespec* remaining) {
    return under_->sleep(request, remaining);
  }
  static constexpr tarn::clock::Hooks kHooks{wall, read, sleep};
  static inline tarntest::FakeClock* fake_ = nullptr;
  static inline const tarn::clock::Hooks* under_ = nullptr;
};

// A lock kept past the deadline: the call waits until the deadline, however little of it is
// left for the wait, and not a second longer than the lock service's whole seconds need.
TEST_F(AutoLockTest, MultiLockGivesUpOnlyAtTheDeadline) {
  tarntest::LockHolder holder(B);
  registerProcess(tarn::LOCK_MODE_WAIT, 10);
  TickingClock ticking(clock_);
  for (const int timeout : {1, 2, 20}) {
    SCOPED_TRACE(timeout);
    AutoLock guard(tarn::LOCK_MODE_WAIT, timeout, tarn::RTR_RETURN);
    const int64_t start = clock_.monotonic();
    EXPECT_EQ(guard.lock(A, B), LOCK_TIMEOUT);
    const int64_t spent = clock_.monotonic() - start;
    EXPECT_GE(spent, timeout * kSecond);
    EXPECT_LT(spent, (timeout + 1) * kSecond);
    EXPECT_FALSE(held(A));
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

namespace {

int64_t realNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * kSecond + now.tv_nsec;
}

// Six processes take random pairs and triples of four objects in random orders, each holding
// them for a few milliseconds: every call gets its locks, none takes as long as its timeout.
TEST(AutoLockProcessTests, ContendingProcessesNeverWaitOnEachOther) {
  tarntest::TempRoot root;
  root.makeDirs("/var/opt/VLMRTARN/sim");
  constexpr int kProcesses = 6, kCalls = 10, kTimeout = 4;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::mt19937 random(static_cast<unsigned>(p) * 7919u + 1);
      int failures = 0;
      AutoLock guard(tarn::LOCK_MODE_WAIT, kTimeout, tarn::RTR_RETURN);
      for (int call = 0; call < kCalls; ++call) {
        std::vector<int> ids = {A, B, C, 104};
        std::shuffle(ids.begin(), ids.end(), random);
        const bool triple = random() % 2 == 0;
        const int64_t start = realNanos();
        const int rc = triple ? guard.lock(ids[0], ids[1], ids[2]) : guard.lock(ids[0], ids[1]);
        if (rc != 0 || realNanos() - start >= kTimeout * kSecond) ++failures;
        const timespec hold{0, static_cast<long>(2000000 + random() % 3000000)};
        nanosleep(&hold, nullptr);
        for (int i = 0; i < (triple ? 3 : 2); ++i) guard.unlock(ids[static_cast<size_t>(i)]);
      }
      _exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "calls that failed or took their whole timeout";
  }
}

}  // namespace
