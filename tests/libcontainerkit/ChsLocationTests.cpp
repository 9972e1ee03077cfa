// The location ID grammar of the health status code, through ComponentHealthStatus's parsers.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "TestSupport.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

// A location ID in a writable buffer, marked past its text so that a write there shows.
struct IdBuffer {
  // Marks the whole buffer first, then lays the text and its terminator over the start, so "SB3"
  // leaves bytes 4 to 63 as '#'.
  explicit IdBuffer(const char* text) {
    memset(bytes, kMark, sizeof bytes);
    snprintf(bytes, sizeof bytes, "%s", text);
  }
  static constexpr char kMark = '#';
  char bytes[64];  // room for texts longer than a location ID may be
};

// One text with either its error message or the numbers it must yield. Numbers a row leaves out
// default to 0 and are still compared, so a row such as SB0 also demands that slot, port, bank and
// the DIMM numbers come back as 0.
struct ParseCase {
  const char* text;
  const char* error;  // null: parses
  ChsComponentType_t type = ChsComponentType_t(0);
  unsigned board = 0, slot = 0, port = 0, bank = 0, dimm = 0, logicalDimm = 0;
};

// The slot comes from the prefix: SB gives 0 and IO gives 1, so "IO3/P2/E0" is board 3, slot 1,
// port 2, bank 0. Some columns are shared: an E-cache or I/O bus number is returned in bank, and
// an expander's bus number in port (EX4/ABUS1 is board 4, port 1), while a bare ABUS1 returns its
// number in board.
const ParseCase kParseCases[] = {
    {"sb3/p1/b0/d2", nullptr, CHS_DIMM, 3, 0, 1, 0, 2},
    {"SB3/P1/B0/D2", nullptr, CHS_DIMM, 3, 0, 1, 0, 2},
    {"SB0", nullptr, CHS_BOARD, 0},
    {"IO17", nullptr, CHS_BOARD, 17, 1},
    {"SB03", "Leading zero not allowed in number"},
    {"SB00", "Leading zero not allowed in number"},
    {"SB18", "Number too large"},
    {"SB4294967299", "Number too large"},  // would be 3 once cut to 32 bits
    {"SB99999999999999999", "Number too large"},
    {"SBX", "Invalid component name"},
    {"SB", "Missing number"},
    {"SB3X", "\"/\" expected after board number"},
    {"SB3/X", "\"/p\" expected after board number"},
    {"SB3/P1", nullptr, CHS_PROC, 3, 0, 1},
    {"SB3/P4", "Number too large"},
    {"SB3/P", "Missing number"},
    {"SB3/P1X", "\"/\" expected after port number"},
    {"SB3/P1/X0", "\"/b\" or \"/e\" expected after port number"},
    {"SB3/P1/E1", nullptr, CHS_ECACHE, 3, 0, 1, 1},
    {"IO3/P2/E0", nullptr, CHS_ECACHE, 3, 1, 2, 0},
    {"SB3/P1/E2", "Number too large"},
    {"SB3/P1/E1/", "No characters allowed after ECACHE number"},
    {"SB3/P1/I0", "I/O bus is only allowed for slot 1 boards"},
    {"IO3/P1/I0", nullptr, CHS_IO_BUS, 3, 1, 1, 0},
    {"io3/p3/i1", nullptr, CHS_IO_BUS, 3, 1, 3, 1},
    {"IO3/P1/I1X", "No characters allowed after I/O bus number"},
    {"SB3/P1/B0", "\"/\" expected after bank number"},
    {"SB3/P1/B0X", "\"/\" expected after bank number"},
    {"SB3/P1/B2/D0", "Number too large"},
    {"SB3/P1/B0/X2", "\"/d\" expected after bank number"},
    {"SB3/P1/B0/D4", "Number too large"},
    {"SB3/P1/B0/D2X", "\"/\" expected after DIMM number"},
    {"SB3/P1/B0/D2/X1", "\"/l\" expected after DIMM number"},
    {"SB3/P1/B0/D2/L1", nullptr, CHS_LOGICAL_DIMM, 3, 0, 1, 0, 2, 1},
    {"SB3/P1/B0/D2/L1junk", nullptr, CHS_LOGICAL_DIMM, 3, 0, 1, 0, 2, 1},  // 19 characters
    {"SB3/P1/B0/D2/L1junkk", "Location ID string too large"},              // 20 characters
    {"SB3/P1/B0/D2/L3", nullptr, CHS_LOGICAL_DIMM, 3, 0, 1, 0, 2, 3},      // the limit is later
    {"SB3/P1/B0/D2/L4", "Number too large"},
    {"IO3/P0/B1/D2", nullptr, CHS_DIMM, 3, 1, 0, 1, 2},
    {"EX4", nullptr, CHS_EXPANDER, 4},
    {"EX18", "Number too large"},
    {"EX4X", "No characters allowed after the \"ex\" board number"},
    {"EX4/ABUS1", nullptr, CHS_EX_ABUS, 4, 0, 1},
    {"ex4/dbus0", nullptr, CHS_EX_DBUS, 4, 0, 0},
    {"EX4/RBUS1", nullptr, CHS_EX_RBUS, 4, 0, 1},
    {"EX4/XBUS0", "Invalid component identifier"},
    {"EX4/ABUS2", "Number too large"},
    {"EX4/ABUS1/", "No characters allowed after \"bus\" number"},
    {"EX4/CDCDIMM0", nullptr, CHS_EX_CDCDIMM, 4},
    {"EX4/CDCDIMM1", "Invalid component following the \"ex\" board number"},
    {"EX4/CDCDIMM0X", "Invalid component following the \"ex\" board number"},
    {"EX4/P0", "Invalid component following the \"ex\" board number"},
    {"CS1", nullptr, CHS_CSB, 1},
    {"CS2", "Number too large"},
    {"CS1X", "No characters allowed after \"cs\" board number"},
    {"CP1", nullptr, CHS_CP, 1},
    {"CP2", "Number too large"},
    {"CP0/", "No characters allowed after \"cp\" board number"},
    {"ABUS1", nullptr, CHS_CP_ABUS, 1},
    {"dbus0", nullptr, CHS_CP_DBUS, 0},
    {"RBUS1", nullptr, CHS_CP_RBUS, 1},
    {"XBUS0", "Invalid component identifier"},
    {"ABUS2", "Number too large"},
    {"ABUS1X", "No characters allowed after \"bus\" number"},
    {"SCPER1", nullptr, CHS_SCPER, 1},
    {"SCPER1X", "No characters allowed after \"scper\" board number"},
    {"SC1", nullptr, CHS_SC, 1},
    {"SC2", "Number too large"},
    {"SC1X", "No characters allowed after \"sc\" board number"},
    {"FT7", nullptr, CHS_FAN_TRAY, 7},
    {"FT8", "Number too large"},
    {"FT7X", "No characters allowed after \"ft\" number"},
    {"PS5", nullptr, CHS_PS, 5},
    {"PS6", "Number too large"},
    {"PS5X", "No characters allowed after \"ps\" number"},
    {"/SB3", "Invalid component identifier"},
    {"XY3", "Invalid component identifier"},
    {"", "Invalid component identifier"},
};

