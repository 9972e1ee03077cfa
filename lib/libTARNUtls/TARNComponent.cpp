/*
 * Translates between component names, board and slot pairs, and an identity made of location,
 * type, unit number, three indices and a board type. The initComponent calls reset the identity
 * and fill it, with validate checking names in the current style and board positions against the
 * chassis limits. The initTARNComponentType calls then complete the type, which for SB and IO
 * positions can mean asking the hardware. The append methods build each name from the identity
 * alone, and name() places the result in a buffer of the calling thread, where a later call can
 * overwrite it.
 */
#include "tarn/TARNComponent.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <climits>
#include <iterator>

#include "DecimalNumber.h"
#include "framework/Door.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/DevPresentProxy.h"
#include "hwad/SystemBoardProxy.h"
#include "tarn/AsciiCase.h"
#include "tarn/AutoLock.h"
#include "tarn/ChassisShape.h"
#include "tarn/getComponent.h"

// Built in this order when the library loads: the platform type texts follow UNKNOWN and
// USE_OLD_NAMES.
const std::string TARNComponent::UNKNOWN = "UNKNOWN";
// Only the presence of the variable counts, so an empty value also selects the legacy style. It is
// read once at load, and later changes to the environment have no effect.
const bool TARNComponent::USE_OLD_NAMES = getenv("USE_OLD_NAMES") != nullptr;
const std::string TARNComponent::defaultPlatformTypeString = "OrmondServer";
const std::string TARNComponent::defaultSpacePlatformTypeString = "Ormond Server";
const std::string TARNComponent::defaultRootNameString = "VLMR,Ormond-Server";
const std::string TARNComponent::platformtypeOryxString = "OrmondOryx";
const std::string TARNComponent::platformtypeOryxSpaceString = "Ormond Oryx";
const std::string TARNComponent::platformtypeLynxString = "OrmondLynx";
const std::string TARNComponent::platformtypeLynxSpaceString = "Ormond Lynx";
const std::string TARNComponent::platformtypeIbexString = "OrmondIbex";
const std::string TARNComponent::platformtypeIbexSpaceString = "Ormond Ibex";
const std::string TARNComponent::platformtypeZebuString = "OrmondZebu";
const std::string TARNComponent::platformtypeZebuSpaceString = "Ormond Zebu";

namespace {

struct PlatformModel {
  // The table holds addresses and not text, so it can be a compile-time constant although the
  // strings are built at load. They must exist before findModel reads through these pointers.
  const std::string* runTogether;
  const std::string* spaced;
  const char* rootName;
};

// In the order the names are compared.
constexpr PlatformModel kModels[] = {
    {&TARNComponent::platformtypeOryxString, &TARNComponent::platformtypeOryxSpaceString,
     "VLMR,Ormond-Oryx"},
    {&TARNComponent::platformtypeLynxString, &TARNComponent::platformtypeLynxSpaceString,
     "VLMR,Ormond-Lynx"},
    {&TARNComponent::platformtypeIbexString, &TARNComponent::platformtypeIbexSpaceString,
     "VLMR,Ormond-Ibex"},
    {&TARNComponent::platformtypeZebuString, &TARNComponent::platformtypeZebuSpaceString,
     "VLMR,Ormond-Zebu"},
};

// The match is exact, including case, and accepts either spelling: "OrmondLynx" and "Ormond Lynx"
// both give the second row. The result points into the static table, or is null when no row fits.
const PlatformModel* findModel(const std::string& platformType) {
  for (const PlatformModel& m : kModels)
    if (platformType == *m.runTogether || platformType == *m.spaced) return &m;
  return nullptr;
}

}  // namespace

using namespace tarn;

