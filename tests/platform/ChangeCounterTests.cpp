// The change counter: what a process may take as only its own in-place image writes, and what
// it must look at again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"
#include "sim/ChangeCounter.h"

namespace {

class ChangeCounterTests : public testing::Test {
 protected:
  ChangeCounterTests() { root_.makeDirs("/var/opt/VLMRTARN/sim"); }

  tarntest::TempRoot root_;
};

TEST_F(ChangeCounterTests, OnlyThisProcesssImageWritesLeaveTheRestAsItWas) {
  const uint64_t start = sim::changeCount();
  EXPECT_FALSE(sim::onlyOwnImageChanges(start, start));
  sim::announceImageChange();
  sim::announceImageChange();
  const uint64_t own = sim::changeCount();
  EXPECT_EQ(own, start + 2);
  EXPECT_TRUE(sim::onlyOwnImageChanges(start, own));

  // Any other change of this process, between or after its image writes, counts.
  sim::announceChange();
  sim::announceImageChange();
  const uint64_t mixed = sim::changeCount();
  EXPECT_FALSE(sim::onlyOwnImageChanges(start, mixed));
  EXPECT_FALSE(sim::onlyOwnImageChanges(own, mixed));
  EXPECT_TRUE(sim::onlyOwnImageChanges(mixed - 1, mixed));

  // So does an image write of another process.
  const pid_t other = fork();
  if (other == 0) {
    sim::announceImageChange();
    _exit(0);
  }
  int status = 0;
  waitpid(other, &status, 0);
  ASSERT_EQ(status, 0);
  sim::announceImageChange();
  const uint64_t after = sim::changeCount();
  EXPECT_EQ(after, mixed + 2);
  EXPECT_FALSE(sim::onlyOwnImageChanges(mixed, after));
  EXPECT_TRUE(sim::onlyOwnImageChanges(after - 1, after));
}

TEST_F(ChangeCounterTests, OwnWritesTooFarBackAreLookedAtAgain) {
  const uint64_t start = sim::changeCount();
  for (int i = 0; i < 100; ++i) sim::announceImageChange();
  const uint64_t now = sim::changeCount();
  EXPECT_FALSE(sim::onlyOwnImageChanges(start, now));
  EXPECT_TRUE(sim::onlyOwnImageChanges(now - 4, now));
}

// What an image write's announcement gives is what the counter then reads, so that a writer
// that keeps it as the version it last looked at sees the next change, its own or another's.
TEST_F(ChangeCounterTests, AnImageWriteGivesTheCountItLeft) {
  const uint64_t left = sim::announceImageChange();
  EXPECT_EQ(left, sim::changeCount());
  EXPECT_EQ(sim::announceImageChange(), left + 1);
  sim::announceChange();
  EXPECT_EQ(sim::changeCount(), left + 2);
}

}  // namespace
