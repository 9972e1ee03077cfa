// The command line of platprop: usage, version, and the checks made before anything runs.

#include <grp.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"

namespace {

const std::string kWarning =
    "WARNING!  This program is for internal use by Velmar and Velmar-contracted\n"
    "personnel only.  Misuse of this command can cause\n"
    "damage to your system.\n";

// Built from kWarning during start-up, so kWarning has to stay defined above it.
const std::string kUsage = kWarning +
                           "\nusage:\n"
                           "   platprop -h\n"
                           "\n"
                           "   platprop -V\n"
                           "\n"
                           "   platprop [-f] [-q] [-n] [-y] [<property> [<value>]]\n"
                           "      <property>={carrierplate_1200mhz_capable|platformtype}\n"
                           "         carrierplate_1200mhz_capable: <value>={yes|no}\n"
                           "         platformtype: <value>={ORYX|OrmondOryx|LYNX|OrmondLynx|"
                           "IBEX|OrmondIbex|ZEBU|OrmondZebu}\n";

const std::string kVersion = "\n\nplatprop version 1\nSpecPartNo 740-1163-02\n";

// Each test gets a new root, and the program runs as a separate process whose output and exit
// status are compared whole.
class PlatpropOptions : public testing::Test {
 protected:
  void SetUp() override {
    // A root whose groups file lets the invoking user act as platform service.
    group* g = getgrgid(getgid());
    // The line below reads g->gr_name, so a group id without a name must end the set-up here.
    ASSERT_NE(g, nullptr);
    root_.writeFile("/etc/opt/VLMRTARN/.tarn_groups", std::string("platsvc:") + g->gr_name + "\n");
  }
  // The shell splits args into words, so "-h -V" arrives as two options. The quotes keep a
  // directory with blanks in one piece.
  tarntest::RunResult platprop(const std::string& args) {
    return tarntest::run("TARN_ROOT='" + root_.dir() + "' '" + tarntest::buildDir() +
                         "/cmd/platprop/platprop' " + args);
  }
  tarntest::TempRoot root_;
};

// Help wins over -V in either order, is not silenced by -q, and comes before the property name is
// checked.
TEST_F(PlatpropOptions, HelpPrintsUsageOnStandardOutput) {
  for (const char* args : {"-h", "-h -h", "-hq", "-h -V", "-V -h", "-h nosuchproperty"}) {
    SCOPED_TRACE(args);
    tarntest::RunResult r = platprop(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
  }
}

// With -q the version is left out but the status stays 0. As with help, an unknown property beside
// -V is not reported.
TEST_F(PlatpropOptions, VersionAndQuietVersion) {
  struct Case {
    const char* args;
    std::string out;
  };
  const Case cases[] = {
      {"-V", kVersion}, {"-V -V", kVersion}, {"-V nosuchproperty", kVersion},
      {"-V -q", ""},    {"-qV", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    tarntest::RunResult r = platprop(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// At most two operands are allowed, a property and its value. A third is refused even beside -h,
// which would otherwise succeed. The specific message comes first and the full usage follows it,
// warning included, with nothing on standard output.
TEST_F(PlatpropOptions, MisuseGivesUsageOnStandardErrorWithStatus2) {
  struct Case {
    const char* args;
    std::string firstLine;
  };
  const Case cases[] = {
      {"a b c", "\nToo many arguments\n"},
      {"-h a b c", "\nToo many arguments\n"},
      {"-y -n", "\nCannot specify both -y and -n\n"},
      {"-yn platformtype LYNX", "\nCannot specify both -y and -n\n"},
      {"-Z", "platprop: unknown option -Z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    tarntest::RunResult r = platprop(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.firstLine + kUsage);
  }
}

}  // namespace
