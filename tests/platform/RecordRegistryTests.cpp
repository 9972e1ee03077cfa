// The registry holds every record and field the system keeps, with the widths it stores, and
// turns integers between their exchanged and stored forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "sim/RecordRegistry.h"

namespace {

void be64(uint64_t v, unsigned char* out) {
  for (int i = 7; i >= 0; --i, v >>= 8) out[i] = static_cast<unsigned char>(v & 0xFF);
}

uint64_t fromBe64(const unsigned char* in) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | in[i];
  return v;
}

TEST(RecordRegistryTests, FieldsHaveTheirWidths) {
  constexpr auto U = sim::FieldKind::unsignedInteger;
  constexpr auto S = sim::FieldKind::signedInteger;
  constexpr auto T = sim::FieldKind::text;
  constexpr auto B = sim::FieldKind::bytes;
  struct Case {
    const char* record;
    const char* field;
    unsigned width;
    sim::FieldKind kind;
  };
  constexpr Case kCases[] = {
      {"FRU_Props_Private2R", "SpecPartNo", 11, T},
      {"FRU_Props_Private2R", "Properties", 48, B},
      {"FRU_Props_Private2R", "UNIX_Timestamp32", 4, S},
      {"PlatformR", "Platform_Name", 20, T},
      {"PlatformR", "UNIX_Timestamp32", 4, S},
      {"Status_CurrentR", "UNIX_Timestamp32", 4, S},
      {"Status_CurrentR", "Status", 1, U},
      {"Status_Proxy1R", "UNIX_Timestamp32", 4, S},
      {"Status_Proxy1R", "Version", 1, U},
      {"Status_Proxy1R", "StatusMap31", 31, B},
      {"Status_Proxy2R", "UNIX_Timestamp32", 4, S},
      {"Status_Proxy2R", "Version", 1, U},
      {"Status_Proxy2R", "StatusMap127", 127, B},
      {"Status_EventsR", "UNIX_Timestamp32", 4, S},
      {"Status_EventsR", "Old_Status", 1, U},
      {"Status_EventsR", "New_Status", 1, U},
      {"Status_EventsR", "Initiator", 1, U},
      {"Status_EventsR", "Component", 1, U},
      {"Status_EventsR", "Event_Code", 4, U},
      {"Status_EventsR", "Message", 128, T},
      {"ManR", "UNIX_Timestamp32", 4, S},
      {"ManR", "Fru_Description", 80, T},
      {"ManR", "Manufacture_Loc", 64, T},
      {"ManR", "Velmar_Part_No", 7, T},
      {"ManR", "Velmar_Serial_No", 6, T},
      {"ManR", "Vendor_Name", 4, U},
      {"ManR", "Initial_HW_Dash_Level", 2, T},
      {"ManR", "Initial_HW_Rev_Level", 2, T},
      {"ManR", "Fru_Shortname", 16, T},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.record) + "/" + k.field);
    const sim::RecordDef* def = sim::findRecord(k.record);
    ASSERT_NE(def, nullptr);
    unsigned offset = 0;
    const sim::FieldDef* field = def->field(k.field, offset);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->width, k.width);
    EXPECT_EQ(field->kind, k.kind);
    EXPECT_EQ(field->exchangedWidth(), field->integer() ? 8u : k.width);
  }
  EXPECT_EQ(sim::findRecord("Status_EventsR")->maxInstances, 10u);
  for (const char* plain : {"FRU_Props_Private2R", "PlatformR", "Status_CurrentR", "InstallationR",
                            "Soft_ErrorsR", "ManR"})
    EXPECT_FALSE(sim::findRecord(plain)->iterated()) << plain;
  EXPECT_EQ(sim::findRecord("NoSuchR"), nullptr);
  unsigned offset = 0;
  EXPECT_EQ(sim::findRecord("PlatformR")->field("Status", offset), nullptr);
}

// What the segments of the system hold must fit in them: ST holds the current status with
// either proxy record.
TEST(RecordRegistryTests, RecordsFitTheirSegments) {
  auto size = [](const char* record, unsigned instances = 1) {
    return 4 + sim::findRecord(record)->instanceSize() * instances;  // a tag and the payload
  };
  EXPECT_LE(size("FRU_Props_Private2R"), 71u);
  EXPECT_LE(size("Status_CurrentR") + size("Status_Proxy1R"), 148u);
  EXPECT_LE(size("Status_CurrentR") + size("Status_Proxy2R"), 148u);
  EXPECT_LE(
      size("Status_EventsR", 10) + size("PlatformR") + size("InstallationR") + size("Soft_ErrorsR"),
      2949u);
}

