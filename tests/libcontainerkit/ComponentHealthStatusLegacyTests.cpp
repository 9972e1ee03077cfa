// The health status operations while the component model names components in the legacy style:
// location IDs keep their own grammar, so every operation reaches the same FRU as without it.
// The program runs with USE_OLD_NAMES set in its environment.

#include <gtest/gtest.h>
#include <stdio.h>

#include "FRUNodeTesting.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

using LegacyTest = tarntest::FruNodeTest;

ComponentHealthStatus chsOf(const char* text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text);
  return ComponentHealthStatus(id);
}

TEST_F(LegacyTest, SwitchIsOn) { ASSERT_TRUE(TARNComponent::USE_OLD_NAMES); }

TEST_F(LegacyTest, StatusHistoryAndErase) {
  for (const char* id : {"SB3", "SB3/P1/B0/D2", "EX0", "PS1"}) {
    SCOPED_TRACE(id);
    ComponentHealthStatus chs = chsOf(id);
    ASSERT_EQ(chs.setComponentStatus(CHS_STATUS_FAULTY, 0, CHS_INITIATOR_TARN, CHS_EVENT_NONE, 0, 0,
                                     ChsMessageType_t(0), "legacy"),
              0);
    unsigned char count = 0;
    EXPECT_EQ(chs.getComponentHistoryRecordCount(count), 0);
    EXPECT_EQ(count, 1);
    StatusEventData_t entry;
    EXPECT_EQ(chs.getComponentHistory(entry, 0), 0);
    EXPECT_NE(entry.timestamp, 0);
    EXPECT_EQ(chs.eraseStatusRecords(), 0);
    EXPECT_EQ(chs.getComponentHistory(entry, 0), 0);
    EXPECT_EQ(entry.timestamp, 0);
  }
}

}  // namespace
