// ComponentHealthStatus: location IDs (limits, canonical form), the display texts, the fault
// classes, the scan of every location and the matching TARNComponent.

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

// A location ID in a writable buffer of the size the constructor expects.
struct IdBuffer {
  // The constructor of ComponentHealthStatus writes to the text it is given, so a string literal
  // cannot be passed to it directly.
  explicit IdBuffer(const char* text) { snprintf(bytes, sizeof bytes, "%s", text); }
  char bytes[64];  // room for texts longer than a location ID may be
};

// The result code is dropped on purpose: an object without a location gives an empty string, which
// then fails the caller's comparison.
std::string locationIdOf(const ComponentHealthStatus& chs) {
  char id[CHS_LOCATION_SIZE];
  chs.getComponentLocationId(id);
  return id;
}

struct IdList {
  std::vector<std::string> ids;
  // The format attribute counts the implicit object as argument 1, so the format string is
  // argument 2 and the values start at 3. With it the compiler checks each add() call against its
  // format.
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // The longest ID, such as SB17/P3/B1/D3/L1, has 16 characters, so none is cut.
    char id[80];
    va_list args;
    va_start(args, format);
    vsnprintf(id, sizeof id, format, args);
    va_end(args);
    ids.push_back(id);
  }
};

// Every location ID of the platform in the scan's order, written out loop by loop.
std::vector<std::string> platformLocations() {
  // The list is built without the class under test, so it can serve as the expected result for
  // both the scan and the round trip. The order of the loops matters because the scan test
  // compares the two lists element by element.
  IdList add;
  for (int n = 0; n <= 17; ++n) {
    add("SB%d", n);
    for (int p = 0; p <= 3; ++p) {
      add("SB%d/P%d", n, p);
      for (int e = 0; e <= 1; ++e) add("SB%d/P%d/E%d", n, p, e);
      for (int b = 0; b <= 1; ++b)
        for (int d = 0; d <= 3; ++d) {
          add("SB%d/P%d/B%d/D%d", n, p, b, d);
          for (int l = 0; l <= 1; ++l) add("SB%d/P%d/B%d/D%d/L%d", n, p, b, d, l);
        }
    }
  }
  // Slot-1 boards get no DIMM entries: a DIMM's canonical ID begins with SB whatever the slot, so
  // the loops above already cover them.
  for (int n = 0; n <= 17; ++n) {
    add("IO%d", n);
    for (int p = 0; p <= 3; ++p) {
      add("IO%d/P%d", n, p);
      for (int e = 0; e <= 1; ++e) add("IO%d/P%d/E%d", n, p, e);
      for (int i = 0; i <= 1; ++i) add("IO%d/P%d/I%d", n, p, i);
    }
  }
  for (int n = 0; n <= 17; ++n) {
    add("EX%d", n);
    add("EX%d/CDCDIMM0", n);
    for (int k = 0; k <= 1; ++k) {
      add("EX%d/ABUS%d", n, k);
      add("EX%d/DBUS%d", n, k);
      add("EX%d/RBUS%d", n, k);
    }
  }
  for (int n = 0; n <= 1; ++n) add("CS%d", n);
  for (int n = 0; n <= 1; ++n) add("CP%d", n);
  // The three buses alternate for each number, giving ABUS0, DBUS0, RBUS0, ABUS1 and so on, unlike
  // the CS and CP entries, which each run through their numbers first.
  for (int n = 0; n <= 1; ++n) {
    add("ABUS%d", n);
    add("DBUS%d", n);
    add("RBUS%d", n);
  }
  for (int n = 0; n <= 1; ++n) {
    add("SC%d", n);
    add("SCPER%d", n);
  }
  for (int n = 0; n <= 7; ++n) add("FT%d", n);
  for (int n = 0; n <= 5; ++n) add("PS%d", n);
  return add.ids;
}

