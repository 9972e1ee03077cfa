/*
 * Identifies a chassis component by a handful of numbers and keeps its health status and event
 * history in the FRU that holds its records. Constant tables drive the first half: they bound the
 * numbers, build the location ID, name the fault class and map the component to the FRU to open.
 * Status and history calls then share one path: holder() finds whose records are meant,
 * openHolder() opens that FRU's node, and the work runs inside a ContainerChange for writers or a
 * Section for readers that need a consistent view. A component whose proxy_ flag is set has no
 * status record of its own, so its calls branch to the parent's records. Successful reads and
 * committed writes feed a status cache that rawStatus() consults first and an erase drops.
 */
#include "tarn/ComponentHealthStatus.h"

#include <ctype.h>
#include <libintl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <stdexcept>

#include "ChsLocation.h"
#include "tarn/ContainerChange.h"
#include "framework/Log.h"
#include "tarn/AsciiCase.h"
#include "tarn/ChassisShape.h"
#include "tarn/Clock.h"
#include "tarn/FRUContainerNode.h"

using tarn::chs::Form;
using tarn::chs::Number;

namespace {

// Texts of this library come from the caller's current text domain.
char* text(const char* msgid) { return gettext(msgid); }

// Wildcard for the slot column of the tables. The lookups test for it before casting the column to
// unsigned, because -1 cast that way would be a huge slot number that matches nothing.
constexpr int kAnySlot = -1;

// The location ID form and the fault class of each component type.
struct TypeRow {
  ChsComponentType_t type;
  // Slot this row is for, or kAnySlot when the type alone decides.
  int slot;
  // Pairs of literal text and the number printed after it, in the order they appear in the
  // location ID.
  Form form;
  const char* faultClass;
};

// A type that exists on both kinds of board has one row for slot 0 (SB) and one for slot 1 (IO),
// so with any other slot it finds no row and counts as unknown. Types without a board of their own
// reuse the board number: for CHS_CP_ABUS it is the bus number, so board 1 gives ABUS1. A
// processor with board 3, slot 1, port 0 takes the second CHS_PROC row and becomes IO3/P0.
constexpr TypeRow kTypes[] = {
    {CHS_BOARD, 0, {{"SB", Number::board}}, "fault.board.sb"},
    {CHS_BOARD, 1, {{"IO", Number::board}}, "fault.board.io"},
    {CHS_PROC, 0, {{"SB", Number::board}, {"/P", Number::port}}, "fault.board.sb.proc"},
    {CHS_PROC, 1, {{"IO", Number::board}, {"/P", Number::port}}, "fault.board.io.port"},
    {CHS_ECACHE,
     0,
     {{"SB", Number::board}, {"/P", Number::port}, {"/E", Number::bank}},
     "fault.board.sb.proc_ecache"},
    {CHS_ECACHE,
     1,
     {{"IO", Number::board}, {"/P", Number::port}, {"/E", Number::bank}},
     "fault.board.io.proc_ecache"},
    {CHS_IO_BUS,
     kAnySlot,
     {{"IO", Number::board}, {"/P", Number::port}, {"/I", Number::bank}},
     "fault.board.io.port.iobus"},
    {CHS_DIMM,
     kAnySlot,
     {{"SB", Number::board}, {"/P", Number::port}, {"/B", Number::bank}, {"/D", Number::dimm}},
     "fault.board.sb.proc_memory"},
    {CHS_LOGICAL_DIMM,
     kAnySlot,
     {{"SB", Number::board},
      {"/P", Number::port},
      {"/B", Number::bank},
      {"/D", Number::dimm},
      {"/L", Number::logicalDimm}},
     "fault.board.sb.proc_memory"},
    {CHS_EXPANDER, kAnySlot, {{"EX", Number::board}}, "fault.board.ex"},
    {CHS_EX_CDCDIMM,
     kAnySlot,
     {{"EX", Number::board}, {"/CDCDIMM0", Number::none}},
     "fault.board.ex.cdcdimm0"},
    {CHS_EX_ABUS,
     kAnySlot,
     {{"EX", Number::board}, {"/ABUS", Number::port}},
     "fault.board.ex.abus"},
    {CHS_EX_DBUS,
     kAnySlot,
     {{"EX", Number::board}, {"/DBUS", Number::port}},
     "fault.board.ex.dbus"},
    {CHS_EX_RBUS,
     kAnySlot,
     {{"EX", Number::board}, {"/RBUS", Number::port}},
     "fault.board.ex.rbus"},
    {CHS_CSB, kAnySlot, {{"CS", Number::board}}, "fault.board.cs.l2l3"},
    {CHS_CP, kAnySlot, {{"CP", Number::board}}, "fault.board.cp"},
    {CHS_CP_ABUS, kAnySlot, {{"ABUS", Number::board}}, "fault.board.cp.abus"},
    {CHS_CP_DBUS, kAnySlot, {{"DBUS", Number::board}}, "fault.board.cp.dbus"},
    {CHS_CP_RBUS, kAnySlot, {{"RBUS", Number::board}}, "fault.board.cp.rbus"},
    {CHS_SC, kAnySlot, {{"SC", Number::board}}, "fault.board.sc"},
    {CHS_SCPER, kAnySlot, {{"SCPER", Number::board}}, "fault.board.scper"},
    {CHS_FAN_TRAY, kAnySlot, {{"FT", Number::board}}, "fault.board.ft"},
    {CHS_PS, kAnySlot, {{"PS", Number::board}}, "fault.board.ps"},
};

// Returns the first row that fits, or null for an unknown type and slot pair. The pointer leads
// into a constant table, so callers may keep it and never free it.
const TypeRow* findType(ChsComponentType_t type, unsigned slot) {
  for (const TypeRow& row : kTypes)
    if (row.type == type && (row.slot == kAnySlot || static_cast<unsigned>(row.slot) == slot))
      return &row;
  return nullptr;
}

// The checks of the value constructor, in the order they are made; type 0 applies to every type.
struct LimitRow {
  // Type the check is for; kEveryType makes it a check on all of them.
  ChsComponentType_t type;
  Number number;
  // Both bounds are inclusive, so equal bounds demand one exact value.
  unsigned minimum;
  unsigned maximum;
  // Becomes the text of the exception thrown when this check fails.
  const char* message;
};

// Zero doubles as the type of a default-constructed object, so a real component type must not have
// this value, or its limit rows would be applied to all types.
constexpr ChsComponentType_t kEveryType = ChsComponentType_t(0);

// The limits below and the scan loops further down take their counts from this one shape, which
// keeps the IDs that are scanned in step with the numbers the constructor accepts.
constexpr const tarn::ChassisShape& kShape = tarn::kChassisShape;
using tarn::chs::lastOf;

// All rows that apply to a type are checked, not just the first, so a specific row narrows a
// general one: an I/O bus with slot 0 passes the general slot row and then fails the row that
// demands 1. When several numbers are bad, the earliest row decides the message. DIMM and logical
// DIMM numbers are checked for the memory types alone; for other types they are stored as given.
constexpr LimitRow kLimits[] = {
    {kEveryType, Number::board, 0, lastOf(kShape.boards), "board value out of range"},
    {kEveryType, Number::slot, 0, lastOf(kShape.slots), "slot value out of range"},
    {CHS_CSB, Number::board, 0, lastOf(kShape.supportBoards), "board value out of range"},
    {kEveryType, Number::port, 0, lastOf(kShape.portsPerBoard), "port value out of range"},
    {kEveryType, Number::bank, 0, lastOf(kShape.banksPerPort), "bank value out of range"},
    {CHS_CP_ABUS, Number::board, 0, lastOf(kShape.centerplaneBuses), "bus value out of range"},
    {CHS_CP_DBUS, Number::board, 0, lastOf(kShape.centerplaneBuses), "bus value out of range"},
    {CHS_CP_RBUS, Number::board, 0, lastOf(kShape.centerplaneBuses), "bus value out of range"},
    {CHS_PS, Number::board, 0, lastOf(kShape.powerSupplies), "ps value out of range"},
    {CHS_SCPER, Number::board, 0, lastOf(kShape.systemControllers), "sc/scper value out of range"},
    {CHS_SC, Number::board, 0, lastOf(kShape.systemControllers), "sc/scper value out of range"},
    {CHS_EX_ABUS, Number::port, 0, lastOf(kShape.busesPerExpander), "ex bus value out of range"},
    {CHS_EX_DBUS, Number::port, 0, lastOf(kShape.busesPerExpander), "ex bus value out of range"},
    {CHS_EX_RBUS, Number::port, 0, lastOf(kShape.busesPerExpander), "ex bus value out of range"},
    {CHS_FAN_TRAY, Number::board, 0, lastOf(kShape.fanTrays), "ft value out of range"},
    {CHS_CP, Number::board, 0, lastOf(kShape.centerplanes), "cp value out of range"},
    {CHS_IO_BUS, Number::slot, 1, 1, "I/O bus must be slot 1"},
    {CHS_LOGICAL_DIMM, Number::logicalDimm, 0, lastOf(kShape.logicalDimmsPerDimm),
     "Logical DIMM value out of range"},
    {CHS_LOGICAL_DIMM, Number::dimm, 0, lastOf(kShape.dimmsPerBank), "DIMM value out of range"},
    {CHS_DIMM, Number::dimm, 0, lastOf(kShape.dimmsPerBank), "DIMM value out of range"},
};

// The TARNComponent of the FRU that holds a type's status; proxies name their parent's.
struct TarnRow {
  ChsComponentType_t type;
  int slot;
  tarn::TARNComponentLocation_t location;
  tarn::TARNComponentType_t tarnType;
  // Which of the component's numbers selects the FRU among those at the location.
  Number number;
  // Positions inside the FRU; rows that describe a whole FRU leave them at none.
  Number index1 = Number::none, index2 = Number::none, index3 = Number::none;
};

// Several types can lead to one FRU. A logical DIMM drops its last number and lands on its
// physical DIMM: SB2/P1/B0/D3/L1 gives LOC_SB number 2 with indexes 1, 0 and 3. The centerplane
// buses use zero rather than their board number, since that number says which bus is meant, not
// which centerplane.
constexpr TarnRow kTarn[] = {
    {CHS_BOARD, 0, tarn::LOC_SB, tarn::TYPE_NONE, Number::board},
    {CHS_BOARD, 1, tarn::LOC_IO, tarn::TYPE_NONE, Number::board},
    {CHS_PROC, 0, tarn::LOC_SB, tarn::TYPE_NONE, Number::board},
    {CHS_PROC, 1, tarn::LOC_IO, tarn::TYPE_NONE, Number::board},
    {CHS_ECACHE, 0, tarn::LOC_SB, tarn::TYPE_ECACHE, Number::board, Number::port, Number::bank},
    {CHS_ECACHE, 1, tarn::LOC_IO, tarn::TYPE_ECACHE, Number::board, Number::port, Number::bank},
    {CHS_IO_BUS, kAnySlot, tarn::LOC_IO, tarn::TYPE_NONE, Number::board},
    {CHS_DIMM, kAnySlot, tarn::LOC_SB, tarn::TYPE_DIMM, Number::board, Number::port, Number::bank,
     Number::dimm},
    {CHS_LOGICAL_DIMM, kAnySlot, tarn::LOC_SB, tarn::TYPE_DIMM, Number::board, Number::port,
     Number::bank, Number::dimm},
    {CHS_EXPANDER, kAnySlot, tarn::LOC_EX, tarn::TYPE_NONE, Number::board},
    {CHS_EX_CDCDIMM, kAnySlot, tarn::LOC_EX, tarn::TYPE_CDCDIMM, Number::board, Number::none,
     Number::none, Number::zero},
    {CHS_EX_ABUS, kAnySlot, tarn::LOC_EX, tarn::TYPE_NONE, Number::board},
    {CHS_EX_DBUS, kAnySlot, tarn::LOC_EX, tarn::TYPE_NONE, Number::board},
    {CHS_EX_RBUS, kAnySlot, tarn::LOC_EX, tarn::TYPE_NONE, Number::board},
    {CHS_CSB, kAnySlot, tarn::LOC_CS, tarn::TYPE_NONE, Number::board},
    {CHS_CP, kAnySlot, tarn::LOC_CP, tarn::TYPE_NONE, Number::zero},
    {CHS_CP_ABUS, kAnySlot, tarn::LOC_CP, tarn::TYPE_NONE, Number::zero},
    {CHS_CP_DBUS, kAnySlot, tarn::LOC_CP, tarn::TYPE_NONE, Number::zero},
    {CHS_CP_RBUS, kAnySlot, tarn::LOC_CP, tarn::TYPE_NONE, Number::zero},
    {CHS_SC, kAnySlot, tarn::LOC_SC, tarn::TYPE_NONE, Number::board},
    {CHS_SCPER, kAnySlot, tarn::LOC_SCPER, tarn::TYPE_NONE, Number::board},
    {CHS_FAN_TRAY, kAnySlot, tarn::LOC_FT, tarn::TYPE_NONE, Number::board},
    {CHS_PS, kAnySlot, tarn::LOC_PS, tarn::TYPE_NONE, Number::board},
};

// Pairs an enum value with its untranslated message; textOf() translates when asked, so a table
// can stay constant while the text follows the caller's language.
template <class Value>
struct TextRow {
  Value value;
  const char* text;
};

constexpr TextRow<ChsStatus_t> kStatusTexts[] = {
    {CHS_STATUS_OK, "OK"},
    {CHS_STATUS_FRU_ERROR, "FRU detected an error"},
    {CHS_STATUS_PARTIAL, "Partial"},
    {CHS_STATUS_SUSPECT, "Suspect"},
    {CHS_STATUS_PARTIALLY_SUSPECT, "Partially suspect"},
    {CHS_STATUS_MAINTENANCE, "Maintenance action required"},
    {CHS_STATUS_PARTIAL_FAILURE, "Partial failure"},
    {CHS_STATUS_OUT_OF_SERVICE, "Out of service"},
    {CHS_STATUS_FAULTY, "Faulty"},
    {CHS_STATUS_RETIRED, "Permanently retired from service"},
};

constexpr TextRow<ChsInitiator_t> kInitiatorTexts[] = {
    {CHS_INITIATOR_UNKNOWN, "Unknown"},
    {CHS_INITIATOR_DEPOT, "Depot"},
    {CHS_INITIATOR_FIELD_ENGINEER, "Field Engineer"},
    {CHS_INITIATOR_TECH_SUPPORT, "Technical support (CTE/PTS)"},
    {CHS_INITIATOR_CUSTOMER, "Customer"},
    {CHS_INITIATOR_TARN, "System Management Software (TARN)"},
    {CHS_INITIATOR_MARLIN, "Marlin"},
    {CHS_INITIATOR_POST, "POST"},
    {CHS_INITIATOR_QBF, "QBF"},
    {CHS_INITIATOR_QBF_DIAG, "QBF diagnostics"},
    {CHS_INITIATOR_KERNEL, "Kernel"},
    {CHS_INITIATOR_DRIVER, "Driver"},
    {CHS_INITIATOR_QVT, "Velmar Validation Test Suite (QVT)"},
    {CHS_INITIATOR_AFR, "Automated Fault Response (AFR)"},
    {CHS_INITIATOR_COD, "Capacity On Demand (COD)"},
};

constexpr TextRow<ChsMajorEventCode_t> kEventTexts[] = {
    {CHS_EVENT_NONE, "None"},
    {CHS_EVENT_HW_DETECTED, "Hardware-detected error"},
    {CHS_EVENT_SW_DETECTED, "Software-detected error"},
    {CHS_EVENT_DIAG_DETECTED, "Diagnostic-detected error"},
    {CHS_EVENT_THRESHOLD, "Threshold error"},
    {CHS_EVENT_ENABLE_CONFIG, "Enable configuration event"},
    {CHS_EVENT_DISABLE_CONFIG, "Disable configuration event"},
    {CHS_EVENT_FE_STATUS, "Field Engineer-supplied status"},
    {CHS_EVENT_SCRAP, "Scrap"},
};

constexpr TextRow<ChsPostResult_t> kPostResultTexts[] = {
    {CHS_POST_NONE, ""},
    {CHS_POST_ONE_FRU, "POST failed one FRU"},
    {CHS_POST_MULTIPLE_FRUS, "POST failed with multiple FRUs"},
    {CHS_POST_NO_FRU, "POST failed with no FRU"},
    {CHS_POST_UNDIAGNOSABLE, "POST failed with an undiagnosable error"},
};

// The array size is deduced, so adding a row to a table needs no other change. A value without a
// row still yields a valid string rather than a null pointer, which lets callers print the result
// unchecked.
template <class Value, size_t N>
const char* textOf(const TextRow<Value> (&rows)[N], Value value) {
  for (const TextRow<Value>& row : rows)
    // The empty text is the catalogue's header: it is never looked up.
    if (row.value == value) return row.text[0] ? text(row.text) : row.text;
  return "";
}

}  // namespace

