// TARNComponent in the current name style: parsing, validation, the POST conversions, the six
// names and the FRU paths.

#include <gtest/gtest.h>

#include <string>

#include "tarn/TARNComponent.h"

using namespace tarn;

namespace {

// Names print indices as signed bytes, so this value shows as -1, for instance in "CS1/ABUS-1".
constexpr uint8_t U = 255;  // an index that is not given

// In the table below, result 1 goes with a text that does not parse, such as "SB3/X". Result 2
// goes with "SB", an empty or overlong text, or a part that its unit does not have, such as
// "IO2/FP1". Result 6 goes with a unit number out of range, such as "SB18", or with a bus index
// that does not suit its unit: "EX4/ABUS" lacks one, and "CS1/ABUS0" names a bus other than that
// of CS1.
struct ParseCase {
  const char* text;
  int result;
  TARNComponentLocation_t location = LOC_UNKNOWN;
  TARNComponentType_t type = TYPE_NONE;
  int number = -1;
  uint8_t index1 = U, index2 = U, index3 = U;
};

// Identity members are checked only for the cases that parse.
constexpr ParseCase kParseCases[] = {
    // Units and their limits.
    {"SB3", 0, LOC_SB, TYPE_NONE, 3, U, U, U},
    {"sb17", 0, LOC_SB, TYPE_NONE, 17, U, U, U},
    {"SB18", 6},
    {"IO17", 0, LOC_IO, TYPE_NONE, 17, U, U, U},
    {"IO18", 6},
    {"EX17", 0, LOC_EX, TYPE_NONE, 17, U, U, U},
    {"EX18", 6},
    {"CS1", 0, LOC_CS, TYPE_NONE, 1, U, U, U},
    {"CS2", 6},
    {"CP0", 0, LOC_CP, TYPE_NONE, 0, U, U, U},
    {"CP1", 6},
    {"SC1", 0, LOC_SC, TYPE_NONE, 1, U, U, U},
    {"SC2", 6},
    {"FT7", 0, LOC_FT, TYPE_NONE, 7, U, U, U},
    {"FT8", 6},
    {"PS5", 0, LOC_PS, TYPE_NONE, 5, U, U, U},
    {"PS6", 6},
    {"FBP3", 0, LOC_FBP, TYPE_NONE, 3, U, U, U},
    {"FBP4", 6},
    {"PCP0", 0, LOC_PCP, TYPE_NONE, 0, U, U, U},
    {"PCP1", 6},
    {"SCPER1", 0, LOC_SCPER, TYPE_NONE, 1, U, U, U},
    {"SCPER2", 6},
    {"PM1", 0, LOC_PM, TYPE_NONE, 1, U, U, U},
    {"pm2", 6},
    {"SB00017/P1/B1/D1", 0, LOC_SB, TYPE_DIMM, 17, 1, 1, 1},  // 16 characters
    {"SB000017/P1/B1/D1", 2},                                 // 17: refused before parsing
    {"SB99999999999", 6},                                     // beyond int: out of range
    // Malformed texts and unknown positions.
    {"SB", 2},
    {"", 2},
    {"/P1", 1},  // no position name: LOC_UNKNOWN
    {"SB3X", 1},
    {"SB3/", 1},
    {"SB3/X", 1},
    {"SB3/P1/", 1},
    {"SB3/P1x", 1},
    {"XY3", 1},
    {"UNKNOWN3", 1},
    {"S B3", 1},
    // Every suffix form, with its digit range.
    {"EX4/ABUS", 6},
    {"CS1/ABUS", 0, LOC_CS, TYPE_ABUS, 1, U, U, U},
    {"EX4/ABUS1", 0, LOC_EX, TYPE_ABUS, 4, 1, U, U},
    {"EX4/abus0", 0, LOC_EX, TYPE_ABUS, 4, 0, U, U},
    {"EX4/ABUS2", 1},
    {"CS1/ABUS1", 0, LOC_CS, TYPE_ABUS, 1, 1, U, U},
    {"CS1/ABUS0", 6},
    {"SB3/B", 0, LOC_SB, TYPE_DIMMS, 3, U, U, U},
    {"IO3/C3V2", 0, LOC_IO, TYPE_C3V, 3, 2, U, U},
    {"IO3/C3V3", 1},
    {"IO3/C5V1", 0, LOC_IO, TYPE_C5V, 3, 1, U, U},
    {"IO3/C5V2", 1},
    {"EX3/CDCDIMM0", 0, LOC_EX, TYPE_CDCDIMM, 3, U, U, 0},
    {"EX3/CDCDIMM1", 1},
    {"CS0/DBUS", 0, LOC_CS, TYPE_DBUS, 0, U, U, U},
    {"EX3/DBUS1", 0, LOC_EX, TYPE_DBUS, 3, 1, U, U},
    {"EX3/DBUS", 6},
    {"SB2/FP1", 0, LOC_SB, TYPE_FPROM, 2, 1, U, U},
    {"SB2/FP2", 1},
    {"IO2/FP0", 0, LOC_IO, TYPE_FPROM, 2, 0, U, U},
    {"IO2/FP1", 2},
    {"IO2/MEZZ0", 0, LOC_IO, TYPE_MEZZ, 2, 0, U, U},
    {"IO2/MEZZ1", 2},
    {"IO2/mezzx0", 0, LOC_IO, TYPE_MEZZX, 2, 0, U, U},
    {"IO2/MEZZX2", 1},
    {"SB5/P3", 0, LOC_SB, TYPE_PROC, 5, 3, U, U},
    {"SB5/P4", 1},
    {"IO5/P1", 0, LOC_IO, TYPE_PROC, 5, 1, U, U},
    {"IO5/P2", 2},
    {"SB1/P2/B", 0, LOC_SB, TYPE_DIMM_BANKS, 1, 2, U, U},
    {"SB1/P2/B1/D", 0, LOC_SB, TYPE_DIMM_BANK, 1, 2, 1, U},
    {"SB1/P2/B3/D", 2},
    {"SB0/P3/B1/D3", 0, LOC_SB, TYPE_DIMM, 0, 3, 1, 3},
    {"sb0/p3/b1/d3", 0, LOC_SB, TYPE_DIMM, 0, 3, 1, 3},
    {"SB0/P3/B2/D3", 2},
    {"SB0/P3/B1/D4", 1},
    {"SB1/P2/B1/L1", 0, LOC_SB, TYPE_DIMM_LOGICAL_BANK, 1, 2, 1, 1},
    {"SB1/P2/B1/L2", 1},
    {"SB1/P2/C1", 0, LOC_SB, TYPE_CORE, 1, 2, 1, U},
    {"SB1/P2/C2", 1},
    {"SB1/P2/E3", 0, LOC_SB, TYPE_ECACHE, 1, 2, 3, U},
    {"IO1/P1/E3", 0, LOC_IO, TYPE_ECACHE, 1, 1, 3, U},
    {"IO1/PAR1", 0, LOC_IO, TYPE_PARS, 1, 1, U, U},
    {"IO1/PAR2", 1},
    {"SB1/PP1", 0, LOC_SB, TYPE_PROCPAIR, 1, 1, U, U},
    {"IO1/PP0", 0, LOC_IO, TYPE_PROCPAIR, 1, 0, U, U},
    {"IO1/PP1", 2},
    {"EX1/RBUS1", 0, LOC_EX, TYPE_RBUS, 1, 1, U, U},
    {"EX1/RBUS", 6},
    {"IO1/WCIDIMM1", 0, LOC_IO, TYPE_WSBDIMM, 1, U, U, 1},
    {"IO1/WCIDIMM2", 1},
    // A suffix parses anywhere; validation decides whether the part exists there.
    {"EX3/P0", 2},
    {"SB3/C3V0", 2},
    {"IO3/B", 2},
    {"CS0/P0", 2},
    {"SC0/P0", 2},
    {"SC1/FP1", 0, LOC_SC, TYPE_FPROM, 1, 1, U, U},
    {"SCPER0/FP1", 0, LOC_SCPER, TYPE_FPROM, 0, 1, U, U},
    {"FT3/P0", 0, LOC_FT, TYPE_PROC, 3, 0, U, U},
    {"UNKNOWN3/P1", 1},
    {"SB18/P1", 6},
};

TEST(TARNComponentParse, Table) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    TARNComponent comp;
    // The result must match before the members are compared, so a mismatch ends the test here; the
    // members of refused texts are skipped below.
    ASSERT_EQ(comp.initComponent(c.text), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(comp.location, c.location);
    EXPECT_EQ(comp.type, c.type);
    EXPECT_EQ(comp.number, c.number);
    EXPECT_EQ(comp.index1, c.index1);
    EXPECT_EQ(comp.index2, c.index2);
    EXPECT_EQ(comp.index3, c.index3);
    // A name tells the place and the part but not the kind of board, so parsing leaves this unset.
    // A caller who wants the path of a part has to fill in boardType afterwards.
    EXPECT_EQ(comp.boardType, TYPE_NONE);
  }
}