// The scan ignores the results of the expanders, their address and data buses, the
// centerplane's address and data buses and the system controllers.
bool examinedByScan(const std::string& id) {
  unsigned n, k;
  char rest[8];
  const char* text = id.c_str();
  // The %1s catches whatever follows the number, so a result of 1 means the bare expander: "EX4"
  // gives 1, but "EX4/CDCDIMM0" gives 2 because the slash is stored in rest.
  if (sscanf(text, "EX%u%1s", &n, rest) == 1) return false;
  // Both numbers are converted only if the bus name between them matches, so EX3/ABUS1 is ignored
  // by the scan, while EX3/RBUS0 gives 1 and stays examined.
  if (sscanf(text, "EX%u/ABUS%u", &n, &k) == 2 || sscanf(text, "EX%u/DBUS%u", &n, &k) == 2)
    return false;
  // sscanf matches from the start of the text, so these patterns find the centerplane's buses and
  // not those of an expander.
  if (sscanf(text, "ABUS%u", &n) == 1 || sscanf(text, "DBUS%u", &n) == 1) return false;
  if (sscanf(text, "SC%u", &n) == 1 && id.find("SCPER") == std::string::npos) return false;
  return true;
}

// A slot-0 board has 1 + 4 * (1 + 2 + 8 * 3) = 109 locations, a slot-1 board 1 + 4 * 5 = 21 and an
// expander 8. Eighteen of each make 1962 + 378 + 144 = 2484, and the 28 centerplane, controller,
// fan and power supply entries bring the total to 2512.
constexpr unsigned kPlatformLocations = 2512;

// --- Construction ----------------------------------------------------------------------------

TEST(ComponentHealthStatusConstruct, TextGivesCanonicalIdAndLowerCaseBuffer) {
  IdBuffer id("sb3/P1/b0/D2");
  ComponentHealthStatus chs(id.bytes);
  EXPECT_EQ(locationIdOf(chs), "SB3/P1/B0/D2");
  // The object keeps its own canonical form in upper case, while the caller's buffer is left in
  // lower case. Callers that still need the original spelling must copy it first.
  EXPECT_STREQ(id.bytes, "sb3/p1/b0/d2");
  unsigned board, slot, port, bank, dimm, logicalDimm;
  ChsComponentType_t type;
  EXPECT_EQ(chs.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, type), 0);
  EXPECT_EQ(type, CHS_DIMM);
  EXPECT_EQ(board, 3u);
  EXPECT_EQ(port, 1u);
  EXPECT_EQ(dimm, 2u);
  EXPECT_FALSE(chs.isAProxy());

  IdBuffer slot1("IO3/P0/B1/D2");
  // A DIMM is named under the SB board even when the text says IO, so two spellings lead to one ID
  // and comparing IDs as text works.
  EXPECT_EQ(locationIdOf(ComponentHealthStatus(slot1.bytes)), "SB3/P0/B1/D2");
}

// The text may sit in a field just long enough for it, or in memory that cannot be written
// when it is already in lower case.
TEST(ComponentHealthStatusConstruct, TextTouchesNothingButItsOwnLetters) {
  // id holds "SB3" and its terminator with no byte to spare, and next follows directly. A
  // constructor that wrote a full CHS_LOCATION_SIZE field would spoil the neighbour.
  struct {
    char id[4];
    char next[12];
  } fields = {"SB3", "neighbour"};
  EXPECT_EQ(locationIdOf(ComponentHealthStatus(fields.id)), "SB3");
  EXPECT_STREQ(fields.id, "sb3");
  EXPECT_STREQ(fields.next, "neighbour");

  const long page = sysconf(_SC_PAGESIZE);
  void* const map = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  // The text and its terminator take 7 bytes and end on the last byte of the page, so the
  // constructor also has no further room in this page to read.
  char* const readOnly = static_cast<char*>(map) + page - sizeof "sb3/p1";
  strcpy(readOnly, "sb3/p1");
  // The page can be locked only after strcpy has filled it. From here on any store faults, even
  // one that writes back the same letter, so the constructor must leave letters alone that are
  // already in lower case.
  ASSERT_EQ(mprotect(map, page, PROT_READ), 0);
  EXPECT_EQ(locationIdOf(ComponentHealthStatus(readOnly)), "SB3/P1");
  munmap(map, page);
}