// Makes a blank object of type 0 whose location ID is empty, which getComponentLocationId()
// reports as an error. The other constructors start from this state, and cookedStatus() uses it as
// a placeholder to assign to.
ComponentHealthStatus::ComponentHealthStatus()
    : locationId_{}, numbers_{}, type_(ChsComponentType_t(0)), proxy_(false), test_(false) {}

// Throws std::out_of_range if a number breaks a limit or the type and slot have no location ID
// form. An object that comes out of here therefore has a row in the type table, which is why the
// result of setComponentLocationId() need not be looked at.
ComponentHealthStatus::ComponentHealthStatus(unsigned board, unsigned slot, unsigned port,
                                             unsigned bank, unsigned dimm, unsigned logicalDimm,
                                             ChsComponentType_t type)
    : ComponentHealthStatus() {
  // Gathered into one struct so that a table row can pick the number it is about by its Number
  // tag.
  const LocationNumbers numbers{board, slot, port, bank, dimm, logicalDimm};
  for (const LimitRow& limit : kLimits) {
    if (limit.type != kEveryType && limit.type != type) continue;
    const unsigned value = tarn::chs::numberOf(limit.number, numbers);
    // The values are unsigned, so a negative argument arrives as a very large number and fails the
    // upper bound.
    if (value < limit.minimum || value > limit.maximum) throw std::out_of_range(limit.message);
  }
  // Every type with a location ID form is known; the centerplane support boards among them.
  if (findType(type, slot) == nullptr) throw std::out_of_range("Unknown component type");
  // The members are set after all checks have passed, and before setComponentLocationId(), which
  // builds the text from numbers_ and type_.
  numbers_ = numbers;
  type_ = type;
  proxy_ = componentRequiresProxyRecord(type);
  setComponentLocationId();
}

