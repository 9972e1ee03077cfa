// The registry holds every record and field the system keeps, with the widths it exchanges.

#include <gtest/gtest.h>

#include "sim/RecordRegistry.h"

namespace {

TEST(RecordRegistryTests, FieldsHaveTheirWidths) {
  struct Case {
    const char* record;
    const char* field;
    unsigned width;
  };
  constexpr Case kCases[] = {
      {"FRU_Props_Private2R", "SpecPartNo", 11},
      {"FRU_Props_Private2R", "Properties", 48},
      {"FRU_Props_Private2R", "UNIX_Timestamp32", 8},
      {"PlatformR", "Platform_Name", 20},
      {"PlatformR", "UNIX_Timestamp32", 8},
      {"Status_CurrentR", "UNIX_Timestamp32", 8},
      {"Status_CurrentR", "Status", 8},
      {"Status_Proxy1R", "Version", 8},
      {"Status_Proxy1R", "StatusMap31", 31},
      {"Status_Proxy2R", "StatusMap127", 127},
      {"Status_EventsR", "Old_Status", 8},
      {"Status_EventsR", "New_Status", 8},
      {"Status_EventsR", "Initiator", 8},
      {"Status_EventsR", "Component", 8},
      {"Status_EventsR", "Event_Code", 8},
      {"Status_EventsR", "Message", 128},
      {"ManR", "Fru_Description", 80},
      {"ManR", "Manufacture_Loc", 64},
      {"ManR", "Velmar_Part_No", 7},
      {"ManR", "Velmar_Serial_No", 6},
      {"ManR", "Vendor_Name", 8},
      {"ManR", "Initial_HW_Dash_Level", 2},
      {"ManR", "Initial_HW_Rev_Level", 2},
      {"ManR", "Fru_Shortname", 16},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.record) + "/" + k.field);
    const sim::RecordDef* def = sim::findRecord(k.record);
    ASSERT_NE(def, nullptr);
    unsigned offset = 0;
    const sim::FieldDef* field = def->field(k.field, offset);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->width, k.width);
  }
  EXPECT_EQ(sim::findRecord("Status_EventsR")->maxInstances, 10u);
  for (const char* plain : {"FRU_Props_Private2R", "PlatformR", "Status_CurrentR", "InstallationR",
                            "Soft_ErrorsR", "ManR"})
    EXPECT_FALSE(sim::findRecord(plain)->iterated()) << plain;
  EXPECT_EQ(sim::findRecord("NoSuchR"), nullptr);
  unsigned offset = 0;
  EXPECT_EQ(sim::findRecord("PlatformR")->field("Status", offset), nullptr);
}

// What the segments of the system hold must fit in them.
TEST(RecordRegistryTests, RecordsFitTheirSegments) {
  auto size = [](const char* record, unsigned instances = 1) {
    return 4 + sim::findRecord(record)->instanceSize() * instances;  // a tag and the payload
  };
  EXPECT_LE(size("FRU_Props_Private2R"), 71u);
  EXPECT_LE(size("Status_CurrentR") + size("Status_Proxy1R"), 148u);
  EXPECT_LE(size("Status_Proxy2R"), 148u);
  EXPECT_LE(
      size("Status_EventsR", 10) + size("PlatformR") + size("InstallationR") + size("Soft_ErrorsR"),
      2949u);
}

}  // namespace