// A null text is turned down before anything is cleared, so the earlier IO5/P1 survives. This
// differs from a text that fails to parse, which does clear the object, as the next test shows.
TEST(TARNComponentParse, NullTextLeavesTheObjectAlone) {
  TARNComponent comp;
  ASSERT_EQ(comp.initComponent("IO5/P1"), 0);
  // The cast names the text overload, as initComponent also takes a SystemBoard_t.
  EXPECT_EQ(comp.initComponent(static_cast<const char*>(nullptr)), 2);
  EXPECT_EQ(comp.location, LOC_IO);
  EXPECT_EQ(comp.index1, 1);
}

TEST(TARNComponentParse, RefillingClearsTheIdentityButKeepsTheRest) {
  TARNComponent comp;
  comp.comment = "kept";
  comp.queryDevPresent = true;
  ASSERT_EQ(comp.initComponent("SB0/P3/B1/D3"), 0);
  // Set after the parse, because the parse itself resets it; the next call then has a value to
  // clear.
  comp.boardType = TYPE_CPU;
  ASSERT_EQ(comp.initComponent("EX4"), 0);
  // Without the reset, the type and the indices 3, 1 and 3 of the DIMM would carry over into EX4
  // and make it look like a part.
  EXPECT_EQ(comp.type, TYPE_NONE);
  EXPECT_EQ(comp.index1, U);
  EXPECT_EQ(comp.index2, U);
  EXPECT_EQ(comp.index3, U);
  EXPECT_EQ(comp.boardType, TYPE_NONE);
  EXPECT_EQ(comp.comment, "kept");
  EXPECT_TRUE(comp.queryDevPresent);
  // A failed parse clears as well.
  EXPECT_EQ(comp.initComponent("SB3/X"), 1);
  // The unit had been read before the bad suffix was met, so SB and 3 stay in the object although
  // the call failed. Callers must go by the result, since the members can look like a good parse.
  EXPECT_EQ(comp.number, 3);
  EXPECT_EQ(comp.location, LOC_SB);
}

// The location is a plain int so that the table can hold values outside the enumeration, such as
// -1 and 12; the test casts it. There is no text to label a case with, so what serves as the
// trace.
struct ValidateCase {
  const char* what;
  int location;
  TARNComponentType_t type;
  int number;
  uint8_t index1, index2, index3;
  int result;
};