namespace {

// Position names by location, current and legacy style. The legacy name of an IO slot holding
// an HPCI board is "hpci" (see slotNameText).
struct LocationName {
  const char* current;
  const char* legacy;
};
constexpr LocationName kLocationNames[] = {
    {"SB", "cpu"},      {"IO", "iobd"}, {"EX", "exb"},          {"CS", "csb"},  {"CP", "cp"},
    {"SC", "sc"},       {"FT", "ft"},   {"PS", "ps"},           {"FBP", "fbp"}, {"PCP", "pcp"},
    {"SCPER", "scper"}, {"PM", "pm"},   {"UNKNOWN", "UNKNOWN"},
};
// The table is indexed by location, so its rows must keep the order of the enumeration; the
// assertion checks their number only.
static_assert(std::size(kLocationNames) == LOC_UNKNOWN + 1);

// What fruID() says for each type; TYPE_NONE names the slot instead.
constexpr const char* kTypeTexts[] = {
    "CPU",     "WIB",     "HPCI",      "CPCI",
    "MCPU",    "WPCI",    "SPCI",      "HPCI+",
    "V3CPU",   "UNKNOWN", "UNKNOWN",   "EXB",
    "CSB",     "CP",      "SC",        "FANTRAY",
    "PS",      "PROC",    "CORE",      "PROCPAIR",
    "DIMM",    "ECACHE",  "DIMM BANK", "DIMM BANKS",
    "DIMMS",   "ABUS",    "RBUS",      "DBUS",
    "C3V",     "C5V",     "C3VX",      "PARS",
    "PARD",    "PARD",    "MEZZ",      "MEZZX",
    "PCP",     "SCPER",   "GPX",       "WSBDIMM",
    "CDCDIMM", "PM",      "FPROM",     "DIMM LOGICAL BANK",
};
// TYPE_NONE is one past the last text. Code that indexes this table has to handle that type first,
// as appendFruID does.
static_assert(std::size(kTypeTexts) == TYPE_NONE);

// Part suffixes of the current-style names. Letters match in either case; "<i:m>" is one
// decimal digit from 0 to m that goes into index i. Indices a form does not name stay unset.
struct SuffixForm {
  const char* pattern;
  TARNComponentType_t type;
};
constexpr SuffixForm kSuffixForms[] = {
    {"/ABUS", TYPE_ABUS},
    {"/ABUS<1:1>", TYPE_ABUS},
    {"/B", TYPE_DIMMS},
    {"/C3V<1:2>", TYPE_C3V},
    {"/C5V<1:1>", TYPE_C5V},
    {"/CDCDIMM<3:0>", TYPE_CDCDIMM},
    {"/DBUS", TYPE_DBUS},
    {"/DBUS<1:1>", TYPE_DBUS},
    {"/FP<1:1>", TYPE_FPROM},
    {"/MEZZ<1:1>", TYPE_MEZZ},
    {"/MEZZX<1:1>", TYPE_MEZZX},
    {"/P<1:3>", TYPE_PROC},
    {"/P<1:3>/B", TYPE_DIMM_BANKS},
    {"/P<1:3>/B<2:3>/D", TYPE_DIMM_BANK},
    {"/P<1:3>/B<2:3>/D<3:3>", TYPE_DIMM},
    {"/P<1:3>/B<2:3>/L<3:1>", TYPE_DIMM_LOGICAL_BANK},
    {"/P<1:3>/C<2:1>", TYPE_CORE},
    {"/P<1:3>/E<2:3>", TYPE_ECACHE},
    {"/PAR<1:1>", TYPE_PARS},
    {"/PP<1:1>", TYPE_PROCPAIR},
    {"/RBUS", TYPE_RBUS},
    {"/RBUS<1:1>", TYPE_RBUS},
    {"/WCIDIMM<3:1>", TYPE_WSBDIMM},
};

// Matches the whole suffix against one form; on a match the indices receive the digits.
bool matchSuffix(const char* pattern, const char* text, uint8_t (&indices)[3]) {
  // The digits are gathered in a local array, so a form that fails halfway leaves the caller's
  // indices untouched.
  uint8_t found[3] = {255, 255, 255};
  while (*pattern != '\0') {
    if (*pattern == '<') {
      // A placeholder is exactly five characters, with the index at offset 1 and the highest digit
      // at offset 3. For "/P<1:3>/E<2:3>" and the text "/p1/e2", index 1 becomes 1, index 2
      // becomes 2, and the third stays 255. At the end of the text the zero byte is no digit, so
      // the match fails without reading further.
      int index = pattern[1] - '1';
      int max = pattern[3] - '0';
      if (!isdigit(static_cast<unsigned char>(*text)) || *text - '0' > max) return false;
      found[index] = static_cast<uint8_t>(*text - '0');
      pattern += 5;
      ++text;
      continue;
    }
    if (tarn::asciiUpper(*text) != *pattern) return false;
    ++pattern;
    ++text;
  }
  // Leftover text is a mismatch, so "/P1/B" does not match the form "/P<1:3>". Since a suffix has
  // to fit a form in full, the order of the rows in kSuffixForms does not matter.
  if (*text != '\0') return false;
  for (int i = 0; i < 3; ++i) indices[i] = found[i];
  return true;
}

// Legacy component words and the identity each names. getComponent admits neither "cpci",
// "wibpci" nor "cp"; their rows stay for completeness, and "cp" names the centerplane at its
// own position (at a CS position it would have neither a name nor a path).
struct LegacyName {
  const char* name;
  TARNComponentType_t type;
  TARNComponentLocation_t location;
};
constexpr LegacyName kLegacyNames[] = {
    {"cpu", TYPE_CPU, LOC_SB},   {"wib", TYPE_WIB, LOC_SB},   {"hpci", TYPE_HPCI, LOC_IO},
    {"cpci", TYPE_CPCI, LOC_IO}, {"dcpu", TYPE_MCPU, LOC_IO}, {"wibpci", TYPE_WPCI, LOC_IO},
    {"iobd", TYPE_SPCI, LOC_IO}, {"exb", TYPE_EXB, LOC_EX},   {"csb", TYPE_CSB, LOC_CS},
    {"cp", TYPE_CP, LOC_CP},     {"sc", TYPE_SC, LOC_SC},     {"ft", TYPE_FANTRAY, LOC_FT},
    {"ps", TYPE_PS, LOC_PS},
};

// Index limits of the parts a board slot may hold; kAny leaves an index unchecked.
constexpr uint8_t kAny = 255;
// The limits are inclusive. They can be tighter than the parser: "/P0/B2/D0" matches a suffix
// form, but the TYPE_DIMM row for slot 0 allows 3, 1 and 3, so the bank number 2 is refused. An
// unset index of 255 fails every limit other than kAny.
struct PartLimit {
  TARNComponentType_t type;
  uint8_t max1, max2, max3;
};
constexpr PartLimit kSlot0Parts[] = {
    {TYPE_CPU, kAny, kAny, kAny},   {TYPE_V3CPU, kAny, kAny, kAny},
    {TYPE_DIMMS, kAny, kAny, kAny}, {TYPE_GPX, kAny, kAny, kAny},
    {TYPE_NONE, kAny, kAny, kAny},  {TYPE_PROC, 3, kAny, kAny},
    {TYPE_CORE, kAny, 1, kAny},     {TYPE_PROCPAIR, 1, kAny, kAny},
    {TYPE_DIMM, 3, 1, 3},           {TYPE_ECACHE, 3, 3, kAny},
    {TYPE_DIMM_BANK, 3, 1, kAny},   {TYPE_DIMM_BANKS, 3, kAny, kAny},
    {TYPE_FPROM, 1, kAny, kAny},    {TYPE_DIMM_LOGICAL_BANK, 3, 1, 1},
};
constexpr PartLimit kSlot1Parts[] = {
    {TYPE_HPCI, kAny, kAny, kAny},      {TYPE_MCPU, kAny, kAny, kAny},
    {TYPE_WPCI, kAny, kAny, kAny},      {TYPE_SPCI, kAny, kAny, kAny},
    {TYPE_HPCI_PLUS, kAny, kAny, kAny}, {TYPE_NONE, kAny, kAny, kAny},
    {TYPE_PROC, 1, kAny, kAny},         {TYPE_CORE, kAny, 1, kAny},
    {TYPE_PROCPAIR, 0, kAny, kAny},     {TYPE_ECACHE, 3, 3, kAny},
    {TYPE_C3V, 2, kAny, kAny},          {TYPE_C3VX, 2, kAny, kAny},
    {TYPE_C5V, 1, kAny, kAny},          {TYPE_PARS, 1, kAny, kAny},
    {TYPE_PARD, 1, kAny, kAny},         {TYPE_MEZZ, 0, kAny, kAny},
    {TYPE_MEZZX, 0, kAny, kAny},        {TYPE_FPROM, 0, kAny, kAny},
    {TYPE_WSBDIMM, kAny, kAny, 1},
};

// The first row with the component's type decides, and a type without a row is refused. The same
// suffix can therefore pass in one slot and fail in the other: "/PP1" is within the limit of 1 for
// slot 0, but above the limit of 0 for slot 1.
template <size_t N>
bool partAllowed(const PartLimit (&limits)[N], const TARNComponent& c) {
  for (const PartLimit& l : limits) {
    if (l.type != c.type) continue;
    return (l.max1 == kAny || c.index1 <= l.max1) && (l.max2 == kAny || c.index2 <= l.max2) &&
           (l.max3 == kAny || c.index3 <= l.max3);
  }
  return false;
}

bool isBus(TARNComponentType_t t) { return t == TYPE_ABUS || t == TYPE_RBUS || t == TYPE_DBUS; }

constexpr const tarn::ChassisShape& kShape = tarn::kChassisShape;

// Unit numbers are compared unsigned, so an unset number (-1) exceeds every limit.
bool numberBelow(int32_t number, uint32_t limit) { return static_cast<uint32_t>(number) < limit; }

// Part suffixes of slotID(); "%d" takes the listed index members in turn.
struct SuffixFormat {
  TARNComponentType_t type;
  const char* format;
  const char* indices;  // "1", "2", "3": index1, index2, index3
};
// Some types share a printed suffix, so the text does not lead back to every type. TYPE_C3VX with
// index 0 prints "/C3V0", which the parser reads as TYPE_C3V. Types without a row here, such as
// the boards, print the position alone.
constexpr SuffixFormat kSuffixFormats[] = {
    {TYPE_PROC, "/P%d", "1"},
    {TYPE_CORE, "/P%d/C%d", "12"},
    {TYPE_PROCPAIR, "/PP%d", "1"},
    {TYPE_DIMM, "/P%d/B%d/D%d", "123"},
    {TYPE_ECACHE, "/P%d/E%d", "12"},
    {TYPE_DIMM_BANK, "/P%d/B%d/D", "12"},
    {TYPE_DIMM_BANKS, "/P%d/B", "1"},
    {TYPE_DIMMS, "/B", ""},
    {TYPE_ABUS, "/ABUS%d", "1"},
    {TYPE_RBUS, "/RBUS%d", "1"},
    {TYPE_DBUS, "/DBUS%d", "1"},
    {TYPE_C3V, "/C3V%d", "1"},
    {TYPE_C3VX, "/C3V%d", "1"},
    {TYPE_C5V, "/C5V%d", "1"},
    {TYPE_PARS, "/PAR%d", "1"},
    {TYPE_PARD, "/PAR%d", "1"},
    {TYPE_MEZZ, "/MEZZ%d", "1"},
    {TYPE_MEZZX, "/MEZZ%d", "1"},
    {TYPE_WSBDIMM, "/WCIDIMM%d", "3"},
    {TYPE_CDCDIMM, "/CDCDIMM%d", "3"},
    {TYPE_DIMM_LOGICAL_BANK, "/P%d/B%d/L%d", "123"},
};

// FRU node paths below /frutree/chassis; "%d" takes the listed values in turn ("n" the unit
// number, "1" to "3" the index members). kAnyBoard: the path does not depend on the board.
constexpr TARNComponentType_t kAnyBoard = TYPE_NONE;
// The values string needs one character for each "%d", in the order they appear. Numbers occur in
// pairs because each node name is repeated in its Label.
struct PathTemplate {
  TARNComponentLocation_t location;
  TARNComponentType_t type;
  TARNComponentType_t board;
  const char* format;
  const char* values;
};
// For a DIMM at SB4/P1/B0/D2, "nnnn112233" supplies 4 four times and then 1, 1, 0, 0, 2, 2, which
// ends the path in "sb4?Label=sb4/CPU/p1?Label=p1/b0?Label=b0/d2?Label=d2/DIMM". Types whose path
// depends on the board, such as TYPE_C3V, have one row for each board type.
constexpr PathTemplate kPaths[] = {
    {LOC_SB, TYPE_CPU, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/sb%d?Label=sb%d/CPU", "nnnn"},
    {LOC_SB, TYPE_V3CPU, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/sb%d?Label=sb%d/CPU", "nnnn"},
    {LOC_SB, TYPE_DIMM, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/sb%d?Label=sb%d/CPU/p%d?Label=p%d/b%d?Label=b%d/d%d?Label=d%d/DIMM",
     "nnnn112233"},
    {LOC_SB, TYPE_ECACHE, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/sb%d?Label=sb%d/CPU/p%d?Label=p%d/e%d?Label=e%d/ECACHE", "nnnn1122"},
    {LOC_IO, TYPE_HPCI, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI", "nnnn"},
    {LOC_IO, TYPE_MCPU, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/MCPU", "nnnn"},
    {LOC_IO, TYPE_WPCI, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/WPCI", "nnnn"},
    {LOC_IO, TYPE_HPCI_PLUS, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI+", "nnnn"},
    {LOC_IO, TYPE_ECACHE, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/MCPU/p%d?Label=p%d/e%d?Label=e%d/ECACHE", "nnnn1122"},
    {LOC_IO, TYPE_C3V, TYPE_HPCI,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI/c3v%d?Label=c3v%d/C3V", "nnnn11"},
    {LOC_IO, TYPE_C3V, TYPE_WPCI,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/WPCI/c3v%d?Label=c3v%d/C3V", "nnnn11"},
    {LOC_IO, TYPE_C3V, TYPE_HPCI_PLUS,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI+/c3v%d?Label=c3v%d/C3V", "nnnn11"},
    {LOC_IO, TYPE_C5V, TYPE_HPCI,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI/c5v%d?Label=c5v%d/C5V", "nnnn11"},
    {LOC_IO, TYPE_C5V, TYPE_WPCI,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/WPCI/c5v%d?Label=c5v%d/C5V", "nnnn11"},
    {LOC_IO, TYPE_C5V, TYPE_HPCI_PLUS,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI+/c5v%d?Label=c5v%d/C5V", "nnnn11"},
    {LOC_IO, TYPE_C3VX, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI+/c3v%d?Label=c3v%d/C3VX", "nnnn11"},
    {LOC_IO, TYPE_PARS, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/WPCI/par%d?Label=par%d/PARS", "nnnn11"},
    {LOC_IO, TYPE_MEZZ, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI/mezz%d?Label=mezz%d/MEZZ", "nnnn11"},
    {LOC_IO, TYPE_MEZZX, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/HPCI+/mezz%d?Label=mezz%d/MEZZX", "nnnn11"},
    {LOC_IO, TYPE_WSBDIMM, kAnyBoard,
     "CP/ex%d?Label=ex%d/EXB/io%d?Label=io%d/WPCI/wcidimm%d?Label=wcidimm%d/WSBDIMM", "nnnn33"},
    {LOC_EX, TYPE_EXB, kAnyBoard, "CP/ex%d?Label=ex%d/EXB", "nn"},
    {LOC_EX, TYPE_CDCDIMM, kAnyBoard, "CP/ex%d?Label=ex%d/EXB/cdcdimm%d?Label=cdcdimm%d/CDCDIMM",
     "nn33"},
    {LOC_CS, TYPE_CSB, kAnyBoard, "CP/cs%d?Label=cs%d/CSB", "nn"},
    {LOC_CP, TYPE_CP, kAnyBoard, "CP", ""},
    {LOC_SC, TYPE_SC, kAnyBoard, "CP/cs%d?Label=cs%d/CSB/sc%d?Label=sc%d/SC", "nnnn"},
    {LOC_SCPER, TYPE_SCPER, kAnyBoard, "CP/cs%d?Label=cs%d/CSB/scper%d?Label=scper%d/SCPER",
     "nnnn"},
    {LOC_FT, TYPE_FANTRAY, kAnyBoard, "ft%d?Label=ft%d/FANTRAY", "nn"},
    {LOC_PS, TYPE_PS, kAnyBoard, "ps%d?Label=ps%d/PS", "nn"},
};

// Index members print as signed bytes, so an unset index (255) reads -1.
int indexValue(const TARNComponent& c, char which) {
  // Any character other than '1' or '2' selects index3; 'n' is handled by the caller.
  uint8_t v = which == '1' ? c.index1 : which == '2' ? c.index2 : c.index3;
  return static_cast<int8_t>(v);
}

// Writes a format of the tables above: every "%d" takes the next value named in values.
void appendFormatted(std::string& out, const char* format, const char* values,
                     const TARNComponent& c) {
  // Marks the start of the text not yet copied, so the stretches between placeholders are appended
  // whole.
  const char* literal = format;
  for (const char* f = format; *f != '\0'; ++f) {
    // Once values is used up, a further "%d" stays in the output as plain text.
    if (f[0] != '%' || f[1] != 'd' || *values == '\0') continue;
    out.append(literal, static_cast<size_t>(f - literal));
    int v = *values == 'n' ? c.number : indexValue(c, *values);
    // A 32-bit number takes at most 11 characters with its sign, so the conversion always fits and
    // its error code need not be checked.
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, static_cast<size_t>(result.ptr - digits));
    ++values;
    // This moves f onto the 'd' and lets the loop step past it, while literal starts at the
    // character after it.
    literal = ++f + 1;
  }
  out.append(literal);
}

}  // namespace

// clear() does not touch queryDevPresent, so it is set here, and a value chosen by a caller
// survives later initComponent calls.
TARNComponent::TARNComponent() : queryDevPresent(false) { clear(); }

// The unset values are chosen to fail the range checks: -1 compared unsigned is above every limit,
// and 255 is above every checked index limit in the part tables.
void TARNComponent::clear() {
  location = tarn::LOC_UNKNOWN;
  type = tarn::TYPE_NONE;
  number = -1;
  index1 = 255;
  index2 = 255;
  index3 = 255;
  boardType = tarn::TYPE_NONE;
}

// Both strings are replaced in every case, with the spaced spelling of the platform type. An
// unknown type gets the default pair and a log entry. The lengths are taken after the replacement
// and leave out the terminating zero; the longest text, "VLMR,Ormond-Server", has 18 characters
// and so fits a char. Either length pointer may be null.
void TARNComponent::checkSetPlatformTypeString(std::string& platformType, char* platformTypeLength,
                                               std::string& rootName, char* rootNameLength) {
  const PlatformModel* model = findModel(platformType);
  if (model != nullptr) {
    platformType = *model->spaced;
    rootName = model->rootName;
  } else {
    platformType = defaultSpacePlatformTypeString;
    rootName = defaultRootNameString;
    TARN_LOG(0, "Unrecognized platform type");
  }
  if (platformTypeLength) *platformTypeLength = static_cast<char>(platformType.size());
  if (rootNameLength) *rootNameLength = static_cast<char>(rootName.size());
}

// Normalizes to the spelling the flag asks for, whichever one came in: with spaced set,
// "OrmondIbex" becomes "Ormond Ibex". An unknown name is overwritten with the default in the same
// style.
void TARNComponent::checkPlatformTypeString(std::string& platformType, bool spaced) {
  const PlatformModel* model = findModel(platformType);
  if (model != nullptr) {
    platformType = spaced ? *model->spaced : *model->runTogether;
    return;
  }
  platformType = spaced ? defaultSpacePlatformTypeString : defaultPlatformTypeString;
  TARN_LOG(0, "String had unrecognized platform type");
}

// Splits a name into letters, a decimal number and an optional suffix. "sb3/p1/e2" gives LOC_SB,
// number 3, TYPE_ECACHE, index1 1 and index2 2. A null text leaves the old identity in place, but
// any later failure leaves it cleared or partly filled, so the return value has to be checked
// before the object is used.
int TARNComponent::initComponent(const char* text) {
  if (text == nullptr) return INVALID_COMP_ID;
  clear();
  if (USE_OLD_NAMES) return initLegacyComponent(text);
  if (strlen(text) > 16) return INVALID_COMP_ID;

  std::string prefix;
  const char* p = text;
  // The prefix is put in upper case because the table comparison below is exact.
  for (; *p != '\0' && !isdigit(static_cast<unsigned char>(*p)); ++p)
    prefix.push_back(tarn::asciiUpper(*p));
  size_t digits = tarn::detail::readDecimal(p, number);
  if (digits == 0) return INVALID_COMP_ID;
  p += digits;

  // A prefix that matches no row leaves the LOC_UNKNOWN set by clear(), which validate refuses.
  for (int l = LOC_SB; l <= LOC_UNKNOWN; ++l) {
    if (prefix == kLocationNames[l].current) {
      location = static_cast<TARNComponentLocation_t>(l);
      break;
    }
  }

  // A bare position such as "SB3" keeps TYPE_NONE, which validate accepts there;
  // initTARNComponentType can fill in the board later.
  if (*p == '\0') return validate();
  if (*p != '/') return INVALID_COMP_TYPE;
  for (const SuffixForm& form : kSuffixForms) {
    uint8_t indices[3];
    if (!matchSuffix(form.pattern, p, indices)) continue;
    type = form.type;
    index1 = indices[0];
    index2 = indices[1];
    index3 = indices[2];
    return validate();
  }
  return INVALID_COMP_TYPE;
}

// One table row gives both type and position, so "dcpu" becomes TYPE_MCPU at LOC_IO without a look
// at the hardware.
int TARNComponent::initLegacyComponent(const char* text) {
  // The word goes into a 16-byte buffer: longer words are refused before it is copied.
  char name[16];
  const char* comma = strchr(text, ',');
  if (comma != nullptr && comma - text > 15) return INVALID_COMP_TYPE;
  int legacyNumber = -1;
  int subValue = -1;
  // The leading "::" is needed, since the member function getComponent would otherwise hide the
  // global one.
  if (::getComponent(text, name, &legacyNumber, &subValue) != 0) return INVALID_COMP_TYPE;
  number = legacyNumber;
  for (const LegacyName& legacy : kLegacyNames) {
    if (strcmp(legacy.name, name) != 0) continue;
    type = legacy.type;
    location = legacy.location;
    return 0;
  }
  return INVALID_COMP_TYPE;
}

// Any slot other than 0 counts as the IO slot. The type stays TYPE_NONE, so validate has only the
// board number left to judge.
int TARNComponent::initComponent(const SystemBoard_t& board) {
  clear();
  number = static_cast<int32_t>(board.boardNumber);
  location = board.slot != 0 ? LOC_IO : LOC_SB;
  return validate();
}

// The board number is written before the position is checked, so a failing call has already
// changed it, while the slot keeps its old value.
int TARNComponent::getComponent(SystemBoard_t& board) {
  board.boardNumber = static_cast<uint32_t>(number);
  if (location == LOC_SB) {
    board.slot = 0;
    return 0;
  }
  if (location == LOC_IO) {
    board.slot = 1;
    return 0;
  }
  return INVALID_COMP_TYPE;
}

// Each position has its own rule for parts and numbers. SB and IO test the part first, EX and CS
// the number first, which decides the error code when both are wrong. The identity is only read,
// never corrected.
int TARNComponent::validate() {
  if (location < LOC_SB || location > LOC_PM) return INVALID_COMP_TYPE;
  switch (location) {
    case LOC_SB:
      if (!partAllowed(kSlot0Parts, *this)) return INVALID_COMP_ID;
      return numberBelow(number, kShape.boards) ? 0 : INVALID_SYS_BOARD_NUMBER;
    case LOC_IO:
      if (!partAllowed(kSlot1Parts, *this)) return INVALID_COMP_ID;
      return numberBelow(number, kShape.boards) ? 0 : INVALID_SYS_BOARD_NUMBER;
    case LOC_EX:
      if (!numberBelow(number, kShape.boards)) return INVALID_SYS_BOARD_NUMBER;
      if (type == TYPE_EXB || type == TYPE_NONE) return 0;
      // The index is compared as it stands, without the allowance for an unset 255 that the CS
      // case makes.
      if (isBus(type)) return index1 < kShape.busesPerExpander ? 0 : INVALID_SYS_BOARD_NUMBER;
      if (type == TYPE_CDCDIMM) return index3 == 0 ? 0 : INVALID_SYS_BOARD_NUMBER;
      return INVALID_COMP_ID;
    // A bus index must repeat the unit number or be left out: for number 1, "/DBUS1" and "/DBUS"
    // pass and "/DBUS0" fails.
    case LOC_CS:
      if (!numberBelow(number, kShape.supportBoards)) return INVALID_SYS_BOARD_NUMBER;
      if (type == TYPE_CSB || type == TYPE_NONE) return 0;
      // A CS position carries its own buses, or all of them.
      if (isBus(type)) return index1 == 255 || index1 == number ? 0 : INVALID_SYS_BOARD_NUMBER;
      return INVALID_COMP_ID;
    case LOC_SC:
    case LOC_SCPER: {
      // Both positions accept the same types, so a type need not match its own position here.
      bool allowed = type == TYPE_SC || type == TYPE_SCPER || type == TYPE_NONE ||
                     (type == TYPE_FPROM && index1 <= 1);
      if (!allowed) return INVALID_COMP_ID;
      return numberBelow(number, kShape.systemControllers) ? 0 : INVALID_SYS_BOARD_NUMBER;
    }
    case LOC_CP:
    case LOC_PCP:
      // Only unit 0 is valid, and the type is not examined. The unset number -1 fails as well.
      return number == 0 ? 0 : INVALID_SYS_BOARD_NUMBER;
    case LOC_FT:
      return numberBelow(number, kShape.fanTrays) ? 0 : INVALID_SYS_BOARD_NUMBER;
    case LOC_PS:
      return numberBelow(number, kShape.powerSupplies) ? 0 : INVALID_SYS_BOARD_NUMBER;
    case LOC_FBP:
      return numberBelow(number, kShape.fanBackplanes) ? 0 : INVALID_SYS_BOARD_NUMBER;
    case LOC_PM:
      return numberBelow(number, kShape.powerModules) ? 0 : INVALID_SYS_BOARD_NUMBER;
    default:
      return INVALID_COMP_TYPE;
  }
}

// The hardware is asked only after the name has been parsed and accepted, so a malformed name
// costs no query.
int TARNComponent::initTARNComponentType(const char* text) {
  if (text == nullptr) return INVALID_COMP_ID;
  int rc = initComponent(text);
  return rc != 0 ? rc : initTARNComponentType();
}

int TARNComponent::initTARNComponentType(const SystemBoard_t& board) {
  int rc = initComponent(board);
  return rc != 0 ? rc : initTARNComponentType();
}

namespace {

// The board type of a system board slot: asked of the board itself first, and of the
// device-presence detection when the board cannot answer (or the caller wants that at once).
int readBoardType(TARNComponent& comp, xcl1bt_t& board) {
  // The position codes of the two enumerations share their numbers, so the location converts
  // directly to a slot.
  const xcbrdtype_t slot = comp.componentToXc(comp.location);
  if (!comp.queryDevPresent) {
    // A nonzero result from getBrdType falls through to the presence query, but an exception ends
    // the lookup. The two position codes are returned as they are, and any other number becomes
    // CAUGHT_EXCEPTION.
    try {
      SystemBoardProxy proxy(static_cast<unsigned>(comp.number), static_cast<unsigned>(slot));
      if (proxy.getBrdType(board) == 0) return 0;
    } catch (int code) {
      if (code == INVALID_EXP_POS || code == INVALID_SLOT) {
        TARN_LOG_ID(3, code);
        return code;
      }
      TARN_LOG_ID(3, CAUGHT_EXCEPTION, code);
      return CAUGHT_EXCEPTION;
    }
  }
  // The presence query runs with the process's lock-service client in mode 0 and a 60-second
  // timeout; the guard sets both back when it goes.
  AutoLock guard(LOCK_MODE_WAIT, 60, RTR_RETURN);
  int rc = guard.init(1);
  if (rc != 0) {
    TARN_LOG_ID(4, FAILED_TO_GET_SYSTEM_LOCK, rc, comp.msgString());
    return FAILED_TO_GET_SYSTEM_LOCK;
  }
  // Declared after the guard and therefore destroyed before it, so the lock settings stay in force
  // for the whole life of this proxy.
  DevPresentProxy presence(720, HWAD_DOOR, nullptr);
  if (presence.getBoardType(slot, static_cast<unsigned>(comp.number), board) != 0)
    return UNABLE_TO_OBTAIN_BRDTYPE;
  return 0;
}

}  // namespace

// Completes an identity that initComponent has already filled. A type that itself names a board
// needs no lookup. Otherwise a bare position receives the board as its type, while a part keeps
// its type and the board goes into boardType. IO3/C3V0 on an HPCI board thus stays TYPE_C3V with
// boardType TYPE_HPCI, which appendPlixFruPath needs to choose its row.
int TARNComponent::initTARNComponentType() {
  if ((type >= TYPE_CPU && type <= TYPE_V3CPU) || type == TYPE_GPX) return 0;
  const bool part = type != TYPE_NONE;
  switch (location) {
    case LOC_SB:
    case LOC_IO: {
      xcl1bt_t board = XCL1BT_NONE;
      int rc = readBoardType(*this, board);
      if (rc != 0) return rc;
      // Success therefore does not promise a type: a bare position stays TYPE_NONE, and a part
      // keeps its boardType unset.
      if (board == XCL1BT_NONE) return 0;  // empty slot: nothing to complete
      (part ? boardType : type) = xcToComponent(board);
      return 0;
    }
    // Only a CDCDIMM keeps its own type here; a bus such as EX2/DBUS1 turns into TYPE_EXB.
    case LOC_EX:
      (type == TYPE_CDCDIMM ? boardType : type) = TYPE_EXB;
      return 0;
    // The other positions name the FRU that holds whatever part the name gave.
    case LOC_CS:
      // The part type is overwritten but its index stays: CS1/DBUS1 ends as TYPE_CSB with index1
      // still 1.
      type = TYPE_CSB;
      return 0;
    case LOC_CP:
      type = TYPE_CP;
      return 0;
    case LOC_SC:
      type = TYPE_SC;
      return 0;
    case LOC_FT:
      type = TYPE_FANTRAY;
      return 0;
    case LOC_PS:
      type = TYPE_PS;
      return 0;
    case LOC_FBP:
      type = TYPE_FBP;
      return 0;
    case LOC_PCP:
      type = TYPE_PCP;
      return 0;
    case LOC_SCPER:
      type = TYPE_SCPER;
      return 0;
    case LOC_PM:
      type = TYPE_PM;
      return 0;
    default:
      return INVALID_COMP_TYPE;
  }
}

// The first six values are the same in both enumerations, SB to SC, so a cast is enough as long as
// their order stays in step. Anything else becomes LOC_UNKNOWN.
TARNComponentLocation_t TARNComponent::xcToComponent(xcbrdtype_t v) const {
  return v >= 0 && v < 6 ? static_cast<TARNComponentLocation_t>(v) : LOC_UNKNOWN;
}

// Board types share their first ten values with the component types; higher or negative ones
// become TYPE_NONE.
TARNComponentType_t TARNComponent::xcToComponent(xcl1bt_t v) const {
  return v >= 0 && v < 10 ? static_cast<TARNComponentType_t>(v) : TYPE_NONE;
}

xcbrdtype_t TARNComponent::componentToXc(TARNComponentLocation_t l) const {
  return l >= 0 && l < 6 ? static_cast<xcbrdtype_t>(l) : XCBRD_UNKNOWN;
}

xcl1bt_t TARNComponent::componentToXc(TARNComponentType_t t) const {
  return t >= 0 && t < 10 ? static_cast<xcl1bt_t>(t) : XCL1BT_NONE;
}

// The legacy style puts a comma before the number, giving "cpu,3" where the current style has
// "SB3". An unset number prints as -1.
void TARNComponent::appendPosition(std::string& out) const {
  if (USE_OLD_NAMES) out.push_back(',');
  char digits[16];
  auto result = std::to_chars(digits, digits + sizeof digits, number);
  out.append(digits, static_cast<size_t>(result.ptr - digits));
}

// The range test comes first because the location is then used as a table index. In the legacy
// style an IO slot is "iobd" unless its type is TYPE_HPCI.
void TARNComponent::appendSlotName(std::string& out) const {
  if (location < LOC_SB || location >= LOC_UNKNOWN)
    out += UNKNOWN;
  else if (!USE_OLD_NAMES)
    out += kLocationNames[location].current;
  else
    out += location == LOC_IO && type == TYPE_HPCI ? "hpci" : kLocationNames[location].legacy;
}

void TARNComponent::appendSlotID(std::string& out) const {
  appendSlotName(out);
  appendPosition(out);
  for (const SuffixFormat& f : kSuffixFormats) {
    if (f.type != type) continue;
    // A suffix has at most 15 characters.
    const size_t start = out.size();
    appendFormatted(out, f.format, f.indices, *this);
    // Ordinary suffixes are far shorter, as "/P3/B1/D3" has 9 characters. Only extreme indices
    // reach the cut: three values of -128 would give 18.
    if (out.size() - start > 15) out.resize(start + 15);
    break;
  }
}

// TYPE_NONE has to be handled before the lookup, since it lies one past the end of kTypeTexts. In
// the legacy style the result is the same as the slot ID.
void TARNComponent::appendFruID(std::string& out) const {
  if (USE_OLD_NAMES)
    appendSlotID(out);
  else if (type == TYPE_NONE)
    appendSlotName(out);
  else if (type < TYPE_CPU || type > TYPE_NONE)
    out += UNKNOWN;
  else
    out += kTypeTexts[type];
}

// A DIMM gives "DIMM at SB3/P1/B0/D2", a position without a type just "SB3", and the legacy style
// the slot ID alone.
void TARNComponent::appendMsgString(std::string& out) const {
  if (USE_OLD_NAMES) {
    appendFruID(out);
  } else if (type == TYPE_NONE) {
    appendSlotID(out);
  } else {
    appendFruID(out);
    out += " at ";
    appendSlotID(out);
  }
}

void TARNComponent::appendPlixFruPath(std::string& out) const {
  for (const PathTemplate& t : kPaths) {
    if (t.location != location || t.type != type) continue;
    // A part whose path depends on its board needs boardType set beforehand; while it is unset no
    // row fits and the result is UNKNOWN.
    if (t.board != kAnyBoard && t.board != boardType) continue;
    out += "/frutree/chassis/";
    appendFormatted(out, t.format, t.values, *this);
    return;
  }
  out += UNKNOWN;
}

// Each name is written straight into the calling thread's buffer: the builders read only the
// identity, never the buffer.
const char* TARNComponent::name(void (TARNComponent::*append)(std::string&) const) {
  // Two calls on one object in the same thread share this buffer, so the second replaces the text
  // behind the first pointer. Copy a name before asking for another.
  std::string* buffer = nameBuffer.getTSD();
  buffer->clear();
  (this->*append)(*buffer);
  return buffer->c_str();
}

const char* TARNComponent::position() { return name(&TARNComponent::appendPosition); }
const char* TARNComponent::slotName() { return name(&TARNComponent::appendSlotName); }
const char* TARNComponent::slotID() { return name(&TARNComponent::appendSlotID); }
const char* TARNComponent::fruID() { return name(&TARNComponent::appendFruID); }
const char* TARNComponent::msgString() { return name(&TARNComponent::appendMsgString); }
const char* TARNComponent::plixFruPath() { return name(&TARNComponent::appendPlixFruPath); }
