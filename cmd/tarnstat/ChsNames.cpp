/*
 * Ties three enumerations of the health status library to their names. Each gets a NameTable built
 * from a table of enumerators, their common prefix and a function that fetches the library's text
 * for a value. Component types need only one word each, so they have a plain table that
 * componentTypeName searches.
 */
#include "ChsNames.h"

namespace tarnstat {

namespace {

// Each name is spelled exactly as its enumerator and begins with the prefix given to kStatusNames
// below; a new entry must do the same.
constexpr NameTable::Entry kStatuses[] = {
    {CHS_STATUS_OK, "CHS_STATUS_OK"},
    {CHS_STATUS_FRU_ERROR, "CHS_STATUS_FRU_ERROR"},
    {CHS_STATUS_PARTIAL, "CHS_STATUS_PARTIAL"},
    {CHS_STATUS_SUSPECT, "CHS_STATUS_SUSPECT"},
    {CHS_STATUS_PARTIALLY_SUSPECT, "CHS_STATUS_PARTIALLY_SUSPECT"},
    {CHS_STATUS_MAINTENANCE, "CHS_STATUS_MAINTENANCE"},
    {CHS_STATUS_PARTIAL_FAILURE, "CHS_STATUS_PARTIAL_FAILURE"},
    {CHS_STATUS_OUT_OF_SERVICE, "CHS_STATUS_OUT_OF_SERVICE"},
    {CHS_STATUS_FAULTY, "CHS_STATUS_FAULTY"},
    {CHS_STATUS_RETIRED, "CHS_STATUS_RETIRED"},
};

// CHS_INITIATOR_QBF is also the beginning of CHS_INITIATOR_QBF_DIAG, so these names are distinct
// only when compared whole.
constexpr NameTable::Entry kInitiators[] = {
    {CHS_INITIATOR_UNKNOWN, "CHS_INITIATOR_UNKNOWN"},
    {CHS_INITIATOR_DEPOT, "CHS_INITIATOR_DEPOT"},
    {CHS_INITIATOR_FIELD_ENGINEER, "CHS_INITIATOR_FIELD_ENGINEER"},
    {CHS_INITIATOR_TECH_SUPPORT, "CHS_INITIATOR_TECH_SUPPORT"},
    {CHS_INITIATOR_CUSTOMER, "CHS_INITIATOR_CUSTOMER"},
    {CHS_INITIATOR_TARN, "CHS_INITIATOR_TARN"},
    {CHS_INITIATOR_MARLIN, "CHS_INITIATOR_MARLIN"},
    {CHS_INITIATOR_POST, "CHS_INITIATOR_POST"},
    {CHS_INITIATOR_QBF, "CHS_INITIATOR_QBF"},
    {CHS_INITIATOR_QBF_DIAG, "CHS_INITIATOR_QBF_DIAG"},
    {CHS_INITIATOR_KERNEL, "CHS_INITIATOR_KERNEL"},
    {CHS_INITIATOR_DRIVER, "CHS_INITIATOR_DRIVER"},
    {CHS_INITIATOR_QVT, "CHS_INITIATOR_QVT"},
    {CHS_INITIATOR_AFR, "CHS_INITIATOR_AFR"},
    {CHS_INITIATOR_COD, "CHS_INITIATOR_COD"},
};

constexpr NameTable::Entry kEvents[] = {
    {CHS_EVENT_NONE, "CHS_EVENT_NONE"},
    {CHS_EVENT_HW_DETECTED, "CHS_EVENT_HW_DETECTED"},
    {CHS_EVENT_SW_DETECTED, "CHS_EVENT_SW_DETECTED"},
    {CHS_EVENT_DIAG_DETECTED, "CHS_EVENT_DIAG_DETECTED"},
    {CHS_EVENT_THRESHOLD, "CHS_EVENT_THRESHOLD"},
    {CHS_EVENT_ENABLE_CONFIG, "CHS_EVENT_ENABLE_CONFIG"},
    {CHS_EVENT_DISABLE_CONFIG, "CHS_EVENT_DISABLE_CONFIG"},
    {CHS_EVENT_FE_STATUS, "CHS_EVENT_FE_STATUS"},
    {CHS_EVENT_SCRAP, "CHS_EVENT_SCRAP"},
};

// The library's functions each take their own enumeration; this and the two functions below give
// them the one signature the NameTables are built with. The cast checks nothing, so a number
// without an enumerator reaches the library as it is.
const char* statusText(unsigned value) {
  return ComponentHealthStatus::chsStatusString(static_cast<ChsStatus_t>(value));
}
const char* initiatorText(unsigned value) {
  return ComponentHealthStatus::chsInitiatorString(static_cast<ChsInitiator_t>(value));
}
const char* eventText(unsigned value) {
  return ComponentHealthStatus::chsMajorEventCodeString(static_cast<ChsMajorEventCode_t>(value));
}

struct TypeName {
  ChsComponentType_t type;
  const char* name;
};
// These words go into the JSON documents and the metrics, so changing one changes the output for
// whatever reads it.
constexpr TypeName kTypeNames[] = {
    {CHS_BOARD, "board"},
    {CHS_PROC, "processor"},
    {CHS_ECACHE, "ecache"},
    {CHS_IO_BUS, "io_bus"},
    {CHS_DIMM, "dimm"},
    {CHS_LOGICAL_DIMM, "logical_dimm"},
    {CHS_EXPANDER, "expander"},
    {CHS_EX_CDCDIMM, "expander_cdc_dimm"},
    {CHS_EX_ABUS, "expander_address_bus"},
    {CHS_EX_DBUS, "expander_data_bus"},
    {CHS_EX_RBUS, "expander_response_bus"},
    {CHS_CSB, "centerplane_support_board"},
    {CHS_CP, "centerplane"},
    {CHS_CP_ABUS, "centerplane_address_bus"},
    {CHS_CP_DBUS, "centerplane_data_bus"},
    {CHS_CP_RBUS, "centerplane_response_bus"},
    {CHS_SC, "system_controller"},
    {CHS_SCPER, "system_controller_peripheral"},
    {CHS_FAN_TRAY, "fan_tray"},
    {CHS_PS, "power_supply"},
};

}  // namespace

// The entry tables are constexpr and so filled before any constructor runs. A const object at
// namespace scope is local to its file by default; the extern declarations in ChsNames.h let other
// files use these three.
const NameTable kStatusNames(kStatuses, "CHS_STATUS_", statusText);
const NameTable kInitiatorNames(kInitiators, "CHS_INITIATOR_", initiatorText);
const NameTable kEventNames(kEvents, "CHS_EVENT_", eventText);

const char* componentTypeName(ChsComponentType_t type) {
  for (const TypeName& t : kTypeNames)
    if (t.type == type) return t.name;
  // Reached when no entry matches, so the result is never null and callers can print it unchecked.
  return "unknown";
}

}  // namespace tarnstat
