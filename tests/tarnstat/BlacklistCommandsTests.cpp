// The blacklist subcommands' failures that the library reports by a code alone: a lock held
// past the bound, named with its holder, and a file that is no blacklist.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "CommandError.h"
#include "Commands.h"
#include "TestSupport.h"

namespace {

using tarnstat::Invocation;

// Fills the Invocation by hand, with the fields -y and -q would set, so the tests reach the run
// functions without the option parser.
Invocation invocation(std::vector<std::string> args) {
  Invocation inv;
  inv.args = std::move(args);
  inv.yes = true;
  inv.quiet = true;
  return inv;
}

class BlacklistCommandsTests : public testing::Test {
 protected:
  BlacklistCommandsTests() {
    root_.writeFile("/etc/opt/VLMRTARN/.tarn_groups", "platsvc:root\n");
    root_.makeDirs("/var/opt/VLMRTARN");
  }
  // Runs a subcommand that must fail, and gives back what it says.
  static std::string failure(const std::function<void()>& run) {
    // A run that throws nothing is recorded as a failure and gives back an empty text, so the
    // caller's comparison fails too and shows which message was expected.
    try {
      run();
    } catch (const tarnstat::CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_UNEXPECTED_ERROR);
      return e.what();
    }
    ADD_FAILURE() << "no error";
    return "";
  }

  tarntest::TempRoot root_;
  // Members are initialized in the order they are declared, so file_ has to stay below root_,
  // whose path it is built from.
  const std::string file_ = root_.path("/var/opt/VLMRTARN/blacklist");
};

TEST_F(BlacklistCommandsTests, ALockHeldPastTheBoundIsNamedWithItsHolder) {
  // This first add has to succeed: it leaves the lock file that the directory iterator picks up
  // below, and the SB1/P0 entry that the removal later asks for.
  tarnstat::runBlacklistAdd(invocation({file_, "SB1/P0"}));
  const std::string before = root_.readFile("/var/opt/VLMRTARN/blacklist");
  // Shortens the wait for this test only; the expected message still says 10 seconds, since its
  // wording does not follow the bound.
  tarntest::LockWaitBound bound(50 * 1000 * 1000);
  tarntest::FlockHolder holder(
      std::filesystem::directory_iterator(root_.path("/var/opt/VLMRTARN/lock/blacklist"))->path());
  holder.stop();
  const std::string busy = ": the blacklist is busy, held by process " +
                           std::to_string(holder.pid()) + " for more than 10 seconds";
  EXPECT_EQ(failure([&] {
              tarnstat::runBlacklistAdd(invocation({file_, "SB2/P0"}));
            }),
            "adding SB2/P0 in " + file_ + " failed" + busy);
  // Removal has to end in the same busy text as adding; only the words before it tell which action
  // failed and on which component.
  EXPECT_EQ(failure([&] {
              tarnstat::runBlacklistRemove(invocation({file_, "SB1/P0"}));
            }),
            "removing SB1/P0 in " + file_ + " failed" + busy);
  // Both failed runs must leave the file byte for byte as the first add wrote it.
  EXPECT_EQ(root_.readFile("/var/opt/VLMRTARN/blacklist"), before);
}

TEST_F(BlacklistCommandsTests, AFileThatIsNoBlacklistIsSaidToBeNone) {
  root_.writeFile("/var/opt/VLMRTARN/blacklist", "root:x:0:0:root:/root:/bin/bash\n");
  EXPECT_EQ(failure([&] {
              tarnstat::runBlacklistAdd(invocation({file_, "SB2/P0"}));
            }),
            "adding SB2/P0 in " + file_ + " failed: the file does not read as a blacklist");
}

}  // namespace
