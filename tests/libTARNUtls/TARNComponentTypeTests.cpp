// initTARNComponentType against the simulated chassis: board types read from the board, from
// the device-presence detection under an AutoLock, empty slots, and each failure's code.

#include <gtest/gtest.h>

#include <string>

#include "LockHolder.h"
#include "TestSupport.h"
#include "framework/Door.h"
#include "framework/MessageIds.h"
#include "lockd/ResourceProxy.h"
#include "sim/Controller.h"
#include "tarn/TARNComponent.h"

using namespace tarn;

namespace {

// Nanoseconds in one second, the unit in which FakeClock::monotonic() is compared below.
constexpr int64_t kSecond = 1000000000;

// Members are built before the constructor body runs, so the temporary root and the fake clock are
// already in place when the simulated chassis is created. Tests then alter single slots with
// insert() before asking for a type.
class TARNComponentTypeTest : public ::testing::Test {
 protected:
  // Every expander populated: CPU or V3CPU boards in slot 0, slot-1 boards of every kind.
  TARNComponentTypeTest() { sim::createController(sim::Chassis::makeFull(), false); }
  // Runs before root_ and clock_ are destroyed, so the lock service is left while both still
  // exist.
  void TearDown() override { tarntest::leaveLockService(); }
  // Puts a board into a slot ("SB3", "IO5", type "none" empties it); a silent board is
  // switched off, so it cannot answer for itself.
  void insert(const std::string& slot, const std::string& type, bool answers = true) {
    // Type and power are set inside one changeChassis call, the type first.
    sim::changeChassis([&](sim::Chassis& c) {
      c.setBoardType(slot, type);
      if (!answers) c.setPowered(slot, false);
    });
  }
  tarn::LockModeEnum_t clientMode() { return tarntest::lockMode(); }

