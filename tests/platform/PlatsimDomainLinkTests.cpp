// platsim's commands for domain tags and the WPCI boards' optical link state, end to end: what
// they store, what the stand-ins then answer, what show prints, and the refusals.

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "hwad/DomainProxy.h"
#include "sim/Chassis.h"
#include "sim/DomainState.h"
#include "sim/WpciBoard.h"

namespace {

using tarntest::RunResult;
using Link = sim::WpciBoard::Link;

class PlatsimDomainLink : public ::testing::Test {
 protected:
  PlatsimDomainLink() {
    const RunResult r = platsim("init");
    EXPECT_EQ(r.status, 0) << r.err;
  }
  RunResult platsim(const std::string& args) {
    return tarntest::runBuilt("tools/platsim/platsim", args);
  }
  void ok(const std::string& args) {
    const RunResult r = platsim(args);
    EXPECT_EQ(r.status, 0) << args << ": " << r.err;
    EXPECT_EQ(r.err, "");
  }
  std::string description() { return root_.readFile("/var/opt/VLMRTARN/sim/chassis.json"); }
  tarntest::TempRoot root_;
};

TEST_F(PlatsimDomainLink, DomainTags) {
  ok("domain-tag C prod");
  ok("domain-tag e 'web front'");
  ok("domain-tag D --no-answer");
  ok("domain-tag R --unreachable");
  sim::Chassis chassis = sim::Chassis::load();
  EXPECT_EQ(sim::DomainState::of(chassis, 2).tag, "prod");
  EXPECT_EQ(sim::DomainState::of(chassis, 4).tag, "web front");
  EXPECT_EQ(sim::DomainState::of(chassis, 3).service, sim::DomainState::Service::silent);
  EXPECT_EQ(sim::DomainState::of(chassis, 17).service, sim::DomainState::Service::unreachable);
  std::string tag;
  EXPECT_EQ(DomainProxy(2).getTag(tag), 0);
  EXPECT_EQ(tag, "prod");
  EXPECT_EQ(DomainProxy(3).getTag(tag), GEN_PROXY_CALL_FAILED);

  const RunResult show = platsim("show");
  EXPECT_NE(show.out.find("DOMAIN   SERVICE      TAG\n"
                          "C        answers      \"prod\"\n"
                          "D        silent       -\n"
                          "E        answers      \"web front\"\n"
                          "R        unreachable  -\n"),
            std::string::npos)
      << show.out;

  ok("domain-tag C --clear");
  ok("domain-tag E --clear");
  ok("domain-tag D --answer");
  ok("domain-tag R --answer");
  EXPECT_NE(platsim("show").out.find("domains: no tags, every domain's service answers\n"),
            std::string::npos);
  EXPECT_EQ(DomainProxy(2).getTag(tag), 0);
  EXPECT_EQ(tag, "");
}

TEST_F(PlatsimDomainLink, ParoliState) {
  ok("paroli IO2 1 absent");
  ok("link io2 0 down");
  ok("link IO2 2 unreadable");
  ok("qlc-reset IO2 on");
  ok("paroli-temp IO2 0 fail");
  const sim::Chassis chassis = sim::Chassis::load();
  EXPECT_FALSE(sim::WpciBoard::fitted(chassis, "IO2", 1));
  const sim::WpciBoard board = sim::WpciBoard::of(chassis, "IO2");
  EXPECT_TRUE(board.qlcReset);
  EXPECT_EQ(board.links[0], Link::down);
  EXPECT_EQ(board.links[1], Link::up);
  EXPECT_EQ(board.links[2], Link::unreadable);
  EXPECT_FALSE(board.temperatureReadable[0]);
  EXPECT_TRUE(board.temperatureReadable[1]);
  // The absent module's container goes with it.
  RunResult list = platsim("fru list");
  EXPECT_EQ(list.out.find("io2?Label=io2/WPCI/par1?Label=par1/PARS"), std::string::npos);
  EXPECT_NE(list.out.find("io2?Label=io2/WPCI/par0?Label=par0/PARS"), std::string::npos);

  const RunResult show = platsim("show");
  EXPECT_NE(show.out.find("WPCI     QLC-RESET PAR0    PAR1    TEMP0 TEMP1 LINK0      LINK1      "
                          "LINK2\n"
                          "IO2      on        fitted  absent  fail  ok    down       up         "
                          "unreadable\n"),
            std::string::npos)
      << show.out;

  ok("paroli IO2 1 fitted");
  list = platsim("fru list");
  EXPECT_NE(list.out.find("io2?Label=io2/WPCI/par1?Label=par1/PARS"), std::string::npos);
  // A board that leaves takes its state along; a new one starts with every link up.
  ok("remove IO2");
  EXPECT_EQ(platsim("show").out.find("QLC-RESET"), std::string::npos);
  ok("board IO2 WPCI");
  EXPECT_NE(platsim("show").out.find(
                "IO2      off       fitted  fitted  ok    ok    up         up         up\n"),
            std::string::npos);
}

TEST_F(PlatsimDomainLink, RefusalsChangeNothing) {
  const std::string before = description();
  constexpr struct {
    const char* args;
    int status;
    const char* says;
  } kCases[] = {
      {"domain-tag S prod", 2, "\"S\" is not a domain letter A to R"},
      {"domain-tag AB prod", 2, "not a domain letter"},
      {"domain-tag C --bogus", 2, "unknown option \"--bogus\""},
      {"domain-tag C -x", 2, "unknown option \"-x\""},
      {"domain-tag C", 2, "missing argument"},
      {"domain-tag C ''", 2, "an empty tag"},
      {"domain-tag C a b", 2, "unexpected argument \"b\""},
      {"domain-tag C $(printf 'a%.0s' $(seq 65))", 1, "at most 64 characters"},
      {"domain-tag C \"$(printf 'x\\ty')\"", 1, "printable ASCII"},
      {"paroli IO1 0 absent", 1, "IO1 holds no WPCI board"},
      {"paroli IO9 0 absent", 1, "IO9 holds no WPCI board"},
      {"paroli SB2 0 absent", 2, "SB2 is not a slot-1 position"},
      {"paroli IO2 2 absent", 2, "module 2 is out of range (0 to 1)"},
      {"paroli IO2 0 gone", 2, "\"gone\" is neither fitted nor absent"},
      {"link IO2 3 up", 2, "link 3 is out of range (0 to 2)"},
      {"link IO2 0 sideways", 2, "neither up, down nor unreadable"},
      {"link IO0 0 down", 1, "IO0 holds no WPCI board"},
      {"link XY2 0 down", 2, "unknown unit \"XY2\""},
      {"qlc-reset IO2 maybe", 2, "\"maybe\" is neither on nor off"},
      {"qlc-reset IO3 on", 1, "IO3 holds no WPCI board"},
      {"paroli-temp IO2 1 hot", 2, "\"hot\" is neither ok nor fail"},
      {"paroli-temp IO1 1 fail", 1, "IO1 holds no WPCI board"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    const RunResult r = platsim(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  EXPECT_EQ(description(), before);
}

TEST_F(PlatsimDomainLink, HelpOfOneCommand) {
  const RunResult help = platsim("paroli --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("platsim paroli IOn 0|1 fitted|absent"), std::string::npos);
  EXPECT_EQ(help.out.find("paroli-temp"), std::string::npos);
}

}  // namespace
