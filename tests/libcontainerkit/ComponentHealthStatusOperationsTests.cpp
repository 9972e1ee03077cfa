// Status changes, reads, history and erase on a simulated chassis, for FRUs with a SEEPROM of
// their own and for proxies kept in their parent's map; and status changes from several
// processes at once.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FRUNodeTesting.h"
#include "ProxyWriters.h"
#include "sim/FaultFile.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/ContainerSection.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/RoleLock.h"

namespace {

using tarntest::kSecond;

ComponentHealthStatus chsOf(const char* text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text);
  return ComponentHealthStatus(id);
}

int setStatus(const char* id, unsigned status, const char* message = "test") {
  return chsOf(id).setComponentStatus(static_cast<ChsStatus_t>(status), 0, CHS_INITIATOR_TARN,
                                      CHS_EVENT_HW_DETECTED, 0, 0, ChsMessageType_t(0), message);
}

// The cache is process-wide: each test starts an hour after everything stored before it.
class OperationsTest : public tarntest::FruNodeTest {
 protected:
  OperationsTest() {
    static int64_t offset = 0;
    offset += 3600 * kSecond;
    clock.advance(offset);
  }
  void staleCache() { clock.advance(11 * kSecond); }

  static unsigned rawStatus(const char* id) {
    ChsStatus_t status = CHS_STATUS_RETIRED;
    EXPECT_EQ(chsOf(id).getRawComponentStatus(status), 0) << id;
    return status;
  }

  tarntest::FakeClock clock;
};

struct Entry {
  long timestamp = 0;
  unsigned char newStatus = 0, oldStatus = 0, initiator = 0, component = 0;
  unsigned eventCode = 0;
  char message[CHS_REASON_SIZE] = {};
};

Entry storedEntry(FRUContainerNode& node, unsigned char instance) {
  Entry e;
  EXPECT_EQ(node.readStatusEventsRecord(e.timestamp, e.newStatus, e.oldStatus, e.initiator,
                                        e.component, e.eventCode, e.message, instance, false),
            0);
  return e;
}

TEST_F(OperationsTest, FirstStatusChangeCreatesSegmentsAndHistory) {
  ASSERT_EQ(setStatus("SB3", 0xC0, "board failed"), 0);
  FRUContainerNode node("SB3", false);
  fru_segdef_t def{};
  EXPECT_EQ(node.getSegment("ST", def), 0);
  EXPECT_EQ(node.getSegment("FD", def), 0);
  const Entry first = storedEntry(node, 0);
  EXPECT_EQ(first.oldStatus, 0);
  EXPECT_EQ(first.newStatus, 0xC0);
  EXPECT_EQ(first.eventCode, 0x01000000u);
  EXPECT_EQ(first.initiator, 201);
  EXPECT_EQ(first.component, 0);
  EXPECT_EQ(first.timestamp, clock.wallSeconds());
  EXPECT_STREQ(first.message, "board failed");
  unsigned char status = 0;
  long time = 0;
  EXPECT_EQ(node.readStatusCurrentRecord(status, time, false, false), 0);
  EXPECT_EQ(status, 0xC0);

  ASSERT_EQ(setStatus("SB3", 0x00), 0);
  const Entry second = storedEntry(node, 1);
  EXPECT_EQ(second.oldStatus, 0xC0);
  EXPECT_EQ(second.newStatus, 0x00);
}

TEST_F(OperationsTest, EventCodeAndLongMessage) {
  const std::string longMessage(200, 'm');
  ASSERT_EQ(chsOf("PS1").setComponentStatus(CHS_STATUS_SUSPECT, 12345, CHS_INITIATOR_POST,
                                            CHS_EVENT_ENABLE_CONFIG, 0x12, 0x34,
                                            ChsMessageType_t(0x01), longMessage.c_str()),
            0);
  StatusEventData_t entry;
  ASSERT_EQ(chsOf("PS1").getComponentHistory(entry, 0), 0);
  EXPECT_EQ(entry.timestamp, 12345);
  EXPECT_EQ(entry.majorEventCode, CHS_EVENT_ENABLE_CONFIG);
  EXPECT_EQ(entry.detail1, 0x12);
  EXPECT_EQ(entry.detail2, 0x34);
  EXPECT_EQ(entry.messageType, 0x01);
  EXPECT_EQ(entry.initiator, CHS_INITIATOR_POST);
  EXPECT_EQ(std::string(entry.message), std::string(127, 'm'));
  FRUContainerNode node("PS1", false);
  EXPECT_EQ(storedEntry(node, 0).eventCode, 0x05123401u);
}