// Parses the text and then goes through the value constructor, so a parsed ID meets the same
// limits as given numbers. Text that does not parse throws std::invalid_argument, and numbers out
// of range throw std::out_of_range; callers should expect both.
ComponentHealthStatus::ComponentHealthStatus(char* locationId) : ComponentHealthStatus() {
  LocationNumbers n{};
  ChsComponentType_t type{};
  char* errorMessage = nullptr;
  if (validateAndParseLocationId(locationId, n.board, n.slot, n.port, n.bank, n.dimm, n.logicalDimm,
                                 type, &errorMessage) != 0)
    throw std::invalid_argument(errorMessage ? errorMessage : "Invalid location ID");
  *this = ComponentHealthStatus(n.board, n.slot, n.port, n.bank, n.dimm, n.logicalDimm, type);
}

// Returns zero on success, otherwise the parser's code. It parses into locals first, so a failed
// call leaves the caller's numbers and type as they were.
int ComponentHealthStatus::validateAndParseLocationId(
    char* locationId, unsigned& board, unsigned& slot, unsigned& port, unsigned& bank,
    unsigned& dimm, unsigned& logicalDimm, ChsComponentType_t& type, char** errorMessage) {
  LocationNumbers n{};
  ChsComponentType_t parsed{};
  if (int rc = tarn::chs::parseLocationId(locationId, n, parsed, errorMessage)) return rc;
  board = n.board;
  slot = n.slot;
  port = n.port;
  bank = n.bank;
  dimm = n.dimm;
  logicalDimm = n.logicalDimm;
  type = parsed;
  return 0;
}