TEST(ComponentHealthStatusConstruct, TextFailures) {
  // The form of the text is wrong here, as a bank must be followed by a DIMM, and that gives
  // std::invalid_argument. The next case is well formed but has a number beyond its limit, which
  // gives std::out_of_range. Callers can tell the two apart by type.
  IdBuffer junk("SB3/P1/B0");
  try {
    ComponentHealthStatus chs(junk.bytes);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "\"/\" expected after bank number");
  }
  IdBuffer logical("SB3/P1/B0/D2/L3");
  try {
    ComponentHealthStatus chs(logical.bytes);
    FAIL() << "accepted";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Logical DIMM value out of range");
  }
  // A null text counts as malformed and throws instead of being read.
  EXPECT_THROW(ComponentHealthStatus chs(nullptr), std::invalid_argument);
}

// Arguments of the numeric constructor in its own order, with the outcome. One field can hold
// either outcome because no location ID equals an error text.
struct ValueCase {
  unsigned board, slot, port, bank, dimm, logicalDimm;
  ChsComponentType_t type;
  const char* result;  // the location ID, or the text of the std::out_of_range
};

// The numbers change meaning with the type. board carries the unit number of parts such as PS5 or
// CP1, port the bus number on an expander (17, port 1 gives EX17/DBUS1), and bank the cache or I/O
// bus number (port 3, bank 1 gives IO0/P3/I1). Where several values are too large, the order of
// the checks decides the text: a logical DIMM of 2 is reported before a DIMM of 4. CHS_EX_CDCDIMM
// accepts DIMM 3 but is still named CDCDIMM0.
const ValueCase kValueCases[] = {
    {18, 0, 0, 0, 0, 0, CHS_BOARD, "board value out of range"},
    {18, 2, 4, 2, 4, 2, CHS_BOARD, "board value out of range"},  // the first failing check
    {17, 1, 0, 0, 0, 0, CHS_BOARD, "IO17"},
    {0, 2, 0, 0, 0, 0, CHS_BOARD, "slot value out of range"},
    {2, 0, 0, 0, 0, 0, CHS_CSB, "board value out of range"},
    {1, 0, 0, 0, 0, 0, CHS_CSB, "CS1"},
    {0, 0, 0, 0, 0, 0, CHS_CSB, "CS0"},
    {0, 0, 4, 0, 0, 0, CHS_PROC, "port value out of range"},
    {3, 1, 3, 0, 0, 0, CHS_PROC, "IO3/P3"},
    {0, 0, 0, 2, 0, 0, CHS_ECACHE, "bank value out of range"},
    {3, 1, 2, 1, 0, 0, CHS_ECACHE, "IO3/P2/E1"},
    {2, 0, 0, 0, 0, 0, CHS_CP_ABUS, "bus value out of range"},
    {2, 0, 0, 0, 0, 0, CHS_CP_DBUS, "bus value out of range"},
    {2, 0, 0, 0, 0, 0, CHS_CP_RBUS, "bus value out of range"},
    {1, 0, 0, 0, 0, 0, CHS_CP_RBUS, "RBUS1"},
    {6, 0, 0, 0, 0, 0, CHS_PS, "ps value out of range"},
    {5, 0, 0, 0, 0, 0, CHS_PS, "PS5"},
    {2, 0, 0, 0, 0, 0, CHS_SCPER, "sc/scper value out of range"},
    {2, 0, 0, 0, 0, 0, CHS_SC, "sc/scper value out of range"},
    {1, 0, 0, 0, 0, 0, CHS_SCPER, "SCPER1"},
    {0, 0, 2, 0, 0, 0, CHS_EX_ABUS, "ex bus value out of range"},
    {0, 0, 2, 0, 0, 0, CHS_EX_DBUS, "ex bus value out of range"},
    {0, 0, 2, 0, 0, 0, CHS_EX_RBUS, "ex bus value out of range"},
    {17, 0, 1, 0, 0, 0, CHS_EX_DBUS, "EX17/DBUS1"},
    {8, 0, 0, 0, 0, 0, CHS_FAN_TRAY, "ft value out of range"},
    {7, 0, 0, 0, 0, 0, CHS_FAN_TRAY, "FT7"},
    {2, 0, 0, 0, 0, 0, CHS_CP, "cp value out of range"},
    {1, 0, 0, 0, 0, 0, CHS_CP, "CP1"},
    {0, 0, 0, 0, 0, 0, CHS_IO_BUS, "I/O bus must be slot 1"},
    {0, 1, 3, 1, 0, 0, CHS_IO_BUS, "IO0/P3/I1"},
    {0, 0, 0, 0, 0, 2, CHS_LOGICAL_DIMM, "Logical DIMM value out of range"},
    {0, 0, 0, 0, 4, 2, CHS_LOGICAL_DIMM, "Logical DIMM value out of range"},
    {0, 0, 0, 0, 4, 1, CHS_LOGICAL_DIMM, "DIMM value out of range"},
    {0, 0, 0, 0, 4, 0, CHS_DIMM, "DIMM value out of range"},
    {17, 1, 3, 1, 3, 1, CHS_LOGICAL_DIMM, "SB17/P3/B1/D3/L1"},
    {17, 0, 0, 0, 3, 0, CHS_EX_CDCDIMM, "EX17/CDCDIMM0"},
    {17, 0, 0, 0, 0, 0, CHS_EXPANDER, "EX17"},
    {0, 0, 0, 0, 0, 0, ChsComponentType_t('z'), "Unknown component type"},
    {0, 0, 0, 0, 0, 0, ChsComponentType_t(0), "Unknown component type"},
};