TEST_F(OperationsTest, ReadsAnswerFromTheCacheForTenSeconds) {
  EXPECT_EQ(rawStatus("SB2/P1/E0"), 0u);  // never had a status
  ASSERT_EQ(setStatus("SB2/P1/E0", 0x20), 0);
  {
    // Changed behind the cache's back.
    FRUContainerNode node("SB2/P1/E0", false);
    ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 0), 0);
  }
  clock.advance(9 * kSecond);
  EXPECT_EQ(rawStatus("SB2/P1/E0"), 0x20u);
  clock.advance(kSecond);
  EXPECT_EQ(rawStatus("SB2/P1/E0"), 0x40u);
  ChsStatus_t status;
  long timestamp = 0;
  staleCache();
  EXPECT_EQ(chsOf("SB2/P1/E0").getComponentStatus(status, timestamp), 0);
  EXPECT_EQ(status, 0x40);
  EXPECT_EQ(timestamp, clock.wallSeconds() - 21);
}

TEST_F(OperationsTest, LogicalDimmAnswersForItsPhysicalDimm) {
  const struct {
    unsigned logical, physical, answer;
  } cases[] = {{0x20, 0x40, 0x20},
               {0x20, 0xC0, 0xC0},
               {0x40, 0x20, 0x20},
               {0xC0, 0x00, 0xC0},
               {0x00, 0x00, 0x00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.logical) + "/" + std::to_string(c.physical));
    ASSERT_EQ(setStatus("SB1/P2/B1/D3/L1", c.logical), 0);
    ASSERT_EQ(setStatus("SB1/P2/B1/D3", c.physical), 0);
    for (bool stale : {false, true}) {
      if (stale) staleCache();
      ChsStatus_t status = CHS_STATUS_RETIRED;
      EXPECT_EQ(chsOf("SB1/P2/B1/D3/L1").getComponentStatus(status), 0);
      EXPECT_EQ(status, c.answer);
      long timestamp = 0;
      status = CHS_STATUS_RETIRED;
      EXPECT_EQ(chsOf("SB1/P2/B1/D3/L1").getComponentStatus(status, timestamp), 0);
      EXPECT_EQ(status, c.answer);
    }
  }
}

TEST_F(OperationsTest, HistoryOfProxiesIsFilteredAndPacked) {
  ASSERT_EQ(setStatus("IO2/P0", 0x20, "first"), 0);
  ASSERT_EQ(setStatus("IO2", 0x40), 0);
  ASSERT_EQ(setStatus("IO2/P1", 0x80), 0);
  ASSERT_EQ(setStatus("IO2/P0", 0xC0, "second"), 0);

  StatusEventData_t entries[CHS_HISTORY_SIZE];
  ASSERT_EQ(chsOf("IO2/P0").getComponentHistory(entries), 0);
  EXPECT_EQ(entries[0].component, 1);
  EXPECT_EQ(entries[0].newStatus, 0x20);
  EXPECT_STREQ(entries[0].message, "first");
  EXPECT_EQ(entries[1].oldStatus, 0x20);
  EXPECT_EQ(entries[1].newStatus, 0xC0);
  EXPECT_STREQ(entries[1].message, "second");
  for (unsigned i = 2; i < CHS_HISTORY_SIZE; ++i) {
    EXPECT_EQ(entries[i].newStatus, 0) << i;
    EXPECT_EQ(entries[i].timestamp, 0) << i;
  }

  ASSERT_EQ(chsOf("IO2").getComponentHistory(entries), 0);
  EXPECT_EQ(entries[0].newStatus, 0x40);
  EXPECT_EQ(entries[1].timestamp, 0);

  unsigned char count = 0;
  EXPECT_EQ(chsOf("IO2/P0").getComponentHistoryRecordCount(count), 0);
  EXPECT_EQ(count, 4);

  StatusEventData_t entry;
  EXPECT_EQ(chsOf("IO2/P1").getComponentHistory(entry, 0), 0);  // IO2/P0's entry
  EXPECT_EQ(entry.timestamp, 0);
  EXPECT_EQ(chsOf("IO2/P1").getComponentHistory(entry, 2), 0);
  EXPECT_EQ(entry.newStatus, 0x80);
  EXPECT_EQ(chsOf("IO2/P1").getComponentHistory(entry, 10), 8);
  EXPECT_EQ(entry.newStatus, 0);
}

