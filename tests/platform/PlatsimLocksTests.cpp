// platsim locks: who holds which lock of the lock service.

#include <gtest/gtest.h>

#include <string>

#include "LockHolder.h"
#include "TestSupport.h"

namespace {

tarntest::RunResult platsim(const std::string& args) {
  return tarntest::runBuilt("tools/platsim/platsim", args);
}

TEST(PlatsimLocks, ShowsEachHolder) {
  tarntest::TempRoot root;
  ASSERT_EQ(platsim("init").status, 0);
  tarntest::RunResult none = platsim("locks");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "no locks held\n");
  {
    tarntest::LockHolder second(720);
    tarntest::LockHolder first(299);
    tarntest::RunResult held = platsim("locks");
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(held.err, "");
    const std::string header = "OBJECT   PID      PROGRAM          SINCE\n";
    ASSERT_EQ(held.out.compare(0, header.size(), header), 0) << held.out;
    // In object order, each with its process and program.
    const std::string line299 = "299      " + std::to_string(first.pid());
    const std::string line720 = "720      " + std::to_string(second.pid());
    size_t at299 = held.out.find(line299), at720 = held.out.find(line720);
    EXPECT_NE(at299, std::string::npos) << held.out;
    EXPECT_NE(at720, std::string::npos) << held.out;
    EXPECT_LT(at299, at720);
    EXPECT_NE(held.out.find(" holder "), std::string::npos);
  }
  EXPECT_EQ(platsim("locks").out, "no locks held\n");
  tarntest::RunResult extra = platsim("locks 720");
  EXPECT_EQ(extra.status, 2);
  EXPECT_NE(extra.err.find("unexpected argument"), std::string::npos);
}

}  // namespace
