/*
 * Translates between location ID texts and the numbers and component type they stand for. Writing
 * walks a form piece by piece, while reading works on a lower-case copy that parseLocationId hands
 * to parseLower, which picks a parser by prefix. Those parsers advance one cursor through the text
 * with readNumber, store each number as it is read, and stop at the first failure with code 5 and
 * a translated message. Because storing is immediate, a failed parse can leave the caller's
 * numbers and type partly changed. Numbers that a text does not mention keep what the caller put
 * there.
 */
#include "ChsLocation.h"

#include <ctype.h>
#include <errno.h>
#include <libintl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarn/ChassisShape.h"

namespace tarn::chs {

using LocationNumbers = ComponentHealthStatus::LocationNumbers;

// writeLocation doesn't call this for Number::none, so the 255 never appears in a text it writes.
unsigned numberOf(Number number, const ComponentHealthStatus::LocationNumbers& numbers) {
  switch (number) {
    case Number::none:
      return 255;
    case Number::zero:
      return 0;
    case Number::board:
      return numbers.board;
    case Number::slot:
      return numbers.slot;
    case Number::port:
      return numbers.port;
    case Number::bank:
      return numbers.bank;
    case Number::dimm:
      return numbers.dimm;
    case Number::logicalDimm:
      return numbers.logicalDimm;
  }
  // Reached only by a value outside the enumerators, which then reads like none.
  return 255;
}

// size must be at least 1, since the terminator is written before any check. A form ends at its
// first null text or after kMaxPieces pieces.
void writeLocation(char* out, size_t size, const Form& form,
                   const ComponentHealthStatus::LocationNumbers& numbers) {
  size_t used = 0;
  out[0] = '\0';
  for (const Piece& piece : form) {
    // snprintf returns the length it wanted, not what fitted, so used can pass size. With size 8
    // and used 6, the piece "/p12" stores one character and makes used 10. This test then stops
    // the loop before size - used could wrap around.
    if (piece.text == nullptr || used + 1 >= size) break;
    const int n = piece.number == Number::none
                      ? snprintf(out + used, size - used, "%s", piece.text)
                      : snprintf(out + used, size - used, "%s%u", piece.text,
                                 numberOf(piece.number, numbers));
    if (n < 0) break;
    used += static_cast<size_t>(n);
  }
}

namespace {

constexpr const ChassisShape& kShape = kChassisShape;

constexpr unsigned kLogicalDimmReadLimit = 3;

// Texts of this library come from the caller's current text domain.
char* text(const char* msgid) { return gettext(msgid); }

// Needs a non-null errorMessage, which the public entry points check first. The message is
// gettext's own string, so the caller must not free it.
int fail(char** errorMessage, const char* message) {
  *errorMessage = text(message);
  return 5;
}

// The cursor is both start and end: it moves past the digits, even when the number is too large,
// and stays put when no valid number begins there.
int readNumber(char*& at, unsigned maximum, unsigned& value, char** errorMessage) {
  return parseNumber(at, maximum, value, &at, errorMessage);
}

bool startsWith(const char* s, const char* prefix) {
  return strncmp(s, prefix, strlen(prefix)) == 0;
}

// A bus letter: a, d or r, for the address, data and response buses.
bool busType(char letter, ChsComponentType_t abus, ChsComponentType_t dbus, ChsComponentType_t rbus,
             ChsComponentType_t& type) {
  // An unknown letter leaves type as it was.
  switch (letter) {
    case 'a':
      type = abus;
      return true;
    case 'd':
      type = dbus;
      return true;
    case 'r':
      type = rbus;
      return true;
    default:
      return false;
  }
}

// Accepts any letter, so "xbus0" gets this far and is then refused by busType. An empty text fails
// the first test, and at + 1 is not read.
bool isBus(const char* at) {
  return isalpha(static_cast<unsigned char>(at[0])) && startsWith(at + 1, "bus");
}

// "sb" or "io", then the board and what lies on it.
int parseBoardSide(char* at, bool io, LocationNumbers& n, ChsComponentType_t& type,
                   char** errorMessage) {
  // The slot comes from the prefix alone: "sb" gives 0 and "io" gives 1.
  n.slot = io ? 1 : 0;
  if (int rc = readNumber(at, lastOf(kShape.boards), n.board, errorMessage)) return rc;
  // type is raised at each level, so a text that ends here names the deepest unit read. For
  // example, "sb3/p2/b1/d0" within the shape's limits gives board 3, slot 0, port 2, bank 1, dimm
  // 0 and CHS_DIMM.
  type = CHS_BOARD;
  if (*at == '\0') return 0;
  if (*at != '/') return fail(errorMessage, "\"/\" expected after board number");
  // Reading at[1] stays in bounds because at[0] is known to be '/', so at worst this is the
  // terminator.
  if (at[1] != 'p') return fail(errorMessage, "\"/p\" expected after board number");
  at += 2;
  if (int rc = readNumber(at, lastOf(kShape.portsPerBoard), n.port, errorMessage)) return rc;
  type = CHS_PROC;
  if (*at == '\0') return 0;
  if (*at != '/') return fail(errorMessage, "\"/\" expected after port number");
  const char what = at[1];
  // If the text ended right after the '/', the cursor is now past the terminator, but the default
  // case fails without reading it.
  at += 2;
  switch (what) {
    case 'e':
      // The cache number shares the bank field, as does the I/O bus number below; type tells them
      // apart.
      if (int rc = readNumber(at, lastOf(kShape.banksPerPort), n.bank, errorMessage)) return rc;
      if (*at != '\0') return fail(errorMessage, "No characters allowed after ECACHE number");
      type = CHS_ECACHE;
      return 0;
    case 'i':
      if (!io) return fail(errorMessage, "I/O bus is only allowed for slot 1 boards");
      if (int rc = readNumber(at, lastOf(kShape.banksPerPort), n.bank, errorMessage)) return rc;
      if (*at != '\0') return fail(errorMessage, "No characters allowed after I/O bus number");
      type = CHS_IO_BUS;
      return 0;
    case 'b':
      break;
    default:
      return fail(errorMessage, "\"/b\" or \"/e\" expected after port number");
  }
  // A bank is no location by itself: "sb3/p2/b1" fails below for want of a "/d" part.
  if (int rc = readNumber(at, lastOf(kShape.banksPerPort), n.bank, errorMessage)) return rc;
  if (*at != '/') return fail(errorMessage, "\"/\" expected after bank number");
  if (at[1] != 'd') return fail(errorMessage, "\"/d\" expected after bank number");
  at += 2;
  if (int rc = readNumber(at, lastOf(kShape.dimmsPerBank), n.dimm, errorMessage)) return rc;
  type = CHS_DIMM;
  if (*at == '\0') return 0;
  if (*at != '/') return fail(errorMessage, "\"/\" expected after DIMM number");
  if (at[1] != 'l') return fail(errorMessage, "\"/l\" expected after DIMM number");
  at += 2;
  // What follows the logical DIMM's number is not looked at, and the number is read up to 3:
  // the value constructor refuses what lies past the shape.
  if (int rc = readNumber(at, kLogicalDimmReadLimit, n.logicalDimm, errorMessage)) return rc;
  type = CHS_LOGICAL_DIMM;
  return 0;
}

int parseExpander(char* at, LocationNumbers& n, ChsComponentType_t& type, char** errorMessage) {
  if (int rc = readNumber(at, lastOf(kShape.boards), n.board, errorMessage)) return rc;
  type = CHS_EXPANDER;
  if (*at == '\0') return 0;
  if (*at != '/') return fail(errorMessage, "No characters allowed after the \"ex\" board number");
  ++at;
  if (isBus(at)) {
    // type is set before the bus number is read. "ex5/abus0" gives board 5, port 0 and
    // CHS_EX_ABUS.
    if (!busType(at[0], CHS_EX_ABUS, CHS_EX_DBUS, CHS_EX_RBUS, type))
      return fail(errorMessage, "Invalid component identifier");
    // Skips the letter and "bus".
    at += 4;
    if (int rc = readNumber(at, lastOf(kShape.busesPerExpander), n.port, errorMessage)) return rc;
    if (*at != '\0') return fail(errorMessage, "No characters allowed after \"bus\" number");
    return 0;
  }
  // Compares the whole remainder, so another digit or trailing characters are refused.
  if (strcmp(at, "cdcdimm0") == 0) {
    type = CHS_EX_CDCDIMM;
    return 0;
  }
  return fail(errorMessage, "Invalid component following the \"ex\" board number");
}

// Units named by a prefix and one number, in the order they are tried.
struct UnitRow {
  const char* prefix;
  // Highest number accepted, itself included.
  unsigned maximum;
  ChsComponentType_t type;
  // Kept untranslated; fail() looks it up when it is needed.
  const char* trailing;  // the message for characters after the number
};

// "scper" must stand before "sc". The first matching prefix decides, so "scper0" taken as "sc"
// would leave "per0", which is not a number.
constexpr UnitRow kUnits[] = {
    {"cs", lastOf(kShape.supportBoards), CHS_CSB,
     "No characters allowed after \"cs\" board number"},
    {"cp", lastOf(kShape.centerplanes), CHS_CP, "No characters allowed after \"cp\" board number"},
    {"scper", lastOf(kShape.systemControllers), CHS_SCPER,
     "No characters allowed after \"scper\" board number"},
    {"sc", lastOf(kShape.systemControllers), CHS_SC,
     "No characters allowed after \"sc\" board number"},
    {"ft", lastOf(kShape.fanTrays), CHS_FAN_TRAY, "No characters allowed after \"ft\" number"},
    {"ps", lastOf(kShape.powerSupplies), CHS_PS, "No characters allowed after \"ps\" number"},
};

int parseLower(char* at, LocationNumbers& n, ChsComponentType_t& type, char** errorMessage) {
  if (startsWith(at, "sb") || startsWith(at, "io"))
    return parseBoardSide(at + 2, startsWith(at, "io"), n, type, errorMessage);
  if (startsWith(at, "ex")) return parseExpander(at + 2, n, type, errorMessage);
  if (isBus(at)) {
    if (!busType(at[0], CHS_CP_ABUS, CHS_CP_DBUS, CHS_CP_RBUS, type))
      return fail(errorMessage, "Invalid component identifier");
    at += 4;
    // A centerplane bus has no board, so its number is kept in the board field: "dbus1" gives
    // board 1 and CHS_CP_DBUS. On an expander the bus number goes to port instead.
    if (int rc = readNumber(at, lastOf(kShape.centerplaneBuses), n.board, errorMessage)) return rc;
    if (*at != '\0') return fail(errorMessage, "No characters allowed after \"bus\" number");
    return 0;
  }
  for (const UnitRow& unit : kUnits) {
    if (!startsWith(at, unit.prefix)) continue;
    at += strlen(unit.prefix);
    if (int rc = readNumber(at, unit.maximum, n.board, errorMessage)) return rc;
    if (*at != '\0') return fail(errorMessage, unit.trailing);
    type = unit.type;
    return 0;
  }
  return fail(errorMessage, "Invalid component identifier");
}

}  // namespace

int parseLocationId(char* locationId, LocationNumbers& numbers, ChsComponentType_t& type,
                    char** errorMessage) {
  // Without a place for the message nothing is parsed, and numbers and type stay untouched.
  if (errorMessage == nullptr) return -1;
  if (locationId == nullptr) {
    *errorMessage = text("Internal error: string pointer NULL");
    return -1;
  }
  // The bounded scan reads no more than CHS_LOCATION_SIZE bytes, even from an unterminated buffer.
  // Refusing a full-length result leaves room for the terminator in the zero-filled copy.
  const size_t length = strnlen(locationId, CHS_LOCATION_SIZE);
  if (length >= CHS_LOCATION_SIZE) return fail(errorMessage, "Location ID string too large");
  char lower[CHS_LOCATION_SIZE] = {};
  memcpy(lower, locationId, length);
  ComponentHealthStatus::toLowerString(lower);
  // Parsing the copy means that a refused text keeps its original letter case.
  if (int rc = parseLower(lower, numbers, type, errorMessage)) return rc;
  // The caller's buffer may be no longer than its text, or read-only with a text already in
  // lower case: only the letters that change are written.
  for (size_t i = 0; i < length; ++i)
    if (locationId[i] != lower[i]) locationId[i] = lower[i];
  return 0;
}

int parseNumber(char* text, unsigned maximum, unsigned& value, char** end, char** errorMessage) {
  // Set before any check, so each failing return leaves this mark, which then also shows in the
  // location number being read.
  value = 0x7FFFFFFF;
  if (errorMessage == nullptr) return -1;
  // The parameter hides the function text() here, hence the qualified call below.
  if (text == nullptr) {
    *errorMessage = chs::text("Internal error: string pointer NULL");
    return -1;
  }
  if (*text == '\0') return fail(errorMessage, "Missing number");
  // strtoull would itself skip blanks and accept a sign, turning "-1" into a huge value, so the
  // first character must be a digit.
  if (!isdigit(static_cast<unsigned char>(text[0])))
    return fail(errorMessage, "Invalid component name");
  // A lone "0" passes, while "00" and "07" do not.
  if (text[0] == '0' && isdigit(static_cast<unsigned char>(text[1])))
    return fail(errorMessage, "Leading zero not allowed in number");
  char* after = nullptr;
  // strtoull does not clear errno on success, so an old ERANGE would look like an overflow.
  errno = 0;
  // Compared before any narrowing, so that 4294967299 is too large rather than 3.
  const unsigned long long parsed = strtoull(text, &after, 10);
  if (end != nullptr) *end = after;
  if (errno == ERANGE || parsed > maximum) return fail(errorMessage, "Number too large");
  value = static_cast<unsigned>(parsed);
  return 0;
}

}  // namespace tarn::chs