TEST_F(OperationsTest, HistoryKeepsTheNewestTen) {
  for (unsigned i = 1; i <= 12; ++i) ASSERT_EQ(setStatus("FT1", i << 4), 0);
  unsigned char count = 0;
  EXPECT_EQ(chsOf("FT1").getComponentHistoryRecordCount(count), 0);
  EXPECT_EQ(count, 10);
  StatusEventData_t entries[CHS_HISTORY_SIZE];
  ASSERT_EQ(chsOf("FT1").getComponentHistory(entries), 0);
  EXPECT_EQ(entries[0].newStatus, 0x30);
  EXPECT_EQ(entries[9].newStatus, 0xC0);
  for (unsigned i = 1; i < CHS_HISTORY_SIZE; ++i)
    EXPECT_EQ(entries[i].oldStatus, entries[i - 1].newStatus) << i;
}

TEST_F(OperationsTest, EraseLeavesNoStatusAndNoHistory) {
  ASSERT_EQ(setStatus("SB3/P1/B0/D2", 0x20), 0);
  ASSERT_EQ(setStatus("SB3/P1/B0/D2", 0x40), 0);
  EXPECT_EQ(chsOf("SB3/P1/B0/D2").eraseStatusRecords(), 0);
  FRUContainerNode node("SB3/P1/B0/D2", false);
  fru_segdef_t def{};
  EXPECT_EQ(node.getSegment("ST", def), FRU_INVALID_SEGMENT);
  EXPECT_EQ(node.getSegment("FD", def), 0);
  EXPECT_EQ(node.searchForRecord("FD", "Status_EventsR"), FRU_DATA_NOT_FOUND);
  unsigned char count = 9;
  chsOf("SB3/P1/B0/D2").getComponentHistoryRecordCount(count);
  EXPECT_EQ(count, 0);
  // Nothing to erase is no failure.
  EXPECT_EQ(chsOf("SB3/P1/B0/D2").eraseStatusRecords(), 0);
}

// A full history goes in one step that succeeds: no step of the erase reports a failure.
TEST_F(OperationsTest, EraseOfAFullHistoryHasNoFailingStep) {
  for (unsigned i = 0; i < 12; ++i) ASSERT_EQ(setStatus("SB3", i % 2 ? 0x20 : 0x40), 0);
  EXPECT_EQ(chsOf("SB3").eraseStatusRecords(), 0);
  for (const fw::LogRecord& record : log_.records()) {
    const std::string& text = record.text;
    if ((text.rfind("deleteElement(", 0) == 0 || text.rfind("removeSegment(", 0) == 0) &&
        text.find(" returns ") != std::string::npos) {
      EXPECT_NE(text.find(" returns 0: "), std::string::npos) << text;
    }
  }
  FRUContainerNode node("SB3", false);
  EXPECT_EQ(node.searchForRecord("FD", "Status_EventsR"), FRU_DATA_NOT_FOUND);
}

