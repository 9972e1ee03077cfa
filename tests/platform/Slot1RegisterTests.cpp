// The stand-ins behind the domain tags and the optical link check: object IDs and door checked
// as their callers pass them, answers that follow the chassis (board power, insertion, removal).

#include <gtest/gtest.h>

#include <string>

#include "SimChassis.h"
#include "framework/Door.h"
#include "framework/MessageIds.h"
#include "hwad/ConsoleBusCommProxy.h"
#include "hwad/DomainProxy.h"
#include "hwad/Slot1CSRProxy.h"
#include "post/JtagAccess.h"
#include "post/xcBoardTypes.h"
#include "sim/ChassisError.h"
#include "sim/DomainState.h"
#include "sim/WpciBoard.h"

namespace {

using tarntest::SimChassis;

// IO2 of the default chassis holds a WPCI board, IO0 an HPCI board.
int qlc(unsigned objectId, const char* door, unsigned& value) {
  // The register is fixed at 112; the test of another register calls getInt() itself.
  ConsoleBusCommProxy proxy(objectId, door);
  return proxy.getInt(112, value);
}

// Only the result code is handed back and the reading is dropped. The cast lets a test pass
// numbers such as 0 or 256 that are not valid devices.
int temperature(unsigned objectId, const char* door, unsigned device) {
  Slot1CSRProxy proxy(objectId, door);
  uint8_t celsius = 0;
  return proxy.getWPCITempData(static_cast<tarn::WpciDevice>(device), celsius);
}

// The defaults form a request that passes the argument checks, so each test varies one argument at
// a time. The third argument of the read is fixed at 1; the test of 2 calls xcp_wci_read()
// directly.
int link(int expander, int offset, uint32_t& word, int location = XCBRD_SLOT1, int flags = 0) {
  return xcp_wci_read(expander, location, 1, offset, &word, flags);
}

TEST(Slot1RegisterTests, WrongObjectIdsAndDoorsAreErrors) {
  SimChassis chassis;
  unsigned value = 0;
  EXPECT_EQ(qlc(453 + 2, HWAD_DOOR, value), 0);
  EXPECT_EQ(temperature(632 + 2, HWAD_DOOR, 1), 0);
  const std::string sameText = HWAD_DOOR;  // the door is a name, not an address
  EXPECT_EQ(qlc(455, sameText.c_str(), value), 0);
  // IDs are a base plus the expander number, 453 + 2 = 455 and 632 + 2 = 634 for IO2. The first
  // pair lies one below the bases, the second 18 above them, just past expander 17. The third
  // swaps two good IDs, so each proxy must refuse the other's range.
  constexpr struct {
    unsigned consoleBus, csr;
  } kWrongIds[] = {{452, 631}, {471, 650}, {632 + 2, 453 + 2}, {2, 2}};
  for (const auto& ids : kWrongIds) {
    SCOPED_TRACE(ids.consoleBus);
    EXPECT_EQ(qlc(ids.consoleBus, HWAD_DOOR, value), INVALID_ARG_RECEIVED);
    EXPECT_EQ(temperature(ids.csr, HWAD_DOOR, 1), INVALID_ARG_RECEIVED);
  }
  // The cast gives the null pointer the same type as the strings, which the braced list needs for
  // its element type to be deduced.
  for (const char* door : {static_cast<const char*>(nullptr), "", "/var/run/other_door"}) {
    EXPECT_EQ(qlc(455, door, value), INVALID_ARG_RECEIVED);
    EXPECT_EQ(temperature(634, door, 1), INVALID_ARG_RECEIVED);
  }
  ConsoleBusCommProxy consoleBus(455, HWAD_DOOR);
  EXPECT_EQ(consoleBus.getInt(113, value), INVALID_ARG_RECEIVED);
  for (unsigned device : {0u, 3u, 256u})
    EXPECT_EQ(temperature(634, HWAD_DOOR, device), INVALID_ARG_RECEIVED);
}

TEST(Slot1RegisterTests, RegisterReadsTakeOnlyWhatTheCheckPasses) {
  SimChassis chassis;
  // Starts at 7 so that the 0 expected after the first good read must have been written by the
  // call.
  uint32_t word = 7;
  EXPECT_EQ(link(2, 0x70400, word), XCP_E_NOT_OPEN);
  ASSERT_EQ(xcp_jt_open(), 0);
  EXPECT_EQ(link(2, 0x70400, word), 0);
  EXPECT_EQ(word, 0u);
  // 0x70410 lies between the accepted 0x70400 and 0x70440 and 0x70460 lies beyond them, so being
  // near a good offset is not enough.
  for (int offset : {0x70410, 0x70460, 0x70000, 112})
    EXPECT_EQ(link(2, offset, word), XCP_E_INVALID) << offset;
  EXPECT_EQ(link(18, 0x70400, word), XCP_E_INVALID);
  EXPECT_EQ(link(-1, 0x70400, word), XCP_E_INVALID);
  EXPECT_EQ(link(2, 0x70400, word, XCBRD_SLOT0), XCP_E_INVALID);
  EXPECT_EQ(link(2, 0x70400, word, XCBRD_SLOT1, 1), XCP_E_INVALID);
  EXPECT_EQ(xcp_wci_read(2, 1, 2, 0x70400, &word, 0), XCP_E_INVALID);
  EXPECT_EQ(xcp_wci_read(2, 1, 1, 0x70400, nullptr, 0), XCP_E_INVALID);
  // The arguments are valid here, so the answer is about the board: XCP_E_NO_RESPONSE, not
  // XCP_E_INVALID.
  EXPECT_EQ(link(0, 0x70400, word), XCP_E_NO_RESPONSE) << "an HPCI board has no WCI";
  EXPECT_EQ(xcp_jt_close(), 0);
  EXPECT_EQ(xcp_jt_close(), XCP_E_NOT_OPEN);
}

TEST(Slot1RegisterTests, RegistersFollowTheBoard) {
  SimChassis chassis;
  ASSERT_EQ(xcp_jt_open(), 0);
  chassis.change([](sim::Chassis& c) {
    sim::WpciBoard board;
    board.qlcReset = true;
    board.links[2] = sim::WpciBoard::Link::down;
    sim::WpciBoard::store(c, "IO2", board);
  });
  unsigned value = 0;
  uint32_t word = 0;
  ASSERT_EQ(qlc(455, HWAD_DOOR, value), 0);
  // Bit 0x40 follows qlcReset, and 0x400000 in the word at 0x70440 follows links[2]. The rest of
  // the test watches these two bits.
  EXPECT_EQ(value & 0x40, 0x40u);
  ASSERT_EQ(link(2, 0x70440, word), 0);
  EXPECT_EQ(word & 0x400000, 0x400000u);

  // Switched off, nothing on the board answers.
  chassis.change([](sim::Chassis& c) { c.setPowered("IO2", false); });
  // The IDs are still right, so the proxies report a failed call and not a bad argument.
  EXPECT_EQ(qlc(455, HWAD_DOOR, value), GEN_PROXY_CALL_FAILED);
  EXPECT_EQ(temperature(634, HWAD_DOOR, 1), GEN_PROXY_CALL_FAILED);
  EXPECT_EQ(link(2, 0x70400, word), XCP_E_NO_RESPONSE);

  // Powered again, it still holds its state; a board put in its place starts afresh.
  chassis.change([](sim::Chassis& c) { c.setPowered("IO2", true); });
  ASSERT_EQ(qlc(455, HWAD_DOOR, value), 0);
  EXPECT_EQ(value & 0x40, 0x40u);
  // Taking the slot through "none" stands for pulling the board. The new one has the same type, so
  // the cleared bits can only come from its state being dropped.
  chassis.change([](sim::Chassis& c) {
    c.setBoardType("IO2", "none");
    c.setBoardType("IO2", "WPCI");
  });
  ASSERT_EQ(qlc(455, HWAD_DOOR, value), 0);
  EXPECT_EQ(value & 0x40, 0u);
  ASSERT_EQ(link(2, 0x70440, word), 0);
  EXPECT_EQ(word & 0x400000, 0u);

  // Another kind of board answers its console bus, but is never held in reset.
  chassis.change([](sim::Chassis& c) { c.setBoardType("IO2", "HPCI"); });
  ASSERT_EQ(qlc(455, HWAD_DOOR, value), 0);
  EXPECT_EQ(value & 0x40, 0u);
  // The same slot and power state that let the console bus answer give no temperature, because
  // that reading needs a WPCI board.
  EXPECT_EQ(temperature(634, HWAD_DOOR, 1), GEN_PROXY_CALL_FAILED);
  chassis.change([](sim::Chassis& c) { c.setBoardType("IO2", "none"); });
  EXPECT_EQ(qlc(455, HWAD_DOOR, value), GEN_PROXY_CALL_FAILED);
  EXPECT_EQ(xcp_jt_close(), 0);
}

TEST(Slot1RegisterTests, OnlyAWpciBoardHasParoliState) {
  SimChassis chassis;
  EXPECT_THROW(chassis.change([](sim::Chassis& c) {
    sim::WpciBoard board;
    board.qlcReset = true;
    sim::WpciBoard::store(c, "IO0", board);
  }),
               sim::ChassisError);
  EXPECT_THROW(
      chassis.change([](sim::Chassis& c) { sim::WpciBoard::setFitted(c, "IO1", 0, false); }),
      sim::ChassisError);
  // A description that gives another board Paroli state is damaged.
  sim::Chassis c = sim::Chassis::load();
  c.setSection("wpci", R"({"IO0":{"qlcReset":true}})");
  EXPECT_THROW(sim::Chassis::parse(c.serialize()), sim::ChassisError);
  // In turn: too few links, an unknown link state, too few temperature flags, an unknown key, and
  // a list where an object belongs.
  for (const char* section :
       {R"({"IO2":{"links":["up","up"]}})", R"({"IO2":{"links":["up","up","off"]}})",
        R"({"IO2":{"temperatureReadable":[true]}})", R"({"IO2":{"colour":1}})", "[]"}) {
    SCOPED_TRACE(section);
    c.setSection("wpci", section);
    EXPECT_THROW(sim::Chassis::parse(c.serialize()), sim::ChassisError);
  }
}

TEST(Slot1RegisterTests, FittingAModuleKeepsTheBoardsParts) {
  SimChassis chassis;
  const std::vector<std::string> parts = sim::Chassis::load().unit("IO2")->parts;
  chassis.change([](sim::Chassis& c) { sim::WpciBoard::setFitted(c, "IO2", 0, false); });
  sim::Chassis now = sim::Chassis::load();
  EXPECT_FALSE(sim::WpciBoard::fitted(now, "IO2", 0));
  EXPECT_TRUE(sim::WpciBoard::fitted(now, "IO2", 1));
  EXPECT_EQ(now.unit("IO2")->parts.size(), parts.size() - 1);
  chassis.change([](sim::Chassis& c) { sim::WpciBoard::setFitted(c, "IO2", 0, true); });
  // Comparing whole vectors checks the order too, so a part merely appended at the end would fail.
  EXPECT_EQ(sim::Chassis::load().unit("IO2")->parts, parts) << "back in tree order";
}

TEST(DomainProxyTests, CreationAndTags) {
  SimChassis chassis;
  // Domains run from 0 to 17: 18 is refused by the constructor, while 17 is used further down.
  EXPECT_THROW(DomainProxy(18), int);
  chassis.change([](sim::Chassis& c) {
    sim::DomainState::store(c, 0, {"web", sim::DomainState::Service::answers});
    sim::DomainState::store(c, 1, {"db", sim::DomainState::Service::silent});
    sim::DomainState::store(c, 2, {"", sim::DomainState::Service::unreachable});
  });
  std::string tag = "old";
  DomainProxy first(0);
  EXPECT_EQ(first.getTag(tag), 0);
  EXPECT_EQ(tag, "web");
  DomainProxy second(1);
  // A silent domain still gets its client and fails only when asked; an unreachable one already
  // fails in the constructor, which throws the code as an int.
  EXPECT_EQ(second.getTag(tag), GEN_PROXY_CALL_FAILED);
  try {
    DomainProxy third(2);
    FAIL() << "made a client for an unreachable domain";
  } catch (int code) {
    EXPECT_EQ(code, GEN_PROXY_CALL_FAILED);
  }
  DomainProxy untagged(17);
  // Nothing was stored for domain 17. Having no tag is a success with an empty string, and the
  // call must overwrite the "web" left in the variable.
  EXPECT_EQ(untagged.getTag(tag), 0);
  EXPECT_EQ(tag, "");
  // The proxy asks the platform each time, not what it found when it was made.
  chassis.change([](sim::Chassis& c) { sim::DomainState::store(c, 0, {}); });
  EXPECT_EQ(first.getTag(tag), 0);
  EXPECT_EQ(tag, "");
  // The first tag is refused for its length, 65 characters, the second for the tab character
  // inside it.
  EXPECT_THROW(chassis.change([](sim::Chassis& c) {
    sim::DomainState::store(c, 3, {std::string(65, 'x'), sim::DomainState::Service::answers});
  }),
               sim::ChassisError);
  EXPECT_THROW(chassis.change([](sim::Chassis& c) {
    sim::DomainState::store(c, 3, {"tab\there", sim::DomainState::Service::answers});
  }),
               sim::ChassisError);
}

}  // namespace