// Parses each row in a fresh buffer. It is kept apart from the tests so that the same table can
// run under more than one locale.
void expectEveryForm() {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    IdBuffer id(c.text);
    // No row expects 99, so an output the parser forgot to set shows up on success, and a board
    // number written before a failure shows up in the error branch.
    unsigned board = 99, slot = 99, port = 99, bank = 99, dimm = 99, logicalDimm = 99;
    ChsComponentType_t type = CHS_PS;
    char* error = nullptr;
    const int rc = ComponentHealthStatus::validateAndParseLocationId(
        id.bytes, board, slot, port, bank, dimm, logicalDimm, type, &error);
    // Text that does not parse gives 5 together with a message; nothing else about the outputs is
    // compared, so the row ends here.
    if (c.error != nullptr) {
      EXPECT_EQ(rc, 5);
      ASSERT_NE(error, nullptr);
      EXPECT_STREQ(error, c.error);
      EXPECT_STREQ(id.bytes, c.text);  // the caller's text is left as it was
      EXPECT_EQ(board, 99u);
      continue;
    }
    // A failed ASSERT leaves the whole function, so the rows after this one are not run; the
    // parser's own message is printed to show why.
    ASSERT_EQ(rc, 0) << (error ? error : "");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(board, c.board);
    EXPECT_EQ(slot, c.slot);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(bank, c.bank);
    EXPECT_EQ(dimm, c.dimm);
    EXPECT_EQ(logicalDimm, c.logicalDimm);
    // A successful parse folds the caller's buffer to lower case in place, so "IO17" must read
    // "io17" afterwards. The expected text is folded by ASCII arithmetic because tolower would
    // follow the locale under test.
    std::string lower = c.text;
    for (char& ch : lower)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    EXPECT_STREQ(id.bytes, lower.c_str());
    // Starts just past the terminator: folding in place must not touch anything beyond the text.
    for (size_t i = strlen(id.bytes) + 1; i < sizeof id.bytes; ++i)
      EXPECT_EQ(id.bytes[i], IdBuffer::kMark) << i;
  }
}