// A value fits when what its field drops is zeros or, for a signed field, repeats the sign; it
// reads back as handed over, a signed field's value sign-extended.
TEST(RecordRegistryTests, IntegersNarrowWhenTheyFitAndWidenBack) {
  const sim::FieldDef stamp{"UNIX_Timestamp32", 4, sim::FieldKind::signedInteger};
  const sim::FieldDef status{"Status", 1, sim::FieldKind::unsignedInteger};
  const sim::FieldDef code{"Event_Code", 4, sim::FieldKind::unsignedInteger};
  struct Case {
    const sim::FieldDef* field;
    uint64_t value;
    bool fits;
    uint64_t readBack;  // what a fitting value reads back as
  };
  const Case kCases[] = {
      {&stamp, 0, true, 0},
      {&stamp, 0x7FFFFFFF, true, 0x7FFFFFFF},
      {&stamp, 0xFFFFFFFF80000000, true,
       0xFFFFFFFF80000000},  // 0x80000000 sign-extended from 32 bits
      {&stamp, 0xFFFFFFFFFFFFFFFF, true, 0xFFFFFFFFFFFFFFFF},
      {&stamp, 0x80000000, true,
       0xFFFFFFFF80000000},  // zero-extended: the property records' stamps after 2038
      {&stamp, 0xFFFFFFFF7FFFFFFF, false, 0},
      {&stamp, 0x0000000100000000, false, 0},
      {&status, 0xC0, true, 0xC0},
      {&status, 0xFF, true, 0xFF},
      {&status, 0x100, false, 0},
      {&status, 0xFFFFFFFFFFFFFFC0, false, 0},  // unsigned fields take no sign
      {&code, 0x05123401, true, 0x05123401},
      {&code, 0xFFFFFFFF, true, 0xFFFFFFFF},
      {&code, 0x100000000, false, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.field->name) + " " + std::to_string(k.value));
    unsigned char wide[8], stored[8], back[8];
    be64(k.value, wide);
    memset(stored, 0xEE, sizeof stored);
    ASSERT_EQ(k.field->narrow(wide, stored), k.fits);
    if (!k.fits) {
      EXPECT_EQ(stored[0], 0xEE);  // nothing written
      continue;
    }
    EXPECT_EQ(stored[k.field->width], 0xEE);
    k.field->widen(stored, back);
    EXPECT_EQ(fromBe64(back), k.readBack);
  }
  unsigned char wide[8], stored[4];
  be64(0xFFFFFFFF80000000, wide);
  ASSERT_TRUE(stamp.narrow(wide, stored));
  EXPECT_EQ(0, memcmp(stored, "\x80\0\0\0", 4));
}

// Instances laid out with 8-byte integers, as older images hold them, narrow field by field.
TEST(RecordRegistryTests, WideInstancesNarrowToTheStoredLayout) {
  const sim::RecordDef& events = *sim::findRecord("Status_EventsR");
  EXPECT_EQ(events.exchangedInstanceSize(), 6 * 8 + 128u);
  std::string wide;
  auto integer = [&](uint64_t v) {
    unsigned char b[8];
    be64(v, b);
    wide.append(reinterpret_cast<char*>(b), 8);
  };
  for (uint64_t i = 1; i <= 2; ++i) {
    for (uint64_t v :
         {0xFFFFFFFF80000000 + i, i, i + 1, uint64_t{201}, uint64_t{0}, 0x05123400 + i})
      integer(v);
    wide += std::string("entry ") + char('0' + i) + std::string(121, '\0');
  }
  std::string stored;
  ASSERT_TRUE(events.narrowInstances(wide, stored));
  ASSERT_EQ(stored.size(), 2 * events.instanceSize());
  const std::string first(
      "\x80\0\0\x01\x01\x02\xc9\0\x05\x12\x34\x01"
      "entry 1",
      20);
  EXPECT_EQ(stored.substr(0, 20), first);
  EXPECT_EQ(stored.substr(events.instanceSize() + 12, 7), "entry 2");
  // A value that no longer fits, or a part of an instance, is not narrowed.
  std::string unchanged = "x";
  EXPECT_FALSE(events.narrowInstances(wide.substr(1), unchanged));
  wide[8 + 6] = 1;  // Old_Status of the first entry no longer fits a byte
  EXPECT_FALSE(events.narrowInstances(wide, unchanged));
  EXPECT_EQ(unchanged, "x");
}

}  // namespace