// A daemon that erases and reads again within the cache's lifetime reads what is stored: OK,
// for the FRU and for the parts kept in its map.
TEST_F(OperationsTest, EraseForgetsTheCachedStatusesOfTheFruAndItsParts) {
  ASSERT_EQ(setStatus("SB3", 0xC0), 0);
  ASSERT_EQ(setStatus("SB3/P1", 0xC0), 0);
  ASSERT_EQ(setStatus("SB3/P1/B0/D2", 0x40), 0);
  ASSERT_EQ(setStatus("SB3/P1/B0/D2/L1", 0xC0), 0);
  EXPECT_EQ(rawStatus("SB3"), 0xC0u);  // from the cache
  EXPECT_EQ(rawStatus("SB3/P1"), 0xC0u);

  ASSERT_EQ(chsOf("SB3").eraseStatusRecords(), 0);
  ASSERT_EQ(chsOf("SB3/P1/B0/D2").eraseStatusRecords(), 0);
  for (const char* id : {"SB3", "SB3/P1", "SB3/P1/B0/D2", "SB3/P1/B0/D2/L1"})
    EXPECT_EQ(rawStatus(id), 0u) << id;
}

// A FRU whose status cannot be read gets no entry claiming a change from OK, on no attempt;
// one that never had a status changes from OK.
TEST_F(OperationsTest, UnreadableStatusStopsTheChangeBeforeItsEntry) {
  ASSERT_EQ(setStatus("SB3", 0x20), 0);
  corrupt(FRUContainerNode("SB3", false).path, "ST");
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(setStatus("SB3", 0xC0), FRU_SEGMENT_CORRUPT);
    unsigned char count = 0;
    EXPECT_EQ(chsOf("SB3").getComponentHistoryRecordCount(count), 0);
    EXPECT_EQ(count, 1);
  }
  ASSERT_EQ(setStatus("SB2", 0x20), 0);
  FRUContainerNode node("SB2", false);
  EXPECT_EQ(storedEntry(node, 0).oldStatus, 0);
}

