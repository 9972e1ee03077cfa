// isParoliPresent on the simulated chassis: a WPCI board in IO4 whose link registers, modules,
// boot-bus controller reset and module sensors the tests set, and what the check makes of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "post/JtagAccess.h"
#include "sim/Chassis.h"
#include "sim/WpciBoard.h"
#include "tarn/ParoliUtls.h"

using namespace tarn;

namespace {

using Link = sim::WpciBoard::Link;
constexpr Link up = Link::up, down = Link::down, unreadable = Link::unreadable;

// The type starts as TYPE_PARS, so a TYPE_PARD seen later was set by the check itself. The
// expander is a plain int and is not checked here, which lets tests pass -1 or 18.
TARNComponent module(TARNComponentLocation_t location, int expander, uint8_t index) {
  TARNComponent comp;
  comp.location = location;
  comp.number = expander;
  comp.type = TYPE_PARS;
  comp.index1 = index;
  comp.boardType = TYPE_WPCI;
  return comp;
}

class ParoliUtlsTest : public ::testing::Test {
 protected:
  ParoliUtlsTest() {
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis chassis = sim::Chassis::makeDefault();
    chassis.insertUnit("EX4");
    chassis.setBoardType("SB4", "CPU");
    chassis.setBoardType("IO4", "WPCI");
    // Stored last, once unit and boards are in place; later changes go through Chassis::modify,
    // which works on the stored chassis.
    chassis.store();
  }
  // Reads the board, edits a local copy and stores it back, so fields that the edit leaves alone
  // keep their values and successive calls add up.
  void setBoard(const std::function<void(sim::WpciBoard&)>& edit) {
    sim::Chassis::modify([&](sim::Chassis& c) {
      sim::WpciBoard board = sim::WpciBoard::of(c, "IO4");
      edit(board);
      sim::WpciBoard::store(c, "IO4", board);
    });
  }
  // Links 0 and 1 belong to module 0, link 2 to module 1.
  void setLinks(Link l0, Link l1, Link l2) {
    setBoard([&](sim::WpciBoard& b) {
      b.links[0] = l0;
      b.links[1] = l1;
      b.links[2] = l2;
    });
  }
  void setFitted(unsigned index, bool fitted) {
    sim::Chassis::modify(
        [&](sim::Chassis& c) { sim::WpciBoard::setFitted(c, "IO4", index, fitted); });
  }
  // Asks with a fresh component IO4/PAR<index>; present starts true to see it cleared.
  int ask(uint8_t index, bool& present, TARNComponentType_t& type) {
    // A new object for each question, so the hardware access is opened and closed again every
    // time. The component is local too, which is why its type is handed back separately.
    ParoliUtls paroli;
    TARNComponent comp = module(LOC_IO, 4, index);
    present = true;
    const int rc = paroli.isParoliPresent(comp, present);
    type = comp.type;
    return rc;
  }

  tarntest::TempRoot root_;
};

TEST_F(ParoliUtlsTest, Module0FromLinks0And1) {
  // Two links up make module 0 a PARD, one up makes it a PARS, and none means absent with the type
  // unchanged. Link 2 is up in both absent rows, which shows that it does not count for this
  // module.
  constexpr struct {
    Link l0, l1, l2;
    bool present;
    TARNComponentType_t type;
  } kCases[] = {
      {up, up, down, true, TYPE_PARD},
      {down, up, up, true, TYPE_PARS},
      {up, down, up, true, TYPE_PARS},
      {down, down, up, false, TYPE_PARS},
      {unreadable, up, up, true, TYPE_PARS},  // an unreadable link is absent, not a failure
      {unreadable, unreadable, up, false, TYPE_PARS},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(sim::WpciBoard::linkName(c.l0)) + " " +
                 sim::WpciBoard::linkName(c.l1) + " " + sim::WpciBoard::linkName(c.l2));
    setLinks(c.l0, c.l1, c.l2);
    bool present = false;
    TARNComponentType_t type = TYPE_NONE;
    EXPECT_EQ(ask(0, present, type), 0);
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(type, c.type);
  }
}