// Identities filled member by member, as callers may do.
constexpr ValidateCase kValidateCases[] = {
    {"location past PM", 12, TYPE_NONE, 0, U, U, U, 1},
    {"location value 13", 13, TYPE_NONE, 0, U, U, U, 1},
    {"negative location", -1, TYPE_NONE, 0, U, U, U, 1},
    {"unset number", LOC_SB, TYPE_NONE, -1, U, U, U, 6},
    {"board type in slot 0", LOC_SB, TYPE_V3CPU, 2, U, U, U, 0},
    {"GPX in slot 0", LOC_SB, TYPE_GPX, 2, U, U, U, 0},
    {"slot-1 board in slot 0", LOC_SB, TYPE_HPCI, 2, U, U, U, 2},
    {"CPU board in slot 1", LOC_IO, TYPE_CPU, 2, U, U, U, 2},
    {"WIB in slot 1", LOC_IO, TYPE_WIB, 2, U, U, U, 2},
    {"CPCI in slot 1", LOC_IO, TYPE_CPCI, 2, U, U, U, 2},
    {"HPCI+ in slot 1", LOC_IO, TYPE_HPCI_PLUS, 2, U, U, U, 0},
    {"unset processor", LOC_SB, TYPE_PROC, 2, U, U, U, 2},
    {"PARD in slot 1", LOC_IO, TYPE_PARD, 2, 1, U, U, 0},
    {"PARD module 2", LOC_IO, TYPE_PARD, 2, 2, U, U, 2},
    {"C3VX adapter 2", LOC_IO, TYPE_C3VX, 2, 2, U, U, 0},
    {"C3VX adapter 3", LOC_IO, TYPE_C3VX, 2, 3, U, U, 2},
    {"type checked before number", LOC_IO, TYPE_CPU, 40, U, U, U, 2},
    {"number checked before type on EX", LOC_EX, TYPE_PROC, 40, 0, U, U, 6},
    {"CSB board", LOC_CS, TYPE_CSB, 0, U, U, U, 0},
    {"CS bus of the other CS", LOC_CS, TYPE_RBUS, 0, 1, U, U, 6},
    {"SCPER type at SC", LOC_SC, TYPE_SCPER, 0, U, U, U, 0},
    {"SC type at SCPER", LOC_SCPER, TYPE_SC, 1, U, U, U, 0},
    {"FPROM 2 at SC", LOC_SC, TYPE_FPROM, 0, 2, U, U, 2},
    {"any type at CP", LOC_CP, TYPE_DIMM, 0, 9, 9, 9, 0},
    {"any type at PCP", LOC_PCP, TYPE_EXB, 0, U, U, U, 0},
    {"any type at PM", LOC_PM, TYPE_SC, 1, U, U, U, 0},
    {"FBP type", LOC_FBP, TYPE_FBP, 3, U, U, U, 0},
};

// When two members are wrong, the result depends on which check comes first, and that differs by
// location. On IO the type is checked first, so a CPU board numbered 40 gives 2; on EX the number
// is first, so a processor numbered 40 gives 6. A bus at CS must carry the unit's own number or be
// unset: RBUS 1 at CS0 gives 6. CP, PCP and PM accept the listed types with no look at the part,
// so a DIMM with indices of 9 passes at CP.
TEST(TARNComponentValidate, Table) {
  for (const ValidateCase& c : kValidateCases) {
    SCOPED_TRACE(c.what);
    TARNComponent comp;
    // No parser runs here, so validate() also meets identities that a name cannot express, such as
    // an HPCI board at SB.
    comp.location = static_cast<TARNComponentLocation_t>(c.location);
    comp.type = c.type;
    comp.number = c.number;
    comp.index1 = c.index1;
    comp.index2 = c.index2;
    comp.index3 = c.index3;
    EXPECT_EQ(comp.validate(), c.result);
  }
}

TEST(TARNComponentSystemBoard, BothDirections) {
  TARNComponent comp;
  // Slot 0 stands for SB and slot 1 for IO. The case {5, 7} below shows that a slot above 1 is
  // taken as IO too and is not refused.
  EXPECT_EQ(comp.initComponent(SystemBoard_t{5, 1}), 0);
  EXPECT_EQ(comp.location, LOC_IO);
  EXPECT_EQ(comp.number, 5);
  EXPECT_EQ(comp.type, TYPE_NONE);
  EXPECT_STREQ(comp.slotID(), "IO5");
  EXPECT_EQ(comp.initComponent(SystemBoard_t{5, 7}), 0);
  EXPECT_EQ(comp.location, LOC_IO);
  EXPECT_EQ(comp.initComponent(SystemBoard_t{17, 0}), 0);
  EXPECT_EQ(comp.location, LOC_SB);
  // The board number has the same limit as in a name: 17 passes and 18 gives 6, as "SB18" does.
  EXPECT_EQ(comp.initComponent(SystemBoard_t{18, 0}), 6);

  // 99 is neither a valid board number nor a slot used here, so a member that getComponent did not
  // write stays visible.
  SystemBoard_t board{99, 99};
  ASSERT_EQ(comp.initComponent("IO5"), 0);
  EXPECT_EQ(comp.getComponent(board), 0);
  EXPECT_EQ(board.boardNumber, 5u);
  EXPECT_EQ(board.slot, 1u);
  // The processor index has no place in a SystemBoard_t and is dropped: SB3/P1 becomes board 3,
  // slot 0.
  ASSERT_EQ(comp.initComponent("SB3/P1"), 0);
  EXPECT_EQ(comp.getComponent(board), 0);
  EXPECT_EQ(board.boardNumber, 3u);
  EXPECT_EQ(board.slot, 0u);
  board = SystemBoard_t{99, 99};
  ASSERT_EQ(comp.initComponent("EX5"), 0);
  // An expander has no slot, so the call fails with 1. The board number has been written by then
  // and the slot has not, which leaves the result half filled: 5 and the old 99. Callers must not
  // use the board after a failure.
  EXPECT_EQ(comp.getComponent(board), 1);
  EXPECT_EQ(board.boardNumber, 5u);
  EXPECT_EQ(board.slot, 99u);
}

