/*
 * Checks how platform type texts are brought to their standard spelling. One function rewrites a
 * text in place, joined or spaced as asked; the other makes it spaced and also gives the matching
 * root name and both lengths. Text that neither recognises becomes the server default and is
 * logged. The last test pins the constants that hold these names.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "tarn/TARNComponent.h"

namespace {

struct NormaliseCase {
  const char* input;
  bool spaced;
  const char* expected;
  bool logged;  // unrecognised texts fall back to the default and say so
};

// The flag alone picks the output form, whichever form came in. Matching is exact: lower case or a
// doubled space falls back to the default. The default's own name also counts as unrecognised, so
// it is logged although the result looks right.
constexpr NormaliseCase kNormaliseCases[] = {
    {"Ormond Lynx", false, "OrmondLynx", false},   {"OrmondLynx", true, "Ormond Lynx", false},
    {"OrmondOryx", true, "Ormond Oryx", false},    {"Ormond Ibex", true, "Ormond Ibex", false},
    {"OrmondZebu", false, "OrmondZebu", false},    {"ormondoryx", false, "OrmondServer", true},
    {"Ormond  Oryx", true, "Ormond Server", true}, {"", false, "OrmondServer", true},
    {"OrmondServer", true, "Ormond Server", true},
};

TEST(PlatformTypeNamesTests, CheckPlatformTypeStringNormalises) {
  for (const NormaliseCase& c : kNormaliseCases) {
    SCOPED_TRACE(std::string("input '") + c.input + "' spaced " + (c.spaced ? "yes" : "no"));
    tarntest::LogCapture log;
    std::string text = c.input;
    TARNComponent::checkPlatformTypeString(text, c.spaced);
    EXPECT_EQ(text, c.expected);
    EXPECT_EQ(log.contains("String had unrecognized platform type"), c.logged);
  }
}

struct SetCase {
  const char* input;
  const char* spaced;
  const char* rootName;
};

// The root name is "VLMR," plus the spaced name with a hyphen for the space.
constexpr SetCase kSetCases[] = {
    {"OrmondOryx", "Ormond Oryx", "VLMR,Ormond-Oryx"},
    {"Ormond Lynx", "Ormond Lynx", "VLMR,Ormond-Lynx"},
    {"OrmondIbex", "Ormond Ibex", "VLMR,Ormond-Ibex"},
    {"Ormond Zebu", "Ormond Zebu", "VLMR,Ormond-Zebu"},
    {"OrmondServer", "Ormond Server", "VLMR,Ormond-Server"},
    {"something else", "Ormond Server", "VLMR,Ormond-Server"},
};

TEST(PlatformTypeNamesTests, CheckSetPlatformTypeStringGivesNamesAndLengths) {
  for (const SetCase& c : kSetCases) {
    SCOPED_TRACE(c.input);
    std::string platformType = c.input;
    // A leftover value shows that the root name is replaced, not appended to.
    std::string rootName = "stale";
    char typeLength = 0;
    char rootLength = 0;
    TARNComponent::checkSetPlatformTypeString(platformType, &typeLength, rootName, &rootLength);
    EXPECT_EQ(platformType, c.spaced);
    EXPECT_EQ(rootName, c.rootName);
    // Lengths leave out any terminator: "Ormond Oryx" gives 11 and "VLMR,Ormond-Oryx" gives 16,
    // both small enough for a char.
    EXPECT_EQ(typeLength, static_cast<char>(platformType.size()));
    EXPECT_EQ(rootLength, static_cast<char>(rootName.size()));
  }
}

// The joined default must still come out spaced, and this function logs its own wording.
TEST(PlatformTypeNamesTests, UnknownTextIsLoggedAndNeverRunTogether) {
  tarntest::LogCapture log;
  std::string platformType = "OrmondServer";
  std::string rootName;
  char a = 0;
  char b = 0;
  TARNComponent::checkSetPlatformTypeString(platformType, &a, rootName, &b);
  EXPECT_EQ(platformType, "Ormond Server");
  EXPECT_TRUE(log.contains("Unrecognized platform type"));
}

// The default names here match the fallback results in the tables above, so they must change
// together.
TEST(PlatformTypeNamesTests, StaticNames) {
  EXPECT_EQ(TARNComponent::UNKNOWN, "UNKNOWN");
  EXPECT_EQ(TARNComponent::defaultPlatformTypeString, "OrmondServer");
  EXPECT_EQ(TARNComponent::defaultSpacePlatformTypeString, "Ormond Server");
  EXPECT_EQ(TARNComponent::defaultRootNameString, "VLMR,Ormond-Server");
  EXPECT_EQ(TARNComponent::platformtypeOryxString, "OrmondOryx");
  EXPECT_EQ(TARNComponent::platformtypeLynxSpaceString, "Ormond Lynx");
  EXPECT_EQ(TARNComponent::platformtypeIbexString, "OrmondIbex");
  EXPECT_EQ(TARNComponent::platformtypeZebuSpaceString, "Ormond Zebu");
}

}  // namespace
