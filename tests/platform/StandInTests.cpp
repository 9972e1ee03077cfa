// The hardware stand-ins read the one chassis model, and see every change of it at once.

#include <errno.h>
#include <gtest/gtest.h>

#include "SimChassis.h"
#include "hwad/FRUContainerProxy.h"
#include "hwad/PlatformProxy.h"
#include "power/BoardPowerControl.h"
#include "power/CSBPowerControl.h"
#include "sim/Chassis.h"

namespace {

using tarntest::SimChassis;

// Checks that the power, platform and SEEPROM proxies answer from the simulated chassis as it
// stands at the moment of the call. A test builds a SimChassis, edits it through change(), and
// then asks a proxy, with no step in between to refresh anything. Result codes and answers are
// kept apart: an empty position is a successful "off" or "not ready", while a position that cannot
// exist or a missing chassis is an error. Table-driven tests preset the output to the opposite of
// what they expect, so a call that leaves it untouched fails.
bool csbOn(int board) {
  CSBPowerControl control(board);
  bool on = false;
  EXPECT_EQ(control.isOn(on), 0);
  return on;
}

TEST(CSBPowerControlTests, FollowsTheChassis) {
  SimChassis chassis;
  EXPECT_TRUE(csbOn(0));
  EXPECT_TRUE(csbOn(1));
  chassis.change([](sim::Chassis& c) { c.setPowered("CS1", false); });
  EXPECT_TRUE(csbOn(0));
  EXPECT_FALSE(csbOn(1));
  chassis.change([](sim::Chassis& c) {
    c.removeUnit("SC0");
    c.removeUnit("CS0");
  });
  EXPECT_FALSE(csbOn(0));  // an empty position is a board that is off
  bool on = true;
  // Position 2 does not exist, unlike the emptied position 0, so it is an error and not a board
  // that is off.
  EXPECT_NE(CSBPowerControl(2).isOn(on), 0);
}

TEST(CSBPowerControlTests, FailsWithoutAChassis) {
  // A root in which no controller was created, so there is no chassis to read.
  tarntest::TempRoot empty;
  bool on = false;
  EXPECT_NE(CSBPowerControl(0).isOn(on), 0);
}

// Powered and ready are two things: a board whose SEEPROMs do not answer may be on.
TEST(BoardPowerControlTests, AnswersPerLocation) {
  SimChassis chassis;
  chassis.change([](sim::Chassis& c) {
    c.setPowered("SB1", false);
    c.setReady("IO2", false);
    c.setPowered("CS0", false);
    c.setPowered("PS1", false);
  });
  struct Case {
    int location, number;
    int result;
    bool on;
  };
  // IO2, as {1, 2}, was made not ready above but is still on here; the SEEPROM table further down
  // expects false for the same pair.
  constexpr Case kCases[] = {
      {0, 0, 0, true},        {0, 1, 0, false},      {0, 7, 0, false},  // SB: on, off, empty
      {1, 2, 0, true},        {2, 3, 0, true},                          // IO not ready, EX
      {3, 0, 0, false},       {3, 1, 0, true},       {4, 0, 0, true},   // CS off, CS on, CP
      {7, 1, 0, false},       {10, 0, 0, false},                        // PS off, SCPER empty
      {0, 18, EINVAL, false}, {4, 1, EINVAL, false}, {8, 0, EINVAL, false}, {-1, 0, EINVAL, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::to_string(k.location) + "/" + std::to_string(k.number));
    bool on = !k.on;
    ASSERT_EQ(BoardPowerControl(k.location, k.number).isOn(on), k.result);
    // On an error the output has no agreed value, so it is compared only after a success.
    if (k.result == 0) {
      EXPECT_EQ(on, k.on);
    }
  }
}

TEST(BoardPowerControlTests, FailsWithoutAChassis) {
  tarntest::TempRoot empty;
  bool on = false;
  // Location 0/0 is valid, so the missing chassis gives EIO, distinct from the EINVAL of a bad
  // location.
  EXPECT_EQ(BoardPowerControl(0, 0).isOn(on), EIO);
}

TEST(PlatformProxyTests, ReportsTheChassisPlatformType) {
  SimChassis chassis;
  std::string type;
  ASSERT_EQ(PlatformProxy().getPlatformType(type), 0);
  EXPECT_EQ(type, "OrmondServer");
  chassis.change([](sim::Chassis& c) { c.setPlatformType("OrmondIbex"); });
  ASSERT_EQ(PlatformProxy().getPlatformType(type), 0);
  EXPECT_EQ(type, "OrmondIbex");
  chassis.change([](sim::Chassis& c) { c.setPlatformUnanswered(); });
  EXPECT_NE(PlatformProxy().getPlatformType(type), 0);
}

TEST(FRUContainerProxyTests, AnswersPerLocation) {
  SimChassis chassis;
  chassis.change([](sim::Chassis& c) {
    c.setPowered("SB1", false);
    c.setReady("IO2", false);
    c.setPowered("CS0", false);
  });
  struct Case {
    int location, number;
    int result;
    bool ready;
  };
  // A result of -1 only marks rows that must fail; the loop accepts any nonzero code for them.
  constexpr Case kCases[] = {
      {0, 0, 0, true},   {0, 1, 0, false},   {0, 7, 0, false},  // SB: powered, off, empty
      {1, 2, 0, false},  {1, 3, 0, true},                       // IO: not ready, ready
      {2, 3, 0, true},   {3, 0, 0, false},   {3, 1, 0, true},   // EX, CS off, CS on
      {4, 0, 0, true},   {5, 1, 0, true},    {6, 0, 0, true},   // CP through CS1, SC, FT
      {7, 5, 0, false},  {0, 18, -1, false}, {3, 2, -1, false},  {4, 1, -1, false},
      {8, 0, -1, false}, {12, 0, -1, false}, {-1, 0, -1, false},
  };
  // One proxy serves the whole test, including the chassis changes after the loop, so an answer
  // remembered from an earlier call would show.
  FRUContainerProxy proxy(1, "door");
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::to_string(k.location) + "/" + std::to_string(k.number));
    bool ready = !k.ready;
    const int rc = proxy.areSeepromsReady(k.location, k.number, ready);
    if (k.result == 0) {
      ASSERT_EQ(rc, 0);
      EXPECT_EQ(ready, k.ready);
    } else {
      EXPECT_NE(rc, 0);
    }
  }
  chassis.change([](sim::Chassis& c) { c.setReady("CP", false); });
  bool ready = true;
  ASSERT_EQ(proxy.areSeepromsReady(4, 0, ready), 0);
  EXPECT_FALSE(ready);
  // CP is ready again but CS1 is not, and location 4 still reports not ready: its answer needs
  // both. CS0 has been off throughout and did not prevent the true expected in the table.
  chassis.change([](sim::Chassis& c) {
    c.setReady("CP", true);
    c.setReady("CS1", false);
  });
  ready = true;
  ASSERT_EQ(proxy.areSeepromsReady(4, 0, ready), 0);
  EXPECT_FALSE(ready);
}

}  // namespace