  tarntest::TempRoot root_;
  tarntest::FakeClock clock_;
};

TEST_F(TARNComponentTypeTest, BoardTypeFromTheBoard) {
  insert("SB3", "CPU");
  TARNComponent comp;
  ASSERT_EQ(comp.initTARNComponentType("SB3"), 0);
  EXPECT_EQ(comp.type, TYPE_CPU);
  // For a board position the answer goes into type and boardType stays TYPE_NONE. For a part on a
  // board, as in the next test, type holds the part and boardType the board.
  EXPECT_EQ(comp.boardType, TYPE_NONE);
  EXPECT_STREQ(comp.fruID(), "CPU");
  EXPECT_STREQ(comp.msgString(), "CPU at SB3");
  EXPECT_STREQ(comp.plixFruPath(), "/frutree/chassis/CP/ex3?Label=ex3/EXB/sb3?Label=sb3/CPU");
  EXPECT_EQ(clientMode(), LOCK_MODE_UNREGISTERED) << "no lock-service work was needed";
}

TEST_F(TARNComponentTypeTest, PartGetsTheTypeOfItsBoard) {
  insert("IO5", "HPCI+");
  insert("IO6", "MCPU");
  TARNComponent comp;
  ASSERT_EQ(comp.initTARNComponentType("IO5/C3V1"), 0);
  EXPECT_EQ(comp.type, TYPE_C3V);
  EXPECT_EQ(comp.boardType, TYPE_HPCI_PLUS);
  EXPECT_STREQ(comp.plixFruPath(),
               "/frutree/chassis/CP/ex5?Label=ex5/EXB/io5?Label=io5/HPCI+/c3v1?Label=c3v1/C3V");
  // The object is reused, so the second call has to replace the HPCI+ result of the first. On an
  // MCPU board the part has no path, and the text falls back to UNKNOWN.
  ASSERT_EQ(comp.initTARNComponentType("IO6/C3V1"), 0);
  EXPECT_EQ(comp.boardType, TYPE_MCPU);
  EXPECT_STREQ(comp.plixFruPath(), "UNKNOWN");
  // Expander 6, slot 1 is the same position as IO6, this time named as a board, so MCPU lands in
  // type.
  ASSERT_EQ(comp.initTARNComponentType(SystemBoard_t{6, 1}), 0);
  EXPECT_EQ(comp.type, TYPE_MCPU);
}

TEST_F(TARNComponentTypeTest, EmptySlotLeavesTheObjectAsParsed) {
  insert("SB4", "none");
  insert("IO4", "none");
  TARNComponent comp;
  // An empty slot counts as success, not as an error: P1 still parses to TYPE_PROC and only the
  // board type stays unset.
  ASSERT_EQ(comp.initTARNComponentType("SB4/P1"), 0);
  EXPECT_EQ(comp.type, TYPE_PROC);
  EXPECT_EQ(comp.boardType, TYPE_NONE);
  ASSERT_EQ(comp.initTARNComponentType("IO4"), 0);
  EXPECT_EQ(comp.type, TYPE_NONE);
}

TEST_F(TARNComponentTypeTest, SilentBoardIsAskedOfThePresenceDetectionUnderAnAutoLock) {
  insert("SB3", "V3CPU", false);
  tarntest::LogCapture log;
  TARNComponent comp;
  ASSERT_EQ(comp.initTARNComponentType("SB3/P2"), 0);
  EXPECT_EQ(comp.type, TYPE_PROC);
  EXPECT_EQ(comp.boardType, TYPE_V3CPU);
  // The guard registered the unregistered process for the query and unregistered it after.
  EXPECT_TRUE(log.contains("oldMode = UNREGISTERED, lets register"));
  EXPECT_TRUE(log.contains("Mode = UNREGISTERED, lets unregister"));
  EXPECT_EQ(clientMode(), LOCK_MODE_UNREGISTERED);
}

TEST_F(TARNComponentTypeTest, QueryDevPresentGoesToThePresenceDetectionAtOnce) {
  insert("SB3", "CPU");
  tarntest::LogCapture log;
  TARNComponent comp;
  // SB3 is powered and could answer for itself, so the AutoLock log line below can only come from
  // the flag having skipped that step.
  comp.queryDevPresent = true;
  ASSERT_EQ(comp.initTARNComponentType("SB3"), 0);
  EXPECT_EQ(comp.type, TYPE_CPU);
  EXPECT_TRUE(log.contains("In AutoLock init"));
}

TEST_F(TARNComponentTypeTest, BusyPresenceDetectionGivesUpAfterTheLockTimeout) {
  insert("IO2", "WPCI", false);
  tarntest::LockHolder holder(720);
  TARNComponent comp;
  int64_t start = clock_.monotonic();
  EXPECT_EQ(comp.initTARNComponentType("IO2/PAR1"), UNABLE_TO_OBTAIN_BRDTYPE);
  // The test never advances the clock itself, so the minute measured here passes on the fake clock
  // within the call.
  EXPECT_GE(clock_.monotonic() - start, 60 * kSecond);
  // The failure keeps what parsing found: PAR1 remains TYPE_PARS, and only the board type is
  // missing.
  EXPECT_EQ(comp.type, TYPE_PARS);
  EXPECT_EQ(comp.boardType, TYPE_NONE);
  EXPECT_EQ(clientMode(), LOCK_MODE_UNREGISTERED);
}

TEST_F(TARNComponentTypeTest, UnreachableLockServiceFailsTheSystemLock) {
  insert("SB1", "CPU", false);
  // SB1 is switched off, so its type cannot be had without the lock service. Overwriting this file
  // makes the service unreachable, which gives a different code from the lock that is merely busy
  // in the test above.
  root_.writeFile("/var/opt/VLMRTARN/sim/locks", "");
  tarntest::LogCapture log;
  TARNComponent comp;
  EXPECT_EQ(comp.initTARNComponentType("SB1"), FAILED_TO_GET_SYSTEM_LOCK);
  EXPECT_TRUE(log.containsId(FAILED_TO_GET_SYSTEM_LOCK));
  EXPECT_EQ(comp.type, TYPE_NONE);
}

TEST_F(TARNComponentTypeTest, ProxyExceptionsBecomeCodes) {
  tarntest::LogCapture log;
  TARNComponent comp;
  ASSERT_EQ(comp.initComponent("SB3"), 0);
  // The number is changed after parsing has succeeded, so the bad position is first noticed during
  // the type lookup.
  comp.number = 18;  // past the last expander
  EXPECT_EQ(comp.initTARNComponentType(), INVALID_EXP_POS);
  EXPECT_TRUE(log.containsId(INVALID_EXP_POS));

  // Without a chassis the proxy throws a code of its own.
  tarntest::TempRoot noChassis;
  // The text form parses IO3 afresh, so the number 18 left over from the step above plays no part
  // in this failure.
  EXPECT_EQ(comp.initTARNComponentType("IO3"), CAUGHT_EXCEPTION);
  EXPECT_TRUE(log.containsId(CAUGHT_EXCEPTION));
  EXPECT_EQ(comp.type, TYPE_NONE);
}

TEST_F(TARNComponentTypeTest, UnitPositionsNameTheirFru) {
  struct Case {
    const char* text;
    TARNComponentType_t type;
    TARNComponentType_t boardType;
  };
  // EX3/ABUS1 and CS1/ABUS1 resolve to the unit that carries the bus, with no board type.
  // EX3/CDCDIMM0 is a part in its own right and so has the expander as its boardType.
  constexpr Case kCases[] = {
      {"EX3", TYPE_EXB, TYPE_NONE},
      {"EX3/ABUS1", TYPE_EXB, TYPE_NONE},
      {"EX3/CDCDIMM0", TYPE_CDCDIMM, TYPE_EXB},
      {"CS1/ABUS1", TYPE_CSB, TYPE_NONE},
      {"CP0", TYPE_CP, TYPE_NONE},
      {"SC1/FP1", TYPE_SC, TYPE_NONE},
      {"SCPER1", TYPE_SCPER, TYPE_NONE},
      {"FT3", TYPE_FANTRAY, TYPE_NONE},
      {"PS2", TYPE_PS, TYPE_NONE},
      {"FBP1", TYPE_FBP, TYPE_NONE},
      {"PCP0", TYPE_PCP, TYPE_NONE},
      {"PM0", TYPE_PM, TYPE_NONE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // A fresh object for each row keeps a type found for one position from satisfying the next.
    TARNComponent comp;
    ASSERT_EQ(comp.initTARNComponentType(c.text), 0);
    EXPECT_EQ(comp.type, c.type);
    EXPECT_EQ(comp.boardType, c.boardType);
  }
  TARNComponent sc;
  ASSERT_EQ(sc.initComponent("SC1"), 0);
  // initComponent only parses, so the path is unknown until the call without arguments fills in
  // the type for the position already held.
  EXPECT_STREQ(sc.plixFruPath(), "UNKNOWN");
  ASSERT_EQ(sc.initTARNComponentType(), 0);
  EXPECT_STREQ(sc.plixFruPath(), "/frutree/chassis/CP/cs1?Label=cs1/CSB/sc1?Label=sc1/SC");
}

TEST_F(TARNComponentTypeTest, WhatNeedsNoHardware) {
  TARNComponent comp;
  // The cast selects the text overload. Null text, text that does not parse and an expander out of
  // range each have their own code: 2, 1 and 6.
  EXPECT_EQ(comp.initTARNComponentType(static_cast<const char*>(nullptr)), 2);
  EXPECT_EQ(comp.initTARNComponentType("SB3/X"), 1);
  EXPECT_EQ(comp.initTARNComponentType(SystemBoard_t{18, 0}), 6);
  // A board type already known is kept without asking (SB3 holds a V3CPU board).
  ASSERT_EQ(comp.initComponent("SB3"), 0);
  // GPX is deliberately not what the slot holds: a lookup would overwrite it with V3CPU, so its
  // survival shows that nothing was asked.
  comp.type = TYPE_GPX;
  EXPECT_EQ(comp.initTARNComponentType(), 0);
  EXPECT_EQ(comp.type, TYPE_GPX);
  // After clear() there is no position left to look up, and the call fails with 1, the code also
  // given for text that does not parse.
  comp.clear();
  EXPECT_EQ(comp.initTARNComponentType(), 1);
}

}  // namespace