TEST(ComponentHealthStatusParse, EveryForm) { expectEveryForm(); }

// Letters are matched as ASCII, whatever the program's locale says of 'I' (IO3, ABUS1, ...).
TEST(ComponentHealthStatusParse, EveryFormUnderATurkishLocale) {
  // Turkish pairs 'I' with a dotless small letter, so matching by locale would break rows such as
  // IO17 and EX4/CDCDIMM0.
  tarntest::CtypeLocale turkish("tr_TR.UTF-8");
  TARN_REQUIRE_LOCALE(turkish);
  expectEveryForm();
}

// Null pointers from the caller give -1, as distinct from the 5 for text that does not parse.
// Without a place for the message even the valid "SB3" is refused.
TEST(ComponentHealthStatusParse, NowhereToPutTheReason) {
  IdBuffer id("SB3");
  // One variable can serve for all six numbers because neither location parse here is expected to
  // succeed.
  unsigned n;
  ChsComponentType_t type;
  EXPECT_EQ(
      ComponentHealthStatus::validateAndParseLocationId(id.bytes, n, n, n, n, n, n, type, nullptr),
      -1);
  char* error = nullptr;
  EXPECT_EQ(
      ComponentHealthStatus::validateAndParseLocationId(nullptr, n, n, n, n, n, n, type, &error),
      -1);
  EXPECT_STREQ(error, "Internal error: string pointer NULL");
  // Null text makes parseNumber set the value to 0x7FFFFFFF, unlike a failed location parse, which
  // leaves the board number as it was.
  EXPECT_EQ(ComponentHealthStatus::parseNumber(nullptr, 3, n, nullptr, &error), -1);
  EXPECT_EQ(n, 0x7FFFFFFFu);
}

// An unterminated buffer is measured only as far as a location ID may reach.
TEST(ComponentHealthStatusParse, UnterminatedBufferIsTooLarge) {
  // The array is full and has no terminator, so an unbounded strlen would read past its end.
  char id[CHS_LOCATION_SIZE];
  memset(id, 'S', sizeof id);
  unsigned n;
  ChsComponentType_t type;
  char* error = nullptr;
  EXPECT_EQ(ComponentHealthStatus::validateAndParseLocationId(id, n, n, n, n, n, n, type, &error),
            5);
  EXPECT_STREQ(error, "Location ID string too large");
}

// The number ends at the first character that is not a digit, and end points there inside the
// caller's text. The second argument is a limit on the value: 12 passes under 17 and is too large
// under 11.
TEST(ComponentHealthStatusParse, NumberLeavesWhatFollows) {
  char text[] = "12/P3";
  unsigned value = 0;
  char* end = nullptr;
  char* error = nullptr;
  ASSERT_EQ(ComponentHealthStatus::parseNumber(text, 17, value, &end, &error), 0);
  EXPECT_EQ(value, 12u);
  EXPECT_STREQ(end, "/P3");
  EXPECT_EQ(ComponentHealthStatus::parseNumber(text, 11, value, &end, &error), 5);
  EXPECT_STREQ(error, "Number too large");
}

}  // namespace