TEST_F(ParoliUtlsTest, Module1FromLink2Only) {
  // Links 0 and 1 are the opposite of the expected answer in each row, so a check that looked at
  // them instead of link 2 would fail.
  constexpr struct {
    Link l0, l1, l2;
    bool present;
  } kCases[] = {{down, down, up, true}, {up, up, down, false}, {up, up, unreadable, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(sim::WpciBoard::linkName(c.l2));
    setLinks(c.l0, c.l1, c.l2);
    bool present = false;
    TARNComponentType_t type = TYPE_NONE;
    EXPECT_EQ(ask(1, present, type), 0);
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(type, TYPE_PARS) << "one link is never a PARD";
  }
}

TEST_F(ParoliUtlsTest, LinksOfAnAbsentModuleReadDown) {
  // No link is set here: removing module 0 is enough to make it absent, while module 1 is still
  // found through its own link.
  setFitted(0, false);
  bool present = true;
  TARNComponentType_t type = TYPE_NONE;
  EXPECT_EQ(ask(0, present, type), 0);
  EXPECT_FALSE(present);
  EXPECT_EQ(ask(1, present, type), 0);
  EXPECT_TRUE(present);
}

TEST_F(ParoliUtlsTest, ResetBitLetsTheTemperatureAloneDecide) {
  constexpr struct {
    bool fitted, sensorWorks;
    Link links;
    bool present;
  } kCases[] = {
      {true, true, down, true},  // links down, sensor answers: fitted
      {true, false, up, false},  // links up, sensor silent: not found
      {false, true, up, false},  // an absent module has no sensor
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.fitted << c.sensorWorks);
    setFitted(1, c.fitted);
    // All three links contradict the expected answer in each row, so a result taken from them
    // instead of the sensor would be wrong.
    setLinks(c.links, c.links, c.links);
    // Adds the reset bit and the sensor state to the links just stored, without resetting those.
    setBoard([&](sim::WpciBoard& b) {
      b.qlcReset = true;
      b.temperatureReadable[1] = c.sensorWorks;
    });
    tarntest::LogCapture log;
    ParoliUtls paroli;
    TARNComponent comp = module(LOC_IO, 4, 1);
    // Starts as PARD because the link path would turn a module 1 that it finds into PARS; an
    // unchanged type shows that path was not taken.
    comp.type = TYPE_PARD;
    // Starts as the opposite of the expected answer, so a call that never writes it fails.
    bool present = !c.present;
    EXPECT_EQ(paroli.isParoliPresent(comp, present), 0);
    EXPECT_EQ(present, c.present);
    EXPECT_EQ(comp.type, TYPE_PARD) << "the reset path leaves the type alone";
    EXPECT_TRUE(log.contains(" QLC RESET bit set, Check Paroli temp for presence."));
  }
}

TEST_F(ParoliUtlsTest, ComponentsThatAreNoModuleOfASlot1Board) {
  // A wrong location or a module index past 1 gives INVALID_COMP_ID; an expander number just
  // outside 0 to 17 gives INVALID_SYS_BOARD_NUMBER. Either way present is cleared and the type
  // kept.
  const struct {
    const char* name;
    TARNComponent comp;
    int result;
  } kCases[] = {
      {"SB4/PAR0", module(LOC_SB, 4, 0), INVALID_COMP_ID},
      {"IO4/PAR2", module(LOC_IO, 4, 2), INVALID_COMP_ID},
      {"IO18/PAR0", module(LOC_IO, 18, 0), INVALID_SYS_BOARD_NUMBER},
      {"IO-1/PAR0", module(LOC_IO, -1, 0), INVALID_SYS_BOARD_NUMBER},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ParoliUtls paroli;
    // The check takes the component by reference and may change its type, so it gets a copy of the
    // const table entry.
    TARNComponent comp = c.comp;
    bool present = true;
    EXPECT_EQ(paroli.isParoliPresent(comp, present), c.result);
    EXPECT_FALSE(present);
    EXPECT_EQ(comp.type, TYPE_PARS);
  }
}

TEST_F(ParoliUtlsTest, BoardThatDoesNotAnswer) {
  // Without power the read of the reset register fails, and the call reports an error. This
  // differs from an unreadable link, which merely counts as absent.
  sim::Chassis::modify([](sim::Chassis& c) { c.setPowered("IO4", false); });
  tarntest::LogCapture log;
  bool present = true;
  TARNComponentType_t type = TYPE_NONE;
  EXPECT_EQ(ask(0, present, type), GEN_PROXY_CALL_FAILED);
  EXPECT_FALSE(present);
  // Guards the records()[0] reads below. Only the first line is pinned down; more may follow.
  ASSERT_FALSE(log.records().empty());
  EXPECT_EQ(log.records()[0].text, "Error while reading qlc reset register");
  EXPECT_EQ(log.records()[0].level, 1);
  EXPECT_EQ(log.records()[0].file, "ParoliUtls.cpp");
}

TEST_F(ParoliUtlsTest, SlotWithoutAWpciBoardHasNoModule) {
  ParoliUtls paroli;
  TARNComponent comp = module(LOC_IO, 0, 0);  // IO0 holds an HPCI board
  bool present = true;
  // A board of another type is a valid question with the answer no: the result is 0, not an error
  // code.
  EXPECT_EQ(paroli.isParoliPresent(comp, present), 0);
  EXPECT_FALSE(present);
}

TEST_F(ParoliUtlsTest, OpeningFailsWithoutHardware) {
  // Takes the place of the fixture's root, where a chassis is stored. The constructor then throws
  // a plain int, so the handler must catch by that type.
  tarntest::TempRoot empty;
  try {
    ParoliUtls paroli;
    FAIL() << "opened without a chassis";
  } catch (int code) {
    EXPECT_EQ(code, XCP_E_NO_HARDWARE);
  }
}

TEST_F(ParoliUtlsTest, FailedCloseIsLoggedNotThrown) {
  // Declared outside the inner block so that it is still capturing when paroli's destructor runs
  // at the closing brace.
  tarntest::LogCapture log;
  {
    ParoliUtls paroli;
    // Leaves the destructor nothing to close: its own xcp_jt_close fails with XCP_E_NOT_OPEN, and
    // that code must appear in the single error line.
    ASSERT_EQ(xcp_jt_close(), 0);  // someone closed the access behind its back
  }
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].level, 4);
  EXPECT_NE(log.records()[0].text.find("xcp_jt_close"), std::string::npos);
  EXPECT_NE(log.records()[0].text.find(std::to_string(XCP_E_NOT_OPEN)), std::string::npos);
}

}  // namespace
