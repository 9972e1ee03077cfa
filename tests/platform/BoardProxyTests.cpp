// The board proxies over the simulated chassis: the system-board proxy asks the board, the
// device-presence proxy knows the slot without the board's help, serialised by the lock
// service.

#include <gtest/gtest.h>

#include "LockHolder.h"
#include "SimChassis.h"
#include "framework/Door.h"
#include "framework/MessageIds.h"
#include "hwad/DevPresentProxy.h"
#include "hwad/SystemBoardProxy.h"
#include "lockd/ResourceProxy.h"

namespace {

constexpr int64_t kSecond = 1000000000;

class BoardProxyTest : public ::testing::Test {
 protected:
  // Runs after a test that stopped at a failed ASSERT as well, and before chassis_ is destroyed,
  // so the process leaves the lock service while the simulated chassis is still there.
  void TearDown() override { tarntest::leaveLockService(); }
  // The default chassis: expanders 0 to 3, CPU boards in slot 0, HPCI MCPU WPCI HPCI+ in slot 1.
  tarntest::SimChassis chassis_;
  // Declared after chassis_, so it is built once the chassis is in place and destroyed before it
  // goes.
  ResourceProxy client_{299, HWAD_DOOR};
};

// Turns the constructor's outcome into a value: the thrown int, or 0 when the position is
// accepted. An exception of another type is not caught here and fails the test.
int throwCode(unsigned expander, unsigned slot) {
  try {
    SystemBoardProxy proxy(expander, slot);
  } catch (int code) {
    return code;
  }
  return 0;
}

TEST_F(BoardProxyTest, SystemBoardProxyRefusesPositionsByException) {
  // Expander 17 is the last one accepted and 18 the first refused. The default chassis has no
  // expander 17, so the constructor checks the range and not whether a board is there.
  EXPECT_EQ(throwCode(17, 1), 0);
  EXPECT_EQ(throwCode(18, 0), INVALID_EXP_POS);
  EXPECT_EQ(throwCode(3, 2), INVALID_SLOT);
  tarntest::TempRoot noChassis;
  EXPECT_EQ(throwCode(3, 0), GEN_PROXY_CALL_FAILED);
}

TEST_F(BoardProxyTest, SystemBoardProxyAsksTheBoard) {
  // Slot 0 of expander n is SBn and slot 1 is IOn, so these changes show up below as 1.0, 2.1 and
  // 3.1.
  chassis_.change([](sim::Chassis& c) {
    c.setBoardType("SB1", "GPX");
    c.setPowered("IO2", false);
    c.setReady("IO3", false);
  });
  struct Case {
    unsigned expander, slot;
    int result;
    xcl1bt_t type;
  };
  const Case kCases[] = {
      {0, 0, 0, XCL1BT_CPU},
      {0, 1, 0, XCL1BT_HPCI},
      {1, 1, 0, XCL1BT_MCPU},
      {1, 0, 0, XCL1BT_GPX},
      {2, 1, UNABLE_TO_OBTAIN_BRDTYPE, XCL1BT_NONE},  // switched off
      {3, 1, UNABLE_TO_OBTAIN_BRDTYPE, XCL1BT_NONE},  // SEEPROMs do not answer
      {9, 0, 0, XCL1BT_NONE},                         // no expander, no board
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.expander) + "." + std::to_string(c.slot));
    SystemBoardProxy proxy(c.expander, c.slot);
    xcl1bt_t type = XCL1BT_NONE;
    EXPECT_EQ(proxy.getBrdType(type), c.result);
    // After a failed call the type is not compared, so the XCL1BT_NONE in those rows is only a
    // filler.
    if (c.result == 0) {
      EXPECT_EQ(type, c.type);
    }
  }
}

TEST_F(BoardProxyTest, PresenceNeedsARegisteredProcess) {
  DevPresentProxy presence(720, HWAD_DOOR);
  xcl1bt_t type = XCL1BT_NONE;
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT1, 3, type), LOCK_NOT_REGISTERED);
}

TEST_F(BoardProxyTest, PresenceKnowsBoardsThatDoNotAnswer) {
  // The same state makes SystemBoardProxy fail with UNABLE_TO_OBTAIN_BRDTYPE; here the type must
  // still come back.
  chassis_.change([](sim::Chassis& c) { c.setPowered("IO2", false); });
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 10), 0);
  DevPresentProxy presence(720, HWAD_DOOR);
  xcl1bt_t type = XCL1BT_NONE;
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT1, 2, type), 0);
  EXPECT_EQ(type, XCL1BT_WPCI);
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT0, 3, type), 0);
  EXPECT_EQ(type, XCL1BT_CPU);
  // Expander 8 is in range but absent, which is a successful answer of "no board"; expander 18
  // below is out of range and an error.
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT0, 8, type), 0);
  EXPECT_EQ(type, XCL1BT_NONE);
  EXPECT_EQ(presence.getBoardType(XCBRD_EXB, 2, type), INVALID_SLOT);
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT0, 18, type), INVALID_EXP_POS);
  // Starts as true so that the false expected below has to come from ownLock.
  bool owned = true;
  ResourceProxy object(720, HWAD_DOOR);
  EXPECT_EQ(object.ownLock(owned), 0);
  EXPECT_FALSE(owned) << "the query's lock is released after it";
  // A lock the process holds already stays held.
  ASSERT_EQ(object.lock(), 0);
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT1, 2, type), 0);
  EXPECT_EQ(object.ownLock(owned), 0);
  EXPECT_TRUE(owned);
  // Under a root without a chassis (its lock service is the same process's).
  tarntest::TempRoot noChassis;
  noChassis.makeDirs("/var/opt/VLMRTARN/sim");
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT1, 2, type), GEN_PROXY_CALL_FAILED);
}

TEST_F(BoardProxyTest, PresenceWaitsForAnotherProcessUpToTheTimeout) {
  tarntest::LockHolder holder(720);
  tarntest::FakeClock clock;
  ASSERT_EQ(client_.registerClient(tarn::LOCK_MODE_WAIT, 30), 0);
  DevPresentProxy presence(720, HWAD_DOOR);
  xcl1bt_t type = XCL1BT_NONE;
  int64_t start = clock.monotonic();
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT1, 2, type), LOCK_TIMEOUT);
  // The timeout of 30 given at registration is in seconds, while the clock counts nanoseconds.
  EXPECT_GE(clock.monotonic() - start, 30 * kSecond);
  // The holder has to finish first; the same query, made with the same proxy, then gets the lock.
  EXPECT_EQ(holder.finish(), 0);
  EXPECT_EQ(presence.getBoardType(XCBRD_SLOT1, 2, type), 0);
}

}  // namespace