int ComponentHealthStatus::parseNumber(char* text, unsigned maximum, unsigned& value, char** end,
                                       char** errorMessage) {
  return tarn::chs::parseNumber(text, maximum, value, end, errorMessage);
}

// Works in place and accepts a null pointer, which it leaves alone. The text must be writable and
// null-terminated.
void ComponentHealthStatus::toLowerString(char* text) {
  for (; text != nullptr && *text; ++text) *text = tarn::asciiLower(*text);
}

void ComponentHealthStatus::toUpperString(char* text) {
  for (; text != nullptr && *text; ++text) *text = tarn::asciiUpper(*text);
}

// Rebuilds the cached text from type_ and numbers_, and must be called again whenever either
// changes. Returns 5 for an unknown type.
int ComponentHealthStatus::setComponentLocationId() {
  // Cleared before the lookup so that a failure leaves an empty ID, the mark
  // getComponentLocationId() checks for, and not the previous component's text.
  memset(locationId_, 0, sizeof locationId_);
  const TypeRow* row = findType(type_, numbers_.slot);
  if (row == nullptr) {
    chsDebugMsg("setComponentLocationId unknown componentType %c.\n", type_);
    return 5;
  }
  tarn::chs::writeLocation(locationId_, sizeof locationId_, row->form, numbers_);
  return 0;
}

// Copies the full fixed-size buffer even when the ID is empty, and then returns 5 so the caller
// can tell. The array reference in the signature makes the compiler reject a buffer of another
// size.
int ComponentHealthStatus::getComponentLocationId(char (&locationId)[CHS_LOCATION_SIZE]) const {
  memcpy(locationId, locationId_, CHS_LOCATION_SIZE);
  return locationId_[0] == '\0' ? 5 : 0;
}

// Hands back the stored numbers without checking them; for a default-constructed object they are
// all zero and the result is still 0.
int ComponentHealthStatus::getComponentLocation(unsigned& board, unsigned& slot, unsigned& port,
                                                unsigned& bank, unsigned& dimm,
                                                unsigned& logicalDimm,
                                                ChsComponentType_t& type) const {
  board = numbers_.board;
  slot = numbers_.slot;
  port = numbers_.port;
  bank = numbers_.bank;
  dimm = numbers_.dimm;
  logicalDimm = numbers_.logicalDimm;
  type = type_;
  return 0;
}

// Yields a usable class even for an unknown type, so the caller needs no error path.
void ComponentHealthStatus::getFaultClassString(std::string& faultClass) const {
  const TypeRow* row = findType(type_, numbers_.slot);
  if (row == nullptr) {
    chsDebugMsg("getFaultClassString unknown componentType %c.\n", type_);
    faultClass = "fault.board.unknown";
    return;
  }
  faultClass = row->faultClass;
}

// Fills the component that openHolder() uses to find the FRU. Returns INVALID_COMP_TYPE when no
// row fits, leaving the component cleared, and otherwise whatever its own validation says.
int ComponentHealthStatus::toTARNComponent(TARNComponent& component) const {
  component.clear();
  for (const TarnRow& row : kTarn) {
    // Same slot rule as findType(): the wildcard is tested before the cast.
    if (row.type != type_ ||
        (row.slot != kAnySlot && static_cast<unsigned>(row.slot) != numbers_.slot))
      continue;
    component.location = row.location;
    component.type = row.tarnType;
    component.number = static_cast<int32_t>(tarn::chs::numberOf(row.number, numbers_));
    // The indexes are narrowed to eight bits, so a number above 255 would wrap round here; the
    // limits on ports, banks and DIMMs have to stay below that.
    component.index1 = static_cast<uint8_t>(tarn::chs::numberOf(row.index1, numbers_));
    component.index2 = static_cast<uint8_t>(tarn::chs::numberOf(row.index2, numbers_));
    component.index3 = static_cast<uint8_t>(tarn::chs::numberOf(row.index3, numbers_));
    return component.validate();
  }
  return INVALID_COMP_TYPE;
}

const char* ComponentHealthStatus::chsStatusString(ChsStatus_t status) {
  return textOf(kStatusTexts, status);
}
const char* ComponentHealthStatus::chsInitiatorString(ChsInitiator_t initiator) {
  return textOf(kInitiatorTexts, initiator);
}
const char* ComponentHealthStatus::chsMajorEventCodeString(ChsMajorEventCode_t code) {
  return textOf(kEventTexts, code);
}
const char* ComponentHealthStatus::chsPostResultString(ChsPostResult_t result) {
  return textOf(kPostResultTexts, result);
}

// Turns on test mode for this object: debug messages are also printed to standard output, and
// nodes it opens are put into their own test mode.
int ComponentHealthStatus::chsTest() {
  test_ = true;
  return 0;
}

