/*
 * Checks how a text typed for a component is resolved: to one component, to every member of a
 * group, or to the component the blacklist would hold for it. Results are turned back into text by
 * locationIdOf or componentName and compared in that canonical form. Texts that name nothing, and
 * groups where one component is wanted, must end in a CommandError with the usage status.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandError.h"
#include "Location.h"

namespace {

TEST(LocationTests, LocationIdsAndComponentNames) {
  struct Case {
    const char* text;
    const char* locationId;
  };
  // The canonical form is in upper case, without leading zeros and with an implied number filled
  // in: "SB03" gives SB3, and "CS0/DBUS" gives DBUS0, taking its number from the CS position.
  const Case cases[] = {
      {"SB3", "SB3"},
      {"sb3/p1/b0/d2", "SB3/P1/B0/D2"},
      {"sb3/p1/b0/d2/l1", "SB3/P1/B0/D2/L1"},
      {"IO2/P1/I0", "IO2/P1/I0"},
      {"EX4/ABUS1", "EX4/ABUS1"},
      {"ex4/cdcdimm0", "EX4/CDCDIMM0"},
      {"CP1", "CP1"},
      {"ABUS1", "ABUS1"},
      {"SCPER0", "SCPER0"},
      {"PS5", "PS5"},
      // only as a component name reads them
      {"SB03", "SB3"},
      {"EX04/DBUS1", "EX4/DBUS1"},
      {"CS1/ABUS1", "ABUS1"},  // a CS position carries the centerplane buses of its number
      {"CS0/DBUS", "DBUS0"},
      {"IO2/P1/E1", "IO2/P1/E1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tarnstat::locationIdOf(tarnstat::resolveLocation(c.text)), c.locationId);
  }
}

TEST(LocationTests, TextsThatNameNoComponentAreUsageErrors) {
  struct Case {
    std::string text;
    const char* reason;
  };
  // A range is told only when a single number is out of bounds. SB18 alone gets "0 to 17", while
  // in SB18/P4 both numbers are too large and the general text is used.
  const Case cases[] = {
      {"XY3", "Invalid component identifier"},
      {"SB18", "the number after SB is 0 to 17"},
      {"SB3/P1/B0/D2/L3", "the number after L is 0 to 1"},
      {"SB3/P1/B2/D0", "the number after B is 0 to 1"},  // a bank a component name parses
      {"SB18/P4", "Number too large"},                   // two: no one range to tell
      {"ps6", "the number after PS is 0 to 5"},
      {"SB3/P1/C0", "\"/b\" or \"/e\" expected after port number"},  // cores have no status
      {std::string(40, 'S'), "Location ID string too large"},
      {"", "Invalid component identifier"},
      {"EX4/ABUS", "Missing number"},
      {"SB3/P1/B0/D2/L1junk", "characters after the logical DIMM number"},
      {"sb3/p1/b0/d2/l1/", "characters after the logical DIMM number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      tarnstat::resolveLocation(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const tarnstat::CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_USAGE_ERROR);
      // The message quotes the text as it was typed, not in canonical form, so "ps6" stays in
      // lower case although the reason says PS.
      EXPECT_EQ(e.what(), "\"" + c.text + "\" is not a location: " + c.reason);
    }
  }
}

TEST(LocationTests, AGroupStandsForEachOfItsMembers) {
  struct Case {
    const char* text;
    std::vector<std::string> members;
  };
  // A part left without its number stands for all its values, in ascending order with the last
  // part changing fastest. "SB3/P1/B0/L1" skips the DIMM number, so it means logical DIMM 1 on
  // each of the four DIMMs D0 to D3.
  const Case cases[] = {
      {"SB3/P1/B0/L1",
       {"SB3/P1/B0/D0/L1", "SB3/P1/B0/D1/L1", "SB3/P1/B0/D2/L1", "SB3/P1/B0/D3/L1"}},
      {"SB3/P1/B1/D", {"SB3/P1/B1/D0", "SB3/P1/B1/D1", "SB3/P1/B1/D2", "SB3/P1/B1/D3"}},
      {"sb3/p2/b",
       {"SB3/P2/B0/D0", "SB3/P2/B0/D1", "SB3/P2/B0/D2", "SB3/P2/B0/D3", "SB3/P2/B1/D0",
        "SB3/P2/B1/D1", "SB3/P2/B1/D2", "SB3/P2/B1/D3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> members;
    for (const ComponentHealthStatus& m : tarnstat::resolveLocations(c.text))
      members.push_back(tarnstat::locationIdOf(m));
    EXPECT_EQ(members, c.members);
    // The same text must be refused where exactly one component is wanted, rather than settle for
    // the first member.
    try {
      tarnstat::resolveLocation(c.text);
      ADD_FAILURE() << "one component";
    } catch (const tarnstat::CommandError& e) {
      EXPECT_EQ(e.status(), tarn::CLI_USAGE_ERROR);
    }
  }
  // Port and bank are both open here: 4 ports of 2 banks with 4 DIMMs each make 32.
  EXPECT_EQ(tarnstat::resolveLocations("SB3/B").size(), 32u);
}

// The component whose blacklist entry stands for what a text names: itself when it has a
// component name, else the finest component that holds it.
TEST(LocationTests, TheBlacklistsComponentOfEachNaming) {
  struct Case {
    const char* text;
    const char* named;
    const char* component;
    bool holds;
  };
  // holds is true only where the entry covers more than was named. SB3/P1/B0/D2/L1 has to go in as
  // SB3/P1/B0/L1, which takes in that logical DIMM on the other three DIMMs too. ABUS1 becomes
  // CS1/ABUS with holds false, because that is the same component under its other name.
  const Case cases[] = {
      {"SB3/P1/B0/D2", "SB3/P1/B0/D2", "SB3/P1/B0/D2", false},
      {"sb3/p1/b0/d", "SB3/P1/B0/D", "SB3/P1/B0/D", false},
      {"SB3/P1/B0/D2/L1", "SB3/P1/B0/D2/L1", "SB3/P1/B0/L1", true},
      {"IO2/P1/I0", "IO2/P1/I0", "IO2/P1", true},
      {"IO2/P1/E1", "IO2/P1/E1", "IO2/P1/E1", false},
      {"ABUS1", "ABUS1", "CS1/ABUS", false},
      {"CS0/RBUS", "CS0/RBUS", "CS0/RBUS", false},
      {"EX4/CDCDIMM0", "EX4/CDCDIMM0", "EX4/CDCDIMM0", false},
      {"SCPER1", "SCPER1", "SCPER1", false},
      {"CP1", "CP1", "CP1", false},  // no component name, and no entry either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tarnstat::BlacklistTarget target = tarnstat::resolveBlacklistTarget(c.text);
    // named keeps what the user asked for, in canonical form, apart from the component that stands
    // for it.
    EXPECT_EQ(target.named, c.named);
    EXPECT_EQ(tarnstat::componentName(target.component), c.component);
    EXPECT_EQ(target.holds, c.holds);
  }
}

}  // namespace
