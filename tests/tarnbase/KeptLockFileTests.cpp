// The lock file kept open between holdings: it excludes other openings as the plain lock does,
// and stays right when its file is removed and made anew or the process forks.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "tarn/FileLock.h"
#include "tarn/KeptLockFile.h"

namespace {

class KeptLockFileTests : public testing::Test {
 protected:
  KeptLockFileTests() { root_.makeDirs("/var/opt/VLMRTARN/lock"); }

  tarntest::TempRoot root_;
  std::string path_ = root_.path("/var/opt/VLMRTARN/lock/test.lock");
};

TEST_F(KeptLockFileTests, HoldsAgainAndAgainAndExcludesOtherOpenings) {
  tarn::KeptLockFile kept(path_);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(kept.lock(), 0);
    EXPECT_TRUE(tarntest::lockHeldElsewhere(path_));
    kept.unlock();
    EXPECT_FALSE(tarntest::lockHeldElsewhere(path_));
  }
  EXPECT_EQ(tarn::KeptLockFile(root_.path("/no/such/dir/x.lock")).lock(), ENOENT);
}

// A lock on a file no longer at the path would exclude nobody who opens the path now.
TEST_F(KeptLockFileTests, ALockFileRemovedOrReplacedMeanwhileIsOpenedAnew) {
  tarn::KeptLockFile kept(path_);
  ASSERT_EQ(kept.lock(), 0);
  kept.unlock();
  std::filesystem::remove(path_);
  ASSERT_EQ(kept.lock(), 0);
  EXPECT_TRUE(tarntest::lockHeldElsewhere(path_));
  kept.unlock();

  root_.writeFile("/var/opt/VLMRTARN/lock/other", "");
  std::filesystem::rename(root_.path("/var/opt/VLMRTARN/lock/other"), path_);
  ASSERT_EQ(kept.lock(), 0);
  EXPECT_TRUE(tarntest::lockHeldElsewhere(path_));
  kept.unlock();
}

// A child shares its parent's opening, and with it any lock on it: it must open its own.
TEST_F(KeptLockFileTests, AChildWaitsForItsParentsHolding) {
  tarn::KeptLockFile kept(path_);
  ASSERT_EQ(kept.lock(), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    const char got = kept.lock() == 0 ? 'y' : 'n';
    _exit(write(report[1], &got, 1) == 1 ? 0 : 1);
  }
  close(report[1]);
  pollfd pending{report[0], POLLIN, 0};
  // Not a timing assertion: the child cannot get in while this process holds, however long
  // this waits.
  EXPECT_EQ(poll(&pending, 1, 50), 0);
  kept.unlock();
  char got = 0;
  EXPECT_EQ(read(report[0], &got, 1), 1);
  EXPECT_EQ(got, 'y');
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  // The child's holding, gone with it, left the parent's opening alone.
  ASSERT_EQ(kept.lock(), 0);
  EXPECT_TRUE(tarntest::lockHeldElsewhere(path_));
  kept.unlock();
}

// A child's copy of the opening is the parent's opening: letting go of it there would let go of
// the parent's holding.
TEST_F(KeptLockFileTests, AChildLettingGoLeavesItsParentsHolding) {
  tarn::KeptLockFile kept(path_);
  ASSERT_EQ(kept.lock(), 0);
  const pid_t child = fork();
  if (child == 0) {
    kept.unlock();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(tarntest::lockHeldElsewhere(path_));
  kept.unlock();
}

// A holder that dies lets go, even when it forked a child that lives on without the lock: the
// child must not keep the opening, and with it a lock taken on it after the fork.
TEST_F(KeptLockFileTests, AHolderThatDiesLetsGoThoughItsChildLivesOn) {
  int hold[2];
  int started[2];
  ASSERT_EQ(pipe(hold), 0);
  ASSERT_EQ(pipe(started), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    tarn::KeptLockFile kept(path_);
    if (kept.lock() != 0) _exit(1);
    kept.unlock();
    if (fork() == 0) {
      close(hold[1]);
      char end = 0;
      if (write(started[1], &end, 1) != 1) _exit(1);
      _exit(read(hold[0], &end, 1) == 0 ? 0 : 1);  // lives until the test lets it go
    }
    char up;
    if (read(started[0], &up, 1) != 1) _exit(1);  // the child is past its fork
    _exit(kept.lock() == 0 ? 0 : 1);              // dies holding
  }
  close(started[0]);
  close(started[1]);
  close(hold[0]);
  int status = 0;
  pid_t ended;
  while ((ended = waitpid(holder, &status, 0)) < 0 && errno == EINTR) {
  }
  ASSERT_EQ(ended, holder);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(tarntest::lockHeldElsewhere(path_));
  close(hold[1]);
}

}  // namespace
