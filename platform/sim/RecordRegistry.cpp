#include "sim/RecordRegistry.h"

#include <cstdint>
#include <cstring>

namespace sim {

namespace {

constexpr FieldKind U = FieldKind::unsignedInteger;
constexpr FieldKind S = FieldKind::signedInteger;
constexpr FieldKind T = FieldKind::text;
constexpr FieldKind B = FieldKind::bytes;

// Time stamps are 32-bit words read back sign-extended: the status records hand them over
// sign-extended from 32 bits (0x80000000 arrives as 0xFFFFFFFF80000000), the property records'
// stamps zero-extended; both fit, so neither kind of writer stops working in 2038, and every
// reader takes the low 32 bits.
// Statuses, versions, initiators and component indices are one unsigned byte; event and
// vendor codes four unsigned bytes, handed over zero-extended.
constexpr FieldDef kPropsPrivate2[] = {
    {"SpecPartNo", 11, T}, {"Properties", 48, B}, {"UNIX_Timestamp32", 4, S}};
constexpr FieldDef kPlatform[] = {{"Platform_Name", 20, T}, {"UNIX_Timestamp32", 4, S}};
constexpr FieldDef kStatusCurrent[] = {{"UNIX_Timestamp32", 4, S}, {"Status", 1, U}};
constexpr FieldDef kStatusProxy1[] = {
    {"UNIX_Timestamp32", 4, S}, {"Version", 1, U}, {"StatusMap31", 31, B}};
constexpr FieldDef kStatusProxy2[] = {
    {"UNIX_Timestamp32", 4, S}, {"Version", 1, U}, {"StatusMap127", 127, B}};
constexpr FieldDef kStatusEvents[] = {
    {"UNIX_Timestamp32", 4, S}, {"Old_Status", 1, U}, {"New_Status", 1, U}, {"Initiator", 1, U},
    {"Component", 1, U},        {"Event_Code", 4, U}, {"Message", 128, T}};
// The system creates these two empty and reads none of their fields; the fields are the ones
// service tools fill in.
constexpr FieldDef kInstallation[] = {
    {"UNIX_Timestamp32", 4, S}, {"Fru_Path", 64, T}, {"Parent_Part_No", 7, T}};
constexpr FieldDef kSoftErrors[] = {{"UNIX_Timestamp32", 4, S}, {"Error_Count", 4, U}};
constexpr FieldDef kMan[] = {
    {"UNIX_Timestamp32", 4, S},      {"Fru_Description", 80, T},     {"Manufacture_Loc", 64, T},
    {"Velmar_Part_No", 7, T},        {"Velmar_Serial_No", 6, T},     {"Vendor_Name", 4, U},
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

bool FieldDef::narrow(const unsigned char* exchanged, unsigned char* stored) const {
  const unsigned dropped = kExchangedIntegerWidth - width;
  // What is dropped must only be zeros, or for a signed field copies of the stored part's top
  // bit: a signed field takes a value of its width handed over either way.
  const auto droppedAre = [&](unsigned char fill) {
    for (unsigned i = 0; i < dropped; ++i)
      if (exchanged[i] != fill) return false;
    return true;
  };
  const bool negative = kind == FieldKind::signedInteger && (exchanged[dropped] & 0x80) != 0;
  if (!droppedAre(0x00) && !(negative && droppedAre(0xFF))) return false;
  memcpy(stored, exchanged + dropped, width);
  return true;
}

void FieldDef::widen(const unsigned char* stored, unsigned char* exchanged) const {
  const unsigned added = kExchangedIntegerWidth - width;
  const bool negative = kind == FieldKind::signedInteger && (stored[0] & 0x80) != 0;
  memset(exchanged, negative ? 0xFF : 0x00, added);
  memcpy(exchanged + added, stored, width);
}

unsigned RecordDef::instanceSize() const {
  unsigned size = 0;
  for (size_t i = 0; i < fieldCount; ++i) size += fields[i].width;
  return size;
}

unsigned RecordDef::exchangedInstanceSize() const {
  unsigned size = 0;
  for (size_t i = 0; i < fieldCount; ++i) size += fields[i].exchangedWidth();
  return size;
}

bool RecordDef::narrowInstances(const std::string& exchanged, std::string& stored) const {
  const size_t wide = exchangedInstanceSize();
  if (exchanged.size() % wide != 0) return false;
  std::string out(exchanged.size() / wide * instanceSize(), '\0');
  auto* to = reinterpret_cast<unsigned char*>(&out[0]);
  const auto* from = reinterpret_cast<const unsigned char*>(exchanged.data());
  for (size_t at = 0; at < exchanged.size(); at += wide) {
    for (size_t i = 0; i < fieldCount; ++i) {
      const FieldDef& f = fields[i];
      if (f.integer()) {
        if (!f.narrow(from, to)) return false;
      } else {
        memcpy(to, from, f.width);
      }
      from += f.exchangedWidth();
      to += f.width;
    }
  }
  stored = std::move(out);
  return true;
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