TEST_F(OperationsTest, FirstProxyWriteCreatesTheMap) {
  ChsStatus_t status = CHS_STATUS_RETIRED;
  long timestamp = 99;
  EXPECT_EQ(chsOf("CP1").getComponentProxyStatus(status, timestamp), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(timestamp, 0);
  ASSERT_EQ(chsOf("CP1").setComponentProxyStatus(CHS_STATUS_FAULTY, 777), 0);
  FRUContainerNode node("CP0", false);
  unsigned char map[ComponentHealthStatus::kProxy1MapSize];
  unsigned char version = 0;
  ASSERT_EQ(node.readStatusProxy1Record(map, timestamp, version, false), 0);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(timestamp, 777);
  EXPECT_EQ(map[0], 0x0C);
  for (unsigned i = 1; i < sizeof map; ++i) EXPECT_EQ(map[i], 0) << i;
}

TEST_F(OperationsTest, ProxyKeepsOnlyTheHighBits) {
  ASSERT_EQ(chsOf("EX1/DBUS0").setComponentProxyStatus(CHS_STATUS_FRU_ERROR, 0), 0);
  ChsStatus_t status = CHS_STATUS_OK;
  long timestamp = 0;
  EXPECT_EQ(chsOf("EX1/DBUS0").getComponentProxyStatus(status, timestamp), 0);
  EXPECT_EQ(status, CHS_STATUS_FRU_ERROR);  // from the cache
  staleCache();
  EXPECT_EQ(chsOf("EX1/DBUS0").getComponentProxyStatus(status, timestamp), 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(chsOf("EX1/DBUS0").setComponentProxyStatus(CHS_STATUS_RETIRED, 0), 0);
  staleCache();
  EXPECT_EQ(chsOf("EX1/DBUS0").getComponentProxyStatus(status, timestamp), 0);
  EXPECT_EQ(status, 0xF0);
}

TEST_F(OperationsTest, ProxyWriteLeavesItsNeighbours) {
  const char* const proxies[] = {"IO0/P0",    "IO0/P1",    "IO0/P2",    "IO0/P3",
                                 "IO0/P0/I0", "IO0/P0/I1", "IO0/P1/I0", "IO0/P1/I1",
                                 "IO0/P2/I0", "IO0/P2/I1", "IO0/P3/I0", "IO0/P3/I1"};
  for (unsigned i = 0; i < 12; ++i)
    ASSERT_EQ(chsOf(proxies[i]).setComponentProxyStatus(ChsStatus_t((i + 1) << 4), 0), 0);
  ASSERT_EQ(chsOf("IO0/P2").setComponentProxyStatus(CHS_STATUS_OK, 0), 0);
  staleCache();
  for (unsigned i = 0; i < 12; ++i) {
    ChsStatus_t status;
    long timestamp;
    EXPECT_EQ(chsOf(proxies[i]).getComponentProxyStatus(status, timestamp), 0);
    EXPECT_EQ(status, i == 2 ? 0u : (i + 1) << 4) << proxies[i];
  }
}

TEST_F(OperationsTest, ProxiesAnMcpuBoardCannotCarry) {
  ChsStatus_t status = CHS_STATUS_OK;
  long timestamp = 0;
  for (const char* id : {"IO1/P2", "IO1/P3", "IO1/P0/I0"}) {
    EXPECT_EQ(chsOf(id).setComponentProxyStatus(CHS_STATUS_FAULTY, 0), FRU_INVALID_HANDLE) << id;
    EXPECT_EQ(chsOf(id).getComponentProxyStatus(status, timestamp), FRU_INVALID_HANDLE) << id;
  }
  EXPECT_EQ(chsOf("IO1/P1").setComponentProxyStatus(CHS_STATUS_FAULTY, 0), 0);
  EXPECT_EQ(chsOf("SB1").setComponentProxyStatus(CHS_STATUS_FAULTY, 0), FRU_NOT_SUPPORTED);
  status = CHS_STATUS_SUSPECT;
  EXPECT_EQ(chsOf("SB1").getComponentProxyStatus(status, timestamp), FRU_NOT_SUPPORTED);
  EXPECT_EQ(status, CHS_STATUS_SUSPECT);
}

// Erasing a proxy would remove the status segment its name reaches, which holds its parent's
// status and its siblings' nibbles: it is refused and nothing goes.
TEST_F(OperationsTest, ErasingAProxyLeavesItsParentsRecords) {
  ASSERT_EQ(setStatus("EX2", 0xC0), 0);
  ASSERT_EQ(setStatus("EX2/DBUS1", 0x20), 0);
  ASSERT_EQ(setStatus("CP1", 0x40), 0);
  ASSERT_EQ(setStatus("RBUS0", 0x80), 0);
  for (const char* proxy : {"EX2/ABUS0", "EX2/DBUS1", "CP0", "RBUS0", "SB3/P1", "IO0/P1/I0"})
    EXPECT_EQ(chsOf(proxy).eraseStatusRecords(), FRU_NOT_SUPPORTED) << proxy;
  staleCache();
  EXPECT_EQ(rawStatus("EX2"), 0xC0u);
  EXPECT_EQ(rawStatus("EX2/DBUS1"), 0x20u);
  EXPECT_EQ(rawStatus("CP1"), 0x40u);
  EXPECT_EQ(rawStatus("RBUS0"), 0x80u);
  unsigned char count = 0;
  EXPECT_EQ(chsOf("EX2").getComponentHistoryRecordCount(count), 0);
  EXPECT_EQ(count, 2);
}

// The raw readers' node lives on with its thread: a test object's flag must not stay on it. A
// thread of its own, whose nodes were not made under an earlier test's root.
TEST_F(OperationsTest, RawReaderDebugsForTheTestObjectOnly) {
  std::thread([] {
    ComponentHealthStatus tested = chsOf("SB2");
    tested.chsTest();
    ChsStatus_t status;
    testing::internal::CaptureStdout();
    EXPECT_EQ(tested.getRawComponentStatus(status), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(chsOf("SB3").getRawComponentStatus(status), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }).join();
}

// A FRU that cannot be opened (SB5 has no expander in the default chassis) is named in each
// operation's message with the code and its text.
TEST_F(OperationsTest, OpenFailuresAreLogged) {
  struct Case {
    const char* id;
    int (*operation)(ComponentHealthStatus&);
    const char* message;  // followed by " returns <code>: <text>"
  };
  static const Case kCases[] = {
      {"SB5",
       [](ComponentHealthStatus& c) {
         return c.setComponentStatus(CHS_STATUS_FAULTY, 0, CHS_INITIATOR_TARN, CHS_EVENT_NONE, 0, 0,
                                     ChsMessageType_t(0), "x");
       },
       "setComponentStatus initFruNode(SB5)"},
      {"SB5",
       [](ComponentHealthStatus& c) {
         ChsStatus_t s;
         return c.getRawComponentStatus(s);
       },
       "getComponentStatus() initFruNode(SB5)"},
      {"SB5",
       [](ComponentHealthStatus& c) {
         unsigned char n;
         return c.getComponentHistoryRecordCount(n);
       },
       "getComponentHistoryRecordCount initFruNode(SB5)"},
      {"SB5/P1",
       [](ComponentHealthStatus& c) {
         unsigned char n;
         return c.getComponentHistoryRecordCount(n);
       },
       "getComponentHistoryRecordCount initFruNode(SB5)"},
      {"SB5",
       [](ComponentHealthStatus& c) {
         StatusEventData_t entry;
         return c.getComponentHistory(entry, 0);
       },
       "getComponentHistory1 initFruNode(SB5)"},
      {"SB5",
       [](ComponentHealthStatus& c) {
         StatusEventData_t entries[CHS_HISTORY_SIZE];
         return c.getComponentHistory(entries);
       },
       "getComponentHistory initFruNode(SB5)"},
      {"SB5", [](ComponentHealthStatus& c) { return c.eraseStatusRecords(); },
       "eraseStatusRecords initFruNode(SB5)"},
      // The proxy writer names the parent, the proxy reader the proxy.
      {"SB5/P1",
       [](ComponentHealthStatus& c) { return c.setComponentProxyStatus(CHS_STATUS_FAULTY, 0); },
       "setComponentProxyStatus initFruNode(SB5)"},
      {"SB5/P1",
       [](ComponentHealthStatus& c) {
         ChsStatus_t s;
         long t;
         return c.getComponentProxyStatus(s, t);
       },
       "getComponentProxyStatus initFruNode(SB5/P1)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    ComponentHealthStatus chs = chsOf(c.id);
    const int rc = c.operation(chs);
    ASSERT_NE(rc, 0);
    EXPECT_TRUE(log_.contains(std::string(c.message) + " returns " + std::to_string(rc) + ": " +
                              ComponentHealthStatus::chsFruErrorString(rc)));
  }
}

// A map that cannot be read is not replaced by one holding a single nibble.
TEST_F(OperationsTest, UnreadableMapStopsTheWrite) {
  ASSERT_EQ(chsOf("SB0/P0").setComponentProxyStatus(CHS_STATUS_SUSPECT, 0), 0);
  corrupt("/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU", "ST", "Status_Proxy1R");
  const int rc = chsOf("SB0/P1").setComponentProxyStatus(CHS_STATUS_FAULTY, 0);
  EXPECT_TRUE(rc == FRU_DATA_CORRUPT || rc == FRU_SEGMENT_CORRUPT) << rc;
  FRUContainerNode node("SB0", false);
  unsigned char map[ComponentHealthStatus::kProxy1MapSize];
  long timestamp;
  unsigned char version;
  EXPECT_EQ(node.readStatusProxy1Record(map, timestamp, version, false), rc);

  keel::clearInjectedFaults();
  sim::setFault("fru_read_field", FRU_IO_ERROR, 100);
  EXPECT_EQ(chsOf("IO0/P0").setComponentProxyStatus(CHS_STATUS_FAULTY, 0), FRU_IO_ERROR);
}

// A proxy's status change whose map cannot be read stops before its history entry: the entry
// would name an old status that was never there, for a change that was not made.
TEST_F(OperationsTest, UnreadableMapStopsTheChangeBeforeItsEntry) {
  ASSERT_EQ(setStatus("SB0/P0", 0x20), 0);
  corrupt("/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU", "ST", "Status_Proxy1R");
  const int rc = setStatus("SB0/P1", 0xC0);
  EXPECT_TRUE(rc == FRU_DATA_CORRUPT || rc == FRU_SEGMENT_CORRUPT) << rc;
  unsigned char count = 0;
  EXPECT_EQ(chsOf("SB0").getComponentHistoryRecordCount(count), 0);
  EXPECT_EQ(count, 1);
  // Still readable as an empty map, as before.
  staleCache();
  EXPECT_EQ(rawStatus("SB0/P1"), 0u);
}

// Without the FRU's section (a directory stands where its lock file goes) no change goes ahead
// unguarded: each says so and the records stay as they were. Readers still read, as a user who
// may not make lock files must.
TEST_F(OperationsTest, NoSectionNoChange) {
  ASSERT_EQ(setStatus("SB3", 0x20), 0);
  const std::string lock = tarn::ContainerSection::lockPath(FRUContainerNode("SB3", false).path);
  std::filesystem::remove(lock);
  ASSERT_TRUE(std::filesystem::create_directory(lock));

  EXPECT_EQ(setStatus("SB3", 0xC0), FRU_FAILURE);
  EXPECT_EQ(setStatus("SB3/P1", 0xC0), FRU_FAILURE);
  EXPECT_EQ(chsOf("SB3/P1").setComponentProxyStatus(CHS_STATUS_FAULTY, 0), FRU_FAILURE);
  EXPECT_EQ(chsOf("SB3").eraseStatusRecords(), FRU_FAILURE);

  staleCache();
  StatusEventData_t entries[CHS_HISTORY_SIZE];
  EXPECT_EQ(chsOf("SB3").getComponentHistory(entries), 0);
  EXPECT_EQ(entries[0].newStatus, 0x20);
  EXPECT_EQ(entries[1].timestamp, 0);  // the only entry
  EXPECT_EQ(chsOf("SB3").getComponentHistory(entries[0], 0), 0);
  EXPECT_EQ(entries[0].newStatus, 0x20);
  ChsStatus_t status = CHS_STATUS_OK;
  long timestamp = 0;
  EXPECT_EQ(chsOf("SB3").getRawComponentStatus(status, timestamp), 0);
  EXPECT_EQ(status, 0x20);
  EXPECT_EQ(rawStatus("SB3/P1"), 0u);
}

// A holder of the FRU's section that keeps it past the bound (one stopped at its terminal, say)
// fails every change and every read that could show a change half made, naming the holder; the
// status read alone, one field, is still read.
TEST_F(OperationsTest, ASectionHeldPastTheBoundFailsChangesAndMixableReads) {
  ASSERT_EQ(setStatus("SB3", 0x20), 0);
  tarntest::LockWaitBound bound(50 * 1000 * 1000);
  {
    tarntest::FlockHolder holder(
        tarn::ContainerSection::lockPath(FRUContainerNode("SB3", false).path));
    holder.stop();
    staleCache();
    struct Case {
      const char* what;
      std::function<int()> call;
    };
    const Case kCases[] = {
        {"status change", [] { return setStatus("SB3", 0xC0); }},
        {"status change of a proxy", [] { return setStatus("SB3/P1", 0xC0); }},
        {"proxy status",
         [] { return chsOf("SB3/P1").setComponentProxyStatus(CHS_STATUS_FAULTY, 0); }},
        {"erase", [] { return chsOf("SB3").eraseStatusRecords(); }},
        {"status with its time",
         [] {
           ChsStatus_t status;
           long timestamp = 0;
           return chsOf("SB3").getRawComponentStatus(status, timestamp);
         }},
        {"history",
         [] {
           StatusEventData_t entries[CHS_HISTORY_SIZE];
           return chsOf("SB3").getComponentHistory(entries);
         }},
        {"history entry",
         [] {
           StatusEventData_t entry;
           return chsOf("SB3").getComponentHistory(entry, 0);
         }},
    };
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.call(), FRU_FAILURE);
      EXPECT_EQ(tarn::RoleLock::lastBusy().holder, holder.pid());
    }
    EXPECT_EQ(rawStatus("SB3"), 0x20u);
  }
  staleCache();
  StatusEventData_t entries[CHS_HISTORY_SIZE];
  ASSERT_EQ(chsOf("SB3").getComponentHistory(entries), 0);
  EXPECT_EQ(entries[0].newStatus, 0x20);
  EXPECT_EQ(entries[1].timestamp, 0);  // nothing was added
  EXPECT_EQ(setStatus("SB3", 0xC0), 0);
}

// A user outside the platform service role (here nobody, the role being root's group) cannot
// take a FRU's section: a change is refused as a matter of permission before it writes, even
// where the SEEPROM image itself would let it; reads go on unguarded.
TEST_F(OperationsTest, AUserOutsideTheRoleChangesNothingAndStillReads) {
  ASSERT_EQ(setStatus("SB3", 0x20), 0);
  ASSERT_EQ(chmod(root_.dir().c_str(), 0755), 0);
  for (const auto& file :
       std::filesystem::recursive_directory_iterator(sim::Chassis::directory())) {
    if (file.is_regular_file()) {
      ASSERT_EQ(chmod(file.path().c_str(), 0666), 0);
    }
  }
  staleCache();
  const int rc = tarntest::asUser(tarntest::kNobody, tarntest::kNogroup, [] {
    if (setStatus("SB3", 0xC0) != FRU_INVALID_PERMISSION) return 1;
    if (chsOf("SB3").eraseStatusRecords() != FRU_INVALID_PERMISSION) return 2;
    ChsStatus_t status = CHS_STATUS_OK;
    long timestamp = 0;
    if (chsOf("SB3").getRawComponentStatus(status, timestamp) != 0 || status != 0x20) return 3;
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    if (chsOf("SB3").getComponentHistory(entries) != 0 || entries[0].newStatus != 0x20) return 4;
    return 0;
  });
  if (rc == tarntest::kCannotBecomeUser) {
    GTEST_SKIP() << "cannot run as nobody";
  }
  EXPECT_EQ(rc, 0);
  staleCache();
  EXPECT_EQ(rawStatus("SB3"), 0x20u);
}

// Status changes of one FRU and of several proxies of one parent from several processes: each
// nibble ends with its last writer's status, and every proxy's history chains.
[[noreturn]] void changeInChild(int process, int changes) {
  const char* const ids[] = {"IO3", "IO3/P0", "IO3/P1/I1"};
  int failures = 0;
  for (int c = 0; c < changes; ++c)
    for (const char* id : ids)
      if (setStatus(id, static_cast<unsigned>(((process * changes + c) % 15 + 1) << 4)) != 0)
        ++failures;
  _exit(failures == 0 ? 0 : 1);
}

TEST_F(OperationsTest, ChangesFromSeveralProcessesChain) {
  std::vector<pid_t> children;
  for (int p = 0; p < 3; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) changeInChild(p, 3);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  staleCache();
  for (const char* id : {"IO3", "IO3/P0", "IO3/P1/I1"}) {
    SCOPED_TRACE(id);
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    ASSERT_EQ(chsOf(id).getComponentHistory(entries), 0);
    unsigned kept = 0;
    while (kept < CHS_HISTORY_SIZE && entries[kept].timestamp != 0) ++kept;
    ASSERT_GT(kept, 0u);
    for (unsigned i = 1; i < kept; ++i) EXPECT_EQ(entries[i].oldStatus, entries[i - 1].newStatus);
    ChsStatus_t status;
    EXPECT_EQ(chsOf(id).getRawComponentStatus(status), 0);
    EXPECT_EQ(status, entries[kept - 1].newStatus);
  }
}

// The proxy writes alone from several processes, each running several writer threads, one
// writer per proxy of one parent.
[[noreturn]] void writeProxiesInChild(unsigned firstWriter, unsigned writers, unsigned changes) {
  std::vector<std::thread> threads;
  std::vector<int> failures(writers, 0);
  for (unsigned t = 0; t < writers; ++t)
    threads.emplace_back([&, t] { failures[t] = tarntest::writeProxy(firstWriter + t, changes); });
  for (std::thread& t : threads) t.join();
  for (const int f : failures)
    if (f != 0) _exit(1);
  _exit(0);
}

TEST_F(OperationsTest, ProxyWritersInSeveralProcessesKeepEachOthersNibbles) {
  constexpr unsigned kProcesses = 3, kChanges = 3;
  constexpr unsigned kWritersEach = tarntest::kIoBoardProxyCount / kProcesses;
  std::vector<pid_t> children;
  for (unsigned p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) writeProxiesInChild(p * kWritersEach, kWritersEach, kChanges);
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  tarntest::expectLastWritersNibbles(kChanges);
}

}  // namespace
