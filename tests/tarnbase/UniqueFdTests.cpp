// The descriptor owner: it closes what it holds exactly once, whichever way it goes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "tarn/UniqueFd.h"

namespace {

bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

int openNull() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

TEST(UniqueFdTests, ClosesWhatItHoldsWhenItGoes) {
  int fd = -1;
  {
    const tarn::UniqueFd owner(openNull());
    fd = owner.get();
    ASSERT_TRUE(owner.valid());
    EXPECT_TRUE(isOpen(fd));
  }
  EXPECT_FALSE(isOpen(fd));
}

TEST(UniqueFdTests, MovesHandOnTheOnlyOwnership) {
  tarn::UniqueFd first(openNull());
  const int fd = first.get();
  tarn::UniqueFd second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), fd);
  tarn::UniqueFd third(openNull());
  const int replaced = third.get();
  third = std::move(second);
  EXPECT_FALSE(isOpen(replaced));  // the one it held before is closed
  EXPECT_EQ(third.get(), fd);
  EXPECT_TRUE(isOpen(fd));
}

TEST(UniqueFdTests, ReleaseGivesUpWithoutClosing) {
  tarn::UniqueFd owner(openNull());
  const int fd = owner.release();
  EXPECT_FALSE(owner.valid());
  EXPECT_TRUE(isOpen(fd));
  close(fd);
}

TEST(UniqueFdTests, ResetAndCloseKeepErrnoOrReportIt) {
  tarn::UniqueFd owner(openNull());
  const int fd = owner.get();
  errno = EINTR;
  owner.reset(openNull());
  EXPECT_EQ(errno, EINTR);  // a destructor on an error path must not change the caller's errno
  EXPECT_FALSE(isOpen(fd));
  EXPECT_EQ(owner.close(), 0);
  EXPECT_FALSE(owner.valid());
  EXPECT_EQ(owner.close(), 0);  // nothing held: nothing to close
}

}  // namespace
