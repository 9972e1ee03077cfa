// The advisory file lock: two holders exclude each other whether they are threads of one process
// or two processes, and a holder that dies lets go.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "tarn/FileLock.h"

namespace {

class FileLockTests : public testing::Test {
 protected:
  FileLockTests() { root_.makeDirs("/var/opt/VLMRTARN/lock"); }
  tarntest::TempRoot root_;
  std::string path_ = root_.path("/var/opt/VLMRTARN/lock/test.lock");
};

TEST_F(FileLockTests, MakesItsFileAndReleasesWithTheObject) {
  {
    tarn::FileLock lock;
    ASSERT_EQ(lock.lock(path_), 0);
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(tarntest::lockHeldElsewhere(path_));
  }
  EXPECT_FALSE(tarntest::lockHeldElsewhere(path_));
  EXPECT_TRUE(std::filesystem::exists(path_));  // the file stays: removing it would unlock nothing
}

TEST_F(FileLockTests, RefusesALinkAndReportsTheError) {
  std::filesystem::create_symlink(root_.path("/victim"), path_);
  tarn::FileLock lock;
  EXPECT_EQ(lock.lock(path_), ELOOP);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(std::filesystem::exists(root_.path("/victim")));
  EXPECT_EQ(tarn::FileLock().lock(root_.path("/no/such/dir/x.lock")), ENOENT);
}

TEST_F(FileLockTests, TwoThreadsExcludeEachOther) {
  tarn::FileLock first;
  ASSERT_EQ(first.lock(path_), 0);
  std::atomic<bool> entered{false};
  std::thread second([&] {
    tarn::FileLock lock;
    EXPECT_EQ(lock.lock(path_), 0);
    entered = true;
  });
  // Not a timing assertion: the second holder cannot get in while the first holds, however long
  // this waits; it is let in once the first lets go.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  first.unlock();
  second.join();
  EXPECT_TRUE(entered);
}

TEST_F(FileLockTests, AnotherProcessWaitsAndADeadHolderLetsGo) {
  tarn::FileLock mine;
  ASSERT_EQ(mine.lock(path_), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t waiter = fork();
  if (waiter == 0) {
    // The inherited descriptor shares this process's lock; the child lets go of its copy first.
    mine.unlock();
    tarn::FileLock lock;
    const char got = lock.lock(path_) == 0 ? 'y' : 'n';
    _exit(write(report[1], &got, 1) == 1 ? 0 : 1);
  }
  close(report[1]);
  pollfd pending{report[0], POLLIN, 0};
  EXPECT_EQ(poll(&pending, 1, 50), 0);  // still waiting while this process holds
  mine.unlock();
  char got = 0;
  EXPECT_EQ(read(report[0], &got, 1), 1);
  EXPECT_EQ(got, 'y');
  close(report[0]);
  int status = 0;
  waitpid(waiter, &status, 0);
  EXPECT_EQ(status, 0);

  // A holder killed while it holds leaves the lock free.
  const pid_t holder = fork();
  if (holder == 0) {
    tarn::FileLock lock;
    if (lock.lock(path_) != 0) _exit(1);
    pause();
    _exit(0);
  }
  while (!tarntest::lockHeldElsewhere(path_))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(holder, SIGKILL);
  waitpid(holder, &status, 0);
  tarn::FileLock after;
  EXPECT_EQ(after.lock(path_), 0);
}

// A bounded wait gives up at its bound, naming the holder (here this very process, through
// another opening), and gets the lock once the holder lets go within it.
TEST_F(FileLockTests, ABoundedWaitEndsAtTheBoundOrWhenTheHolderLetsGo) {
  auto opening = [&] { return tarn::UniqueFd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)); };
  tarn::FileLock first;
  ASSERT_EQ(first.lock(path_), 0);
  {
    tarntest::LockWaitBound bound(20 * 1000 * 1000);
    tarn::FileLock second;
    EXPECT_EQ(second.lockWithinBound(opening(), tarn::FileLock::Mode::Shared), EWOULDBLOCK);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(second.busyHolder(), getpid());
  }
  std::thread lettingGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.unlock();
  });
  tarn::FileLock second;
  EXPECT_EQ(second.lockWithinBound(opening(), tarn::FileLock::Mode::Exclusive), 0);
  EXPECT_TRUE(second.held());
  EXPECT_EQ(second.busyHolder(), 0);
  lettingGo.join();
}

}  // namespace