TEST(ComponentHealthStatusConstruct, ValueLimits) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.result);
    try {
      ComponentHealthStatus chs(c.board, c.slot, c.port, c.bank, c.dimm, c.logicalDimm, c.type);
      // This line also catches a missing exception: a row that should have been refused holds an
      // error text, which the ID of the constructed object cannot match.
      EXPECT_EQ(locationIdOf(chs), c.result);
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), c.result);
    }
  }
}

TEST(ComponentHealthStatusConstruct, DefaultObjectHasNoLocationId) {
  ComponentHealthStatus chs;
  // The old content shows that a failing call empties the buffer, so a caller that overlooks the 5
  // does not go on with a stale ID.
  char id[CHS_LOCATION_SIZE] = "junk";
  EXPECT_EQ(chs.getComponentLocationId(id), 5);
  EXPECT_STREQ(id, "");
  EXPECT_EQ(chs.setComponentLocationId(), 5);
  // An object without a type is answered with false rather than an exception.
  EXPECT_FALSE(chs.isAProxy());
}

// Every location of the platform reads back to its own text, and its numbers build the same.
TEST(ComponentHealthStatusConstruct, RoundTripOfEveryLocation) {
  const std::vector<std::string> ids = platformLocations();
  // Without this check, a short list would let the loop pass while covering too little.
  ASSERT_EQ(ids.size(), kPlatformLocations);
  for (const std::string& text : ids) {
    SCOPED_TRACE(text);
    IdBuffer id(text.c_str());
    ComponentHealthStatus chs(id.bytes);
    EXPECT_EQ(locationIdOf(chs), text);
    unsigned board, slot, port, bank, dimm, logicalDimm;
    ChsComponentType_t type;
    chs.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, type);
    // getComponentLocation fills all numbers, including those the type has no use for. They must
    // lie within the limits of the numeric constructor, or this call would throw.
    EXPECT_EQ(locationIdOf(ComponentHealthStatus(board, slot, port, bank, dimm, logicalDimm, type)),
              text);
  }
}

// Shared by the tests for the default and the Turkish locale. Digits and slashes must come through
// unchanged, and a null text must be accepted.
void expectCaseConversionInPlace() {
  char text[] = "Io3/p1/i0";
  ComponentHealthStatus::toUpperString(text);
  EXPECT_STREQ(text, "IO3/P1/I0");
  ComponentHealthStatus::toLowerString(text);
  EXPECT_STREQ(text, "io3/p1/i0");
  ComponentHealthStatus::toLowerString(nullptr);
  ComponentHealthStatus::toUpperString(nullptr);
}

TEST(ComponentHealthStatusConstruct, CaseConversionInPlace) { expectCaseConversionInPlace(); }

TEST(ComponentHealthStatusConstruct, CaseConversionUnderATurkishLocale) {
  tarntest::CtypeLocale turkish("tr_TR.UTF-8");
  TARN_REQUIRE_LOCALE(turkish);
  expectCaseConversionInPlace();
  // The constructor converts case as well, so parsing is checked under the same locale.
  IdBuffer id("IO3/P1/I0");
  EXPECT_EQ(locationIdOf(ComponentHealthStatus(id.bytes)), "IO3/P1/I0");
}