TEST(TARNComponentPost, Conversions) {
  const TARNComponent comp;
  // The first six locations and the first six board types have the same numbers in both
  // enumerations. Adding or moving a value at the front of one of them would break this pairing.
  for (int v = 0; v < 6; ++v) {
    EXPECT_EQ(comp.xcToComponent(static_cast<xcbrdtype_t>(v)), v);
    EXPECT_EQ(comp.componentToXc(static_cast<TARNComponentLocation_t>(v)), v);
  }
  EXPECT_EQ(comp.xcToComponent(XCBRD_UNKNOWN), LOC_UNKNOWN);
  // LOC_FT is the first location after the six shared ones, so from here on there is no
  // counterpart and the unknown value comes back.
  EXPECT_EQ(comp.componentToXc(LOC_FT), XCBRD_UNKNOWN);
  EXPECT_EQ(comp.componentToXc(LOC_UNKNOWN), XCBRD_UNKNOWN);
  // The types share their first ten numbers, 0 to 9, in the same way; the later types tested below
  // all turn into XCL1BT_NONE.
  for (int v = 0; v < 10; ++v) {
    EXPECT_EQ(comp.xcToComponent(static_cast<xcl1bt_t>(v)), v);
    EXPECT_EQ(comp.componentToXc(static_cast<TARNComponentType_t>(v)), v);
  }
  EXPECT_EQ(comp.xcToComponent(XCL1BT_NONE), TYPE_NONE);
  EXPECT_EQ(comp.componentToXc(TYPE_RESERVED_10), XCL1BT_NONE);
  EXPECT_EQ(comp.componentToXc(TYPE_GPX), XCL1BT_NONE);
  EXPECT_EQ(comp.componentToXc(TYPE_NONE), XCL1BT_NONE);
}

// The names build on one another. fruID is the name of the type, or the slot name when the type is
// TYPE_NONE. msgString is "fruID at slotID", or the slotID alone when the type is TYPE_NONE: "CPU
// at SB3" against "SB3". Type names do not always match the enumerator: TYPE_FBP prints as "PARD".
struct NameCase {
  TARNComponentLocation_t location;
  TARNComponentType_t type;
  int number;
  uint8_t index1, index2, index3;
  // The path of a part on a board runs through the board, so it depends on this as well as on the
  // type. C3V at IO5 has a path under HPCI, WPCI and HPCI+, but is "UNKNOWN" when the board is
  // TYPE_MCPU or not set.
  TARNComponentType_t boardType;
  const char* slotID;
  const char* fruID;
  const char* msgString;
  // Below the chassis, levels that have a label are written as "name?Label=name". For the DIMM
  // SB0/P3/B1/D3 the path goes through CP, ex0, EXB, sb0, CPU, p3, b1 and d3 and ends in DIMM. The
  // expander has the number of the board it carries, which is why sb0 lies below ex0.
  const char* path;  // below /frutree/chassis/, or "UNKNOWN"
};

