// TARNComponent in the legacy name style. The style is chosen when the library loads, so this
// program runs with USE_OLD_NAMES set in its environment.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "tarn/TARNComponent.h"

using namespace tarn;

namespace {

// If the variable is missing, this test names the cause, while the tables below would merely show
// wrong names and results.
TEST(TARNComponentLegacy, SwitchIsOn) { ASSERT_TRUE(TARNComponent::USE_OLD_NAMES); }

// A refused text needs just its result: the remaining members have defaults, and expectParseTable
// does not look at them when the result is not 0.
struct ParseCase {
  const char* text;
  int result;
  TARNComponentType_t type = TYPE_NONE;
  TARNComponentLocation_t location = LOC_UNKNOWN;
  int number = -1;
};

// The word before the comma gives both type and location, in either case: "cpu,3" is TYPE_CPU at
// LOC_SB, number 3. The digit after a dot is checked against the word and then dropped, so
// "cpu,3.0" parses like "cpu,3" while "cpu,3.1" is refused, and "wib,2.1" is accepted.
constexpr ParseCase kParseCases[] = {
    {"cpu,3", 0, TYPE_CPU, LOC_SB, 3},
    {"CPU,3.0", 0, TYPE_CPU, LOC_SB, 3},
    {"wib,2.1", 0, TYPE_WIB, LOC_SB, 2},
    {"hpci,5", 0, TYPE_HPCI, LOC_IO, 5},
    {"dcpu,5.1", 0, TYPE_MCPU, LOC_IO, 5},
    {"iobd,17", 0, TYPE_SPCI, LOC_IO, 17},
    {"HPCI,4", 0, TYPE_HPCI, LOC_IO, 4},
    {"IOBD,3", 0, TYPE_SPCI, LOC_IO, 3},
    {"WIB,2.1", 0, TYPE_WIB, LOC_SB, 2},
    {"exb,4", 0, TYPE_EXB, LOC_EX, 4},
    {"csb,1", 0, TYPE_CSB, LOC_CS, 1},
    {"sc,0", 0, TYPE_SC, LOC_SC, 0},
    {"ft,7", 0, TYPE_FANTRAY, LOC_FT, 7},
    {"ps,1.2", 0, TYPE_PS, LOC_PS, 1},
    // A board given by expander and slot alone names no kind: refused.
    {"5.1", 1},
    // Every refusal of getComponent is 1.
    {"cpu,3.1", 1},
    {"cpu,x", 1},
    {"sc,2", 1},
    {"foo,5", 1},
    {"cpci,1", 1},
    {"wibpci,1", 1},
    {"cp,0", 1},
    {"SB3", 1},
    {"abcdefghijklmnopqrstuvwxyz,1", 1},  // a word too long for the name buffer
    // The current-style length limit does not apply.
    {"exb,00000000000000004", 0, TYPE_EXB, LOC_EX, 4},
};

// Kept apart from the tests so that the same table can run under two locales.
void expectParseTable() {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    TARNComponent comp;
    // A fatal failure returns from this helper, so the first wrong result ends the table; the
    // members below mean something after a successful parse.
    ASSERT_EQ(comp.initComponent(c.text), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(comp.type, c.type);
    EXPECT_EQ(comp.location, c.location);
    EXPECT_EQ(comp.number, c.number);
  }
}

TEST(TARNComponentLegacy, ParseTable) { expectParseTable(); }

// Turkish case rules do not pair 'I' with 'i'. A parser that folded case through the locale would
// miss "HPCI,4", "IOBD,3" and "WIB,2.1", which is why the table has them in capitals.
TEST(TARNComponentLegacy, ParseTableUnderATurkishLocale) {
  tarntest::CtypeLocale turkish("tr_TR.UTF-8");
  TARN_REQUIRE_LOCALE(turkish);
  expectParseTable();
}

struct NameCase {
  TARNComponentLocation_t location;
  TARNComponentType_t type;
  int number;
  uint8_t index1;
  const char* slotName;
  const char* slotID;  // also fruID() and msgString()
};

// At LOC_IO the type picks the word: TYPE_HPCI gives "hpci", the other types listed give "iobd".
// Such a name does not keep the type: TYPE_MCPU is written "iobd,5", and the parse table reads
// "iobd" as TYPE_SPCI.
constexpr NameCase kNameCases[] = {
    {LOC_SB, TYPE_NONE, 3, 255, "cpu", "cpu,3"},
    {LOC_SB, TYPE_CPU, 3, 255, "cpu", "cpu,3"},
    {LOC_IO, TYPE_HPCI, 5, 255, "hpci", "hpci,5"},
    {LOC_IO, TYPE_MCPU, 5, 255, "iobd", "iobd,5"},
    {LOC_IO, TYPE_NONE, 5, 255, "iobd", "iobd,5"},
    {LOC_IO, TYPE_C3V, 5, 1, "iobd", "iobd,5/C3V1"},
    {LOC_EX, TYPE_ABUS, 4, 1, "exb", "exb,4/ABUS1"},
    {LOC_CS, TYPE_CSB, 1, 255, "csb", "csb,1"},
    {LOC_CP, TYPE_CP, 0, 255, "cp", "cp,0"},
    {LOC_SC, TYPE_SC, 1, 255, "sc", "sc,1"},
    {LOC_FT, TYPE_FANTRAY, 2, 255, "ft", "ft,2"},
    {LOC_PS, TYPE_PS, 2, 255, "ps", "ps,2"},
    {LOC_FBP, TYPE_FBP, 2, 255, "fbp", "fbp,2"},
    {LOC_PCP, TYPE_PCP, 0, 255, "pcp", "pcp,0"},
    {LOC_SCPER, TYPE_SCPER, 1, 255, "scper", "scper,1"},
    {LOC_PM, TYPE_PM, 1, 255, "pm", "pm,1"},
    {LOC_UNKNOWN, TYPE_NONE, 3, 255, "UNKNOWN", "UNKNOWN,3"},
};

TEST(TARNComponentLegacy, NameTable) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.slotID);
    TARNComponent comp;
    // The members are set by hand because some of these identities cannot come from a text: "cp,0"
    // is a name here but is refused by the parser.
    comp.location = c.location;
    comp.type = c.type;
    comp.number = c.number;
    comp.index1 = c.index1;
    // In this style the comma belongs to the position, so "cpu" and ",3" join to the slotID
    // "cpu,3"; a part adds its suffix after that, as in "iobd,5/C3V1".
    EXPECT_EQ(std::string(comp.position()), "," + std::to_string(c.number));
    EXPECT_STREQ(comp.slotName(), c.slotName);
    EXPECT_STREQ(comp.slotID(), c.slotID);
    EXPECT_STREQ(comp.fruID(), c.slotID);
    EXPECT_STREQ(comp.msgString(), c.slotID);
  }
}

// The path does not depend on the style.
TEST(TARNComponentLegacy, PathsAreTheSame) {
  // The legacy word already supplies the type that the path needs, so "cpu,3" has a path at once.
  // In the current style "SB3" parses to TYPE_NONE, whose path is "UNKNOWN" until the type is
  // filled in.
  TARNComponent comp;
  ASSERT_EQ(comp.initComponent("cpu,3"), 0);
  EXPECT_STREQ(comp.plixFruPath(), "/frutree/chassis/CP/ex3?Label=ex3/EXB/sb3?Label=sb3/CPU");
  ASSERT_EQ(comp.initComponent("sc,1"), 0);
  EXPECT_STREQ(comp.plixFruPath(), "/frutree/chassis/CP/cs1?Label=cs1/CSB/sc1?Label=sc1/SC");
}

}  // namespace