// --- Texts -------------------------------------------------------------------------------------

TEST(ComponentHealthStatusTexts, Statuses) {
  // Texts belong to exact values, not to bit patterns: 0x20 has one, 0x21 has none. 0xF0 is what a
  // proxy nibble keeps of 0xFF, and it has no text either. An unknown value gives an empty string
  // and not null, so the result can be printed directly.
  const struct {
    unsigned value;
    const char* text;
  } cases[] = {
      {0x00, "OK"},
      {0x08, "FRU detected an error"},
      {0x10, "Partial"},
      {0x20, "Suspect"},
      {0x30, "Partially suspect"},
      {0x40, "Maintenance action required"},
      {0x50, "Partial failure"},
      {0x80, "Out of service"},
      {0xC0, "Faulty"},
      {0xFF, "Permanently retired from service"},
      {0x21, ""},
      {0x01, ""},
      {0xF0, ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(ComponentHealthStatus::chsStatusString(static_cast<ChsStatus_t>(c.value)), c.text)
        << c.value;
}

TEST(ComponentHealthStatusTexts, Initiators) {
  // The known values lie in three groups: 0, 101 to 104 and 201 to 210. The last three rows probe
  // just outside them.
  const struct {
    unsigned value;
    const char* text;
  } cases[] = {
      {0, "Unknown"},
      {101, "Depot"},
      {102, "Field Engineer"},
      {103, "Technical support (CTE/PTS)"},
      {104, "Customer"},
      {201, "System Management Software (TARN)"},
      {202, "Marlin"},
      {203, "POST"},
      {204, "QBF"},
      {205, "QBF diagnostics"},
      {206, "Kernel"},
      {207, "Driver"},
      {208, "Velmar Validation Test Suite (QVT)"},
      {209, "Automated Fault Response (AFR)"},
      {210, "Capacity On Demand (COD)"},
      {1, ""},
      {105, ""},
      {211, ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(ComponentHealthStatus::chsInitiatorString(static_cast<ChsInitiator_t>(c.value)),
                 c.text)
        << c.value;
}

TEST(ComponentHealthStatusTexts, EventsAndPostResults) {
  // The codes run from 0 to 6 and resume at 254, so 7 and 253 test both edges of the gap.
  const struct {
    unsigned value;
    const char* text;
  } events[] = {
      {0, "None"},
      {1, "Hardware-detected error"},
      {2, "Software-detected error"},
      {3, "Diagnostic-detected error"},
      {4, "Threshold error"},
      {5, "Enable configuration event"},
      {6, "Disable configuration event"},
      {254, "Field Engineer-supplied status"},
      {255, "Scrap"},
      {7, ""},
      {253, ""},
  };
  for (const auto& c : events)
    EXPECT_STREQ(
        ComponentHealthStatus::chsMajorEventCodeString(static_cast<ChsMajorEventCode_t>(c.value)),
        c.text)
        << c.value;
  // 0 has an empty text just like the unknown 5, so the text alone does not tell the two apart.
  const struct {
    unsigned value;
    const char* text;
  } posts[] = {
      {0, ""},
      {1, "POST failed one FRU"},
      {2, "POST failed with multiple FRUs"},
      {3, "POST failed with no FRU"},
      {4, "POST failed with an undiagnosable error"},
      {5, ""},
  };
  for (const auto& c : posts)
    EXPECT_STREQ(ComponentHealthStatus::chsPostResultString(static_cast<ChsPostResult_t>(c.value)),
                 c.text)
        << c.value;
}

TEST(ComponentHealthStatusTexts, FaultClasses) {
  // The class names a kind of part and leaves out its position: ABUS1 gives "fault.board.cp.abus".
  // The slot picks sb or io, and also proc or port for P1. A logical DIMM shares the class of its
  // DIMM. The digit in cdcdimm0 is part of the class name.
  const struct {
    const char* id;
    const char* faultClass;
  } cases[] = {
      {"SB3", "fault.board.sb"},
      {"IO3", "fault.board.io"},
      {"SB3/P1", "fault.board.sb.proc"},
      {"IO3/P1", "fault.board.io.port"},
      {"SB3/P1/E0", "fault.board.sb.proc_ecache"},
      {"IO3/P1/E0", "fault.board.io.proc_ecache"},
      {"SB3/P1/B0/D2", "fault.board.sb.proc_memory"},
      {"SB3/P1/B0/D2/L1", "fault.board.sb.proc_memory"},
      {"IO3/P1/I1", "fault.board.io.port.iobus"},
      {"EX4", "fault.board.ex"},
      {"EX4/CDCDIMM0", "fault.board.ex.cdcdimm0"},
      {"EX4/ABUS0", "fault.board.ex.abus"},
      {"EX4/DBUS0", "fault.board.ex.dbus"},
      {"EX4/RBUS0", "fault.board.ex.rbus"},
      {"CS0", "fault.board.cs.l2l3"},
      {"CP0", "fault.board.cp"},
      {"ABUS1", "fault.board.cp.abus"},
      {"DBUS1", "fault.board.cp.dbus"},
      {"RBUS1", "fault.board.cp.rbus"},
      {"SC1", "fault.board.sc"},
      {"SCPER1", "fault.board.scper"},
      {"FT7", "fault.board.ft"},
      {"PS5", "fault.board.ps"},
  };
  for (const auto& c : cases) {
    IdBuffer id(c.id);
    std::string faultClass;
    ComponentHealthStatus(id.bytes).getFaultClassString(faultClass);
    EXPECT_EQ(faultClass, c.faultClass) << c.id;
  }
  // The capture begins after the loop, so the message can only come from the object without a type
  // below.
  tarntest::LogCapture log;
  std::string faultClass;
  ComponentHealthStatus().getFaultClassString(faultClass);
  EXPECT_EQ(faultClass, "fault.board.unknown");
  EXPECT_TRUE(log.contains("getFaultClassString unknown componentType"));
}

TEST(ComponentHealthStatusTexts, DebugMessagesGoToStandardOutputInTestMode) {
  IdBuffer id("SB3");
  ComponentHealthStatus chs(id.bytes);
  testing::internal::CaptureStdout();
  // Test mode is still off, so this message must be missing from the captured output.
  chs.chsDebugMsg("quiet %d\n", 1);
  // This call switches test mode on for the messages that follow; its place between the first two
  // messages is what the test depends on.
  EXPECT_EQ(chs.chsTest(), 0);
  chs.chsDebugMsg("loud %s\n", "SB3");
  // A message is cut to 511 characters, so the last 89 of these 600 are lost without an error.
  const std::string longText(600, 'x');
  chs.chsDebugMsg("%s", longText.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "loud SB3\n" + std::string(511, 'x'));

  tarntest::LogCapture log;
  // Test mode adds standard output and does not replace the log: the message must reach the log
  // while the mode is still on.
  chs.chsDebugMsg("logged %s\n", "too");
  EXPECT_TRUE(log.contains("logged too\n"));
}

// --- Where a component sits, and the scan ------------------------------------------------------

TEST(ComponentHealthStatusBoards, SysBoardAndReadTimeout) {
  // IO3/P1/B0/D2 counts as being on a system board because its canonical ID is SB3/P1/B0/D2. The
  // timeout is 300 for boards, their ports, caches and DIMMs, expanders and the CDCDIMM, and 0 for
  // the rest, so IO3/P1/I0 gets 0 although its port gets 300.
  const struct {
    const char* id;
    bool onSysBoard;
    unsigned timeout;
  } cases[] = {
      {"SB3", true, 300},          {"SB3/P1", true, 300},       {"SB3/P1/E0", true, 300},
      {"IO3", false, 300},         {"IO3/P1", false, 300},      {"IO3/P1/E0", false, 300},
      {"SB3/P1/B0/D2", true, 300}, {"IO3/P1/B0/D2", true, 300}, {"SB3/P1/B0/D2/L1", true, 300},
      {"IO3/P1/I0", false, 0},     {"EX4", false, 300},         {"EX4/CDCDIMM0", false, 300},
      {"EX4/ABUS0", false, 0},     {"CP0", false, 0},           {"ABUS0", false, 0},
      {"CS1", false, 0},           {"SC0", false, 0},           {"SCPER0", false, 0},
      {"FT0", false, 0},           {"PS1", false, 0},
  };
  for (const auto& c : cases) {
    IdBuffer id(c.id);
    ComponentHealthStatus chs(id.bytes);
    EXPECT_EQ(chs.isOnASysBoard(), c.onSysBoard) << c.id;
    EXPECT_EQ(chs.getFruReadTimeoutValue(), c.timeout) << c.id;
  }
}

// What recordLocation has seen, and where it should ask for a stop. With the default stopResult of
// 0 the scan runs to its end.
struct ScanRecord {
  std::vector<std::string> ids;
  std::string stopAt;
  int stopResult = 0;
};

int recordLocation(char* locationId, void* a, void* b, void* c, void* d) {
  auto* record = static_cast<ScanRecord*>(a);
  // The four caller arguments must arrive in their original order. a has to be the record for the
  // cast to hold; b and d are then checked against addresses inside it, and c against the null
  // that scan() passes.
  EXPECT_EQ(b, &record->ids);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(d, &record->stopAt);
  record->ids.push_back(locationId);
  // The location is recorded before the stop is decided, so the list includes the one that ended
  // the scan.
  return record->stopAt == locationId ? record->stopResult : 0;
}

int scan(ScanRecord& record) {
  return ComponentHealthStatus::scanForAllComponents(&record, &record.ids, nullptr, &record.stopAt,
                                                     recordLocation);
}

TEST(ComponentHealthStatusScan, EveryLocationInOrder) {
  ScanRecord record;
  EXPECT_EQ(scan(record), 0);
  EXPECT_EQ(record.ids.size(), kPlatformLocations);
  EXPECT_EQ(record.ids, platformLocations());
}

// A non-zero result stops the scan where it is examined, and is its result.
TEST(ComponentHealthStatusScan, StopRule) {
  const std::vector<std::string> ids = platformLocations();
  const struct {
    const char* id;
    bool stops;
  } spotChecks[] = {{"SB0", true},        {"EX0", false},       {"EX0/CDCDIMM0", true},
                    {"EX3/ABUS1", false}, {"EX3/DBUS0", false}, {"EX3/RBUS0", true},
                    {"ABUS0", false},     {"DBUS1", false},     {"RBUS1", true},
                    {"SC1", false},       {"SCPER1", true},     {"PS5", true}};
  // The loop below takes its expected results from examinedByScan, so that helper is first checked
  // against answers written out by hand.
  for (const auto& c : spotChecks) EXPECT_EQ(examinedByScan(c.id), c.stops) << c.id;

  // Every location past the slot-0 boards, and the first few of those.
  for (size_t at = 0; at < ids.size(); at = at < 8 ? at + 1 : (at < 1962 ? 1962 : at + 1)) {
    // The index runs from 0 to 8 and then jumps to 1962, the entry for IO0, since 18 slot-0 boards
    // of 109 locations come before it. That makes 9 + 550 = 559 full or partial scans instead of
    // 2512.
    SCOPED_TRACE(ids[at]);
    ScanRecord record;
    record.stopAt = ids[at];
    // Any non-zero number would do; 7 differs from the 0 of a complete scan and from the -1 of a
    // missing callback.
    record.stopResult = 7;
    const int result = scan(record);
    if (examinedByScan(ids[at])) {
      EXPECT_EQ(result, 7);
      // The scan must end right at the stopping location: index 3 leaves 4 recorded entries.
      EXPECT_EQ(record.ids.size(), at + 1);
    } else {
      EXPECT_EQ(result, 0);
      // An ignored result changes nothing: the scan goes on through all remaining locations and
      // reports 0, so a callback cannot signal a failure from such a location.
      EXPECT_EQ(record.ids.size(), ids.size());
    }
  }
}

TEST(ComponentHealthStatusScan, WithoutCallback) {
  // A missing callback is refused with -1 and not treated as an empty scan, which would give 0.
  EXPECT_EQ(
      ComponentHealthStatus::scanForAllComponents(nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

// --- The matching TARNComponent ------------------------------------------------------------------

TEST(ComponentHealthStatusComponent, ExamplesOfTheFruThatHoldsTheStatus) {
  // A proxy takes the component of its parent: SB3/P1 gives the same values as SB3, and CP1 and
  // RBUS1 give number 0 because their parent is CP0. A logical DIMM gives its DIMM. 255 marks an
  // index that is not used; a DIMM fills them with port, bank and DIMM number, so SB3/P1/B0/D2
  // gives 1, 0, 2.
  const struct {
    const char* id;
    tarn::TARNComponentLocation_t location;
    tarn::TARNComponentType_t type;
    int number;
    uint8_t index1, index2, index3;
  } cases[] = {
      {"SB3", tarn::LOC_SB, tarn::TYPE_NONE, 3, 255, 255, 255},
      {"SB3/P1", tarn::LOC_SB, tarn::TYPE_NONE, 3, 255, 255, 255},
      {"SB3/P1/E1", tarn::LOC_SB, tarn::TYPE_ECACHE, 3, 1, 1, 255},
      {"SB3/P1/B0/D2", tarn::LOC_SB, tarn::TYPE_DIMM, 3, 1, 0, 2},
      {"SB3/P1/B0/D2/L1", tarn::LOC_SB, tarn::TYPE_DIMM, 3, 1, 0, 2},
      {"IO2/P3/I1", tarn::LOC_IO, tarn::TYPE_NONE, 2, 255, 255, 255},
      {"EX4/CDCDIMM0", tarn::LOC_EX, tarn::TYPE_CDCDIMM, 4, 255, 255, 0},
      {"EX4/DBUS1", tarn::LOC_EX, tarn::TYPE_NONE, 4, 255, 255, 255},
      {"CP1", tarn::LOC_CP, tarn::TYPE_NONE, 0, 255, 255, 255},
      {"RBUS1", tarn::LOC_CP, tarn::TYPE_NONE, 0, 255, 255, 255},
      {"CS1", tarn::LOC_CS, tarn::TYPE_NONE, 1, 255, 255, 255},
      {"SCPER1", tarn::LOC_SCPER, tarn::TYPE_NONE, 1, 255, 255, 255},
      {"PS5", tarn::LOC_PS, tarn::TYPE_NONE, 5, 255, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    IdBuffer id(c.id);
    TARNComponent component;
    ASSERT_EQ(ComponentHealthStatus(id.bytes).toTARNComponent(component), 0);
    EXPECT_EQ(component.location, c.location);
    EXPECT_EQ(component.type, c.type);
    EXPECT_EQ(component.number, c.number);
    EXPECT_EQ(component.index1, c.index1);
    EXPECT_EQ(component.index2, c.index2);
    EXPECT_EQ(component.index3, c.index3);
  }
  TARNComponent component;
  // An object without a type cannot be converted and reports this through its result code, not
  // through an exception.
  EXPECT_EQ(ComponentHealthStatus().toTARNComponent(component), INVALID_COMP_TYPE);
}

// The conversion agrees with parsing the holder's location ID as a component name.
TEST(ComponentHealthStatusComponent, AgreesWithTheComponentNameOfEveryLocation) {
  for (const std::string& text : platformLocations()) {
    SCOPED_TRACE(text);
    IdBuffer id(text.c_str());
    const ComponentHealthStatus chs(id.bytes);
    // For a proxy this is the parent's ID, for the others their own, so one call serves every
    // location.
    char holder[CHS_LOCATION_SIZE];
    ASSERT_EQ(chs.getProxyParentLocationId(holder), 0);
    TARNComponent expected, converted;
    // The result is compared and not required to be 0. If initComponent refuses a name, the
    // conversion must refuse it with the same code and leave the same field values behind.
    const int expectedResult = expected.initComponent(holder);
    EXPECT_EQ(chs.toTARNComponent(converted), expectedResult);
    EXPECT_EQ(converted.location, expected.location);
    EXPECT_EQ(converted.type, expected.type);
    EXPECT_EQ(converted.number, expected.number);
    EXPECT_EQ(converted.index1, expected.index1);
    EXPECT_EQ(converted.index2, expected.index2);
    EXPECT_EQ(converted.index3, expected.index3);
  }
}

}  // namespace