// The last two cases show both limits of a suffix. As signed bytes 128 is -128, 200 is 200 - 256 =
// -56 and 255 is -1, so "/P-128/B-56/D-1" has exactly 15 characters and fits. With three times 128
// the suffix would be "/P-128/B-128/D-128", 18 characters, and stops after "/D-". Some types share
// a suffix: C3VX prints C3V, PARD prints PAR and MEZZX prints MEZZ. FPROM prints none at all, so
// its slotID is that of the unit.
constexpr NameCase kNameCases[] = {
    // Units before and after their type is known.
    {LOC_SB, TYPE_NONE, 3, U, U, U, TYPE_NONE, "SB3", "SB", "SB3", "UNKNOWN"},
    {LOC_SB, TYPE_CPU, 3, U, U, U, TYPE_NONE, "SB3", "CPU", "CPU at SB3",
     "CP/ex3?Label=ex3/EXB/sb3?Label=sb3/CPU"},
    {LOC_SB, TYPE_V3CPU, 17, U, U, U, TYPE_NONE, "SB17", "V3CPU", "V3CPU at SB17",
     "CP/ex17?Label=ex17/EXB/sb17?Label=sb17/CPU"},
    {LOC_SB, TYPE_GPX, 1, U, U, U, TYPE_NONE, "SB1", "GPX", "GPX at SB1", "UNKNOWN"},
    {LOC_IO, TYPE_HPCI, 5, U, U, U, TYPE_NONE, "IO5", "HPCI", "HPCI at IO5",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/HPCI"},
    {LOC_IO, TYPE_MCPU, 5, U, U, U, TYPE_NONE, "IO5", "MCPU", "MCPU at IO5",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/MCPU"},
    {LOC_IO, TYPE_WPCI, 5, U, U, U, TYPE_NONE, "IO5", "WPCI", "WPCI at IO5",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/WPCI"},
    {LOC_IO, TYPE_HPCI_PLUS, 5, U, U, U, TYPE_NONE, "IO5", "HPCI+", "HPCI+ at IO5",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/HPCI+"},
    {LOC_IO, TYPE_SPCI, 5, U, U, U, TYPE_NONE, "IO5", "SPCI", "SPCI at IO5", "UNKNOWN"},
    {LOC_EX, TYPE_EXB, 4, U, U, U, TYPE_NONE, "EX4", "EXB", "EXB at EX4", "CP/ex4?Label=ex4/EXB"},
    {LOC_CS, TYPE_CSB, 1, U, U, U, TYPE_NONE, "CS1", "CSB", "CSB at CS1", "CP/cs1?Label=cs1/CSB"},
    {LOC_CP, TYPE_CP, 0, U, U, U, TYPE_NONE, "CP0", "CP", "CP at CP0", "CP"},
    {LOC_CP, TYPE_NONE, 0, U, U, U, TYPE_NONE, "CP0", "CP", "CP0", "UNKNOWN"},
    {LOC_SC, TYPE_SC, 1, U, U, U, TYPE_NONE, "SC1", "SC", "SC at SC1",
     "CP/cs1?Label=cs1/CSB/sc1?Label=sc1/SC"},
    {LOC_SC, TYPE_NONE, 1, U, U, U, TYPE_NONE, "SC1", "SC", "SC1", "UNKNOWN"},
    {LOC_SCPER, TYPE_SCPER, 0, U, U, U, TYPE_NONE, "SCPER0", "SCPER", "SCPER at SCPER0",
     "CP/cs0?Label=cs0/CSB/scper0?Label=scper0/SCPER"},
    {LOC_FT, TYPE_FANTRAY, 6, U, U, U, TYPE_NONE, "FT6", "FANTRAY", "FANTRAY at FT6",
     "ft6?Label=ft6/FANTRAY"},
    {LOC_PS, TYPE_PS, 2, U, U, U, TYPE_NONE, "PS2", "PS", "PS at PS2", "ps2?Label=ps2/PS"},
    {LOC_FBP, TYPE_FBP, 3, U, U, U, TYPE_NONE, "FBP3", "PARD", "PARD at FBP3", "UNKNOWN"},
    {LOC_PCP, TYPE_PCP, 0, U, U, U, TYPE_NONE, "PCP0", "PCP", "PCP at PCP0", "UNKNOWN"},
    {LOC_PM, TYPE_PM, 1, U, U, U, TYPE_NONE, "PM1", "PM", "PM at PM1", "UNKNOWN"},
    // Parts: every suffix format and every path template.
    {LOC_SB, TYPE_PROC, 3, 1, U, U, TYPE_CPU, "SB3/P1", "PROC", "PROC at SB3/P1", "UNKNOWN"},
    {LOC_SB, TYPE_CORE, 3, 1, 0, U, TYPE_CPU, "SB3/P1/C0", "CORE", "CORE at SB3/P1/C0", "UNKNOWN"},
    {LOC_SB, TYPE_PROCPAIR, 3, 1, U, U, TYPE_CPU, "SB3/PP1", "PROCPAIR", "PROCPAIR at SB3/PP1",
     "UNKNOWN"},
    {LOC_SB, TYPE_DIMM, 0, 3, 1, 3, TYPE_CPU, "SB0/P3/B1/D3", "DIMM", "DIMM at SB0/P3/B1/D3",
     "CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU/p3?Label=p3/b1?Label=b1/d3?Label=d3/DIMM"},
    {LOC_SB, TYPE_ECACHE, 2, 1, 3, U, TYPE_CPU, "SB2/P1/E3", "ECACHE", "ECACHE at SB2/P1/E3",
     "CP/ex2?Label=ex2/EXB/sb2?Label=sb2/CPU/p1?Label=p1/e3?Label=e3/ECACHE"},
    {LOC_SB, TYPE_DIMM_BANK, 2, 1, 0, U, TYPE_CPU, "SB2/P1/B0/D", "DIMM BANK",
     "DIMM BANK at SB2/P1/B0/D", "UNKNOWN"},
    {LOC_SB, TYPE_DIMM_BANKS, 2, 1, U, U, TYPE_CPU, "SB2/P1/B", "DIMM BANKS",
     "DIMM BANKS at SB2/P1/B", "UNKNOWN"},
    {LOC_SB, TYPE_DIMMS, 2, U, U, U, TYPE_CPU, "SB2/B", "DIMMS", "DIMMS at SB2/B", "UNKNOWN"},
    {LOC_SB, TYPE_DIMM_LOGICAL_BANK, 2, 3, 1, 0, TYPE_CPU, "SB2/P3/B1/L0", "DIMM LOGICAL BANK",
     "DIMM LOGICAL BANK at SB2/P3/B1/L0", "UNKNOWN"},
    {LOC_SB, TYPE_FPROM, 2, 1, U, U, TYPE_CPU, "SB2", "FPROM", "FPROM at SB2", "UNKNOWN"},
    {LOC_EX, TYPE_ABUS, 4, 1, U, U, TYPE_NONE, "EX4/ABUS1", "ABUS", "ABUS at EX4/ABUS1", "UNKNOWN"},
    {LOC_CS, TYPE_ABUS, 1, U, U, U, TYPE_NONE, "CS1/ABUS-1", "ABUS", "ABUS at CS1/ABUS-1",
     "UNKNOWN"},
    {LOC_EX, TYPE_RBUS, 4, 0, U, U, TYPE_NONE, "EX4/RBUS0", "RBUS", "RBUS at EX4/RBUS0", "UNKNOWN"},
    {LOC_EX, TYPE_DBUS, 4, 0, U, U, TYPE_NONE, "EX4/DBUS0", "DBUS", "DBUS at EX4/DBUS0", "UNKNOWN"},
    {LOC_EX, TYPE_CDCDIMM, 9, U, U, 0, TYPE_EXB, "EX9/CDCDIMM0", "CDCDIMM",
     "CDCDIMM at EX9/CDCDIMM0", "CP/ex9?Label=ex9/EXB/cdcdimm0?Label=cdcdimm0/CDCDIMM"},
    {LOC_IO, TYPE_ECACHE, 5, 1, 2, U, TYPE_MCPU, "IO5/P1/E2", "ECACHE", "ECACHE at IO5/P1/E2",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/MCPU/p1?Label=p1/e2?Label=e2/ECACHE"},
    {LOC_IO, TYPE_C3V, 5, 1, U, U, TYPE_HPCI, "IO5/C3V1", "C3V", "C3V at IO5/C3V1",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/HPCI/c3v1?Label=c3v1/C3V"},
    {LOC_IO, TYPE_C3V, 5, 1, U, U, TYPE_WPCI, "IO5/C3V1", "C3V", "C3V at IO5/C3V1",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/WPCI/c3v1?Label=c3v1/C3V"},
    {LOC_IO, TYPE_C3V, 5, 1, U, U, TYPE_HPCI_PLUS, "IO5/C3V1", "C3V", "C3V at IO5/C3V1",
     "CP/ex5?Label=ex5/EXB/io5?Label=io5/HPCI+/c3v1?Label=c3v1/C3V"},
    {LOC_IO, TYPE_C3V, 5, 1, U, U, TYPE_MCPU, "IO5/C3V1", "C3V", "C3V at IO5/C3V1", "UNKNOWN"},
    {LOC_IO, TYPE_C3V, 5, 1, U, U, TYPE_NONE, "IO5/C3V1", "C3V", "C3V at IO5/C3V1", "UNKNOWN"},
    {LOC_IO, TYPE_C5V, 6, 0, U, U, TYPE_HPCI, "IO6/C5V0", "C5V", "C5V at IO6/C5V0",
     "CP/ex6?Label=ex6/EXB/io6?Label=io6/HPCI/c5v0?Label=c5v0/C5V"},
    {LOC_IO, TYPE_C5V, 6, 0, U, U, TYPE_WPCI, "IO6/C5V0", "C5V", "C5V at IO6/C5V0",
     "CP/ex6?Label=ex6/EXB/io6?Label=io6/WPCI/c5v0?Label=c5v0/C5V"},
    {LOC_IO, TYPE_C5V, 6, 0, U, U, TYPE_HPCI_PLUS, "IO6/C5V0", "C5V", "C5V at IO6/C5V0",
     "CP/ex6?Label=ex6/EXB/io6?Label=io6/HPCI+/c5v0?Label=c5v0/C5V"},
    {LOC_IO, TYPE_C5V, 6, 0, U, U, TYPE_SPCI, "IO6/C5V0", "C5V", "C5V at IO6/C5V0", "UNKNOWN"},
    {LOC_IO, TYPE_C3VX, 7, 2, U, U, TYPE_HPCI_PLUS, "IO7/C3V2", "C3VX", "C3VX at IO7/C3V2",
     "CP/ex7?Label=ex7/EXB/io7?Label=io7/HPCI+/c3v2?Label=c3v2/C3VX"},
    {LOC_IO, TYPE_PARS, 7, 1, U, U, TYPE_WPCI, "IO7/PAR1", "PARS", "PARS at IO7/PAR1",
     "CP/ex7?Label=ex7/EXB/io7?Label=io7/WPCI/par1?Label=par1/PARS"},
    {LOC_IO, TYPE_PARD, 7, 1, U, U, TYPE_WPCI, "IO7/PAR1", "PARD", "PARD at IO7/PAR1", "UNKNOWN"},
    {LOC_IO, TYPE_MEZZ, 8, 0, U, U, TYPE_HPCI, "IO8/MEZZ0", "MEZZ", "MEZZ at IO8/MEZZ0",
     "CP/ex8?Label=ex8/EXB/io8?Label=io8/HPCI/mezz0?Label=mezz0/MEZZ"},
    {LOC_IO, TYPE_MEZZX, 8, 0, U, U, TYPE_HPCI_PLUS, "IO8/MEZZ0", "MEZZX", "MEZZX at IO8/MEZZ0",
     "CP/ex8?Label=ex8/EXB/io8?Label=io8/HPCI+/mezz0?Label=mezz0/MEZZX"},
    {LOC_IO, TYPE_WSBDIMM, 8, U, U, 1, TYPE_WPCI, "IO8/WCIDIMM1", "WSBDIMM",
     "WSBDIMM at IO8/WCIDIMM1",
     "CP/ex8?Label=ex8/EXB/io8?Label=io8/WPCI/wcidimm1?Label=wcidimm1/WSBDIMM"},
    // Outside the tables.
    {static_cast<TARNComponentLocation_t>(12), TYPE_NONE, 3, U, U, U, TYPE_NONE, "UNKNOWN3",
     "UNKNOWN", "UNKNOWN3", "UNKNOWN"},
    {static_cast<TARNComponentLocation_t>(40), TYPE_PROC, 3, 2, U, U, TYPE_NONE, "UNKNOWN3/P2",
     "PROC", "PROC at UNKNOWN3/P2", "UNKNOWN"},
    {LOC_SB, TYPE_RESERVED_9, 1, U, U, U, TYPE_NONE, "SB1", "UNKNOWN", "UNKNOWN at SB1", "UNKNOWN"},
    {LOC_SB, TYPE_RESERVED_10, 1, U, U, U, TYPE_NONE, "SB1", "UNKNOWN", "UNKNOWN at SB1",
     "UNKNOWN"},
    {LOC_SB, static_cast<TARNComponentType_t>(45), 1, U, U, U, TYPE_NONE, "SB1", "UNKNOWN",
     "UNKNOWN at SB1", "UNKNOWN"},
    {LOC_SB, TYPE_NONE, -1, U, U, U, TYPE_NONE, "SB-1", "SB", "SB-1", "UNKNOWN"},
    // Indices print as signed bytes; a suffix is cut at 15 characters.
    {LOC_CP, TYPE_DIMM, 0, 128, 200, 255, TYPE_NONE, "CP0/P-128/B-56/D-1", "DIMM",
     "DIMM at CP0/P-128/B-56/D-1", "UNKNOWN"},
    {LOC_CP, TYPE_DIMM, 0, 128, 128, 128, TYPE_NONE, "CP0/P-128/B-128/D-", "DIMM",
     "DIMM at CP0/P-128/B-128/D-", "UNKNOWN"},
};

TEST(TARNComponentNames, Table) {
  for (const NameCase& c : kNameCases) {
    SCOPED_TRACE(c.msgString);
    TARNComponent comp;
    comp.location = c.location;
    comp.type = c.type;
    comp.number = c.number;
    comp.index1 = c.index1;
    comp.index2 = c.index2;
    comp.index3 = c.index3;
    comp.boardType = c.boardType;
    // In this style the position is the bare number, without the comma of the legacy style; an
    // unset number prints as "-1".
    EXPECT_STREQ(comp.position(), std::to_string(c.number).c_str());
    EXPECT_STREQ(comp.slotID(), c.slotID);
    EXPECT_STREQ(comp.fruID(), c.fruID);
    EXPECT_STREQ(comp.msgString(), c.msgString);
    // Comparing with a std::string compares the characters; two const char pointers would be
    // compared by address. "UNKNOWN" stands alone and does not get the chassis prefix.
    std::string path = c.path == std::string("UNKNOWN") ? std::string("UNKNOWN")
                                                        : std::string("/frutree/chassis/") + c.path;
    EXPECT_EQ(comp.plixFruPath(), path);
    // Appended to a text of the caller's, after what it holds already.
    std::string appended = "before";
    comp.appendPlixFruPath(appended);
    // An identity without a path still appends something: the text becomes "beforeUNKNOWN", not
    // "before".
    EXPECT_EQ(appended, "before" + path);
  }
}

TEST(TARNComponentNames, SlotNames) {
  constexpr const char* kNames[] = {"SB", "IO",  "EX",  "CS",    "CP", "SC",      "FT",
                                    "PS", "FBP", "PCP", "SCPER", "PM", "UNKNOWN", "UNKNOWN"};
  // The array is indexed by the numeric location, so its order follows the enumeration: 0 is SB
  // and 11 is PM. 12 and 13 check that values past PM give "UNKNOWN" and do not read beyond the
  // names.
  for (int l = 0; l < 14; ++l) {
    SCOPED_TRACE(l);
    TARNComponent comp;
    comp.location = static_cast<TARNComponentLocation_t>(l);
    comp.type = TYPE_HPCI;  // chooses a name only in the legacy style
    EXPECT_STREQ(comp.slotName(), kNames[l]);
  }
}

TEST(TARNComponentNames, TextLivesUntilTheThreadAsksAgain) {
  TARNComponent comp;
  ASSERT_EQ(comp.initComponent("SB3/P1"), 0);
  const char* id = comp.slotID();
  // The text is copied before comp is asked for its path; nothing is expected of the id pointer
  // once that call has been made.
  std::string copy = id;
  EXPECT_EQ(copy, "SB3/P1");
  const char* path = comp.plixFruPath();
  // A processor has no path of its own, so this short text is the right answer and also serves as
  // the content to watch below.
  EXPECT_STREQ(path, "UNKNOWN");
  // A copied component has a buffer of its own.
  TARNComponent other = comp;
  EXPECT_STREQ(other.msgString(), "PROC at SB3/P1");
  // Asking the copy for a name must not disturb the text that comp returned earlier. If the two
  // shared storage, path would now read "PROC at SB3/P1" or part of it.
  EXPECT_STREQ(path, "UNKNOWN");
}

// The parser's digit range for each index a suffix names, and whether the name reads back.
struct RoundTrip {
  TARNComponentType_t type;
  int max1, max2, max3;  // -1: the suffix does not name the index
  // Differs from type where two types print the same suffix: C3VX reads back as C3V, PARD as PARS
  // and MEZZX as MEZZ. The parser cannot tell them apart, so the board type is needed to do so.
  TARNComponentType_t readBack;
};
// These are the digits the parser accepts, which can be more than the part allows. DIMM has 3 as
// its second maximum although SB0/P3/B2/D3 is refused with 2; the test below drops such
// combinations through validate().
constexpr RoundTrip kRoundTrips[] = {
    {TYPE_PROC, 3, -1, -1, TYPE_PROC},
    {TYPE_CORE, 3, 1, -1, TYPE_CORE},
    {TYPE_PROCPAIR, 1, -1, -1, TYPE_PROCPAIR},
    {TYPE_DIMM, 3, 3, 3, TYPE_DIMM},
    {TYPE_ECACHE, 3, 3, -1, TYPE_ECACHE},
    {TYPE_DIMM_BANK, 3, 3, -1, TYPE_DIMM_BANK},
    {TYPE_DIMM_BANKS, 3, -1, -1, TYPE_DIMM_BANKS},
    {TYPE_DIMMS, -1, -1, -1, TYPE_DIMMS},
    {TYPE_ABUS, 1, -1, -1, TYPE_ABUS},
    {TYPE_RBUS, 1, -1, -1, TYPE_RBUS},
    {TYPE_DBUS, 1, -1, -1, TYPE_DBUS},
    {TYPE_C3V, 2, -1, -1, TYPE_C3V},
    {TYPE_C3VX, 2, -1, -1, TYPE_C3V},
    {TYPE_C5V, 1, -1, -1, TYPE_C5V},
    {TYPE_PARS, 1, -1, -1, TYPE_PARS},
    {TYPE_PARD, 1, -1, -1, TYPE_PARS},
    {TYPE_MEZZ, 1, -1, -1, TYPE_MEZZ},
    {TYPE_MEZZX, 1, -1, -1, TYPE_MEZZ},
    {TYPE_WSBDIMM, -1, -1, 1, TYPE_WSBDIMM},
    {TYPE_CDCDIMM, -1, -1, 0, TYPE_CDCDIMM},
    {TYPE_DIMM_LOGICAL_BANK, 3, 3, 1, TYPE_DIMM_LOGICAL_BANK},
};

const RoundTrip* roundTripOf(TARNComponentType_t type) {
  for (const RoundTrip& r : kRoundTrips)
    if (r.type == type) return &r;
  // Null is a real answer here: the type prints no suffix, and the round trip expects just the
  // unit to come back.
  return nullptr;
}

// Every valid identity: each location, unit number and type, with the indices its suffix
// names over the digits a name can hold (and unset for buses, whose "-1" does not read back).
TEST(TARNComponentNames, RoundTripOverEveryValidIdentity) {
  // Counts the identities whose part was compared, for the check at the end.
  int checked = 0;
  for (int l = LOC_SB; l <= LOC_PM; ++l) {
    // The range goes one step past both ends: -1 is the unset number and 18 is one more than the
    // highest unit number, 17, so validate() gets to refuse both.
    for (int n = -1; n <= 18; ++n) {
      // This relies on TYPE_CPU being the first enumerator and TYPE_NONE the last; a type placed
      // after TYPE_NONE would go untested.
      for (int t = TYPE_CPU; t <= TYPE_NONE; ++t) {
        const auto type = static_cast<TARNComponentType_t>(t);
        const RoundTrip* r = roundTripOf(type);
        // A type without a table entry gets -1 three times, so its indices all stay unset.
        const int max1 = r ? r->max1 : -1, max2 = r ? r->max2 : -1, max3 = r ? r->max3 : -1;
        // A maximum of -1 makes the loop run once, from 255 to 255, leaving the index unset;
        // otherwise it runs from 0 to the maximum. For TYPE_CORE with 3, 1 and -1 this gives 4 * 2
        // * 1 = 8 combinations for each unit.
        for (int i1 = (max1 < 0 ? 255 : 0); i1 <= (max1 < 0 ? 255 : max1); ++i1)
          for (int i2 = (max2 < 0 ? 255 : 0); i2 <= (max2 < 0 ? 255 : max2); ++i2)
            for (int i3 = (max3 < 0 ? 255 : 0); i3 <= (max3 < 0 ? 255 : max3); ++i3) {
              TARNComponent comp;
              comp.location = static_cast<TARNComponentLocation_t>(l);
              comp.number = n;
              comp.type = type;
              comp.index1 = static_cast<uint8_t>(i1);
              comp.index2 = static_cast<uint8_t>(i2);
              comp.index3 = static_cast<uint8_t>(i3);
              // This has to come before the name is used: slotID() also gives a text for an
              // invalid identity, and initComponent would rightly refuse to read that back.
              if (comp.validate() != 0) continue;
              std::string id = comp.slotID();
              SCOPED_TRACE(id);
              TARNComponent back;
              // Reading back also validates, with the type that was read. Where two types share a
              // suffix, the type in readBack must therefore accept the same index at that
              // location, such as adapter 2 of C3VX read as C3V.
              ASSERT_EQ(back.initComponent(id.c_str()), 0);
              EXPECT_EQ(back.location, comp.location);
              EXPECT_EQ(back.number, comp.number);
              // Such a type leaves no trace in the name: a CPU board at SB3 prints "SB3", which
              // gives the same unit with TYPE_NONE. The skip below also keeps these identities out
              // of the count.
              if (r == nullptr) {
                // Units, boards, FRU types and FPROMs name no part.
                EXPECT_EQ(back.type, TYPE_NONE);
                continue;
              }
              EXPECT_EQ(back.type, r->readBack);
              // Indices that the suffix does not name are compared too: they went in as 255 and
              // must come back as 255, so the parser may not leave a 0 in them.
              EXPECT_EQ(back.index1, comp.index1);
              EXPECT_EQ(back.index2, comp.index2);
              EXPECT_EQ(back.index3, comp.index3);
              ++checked;
            }
      }
    }
  }
  // Guards against a test that passes by checking nothing. If validate() began to refuse nearly
  // everything, the loops would skip their bodies without a failure, and this count would show it.
  EXPECT_GT(checked, 1000);
}

// Bus names for all buses print "-1", which does not read back.
TEST(TARNComponentNames, AllBusesDoNotReadBack) {
  // Without a digit the bus index stays unset, which is valid at CS. It then prints as -1, and the
  // parser, which wants 0 or 1 after ABUS, stops at the minus sign with result 1. The round trip
  // above gives buses the indices 0 and 1, so it does not meet this case.
  TARNComponent comp;
  ASSERT_EQ(comp.initComponent("CS1/ABUS"), 0);
  std::string id = comp.slotID();
  EXPECT_EQ(id, "CS1/ABUS-1");
  TARNComponent back;
  EXPECT_EQ(back.initComponent(id.c_str()), 1);
}

}  // namespace