// Formats once and serves both outputs. Text beyond 511 characters is cut off, not overrun, as
// vsnprintf keeps the last byte for the terminator.
void ComponentHealthStatus::chsDebugMsg(const char* format, ...) const {
  const bool logged = logThisLevel(0);
  // Leaves before any formatting when nobody would see the text, which keeps the many calls on the
  // status paths cheap.
  if (!logged && !test_) return;
  char buffer[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // The finished text is passed as an argument, not as the format, so that a percent sign in it is
  // not interpreted a second time.
  if (logged) TARN_LOG(0, "%s", buffer);
  if (test_) fputs(buffer, stdout);
}

// Memory sits on slot 0 boards whatever its slot number says, so the slot is asked for just the
// types that occur on both kinds of board: a processor in slot 1 gives false, a DIMM gives true.
bool ComponentHealthStatus::isOnASysBoard() const {
  switch (type_) {
    case CHS_DIMM:
    case CHS_LOGICAL_DIMM:
      return true;
    case CHS_BOARD:
    case CHS_PROC:
    case CHS_ECACHE:
      return numbers_.slot == 0;
    default:
      return false;
  }
}

// The type alone decides, so a slot 1 board or processor gets the same value as one in slot 0.
unsigned ComponentHealthStatus::getFruReadTimeoutValue() const {
  // Boards that are powered on with their domain (slot 0 and 1 boards, expanders) may still be
  // starting up; the others answer at once.
  switch (type_) {
    case CHS_DIMM:
    case CHS_LOGICAL_DIMM:
    case CHS_EXPANDER:
    case CHS_EX_CDCDIMM:
    case CHS_BOARD:
    case CHS_PROC:
    case CHS_ECACHE:
      return 300;
    default:
      return 0;
  }
}

namespace {

using ScanCallback = int (*)(char* locationId, void* a, void* b, void* c, void* d);

// One call per location ID; a non-zero result of an examined call ends the scan.
class Scan {
 public:
  // The four pointers are passed through to the callback untouched; the scan neither reads nor
  // owns what they point to.
  Scan(void* a, void* b, void* c, void* d, ScanCallback callback)
      : a_(a), b_(b), c_(c), d_(d), callback_(callback) {}

  // True when the scan must stop.
  bool operator()(bool examined, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    // The buffer is reused, so the text given to the callback lasts until the next call and must
    // be copied to be kept. The longest form, with five numbers of up to 10 digits, needs 50
    // digits, 10 other characters and a terminator: 61 bytes of the 80.
    vsnprintf(id_, sizeof id_, format, args);
    va_end(args);
    result_ = callback_(id_, a_, b_, c_, d_);
    return examined && result_ != 0;
  }
  // Result of the latest call, which after an early stop is the one that ended the scan.
  int result() const { return result_; }

 private:
  void *a_, *b_, *c_, *d_;
  ScanCallback callback_;
  char id_[80];
  int result_ = 0;
};

constexpr bool kExamined = true;
constexpr bool kNotExamined = false;

// Goes depth first, so a board is reported before its ports and a DIMM before its logical DIMMs.
// All SB boards come before the first IO board. Returns true as soon as an examined call asks to
// stop, which unwinds all the loops at once.
bool scanBoards(Scan& scan) {
  for (unsigned n = 0; n < kShape.boards; ++n) {
    if (scan(kExamined, "SB%u", n)) return true;
    for (unsigned p = 0; p < kShape.portsPerBoard; ++p) {
      if (scan(kExamined, "SB%u/P%u", n, p)) return true;
      for (unsigned e = 0; e < kShape.banksPerPort; ++e)
        if (scan(kExamined, "SB%u/P%u/E%u", n, p, e)) return true;
      for (unsigned b = 0; b < kShape.banksPerPort; ++b)
        for (unsigned d = 0; d < kShape.dimmsPerBank; ++d) {
          if (scan(kExamined, "SB%u/P%u/B%u/D%u", n, p, b, d)) return true;
          for (unsigned l = 0; l < kShape.logicalDimmsPerDimm; ++l)
            if (scan(kExamined, "SB%u/P%u/B%u/D%u/L%u", n, p, b, d, l)) return true;
        }
    }
  }
  for (unsigned n = 0; n < kShape.boards; ++n) {
    if (scan(kExamined, "IO%u", n)) return true;
    for (unsigned p = 0; p < kShape.portsPerBoard; ++p) {
      if (scan(kExamined, "IO%u/P%u", n, p)) return true;
      for (unsigned e = 0; e < kShape.banksPerPort; ++e)
        if (scan(kExamined, "IO%u/P%u/E%u", n, p, e)) return true;
      for (unsigned i = 0; i < kShape.banksPerPort; ++i)
        if (scan(kExamined, "IO%u/P%u/I%u", n, p, i)) return true;
    }
  }
  return false;
}

// A call that is not examined yields false whatever the callback returned, so the next call after
// the || still runs. The bus loop puts the examined call last, which leaves its result as the one
// remembered.
bool scanExpanders(Scan& scan) {
  for (unsigned n = 0; n < kShape.boards; ++n) {
    if (scan(kNotExamined, "EX%u", n) || scan(kExamined, "EX%u/CDCDIMM0", n)) return true;
    for (unsigned k = 0; k < kShape.busesPerExpander; ++k)
      if (scan(kNotExamined, "EX%u/ABUS%u", n, k) || scan(kNotExamined, "EX%u/DBUS%u", n, k) ||
          scan(kExamined, "EX%u/RBUS%u", n, k))
        return true;
  }
  return false;
}

// The single-level components, one group after another. Each group ends on an examined call, so a
// scan that runs to its end leaves a zero result behind.
bool scanChassis(Scan& scan) {
  for (unsigned n = 0; n < kShape.supportBoards; ++n)
    if (scan(kExamined, "CS%u", n)) return true;
  for (unsigned n = 0; n < kShape.centerplanes; ++n)
    if (scan(kExamined, "CP%u", n)) return true;
  for (unsigned n = 0; n < kShape.centerplaneBuses; ++n)
    if (scan(kNotExamined, "ABUS%u", n) || scan(kNotExamined, "DBUS%u", n) ||
        scan(kExamined, "RBUS%u", n))
      return true;
  for (unsigned n = 0; n < kShape.systemControllers; ++n)
    if (scan(kNotExamined, "SC%u", n) || scan(kExamined, "SCPER%u", n)) return true;
  for (unsigned n = 0; n < kShape.fanTrays; ++n)
    if (scan(kExamined, "FT%u", n)) return true;
  for (unsigned n = 0; n < kShape.powerSupplies; ++n)
    if (scan(kExamined, "PS%u", n)) return true;
  return false;
}

}  // namespace

// Returns -1 without a callback, the callback's non-zero result if an examined call ended the
// scan, and 0 after a full scan. Results of calls that are not examined are overwritten by later
// ones and do not reach the caller.
int ComponentHealthStatus::scanForAllComponents(void* a, void* b, void* c, void* d,
                                                ScanCallback callback) {
  if (callback == nullptr) return -1;
  Scan scan(a, b, c, d, callback);
  // Each stage starts only if the one before did not ask to stop. The last stage's answer needs no
  // test because nothing follows it.
  if (!scanBoards(scan) && !scanExpanders(scan)) scanChassis(scan);
  return scan.result();
}

// --- Status and history in the SEEPROM ---------------------------------------------------------

namespace {

// Counting, searching and erasing the history share these two names, so they refer to the same
// record.
constexpr const char* kHistorySegment = "FD";
constexpr const char* kHistoryRecord = "Status_EventsR";

long nowSeconds() { return static_cast<long>(tarn::clock::realtimeNow().tv_sec); }

// Results that say a FRU has no status yet, rather than that its status cannot be read.
bool absentStatus(int rc) {
  return rc == FRU_NODE_NOT_FOUND || rc == FRU_INVALID_SEGMENT || rc == FRU_DATA_NOT_FOUND;
}

}  // namespace

const char* ComponentHealthStatus::chsFruErrorString(unsigned code) {
  return FRUContainerNode::errorString(static_cast<fru_errno_t>(code));
}

// Finds whose records hold this component's status and under which index its history entries are
// filed. A component with its own records gives its own ID and index 0; a proxy gets both from
// getProxyStatusNibbleLocation(), whose version, byte and nibble are not needed here.
int ComponentHealthStatus::holder(char (&locationId)[CHS_LOCATION_SIZE],
                                  unsigned char& subComponentIndex) const {
  subComponentIndex = 0;
  if (!proxy_) return getComponentLocationId(locationId);
  unsigned char version;
  unsigned byte, nibble;
  return getProxyStatusNibbleLocation(locationId, version, byte, nibble, subComponentIndex);
}

// Opens the FRU from the TARN table, which for a proxy is its parent's. The name serves the debug
// message alone and does not influence which FRU is opened. Callers must not use the node after a
// non-zero result.
int ComponentHealthStatus::openHolder(FRUContainerNode& node, const char* operation,
                                      const char* name) const {
  if (test_) node.fruTest();
  // Built from the numbers rather than parsed from the text, so that the legacy name style
  // of the component model does not stand in the way.
  TARNComponent component;
  // Stands as the result when toTARNComponent() fails, so callers get a FRU error code instead of
  // that method's own code.
  int rc = FRU_INVALID_PATH;
  if (toTARNComponent(component) == 0) {
    // The board or FRU type of the holder comes from the hardware.
    rc = component.initTARNComponentType();
    if (rc != 0)
      chsDebugMsg("initTARNComponentType(%s) returns %d\n", locationId_, rc);
    else
      rc = node.initFruNode(component, true);
  }
  if (rc != 0)
    chsDebugMsg("%s initFruNode(%s) returns %d: %s\n", operation, name, rc, chsFruErrorString(rc));
  return rc;
}

// Writes a history entry and then the new status as one change, and returns the first non-zero
// code met on the way. A proxy's status goes to its nibble in the parent's records, while its
// history entry is told apart by the index from holder().
int ComponentHealthStatus::setComponentStatus(ChsStatus_t newStatus, long timestamp,
                                              ChsInitiator_t initiator,
                                              ChsMajorEventCode_t majorEventCode,
                                              unsigned char detail1, unsigned char detail2,
                                              ChsMessageType_t messageType, const char* message) {
  chsDebugMsg("setComponentStatus(%#x)\n", newStatus);
  // A caller passes 0 to mean now; the same time then goes into both the entry and the status
  // record.
  if (timestamp == 0) timestamp = nowSeconds();
  char target[CHS_LOCATION_SIZE];
  unsigned char index;
  // Needed for the index; the node itself is opened from the component's numbers.
  if (int rc = holder(target, index)) return rc;
  FRUContainerNode node;
  // The node is declared before the change that refers to it, so it is destroyed after it.
  if (int rc = openHolder(node, "setComponentStatus", locationId_)) return rc;
  // The old status read, the history entry and the new status are one change of the FRU.
  tarn::ContainerChange change(node);
  if (change.result() != 0) return change.result();

  ChsStatus_t oldStatus = CHS_STATUS_OK;
  long oldTime = 0;
  if (proxy_) {
    if (int rc = readProxyNibble(node, oldStatus, oldTime, true)) return rc;
  } else {
    unsigned char stored = 0;
    // A FRU without a status changes from OK; a status that cannot be read gets no entry
    // claiming a change from OK.
    const int rc = node.readStatusCurrentRecord(stored, oldTime, false, true);
    if (rc != 0 && !absentStatus(rc)) {
      chsDebugMsg("setComponentStatus readStatusCurrentRecord returns %d: %s\n", rc,
                  chsFruErrorString(rc));
      return rc;
    }
    // With no status stored yet the byte read is ignored and 0 is used.
    oldStatus = static_cast<ChsStatus_t>(rc == 0 ? stored : 0);
  }

  // Zeroed first, so a short message is padded with zeros rather than with leftover stack bytes,
  // and a null message gives an empty reason.
  char reason[CHS_REASON_SIZE] = {};
  if (message != nullptr) memcpy(reason, message, strnlen(message, sizeof reason));
  // Packs four values into one word, highest byte first: major code 2, detail1 0x10, detail2 3 and
  // message type 1 give 0x02100301. The casts come before the shifts so that a large major code is
  // not shifted into the sign bit of an int. The message type is not masked, so it has to fit in
  // one byte. readHistoryEntry() takes the word apart again and must be changed together with
  // this.
  const unsigned eventCode = static_cast<unsigned>(majorEventCode) << 24 |
                             static_cast<unsigned>(detail1) << 16 |
                             static_cast<unsigned>(detail2) << 8 | messageType;
  // Records the old status read above, so it has to follow that read.
  if (int rc = node.writeStatusEventsRecord(timestamp, newStatus, oldStatus, initiator, index,
                                            eventCode, reason))
    return rc;

  int rc = proxy_ ? writeProxyNibble(node, newStatus, timestamp)
                  : node.writeStatusCurrentRecord(newStatus, timestamp);
  // Reached with zero only if both writes succeeded; the cache follows the commit, so a change
  // that failed is not cached as the current status.
  if (rc == 0) rc = change.commit();
  if (rc == 0) cacheComponent(newStatus, true);
  return rc;
}

// Reads the component's own status without regard to a parent DIMM. The cache is tried first, then
// the parent's nibble for a proxy, then the FRU's status record. With withTime false the caller's
// timestamp is left alone.
int ComponentHealthStatus::rawStatus(ChsStatus_t& status, long& timestamp, bool withTime) {
  chsDebugMsg("getRawComponentStatus(), locationID=%s.\n", locationId_);
  // Set before anything can fail, so an early error leaves OK in the output; callers have to look
  // at the return code before trusting the status.
  status = CHS_STATUS_OK;
  if (cacheComponent(status, false)) {
    chsDebugMsg("Found %s in cache\n", locationId_);
    return 0;
  }
  if (proxy_) {
    long proxyTime = 0;
    return getComponentProxyStatus(status, withTime ? timestamp : proxyTime);
  }
  // One node per reader form and thread, kept for the thread's life: no data source opening
  // per call, and no node shared by two threads.
  thread_local std::unique_ptr<FRUContainerNode> nodes[2];
  std::unique_ptr<FRUContainerNode>& node = nodes[withTime ? 1 : 0];
  // Created on the thread's first use of this reader form and then reused by later calls, each of
  // which points it at its own FRU through openHolder().
  if (!node) node = std::make_unique<FRUContainerNode>();
  // The thread's node serves every object: it debugs to standard output for a test object only.
  node->testFlag = false;
  if (int rc = openHolder(*node, "getComponentStatus()", locationId_)) return rc;
  unsigned char stored = 0;
  long storedTime = 0;
  int rc;
  if (withTime) {
    // Two fields: a change landing between them would pair its time with the old status. A
    // reader outside the role still reads, unguarded; one held up past the bound by a holder
    // that may be in the middle of a change does not.
    const FRUContainerNode::Section section(*node);
    if (section.busy()) return section.result();
    rc = node->readStatusCurrentRecord(stored, timestamp, true, false);
  } else {
    rc = node->readStatusCurrentRecord(stored, storedTime, true, true);
  }
  status = static_cast<ChsStatus_t>(stored);
  // A failed read is not cached, so the next call tries the hardware again.
  if (rc == 0) cacheComponent(status, true);
  return rc;
}

// The time parameter exists to satisfy rawStatus(), which does not use it when asked for the
// status alone.
int ComponentHealthStatus::getRawComponentStatus(ChsStatus_t& status) {
  long unused = 0;
  return rawStatus(status, unused, false);
}

int ComponentHealthStatus::getRawComponentStatus(ChsStatus_t& status, long& timestamp) {
  return rawStatus(status, timestamp, true);
}

// For a logical DIMM, weighs its own status against that of the physical DIMM it is part of; other
// types go straight to rawStatus(). The status, time and return code handed back come from the
// same one of the two reads.
int ComponentHealthStatus::cookedStatus(ChsStatus_t& status, long& timestamp, bool withTime) {
  if (type_ != CHS_LOGICAL_DIMM) return rawStatus(status, timestamp, withTime);
  chsDebugMsg("getComponentStatus(), locationID=%s.\n", locationId_);
  status = CHS_STATUS_OK;
  ChsStatus_t logical = CHS_STATUS_OK;
  // Starts from the caller's value, so a read that sets no time hands that value back unchanged.
  long logicalTime = timestamp;
  const int logicalRc = rawStatus(logical, logicalTime, withTime);
  // A faulty logical DIMM settles the matter, so the physical one is not read at all.
  if (logical == CHS_STATUS_FAULTY) {
    status = logical;
    timestamp = logicalTime;
    return logicalRc;
  }
  char parent[CHS_LOCATION_SIZE];
  if (int rc = getProxyParentLocationId(parent)) {
    chsDebugMsg("getProxyParentLocationId(%s) failed; returned %d.\n", locationId_, rc);
    return rc;
  }
  ComponentHealthStatus physicalDimm;
  // The constructor reports a bad ID by throwing, while this method's callers expect a code, so
  // the exception is turned into one here.
  try {
    physicalDimm = ComponentHealthStatus(parent);
  } catch (const std::exception&) {
    chsDebugMsg("getComponentStatus(): ComponentHealthStatus(%s) failed\n", parent);
    return FRU_FAILURE;
  }
  // The assignment above replaced the whole object, so test mode has to be passed on after it, not
  // before.
  physicalDimm.test_ = test_;
  ChsStatus_t physical = CHS_STATUS_OK;
  long physicalTime = timestamp;
  const int physicalRc = physicalDimm.rawStatus(physical, physicalTime, withTime);
  chsDebugMsg(
      "getComponentStatus(): logical %s: status %d (rc %d: %s), physical %s: status %d (rc%d: "
      "%s)",
      locationId_, logical, logicalRc, chsFruErrorString(logicalRc), parent, physical, physicalRc,
      chsFruErrorString(physicalRc));
  // A faulty physical DIMM overrides its logical parts. Otherwise the numerically smaller status
  // is used, and the logical one on a tie: logical 4 with physical 2 gives 2, and logical 2 with
  // physical 4 also gives 2. The outcome thus depends on the numeric order of the status values.
  if (physical == CHS_STATUS_FAULTY || logical > physical) {
    status = physical;
    timestamp = physicalTime;
    return physicalRc;
  }
  status = logical;
  timestamp = logicalTime;
  return logicalRc;
}

int ComponentHealthStatus::getComponentStatus(ChsStatus_t& status) {
  long unused = 0;
  return cookedStatus(status, unused, false);
}

int ComponentHealthStatus::getComponentStatus(ChsStatus_t& status, long& timestamp) {
  return cookedStatus(status, timestamp, true);
}

// Counts the entries in the holder's record. For a proxy that is the parent's whole history,
// including entries filed under other indexes.
int ComponentHealthStatus::getComponentHistoryRecordCount(unsigned char& count) {
  count = 0;
  char target[CHS_LOCATION_SIZE];
  unsigned char index;
  if (int rc = holder(target, index)) return rc;
  FRUContainerNode node;
  if (int rc = openHolder(node, "getComponentHistoryRecordCount", target)) return rc;
  // A change cut short is finished first: its entry counts only once whole. A reader that
  // may not make the section's lock file still reads, unguarded.
  const FRUContainerNode::Section section(node);
  const int rc = node.getIterationCount(kHistorySegment, kHistoryRecord, count);
  // Keeps the count within what the instance numbers of getComponentHistory() can reach, even if
  // the record claims more.
  if (count > CHS_HISTORY_SIZE) count = CHS_HISTORY_SIZE;
  return rc;
}

// Reads one entry from an open node; the callers take the section beforehand. An index of 0
// accepts any entry, while another index accepts only its own. An entry that belongs to a
// different component is not an error: the result is 0 and the entry stays blank.
int ComponentHealthStatus::readHistoryEntry(FRUContainerNode& node, unsigned char instance,
                                            unsigned char subComponentIndex,
                                            StatusEventData_t& entry) {
  if (instance >= CHS_HISTORY_SIZE) return FRU_INVALID_ELEMENT;
  // Blanked before the read, so the caller sees no stale fields after a failure or a mismatch.
  entry = StatusEventData_t{};
  long timestamp = 0;
  unsigned char newStatus = 0, oldStatus = 0, initiator = 0, component = 0;
  unsigned eventCode = 0;
  char message[CHS_REASON_SIZE] = {};
  if (int rc = node.readStatusEventsRecord(timestamp, newStatus, oldStatus, initiator, component,
                                           eventCode, message, instance, true))
    return rc;
  if (subComponentIndex != 0 && subComponentIndex != component) return 0;
  entry.timestamp = timestamp;
  entry.newStatus = static_cast<ChsStatus_t>(newStatus);
  entry.oldStatus = static_cast<ChsStatus_t>(oldStatus);
  entry.initiator = static_cast<ChsInitiator_t>(initiator);
  entry.component = component;
  // Undoes the packing of setComponentStatus(). The casts to unsigned char drop the higher bytes:
  // 0x02100301 shifted right by 16 is 0x0210, of which 0x10 remains as detail1.
  entry.majorEventCode = static_cast<ChsMajorEventCode_t>(eventCode >> 24);
  entry.detail1 = static_cast<unsigned char>(eventCode >> 16);
  entry.detail2 = static_cast<unsigned char>(eventCode >> 8);
  entry.messageType = static_cast<ChsMessageType_t>(eventCode & 0xFF);
  // Leaves out the last byte, which stays zero from the reset above, so the text is terminated
  // even if the stored reason fills its whole field.
  memcpy(entry.message, message, CHS_REASON_SIZE - 1);
  return 0;
}

// The instance counts entries in the holder's record, not this component's own entries. For a
// proxy, a result of 0 with a blank entry therefore means that this position belongs to another
// component.
int ComponentHealthStatus::getComponentHistory(StatusEventData_t& entry, unsigned char instance) {
  entry = StatusEventData_t{};
  if (instance >= CHS_HISTORY_SIZE) return FRU_INVALID_ELEMENT;
  char target[CHS_LOCATION_SIZE];
  unsigned char index;
  if (int rc = holder(target, index)) return rc;
  FRUContainerNode node;
  if (int rc = openHolder(node, "getComponentHistory1", target)) return rc;
  // An entry is read field by field: a change landing in between would mix two entries. A
  // reader outside the role still reads, unguarded; one held up past the bound does not.
  const FRUContainerNode::Section section(node);
  if (section.busy()) return section.result();
  return readHistoryEntry(node, instance, index, entry);
}

// The array must have room for CHS_HISTORY_SIZE entries. All of them are blanked up front, so
// positions beyond the last match, or the whole array after an early error, read as empty.
int ComponentHealthStatus::getComponentHistory(StatusEventData_t* entries) {
  if (entries == nullptr) return FRU_FAILURE;
  for (unsigned i = 0; i < CHS_HISTORY_SIZE; ++i) entries[i] = StatusEventData_t{};
  char target[CHS_LOCATION_SIZE];
  unsigned char index;
  if (int rc = holder(target, index)) return rc;
  FRUContainerNode node;
  if (int rc = openHolder(node, "getComponentHistory", target)) return rc;
  // A change in between would drop the oldest entry and move the others under the reader. A
  // reader outside the role still reads, unguarded; one held up past the bound does not.
  const FRUContainerNode::Section section(node);
  if (section.busy()) return section.result();
  unsigned char count = 0;
  int rc = node.getIterationCount(kHistorySegment, kHistoryRecord, count);
  // Bounds the loop, and with it the writes into the caller's array.
  if (count > CHS_HISTORY_SIZE) count = CHS_HISTORY_SIZE;
  if (rc != 0 || count == 0) return rc;
  unsigned packed = 0;
  for (unsigned char i = 0; i < count; ++i) {
    StatusEventData_t entry;
    rc = readHistoryEntry(node, i, index, entry);
    // Keeps matching entries in their stored order and closes the gaps. With index 3 and entries
    // filed under 3, 0, 3 and 5, the first and third end up in positions 0 and 1. Index 0 passes
    // every entry through readHistoryEntry(), so this comparison is what sorts out those of the
    // proxies.
    if (entry.component == index) entries[packed++] = entry;
  }
  return rc;
}

// Removes the current status record, the history record and the ST segment, skipping those that
// are not there. Returns the code of the one commit that covers them all.
int ComponentHealthStatus::eraseStatusRecords() {
  chsDebugMsg("eraseStatusRecords\n");
  // A proxy's status is a nibble of its parent's map: the status segment its name reaches (the
  // centerplane's for CP0, the expander's for an expander bus) also holds the parent's status
  // and every other proxy's, and would go with it.
  if (proxy_) {
    chsDebugMsg("eraseStatusRecords: %s is kept in its parent's records\n", locationId_);
    return FRU_NOT_SUPPORTED;
  }
  FRUContainerNode node;
  if (int rc = openHolder(node, "eraseStatusRecords", locationId_)) return rc;
  // The removals are one change: no status change lands between them, and an erase cut short
  // is finished by the next holder of the section. The history goes as one record: removing
  // its entries one by one first would end in the same state, one durable write per entry.
  tarn::ContainerChange change(node);
  if (change.result() != 0) return change.result();
  // Looked up before the removals and remembered, because the messages after the commit report on
  // just those records that were found.
  const bool current = node.searchForRecord("ST", "Status_CurrentR") == 0;
  if (current)
    change.removeRecord("ST", "Status_CurrentR");
  else
    chsDebugMsg("No ST Status_CurrentR record found\n");
  unsigned char count = 0;
  // The count and its result are for the debug message; whether the history is removed depends on
  // the search that follows.
  const int counted = node.getIterationCount(kHistorySegment, kHistoryRecord, count);
  chsDebugMsg("getIterationCount(FD, Status_EventsR) returns %d records, status %d: %s\n", count,
              counted, chsFruErrorString(counted));
  const int found = node.searchForRecord(kHistorySegment, kHistoryRecord);
  chsDebugMsg("searchForRecord(FD, Status_EventsR) returns %d: %s\n", found,
              chsFruErrorString(found));
  if (found == 0)
    change.removeRecord(kHistorySegment, kHistoryRecord);
  else
    chsDebugMsg("No FD Status_EventsR record found\n");
  fru_segdef_t definition{};
  const int segment = node.getSegment("ST", definition);
  // A missing segment is an ordinary case and is not reported; other results are, success
  // included.
  if (segment != FRU_INVALID_SEGMENT)
    chsDebugMsg("getSegment(ST) returns %d: %s\n", segment, chsFruErrorString(segment));
  if (segment == 0) change.removeSegment("ST");
  // The removals succeed or fail together, so each message below carries this same code.
  const int rc = change.commit();
  if (current)
    chsDebugMsg("deleteElement(ST, Status_CurrentR) returns %d: %s\n", rc, chsFruErrorString(rc));
  if (found == 0)
    chsDebugMsg("deleteElement(FD, Status_EventsR) returns %d: %s\n", rc, chsFruErrorString(rc));
  if (segment == 0) chsDebugMsg("removeSegment(ST) returns %d: %s\n", rc, chsFruErrorString(rc));
  // Whatever was made of the change, what this process cached of the FRU may be gone.
  forgetCachedStatuses();
  return rc;
}
