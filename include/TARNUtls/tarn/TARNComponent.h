#pragma once
// TARNComponent: the identity of one component of the server (a unit in a chassis position,
// or a part inside one), its names and FRU paths, and the platform model names.

#include <cstdint>
#include <string>

#include "post/xcBoardTypes.h"
#include "tarn/TSD.h"

namespace tarn {

// The kind of chassis position.
enum TARNComponentLocation_t : int32_t {
  LOC_SB = 0,
  LOC_IO = 1,
  LOC_EX = 2,
  LOC_CS = 3,
  LOC_CP = 4,
  LOC_SC = 5,
  LOC_FT = 6,
  LOC_PS = 7,
  LOC_FBP = 8,
  LOC_PCP = 9,
  LOC_SCPER = 10,
  LOC_PM = 11,
  LOC_UNKNOWN = 12,
};

// The kind of part. 0 to 9 coincide with the POST support library's level-1 board types.
enum TARNComponentType_t : int32_t {
  TYPE_CPU = 0,
  TYPE_WIB = 1,
  TYPE_HPCI = 2,
  TYPE_CPCI = 3,
  TYPE_MCPU = 4,
  TYPE_WPCI = 5,
  TYPE_SPCI = 6,
  TYPE_HPCI_PLUS = 7,
  TYPE_V3CPU = 8,
  TYPE_RESERVED_9 = 9,
  TYPE_RESERVED_10 = 10,
  TYPE_EXB = 11,
  TYPE_CSB = 12,
  TYPE_CP = 13,
  TYPE_SC = 14,
  TYPE_FANTRAY = 15,
  TYPE_PS = 16,
  TYPE_PROC = 17,
  TYPE_CORE = 18,
  TYPE_PROCPAIR = 19,
  TYPE_DIMM = 20,
  TYPE_ECACHE = 21,
  TYPE_DIMM_BANK = 22,
  TYPE_DIMM_BANKS = 23,
  TYPE_DIMMS = 24,
  TYPE_ABUS = 25,
  TYPE_RBUS = 26,
  TYPE_DBUS = 27,
  TYPE_C3V = 28,
  TYPE_C5V = 29,
  TYPE_C3VX = 30,
  TYPE_PARS = 31,
  TYPE_PARD = 32,
  TYPE_FBP = 33,
  TYPE_MEZZ = 34,
  TYPE_MEZZX = 35,
  TYPE_PCP = 36,
  TYPE_SCPER = 37,
  TYPE_GPX = 38,
  TYPE_WSBDIMM = 39,
  TYPE_CDCDIMM = 40,
  TYPE_PM = 41,
  TYPE_FPROM = 42,
  TYPE_DIMM_LOGICAL_BANK = 43,
  TYPE_NONE = 44,
};

// A system board slot: the expander number, and 0 for slot 0, anything else for slot 1.
struct SystemBoard_t {
  uint32_t boardNumber;
  uint32_t slot;
};

}  // namespace tarn

// Component result codes, shared by the component model and the blacklist.
constexpr int INVALID_COMP_TYPE = 1;
constexpr int INVALID_COMP_ID = 2;
constexpr int INVALID_SYS_BOARD_SLOT = 3;
constexpr int INVALID_S0_SYS_BOARD_SLOT = 4;
constexpr int INVALID_S1_SYS_BOARD_SLOT = 5;
constexpr int INVALID_SYS_BOARD_NUMBER = 6;
constexpr int INVALID_SC_NUMBER = 7;
constexpr int INVALID_CSB_NUMBER = 8;
constexpr int INVALID_EXB_NUMBER = 9;
constexpr int INVALID_POWER_SUPPLY = 10;
constexpr int INVALID_FAN_TRAY = 11;
constexpr int INVALID_HPCI_NUMBER = 12;
constexpr int INVALID_WIB_NUMBER = 13;

class TARNComponent {
 public:
  TARNComponent();

  tarn::TARNComponentLocation_t location;
  tarn::TARNComponentType_t type;
  int32_t number;
  uint8_t index1;
  uint8_t index2;
  uint8_t index3;
  tarn::TARNComponentType_t boardType;
  std::string comment;
  bool queryDevPresent;
  TSD<std::string> nameBuffer;

  // Resets the identity; comment, queryDevPresent and the name buffer stay.
  void clear();

  // Identity from a component name (SB3/P1, or cpu,3 in the legacy style); 0 or a result code.
  int initComponent(const char* text);
  // Identity of a system board slot; the result of validate().
  int initComponent(const tarn::SystemBoard_t& board);
  // Writes a slot-0 or slot-1 unit out as a SystemBoard_t: 0, or 1 for any other location.
  int getComponent(tarn::SystemBoard_t& board);
  // Checks the identity against the numbering limits of the platform: 0, 1, 2 or 6.
  int validate();

  // As initComponent, then completes type or boardType (asking the hardware for slots 0 and 1).
  int initTARNComponentType(const char* text);
  int initTARNComponentType(const tarn::SystemBoard_t& board);
  int initTARNComponentType();

  // Conversions to and from the numbering of the POST support library.
  tarn::TARNComponentLocation_t xcToComponent(xcbrdtype_t v) const;
  tarn::TARNComponentType_t xcToComponent(xcl1bt_t v) const;
  xcbrdtype_t componentToXc(tarn::TARNComponentLocation_t l) const;
  xcl1bt_t componentToXc(tarn::TARNComponentType_t t) const;

  // Names of the identity, in the style USE_OLD_NAMES chooses. Each text lives in this object's
  // buffer for the calling thread until that thread asks this object for another name.
  const char* position();
  const char* slotName();
  const char* slotID();
  const char* fruID();
  const char* msgString();
  // The node path of the component in the platform information tree, or "UNKNOWN".
  const char* plixFruPath();
  // The same path appended to out, for a caller that keeps a copy of its own: the calling
  // thread's buffer is neither made nor touched.
  void appendPlixFruPath(std::string& out) const;

  // Platform model names: normalise a platform type text to one form, or to the default.
  static void checkSetPlatformTypeString(std::string& platformType, char* platformTypeLength,
                                         std::string& rootName, char* rootNameLength);
  static void checkPlatformTypeString(std::string& platformType, bool spaced);

  static const std::string UNKNOWN;
  static const bool USE_OLD_NAMES;
  static const std::string defaultPlatformTypeString;
  static const std::string defaultSpacePlatformTypeString;
  static const std::string defaultRootNameString;
  static const std::string platformtypeOryxString;
  static const std::string platformtypeOryxSpaceString;
  static const std::string platformtypeLynxString;
  static const std::string platformtypeLynxSpaceString;
  static const std::string platformtypeIbexString;
  static const std::string platformtypeIbexSpaceString;
  static const std::string platformtypeZebuString;
  static const std::string platformtypeZebuSpaceString;

 private:
  // The texts behind the name operations, appended to out.
  void appendPosition(std::string& out) const;
  void appendSlotName(std::string& out) const;
  void appendSlotID(std::string& out) const;
  void appendFruID(std::string& out) const;
  void appendMsgString(std::string& out) const;
  // Builds a text into the calling thread's buffer and returns it.
  const char* name(void (TARNComponent::*append)(std::string&) const);
  int initLegacyComponent(const char* text);
};
