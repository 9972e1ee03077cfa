// The status subcommands against a FRU whose section another process keeps past the bound: each
// names the holder, changes nothing, and waits for it once, however many of its parts it reads.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "CaptureFd.h"
#include "CommandError.h"
#include "Commands.h"
#include "TestSupport.h"
#include "sim/Controller.h"
#include "tarn/ContainerSection.h"
#include "tarn/FRUContainerNode.h"

namespace {

using tarnstat::Invocation;

// A reason is set for every subcommand, although it is set that needs one, so that one helper
// serves all the cases.
Invocation invocation(std::vector<std::string> args) {
  Invocation inv;
  inv.args = std::move(args);
  inv.reason = "for the test";
  inv.yes = true;
  inv.quiet = true;
  return inv;
}

// How often a lock wait gave up at its bound while the log was captured.
size_t giveUps(const tarntest::LogCapture& log) {
  size_t n = 0;
  // Both phrases must be in the same record, so a record with only one of them is not counted.
  for (const fw::LogRecord& r : log.records())
    if (r.text.find("for more than 10 seconds") != std::string::npos &&
        r.text.find("was held by process") != std::string::npos)
      ++n;
  return n;
}

TEST(StatusCommandsTests, ASectionHeldPastTheBoundIsWaitedForOnceAndNamed) {
  tarntest::TempRoot root;
  // The simulated controller has to exist before the container node of SB3 is looked up, since the
  // lock file's path is derived from that node's path.
  sim::createController(sim::Chassis::makeDefault(), false);
  tarntest::LockWaitBound bound(50 * 1000 * 1000);
  const std::string sb3 = FRUContainerNode("SB3", false).path;
  // The ContainerSection is a temporary and is destroyed at the end of this statement, before the
  // holder is started on the same lock file.
  ASSERT_EQ(tarn::ContainerSection().enter(sb3), 0);  // makes its lock file
  tarntest::FlockHolder holder(tarn::ContainerSection::lockPath(sb3));
  holder.stop();
  const std::string busy = "its FRU records are busy, held by process " +
                           std::to_string(holder.pid()) + " for more than 10 seconds";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::optional<tarn::TARNCLIErrCode_t> status;  // none: the run succeeds
    std::string error;
  };
  // Every failure carries the same busy text behind words of its own. The show cases differ: they
  // print what they can and then fail with kShownInPart and a count, where "show all" counts 5
  // components for the one held section. The metrics run must succeed in spite of it.
  const Case kCases[] = {
      {"set",
       [] {
         tarnstat::runSet(invocation({"SB3", "faulty"}));
       },
       tarn::CLI_UNEXPECTED_ERROR,
       "the health status of SB3 cannot be changed: unreadable: " + busy},
      {"erase", [] { tarnstat::runErase(invocation({"SB3"})); }, tarn::CLI_UNEXPECTED_ERROR,
       "erasing the status records of SB3 failed: " + busy},
      {"history", [] { tarnstat::runHistory(invocation({"SB3"})); }, tarn::CLI_UNEXPECTED_ERROR,
       "reading the history of SB3 failed: " + busy},
      {"show", [] { tarnstat::runShow(invocation({"SB3"})); }, tarnstat::kShownInPart,
       "1 component could not be read"},
      {"show all", [] { tarnstat::runShow(invocation({})); }, tarnstat::kShownInPart,
       "5 components could not be read"},
      {"metrics", [] { tarnstat::runMetrics(invocation({})); }, std::nullopt, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The log and standard output are captured anew for each case, so the count below is that of
    // one run.
    tarntest::LogCapture log;
    tarntest::CaptureFd out(1);
    try {
      c.run();
      // Reached only when the run did not throw, which is right only for the case without a
      // status.
      EXPECT_FALSE(c.status) << "no error";
    } catch (const tarnstat::CommandError& e) {
      // Should the metrics run throw, this fails too, as an empty optional equals no status.
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.what(), c.error);
    }
    // One wait for a run, even for "show all" with its 5 unreadable components: a wait for each
    // would keep the user for five times the bound.
    EXPECT_EQ(giveUps(log), 1u);
    // For show the holder is named in the table on standard output, not in the error, which has
    // only the count.
    if (c.status == tarnstat::kShownInPart) {
      EXPECT_NE(out.text().find("SB3       unreadable: " + busy), std::string::npos) << out.text();
    }
  }
}

}  // namespace
