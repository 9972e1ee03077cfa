#include <gtest/gtest.h>

#include "CommandError.h"
#include "Location.h"

namespace {

TEST(LocationTests, LocationIdsAndComponentNames) {
  struct Case {
    const char* text;
    const char* locationId;
  };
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
  const Case cases[] = {
      {"XY3", "Invalid component identifier"},
      {"SB18", "Number too large"},
      {"SB3/P1/B0/D2/L3", "Logical DIMM value out of range"},
      {"SB3/P1/C0", "\"/b\" or \"/e\" expected after port number"},  // cores have no status
      {std::string(40, 'S'), "Location ID string too large"},
      {"", "Invalid component identifier"},
      {"EX4/ABUS", "Missing number"},  // both buses, which have a status each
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
      EXPECT_EQ(e.what(), "\"" + c.text + "\" is not a location: " + c.reason);
    }
  }
}

}  // namespace
