// The status subcommands against a FRU whose section another process keeps past the bound: each
// fails with one line that names the holder, and nothing is changed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CommandError.h"
#include "Commands.h"
#include "TestSupport.h"
#include "sim/Controller.h"
#include "tarn/ContainerSection.h"
#include "tarn/FRUContainerNode.h"

namespace {

using tarnstat::Invocation;

Invocation invocation(std::vector<std::string> args) {
  Invocation inv;
  inv.args = std::move(args);
  inv.reason = "for the test";
  inv.yes = true;
  inv.quiet = true;
  return inv;
}

TEST(StatusCommandsTests, ASectionHeldPastTheBoundFailsNamingItsHolder) {
  tarntest::TempRoot root;
  sim::createController(sim::Chassis::makeDefault(), false);
  tarntest::LockWaitBound bound(50 * 1000 * 1000);
  const std::string sb3 = FRUContainerNode("SB3", false).path;
  ASSERT_EQ(tarn::ContainerSection().enter(sb3), 0);  // makes its lock file
  tarntest::FlockHolder holder(tarn::ContainerSection::lockPath(sb3));
  holder.stop();
  const std::string busy = ": its FRU records are busy, held by process " +
                           std::to_string(holder.pid()) + " for more than 10 seconds";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string error;
  };
  const Case kCases[] = {
      {"set",
       [] {
         tarnstat::runSet(invocation({"SB3", "faulty"}));
       },
       "reading the health status of SB3 failed" + busy},
      {"erase", [] { tarnstat::runErase(invocation({"SB3"})); },
       "reading the health status of SB3 failed" + busy},
      {"show", [] { tarnstat::runShow(invocation({"SB3"})); },
       "reading the health status of SB3 failed" + busy},
      {"show all", [] { tarnstat::runShow(invocation({})); },
       "reading the health status of SB3 failed" + busy},
      {"history", [] { tarnstat::runHistory(invocation({"SB3"})); },
       "reading the history of SB3 failed" + busy},
      {"metrics", [] { tarnstat::runMetrics(invocation({})); },
       "reading the health status of SB3 failed" + busy},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "no error";
    } catch (const tarnstat::CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_UNEXPECTED_ERROR);
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

}  // namespace
