#include "sim/RecordRegistry.h"

namespace sim {

namespace {

constexpr FieldKind I = FieldKind::integer;
constexpr FieldKind T = FieldKind::text;
constexpr FieldKind B = FieldKind::bytes;

constexpr FieldDef kPropsPrivate2[] = {
    {"SpecPartNo", 11, T}, {"Properties", 48, B}, {"UNIX_Timestamp32", 8, I}};
constexpr FieldDef kPlatform[] = {{"Platform_Name", 20, T}, {"UNIX_Timestamp32", 8, I}};
constexpr FieldDef kStatusCurrent[] = {{"UNIX_Timestamp32", 8, I}, {"Status", 8, I}};
constexpr FieldDef kStatusProxy1[] = {
    {"UNIX_Timestamp32", 8, I}, {"Version", 8, I}, {"StatusMap31", 31, B}};
constexpr FieldDef kStatusProxy2[] = {
    {"UNIX_Timestamp32", 8, I}, {"Version", 8, I}, {"StatusMap127", 127, B}};
constexpr FieldDef kStatusEvents[] = {
    {"UNIX_Timestamp32", 8, I}, {"Old_Status", 8, I}, {"New_Status", 8, I}, {"Initiator", 8, I},
    {"Component", 8, I},        {"Event_Code", 8, I}, {"Message", 128, T}};
// The system creates these two empty and reads none of their fields; the fields are the ones
// service tools fill in.
constexpr FieldDef kInstallation[] = {
    {"UNIX_Timestamp32", 8, I}, {"Fru_Path", 64, T}, {"Parent_Part_No", 7, T}};
constexpr FieldDef kSoftErrors[] = {{"UNIX_Timestamp32", 8, I}, {"Error_Count", 8, I}};
constexpr FieldDef kMan[] = {
    {"UNIX_Timestamp32", 8, I},      {"Fru_Description", 80, T},     {"Manufacture_Loc", 64, T},
    {"Velmar_Part_No", 7, T},        {"Velmar_Serial_No", 6, T},     {"Vendor_Name", 8, I},
    {"Initial_HW_Dash_Level", 2, T}, {"Initial_HW_Rev_Level", 2, T}, {"Fru_Shortname", 16, T}};

template <size_t N>
constexpr RecordDef record(const char* name, unsigned maxInstances, const FieldDef (&fields)[N]) {
  return RecordDef{name, maxInstances, fields, N};
}

constexpr RecordDef kRecords[] = {
    record("FRU_Props_Private2R", 0, kPropsPrivate2),
    record("PlatformR", 0, kPlatform),
    record("Status_CurrentR", 0, kStatusCurrent),
    record("Status_Proxy1R", 0, kStatusProxy1),
    record("Status_Proxy2R", 0, kStatusProxy2),
    record("Status_EventsR", 10, kStatusEvents),
    record("InstallationR", 0, kInstallation),
    record("Soft_ErrorsR", 0, kSoftErrors),
    record("ManR", 0, kMan),
};

}  // namespace

unsigned RecordDef::instanceSize() const {
  unsigned size = 0;
  for (size_t i = 0; i < fieldCount; ++i) size += fields[i].width;
  return size;
}

const FieldDef* RecordDef::field(const std::string& name, unsigned& offset) const {
  offset = 0;
  for (size_t i = 0; i < fieldCount; ++i) {
    if (name == fields[i].name) return &fields[i];
    offset += fields[i].width;
  }
  return nullptr;
}

const RecordDef* findRecord(const std::string& name) {
  for (const RecordDef& def : kRecords)
    if (name == def.name) return &def;
  return nullptr;
}

}  // namespace sim
