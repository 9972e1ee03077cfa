// The status records of a container node on a simulated chassis: their encodings, the ignore
// flag, the segments they create, the manufacturing record, and the recovery of segments
// damaged in the stored image.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FRUNodeTesting.h"
#include "keel/KeelFaults.h"
#include "keel/libkeel.h"
#include "tarn/ContainerSection.h"
#include "tarn/FRUContainerNode.h"

namespace {

using StatusTests = tarntest::FruNodeTest;

// The 8 bytes the library hands out for a field, as a big-endian number.
unsigned long long rawInteger(FRUContainerNode& node, const char* segment, const char* path) {
  // The library takes the segment name through a char**, so it gets a writable copy that lives
  // until the call returns.
  std::string name(segment);
  char* segmentName = &name[0];
  void* data = nullptr;
  size_t length = 0;
  EXPECT_EQ(fru_read_field(node.nodeHandle, &segmentName, 0, path, &data, &length, nullptr),
            FRU_SUCCESS);
  EXPECT_EQ(length, 8u);
  unsigned long long value = 0;
  // Each step shifts the earlier bytes up and adds the next one at the bottom, so bytes ending in
  // 01 2C give 0x012C, which is 300.
  for (size_t i = 0; i < length; ++i) value = value << 8 | static_cast<unsigned char*>(data)[i];
  // The library allocated the buffer, and the caller has to free it.
  free(data);
  return value;
}

// One history entry as the reader returns it. The defaults give every output a known value, so a
// test can tell a field that was read from one that was left alone.
struct Entry {
  long timestamp = 0;
  unsigned char newStatus = 0, oldStatus = 0, initiator = 0, component = 0;
  unsigned eventCode = 0;
  char message[128] = {};
};

// Reads the entry at the given index, where 0 is the oldest one kept. With ignore set, a missing
// segment or entry counts as success, so FRU_SUCCESS alone doesn't prove that e was filled.
fru_errno_t readEntry(FRUContainerNode& node, unsigned char instance, Entry& e,
                      bool ignore = false) {
  return node.readStatusEventsRecord(e.timestamp, e.newStatus, e.oldStatus, e.initiator,
                                     e.component, e.eventCode, e.message, instance, ignore);
}

// Adds an entry with old status 0, initiator 1, component 0 and event code 0, for tests that care
// about time, status and text.
fru_errno_t append(FRUContainerNode& node, long timestamp, unsigned char status, const char* text) {
  char message[128] = {};
  // The writer takes a full 128-byte buffer. Copying at most 127 characters into a zeroed array
  // keeps a terminator even for a text that is too long.
  strncpy(message, text, sizeof message - 1);
  return node.writeStatusEventsRecord(timestamp, status, 0, 1, 0, 0, message);
}

// A fresh chassis has no ST segment, so the first write has to create it before it can store the
// record.
TEST_F(StatusTests, CurrentRecordCreatesTheStatusSegment) {
  tarntest::FakeClock clock;
  FRUContainerNode node("SB3", false);
  // A timestamp of 0 asks for the current time. The fake clock holds that time still, which lets
  // the value read back be compared exactly with wallSeconds().
  ASSERT_EQ(node.writeStatusCurrentRecord(0xC0, 0), FRU_SUCCESS);
  fru_segdef_t def{};
  ASSERT_EQ(node.getSegment("ST", def), FRU_SUCCESS);
  EXPECT_EQ(def.size, 148u);
  EXPECT_EQ(def.desc, 0x49FFu);
  EXPECT_EQ(node.searchForRecord("ST", "Status_CurrentR"), FRU_SUCCESS);
  unsigned char status = 0;
  long timestamp = 0;
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(status, 0xC0);
  EXPECT_EQ(timestamp, clock.wallSeconds());
  status = 0;
  // The 99 shows that the next read does store a timestamp. With the last argument true it reports
  // 0 instead of the recorded time, while the status is still read.
  timestamp = 99;
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, false, true), FRU_SUCCESS);
  EXPECT_EQ(status, 0xC0);
  EXPECT_EQ(timestamp, 0);
}

TEST_F(StatusTests, IgnoreFlagReadsAMissingRecordAsEmpty) {
  FRUContainerNode node("SB3", false);
  unsigned char status = 7;
  long timestamp = 7;
  // The third argument is the ignore flag. With it the absent ST segment gives success and status
  // 0, replacing the 7 set above; without it the same read returns FRU_INVALID_SEGMENT.
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, true, true), FRU_SUCCESS);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, false, true), FRU_INVALID_SEGMENT);
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_INVALID_SEGMENT);
  EXPECT_EQ(timestamp, 0);

  // A record the library cannot read for another reason is not ignored.
  keel::injectFault("fru_read_field", FRU_INVALID_HANDLE, 100);
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, true, true), FRU_INVALID_HANDLE);
}

// Compares the bytes the library hands out with the values the node reads back, because the two
// differ for a number whose top bit is set.
TEST_F(StatusTests, IntegerEncodings) {
  FRUContainerNode node("SB3", false);
  // 0x80000000 has bit 31 set, so as a 32-bit timestamp it comes out of the library sign-extended
  // to 0xFFFFFFFF80000000. The node must drop the upper half again to return 0x80000000. The
  // status 0xC0 also has its top bit set but is extended with zeros.
  ASSERT_EQ(node.writeStatusCurrentRecord(0xC0, 0x80000000L), FRU_SUCCESS);
  EXPECT_EQ(rawInteger(node, "ST", "/Status_CurrentR/UNIX_Timestamp32"), 0xFFFFFFFF80000000ull);
  EXPECT_EQ(rawInteger(node, "ST", "/Status_CurrentR/Status"), 0xC0ull);
  unsigned char status = 0;
  long timestamp = 0;
  ASSERT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(timestamp, 0x80000000L);

  char message[128] = "event";
  ASSERT_EQ(node.writeStatusEventsRecord(1000, 0x20, 0x10, 3, 4, 0x05123401, message), FRU_SUCCESS);
  EXPECT_EQ(rawInteger(node, "FD", "/Status_EventsR[0]/Event_Code"), 0x0000000005123401ull);
  EXPECT_EQ(rawInteger(node, "FD", "/Status_EventsR[0]/Old_Status"), 0x10ull);
}

TEST_F(StatusTests, HistoryCreatesItsSegmentAndKeepsTheNewestTen) {
  FRUContainerNode node("SB3", false);
  char* none = nullptr;
  // A null message is refused before anything is stored, so the failed call must not leave an
  // empty FD segment behind.
  EXPECT_EQ(node.writeStatusEventsRecord(1, 2, 3, 4, 5, 6, none), FRU_FAILURE);
  fru_segdef_t def{};
  EXPECT_EQ(node.getSegment("FD", def), FRU_INVALID_SEGMENT);

  char message[128];
  memset(message, 'm', sizeof message);  // all 128 bytes are the caller's
  ASSERT_EQ(node.writeStatusEventsRecord(1000, 0x20, 0x10, 3, 4, 0x05123401, message), FRU_SUCCESS);
  ASSERT_EQ(node.getSegment("FD", def), FRU_SUCCESS);
  EXPECT_EQ(def.size, 2949u);
  EXPECT_EQ(def.desc, 0x6DFFu);
  Entry e;
  ASSERT_EQ(readEntry(node, 0, e), FRU_SUCCESS);
  EXPECT_EQ(e.timestamp, 1000);
  EXPECT_EQ(e.newStatus, 0x20);
  EXPECT_EQ(e.oldStatus, 0x10);
  EXPECT_EQ(e.initiator, 3);
  EXPECT_EQ(e.component, 4);
  EXPECT_EQ(e.eventCode, 0x05123401u);
  // The stored message has no terminator, so the comparison names the length of 128 and doesn't
  // treat the array as a C string.
  EXPECT_EQ(std::string(e.message, 128), std::string(128, 'm'));

  // Eleven more entries make twelve in all. The two oldest, with statuses 0x20 and 2, are dropped,
  // so index 0 now holds status 3 and index 9 holds status 12 with time 1000 + 12 = 1012.
  for (int i = 2; i <= 12; ++i)
    ASSERT_EQ(append(node, 1000 + i, static_cast<unsigned char>(i), "x"), FRU_SUCCESS);
  unsigned char count = 0;
  ASSERT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  EXPECT_EQ(count, 10);
  ASSERT_EQ(readEntry(node, 0, e), FRU_SUCCESS);
  EXPECT_EQ(e.newStatus, 3);
  ASSERT_EQ(readEntry(node, 9, e), FRU_SUCCESS);
  EXPECT_EQ(e.newStatus, 12);
  EXPECT_EQ(e.timestamp, 1012);
}

TEST_F(StatusTests, HistoryReaderEdgeCases) {
  FRUContainerNode node("SB3", false);
  Entry e;
  e.newStatus = 0x55;
  long timestamp = 0;
  unsigned char b = 0;
  unsigned code = 0;
  // The ignore flag excuses missing data but not a missing message buffer. The same b can serve
  // for four outputs because none of them is examined.
  EXPECT_EQ(node.readStatusEventsRecord(timestamp, b, b, b, b, code, nullptr, 0, true),
            FRU_FAILURE);
  // Outputs whose read failed keep what the caller had.
  EXPECT_EQ(readEntry(node, 0, e, false), FRU_INVALID_SEGMENT);
  EXPECT_EQ(readEntry(node, 0, e, true), FRU_SUCCESS);
  EXPECT_EQ(e.newStatus, 0x55);
  ASSERT_EQ(append(node, 5, 1, "one"), FRU_SUCCESS);
  // The segment now exists with one entry, so index 4 fails with FRU_DATA_NOT_FOUND, where the
  // absent segment gave FRU_INVALID_SEGMENT. The ignore flag covers both.
  EXPECT_EQ(readEntry(node, 4, e, false), FRU_DATA_NOT_FOUND);
  EXPECT_EQ(readEntry(node, 4, e, true), FRU_SUCCESS);
}

TEST_F(StatusTests, ProxyRecords) {
  FRUContainerNode node("SB3", false);
  long timestamp = 5;
  unsigned char version = 9;
  // A null map is rejected even with the ignore flag set, and with different codes:
  // FRU_NOT_SUPPORTED from the readers, FRU_FAILURE from the writers.
  EXPECT_EQ(node.readStatusProxy1Record(nullptr, timestamp, version, true), FRU_NOT_SUPPORTED);
  EXPECT_EQ(node.readStatusProxy2Record(nullptr, timestamp, version, true), FRU_NOT_SUPPORTED);
  EXPECT_EQ(node.writeStatusProxy1Record(nullptr, 0, 1), FRU_FAILURE);
  EXPECT_EQ(node.writeStatusProxy2Record(nullptr, 0, 1), FRU_FAILURE);

  unsigned char map31[31];
  // The 0xEE fill proves that an ignored missing record clears the whole map. The timestamp is
  // cleared as well, but the version keeps the caller's 9.
  memset(map31, 0xEE, sizeof map31);
  EXPECT_EQ(node.readStatusProxy1Record(map31, timestamp, version, true), FRU_SUCCESS);
  EXPECT_EQ(timestamp, 0);
  EXPECT_EQ(version, 9);
  EXPECT_EQ(std::vector<unsigned char>(map31, map31 + 31), std::vector<unsigned char>(31, 0));

  // The values run from 0 to 210 without repeating, so a shifted or swapped byte would show in the
  // comparison.
  for (int i = 0; i < 31; ++i) map31[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(node.writeStatusProxy1Record(map31, 2000, 2), FRU_SUCCESS);
  unsigned char back31[31] = {};
  ASSERT_EQ(node.readStatusProxy1Record(back31, timestamp, version, false), FRU_SUCCESS);
  EXPECT_EQ(memcmp(map31, back31, 31), 0);
  EXPECT_EQ(timestamp, 2000);
  EXPECT_EQ(version, 2);
}

// With integers stored at their width, ST holds the current status beside either proxy map.
TEST_F(StatusTests, StatusSegmentHoldsCurrentAndLargeProxyRecords) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 3000), FRU_SUCCESS);
  unsigned char map127[127];
  for (int i = 0; i < 127; ++i) map127[i] = static_cast<unsigned char>(255 - i);
  // This record joins the current one in the same segment. The times 3000 and 3001 differ so that
  // a read from the wrong record would be noticed, and the current record is read last to show
  // that the second write left it intact.
  ASSERT_EQ(node.writeStatusProxy2Record(map127, 3001, 4), FRU_SUCCESS);
  unsigned char back[127] = {};
  long timestamp = 0;
  unsigned char version = 0;
  ASSERT_EQ(node.readStatusProxy2Record(back, timestamp, version, false), FRU_SUCCESS);
  EXPECT_EQ(memcmp(map127, back, 127), 0);
  EXPECT_EQ(timestamp, 3001);
  EXPECT_EQ(version, 4);
  unsigned char status = 0;
  ASSERT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(status, 0x40);
  EXPECT_EQ(timestamp, 3000);
}

// Adds a way to put a manufacturing record on the chassis without going through the node, so that
// the node's reader is tested against data it didn't write.
class ManRecordTests : public tarntest::FruNodeTest {
 protected:
  // A manufacturing record as the factory leaves it, written with the library itself.
  static void stage(fru_nodehdl_t container) {
    // The order matters: the segment must exist before ManR is added to it, and ManR before its
    // fields can be updated.
    fru_segdef_t sd{1, {'S', 'D', 0, 0}, 0, 400, 0, 0};
    ASSERT_EQ(fru_create_segment(container, &sd), FRU_SUCCESS);
    ASSERT_EQ(fru_add_element(container, "SD", "ManR"), FRU_SUCCESS);
    struct Text {
      const char* path;
      const char* text;
    };
    const Text texts[] = {
        {"/ManR/Fru_Description", "Processor board"}, {"/ManR/Manufacture_Loc", "Building 7"},
        {"/ManR/Velmar_Part_No", "5014362"},          {"/ManR/Velmar_Serial_No", "A00042"},
        {"/ManR/Initial_HW_Dash_Level", "03"},        {"/ManR/Initial_HW_Rev_Level", "51"},
        {"/ManR/Fru_Shortname", "CPU-BOARD"}};
    char segment[] = "SD";
    for (const Text& t : texts) {
      // data.size() leaves out the terminator, so the texts are stored without one and the reader
      // has to supply it.
      std::string data(t.text);
      ASSERT_EQ(fru_update_field(container, segment, 0, t.path, &data[0], data.size()), FRU_SUCCESS)
          << t.path;
    }
    // Integers are passed as 8 big-endian bytes, here 0x65432100; the vendor bytes below end in 01
    // 2C, which is 300.
    unsigned char time[8] = {0, 0, 0, 0, 0x65, 0x43, 0x21, 0x00};
    ASSERT_EQ(fru_update_field(container, segment, 0, "/ManR/UNIX_Timestamp32", time, 8),
              FRU_SUCCESS);
    unsigned char vendor[8] = {0, 0, 0, 0, 0, 0, 0x01, 0x2C};
    ASSERT_EQ(fru_update_field(container, segment, 0, "/ManR/Vendor_Name", vendor, 8), FRU_SUCCESS);
  }
};

TEST_F(ManRecordTests, ReadsEveryFieldAndTerminatesTexts) {
  FRUContainerNode node("SB3", false);
  stage(node.nodeHandle);
  long timestamp = 0;
  unsigned vendor = 0;
  // Every buffer has room for its text and a terminator. For the part number, the serial number,
  // the dash level and the revision the fit is exact: "5014362" takes 7 characters of part[8].
  char description[81], location[65], part[8], serial[7], dash[3], rev[3], shortName[17];
  // A first byte of 'z' keeps leftover stack contents from passing as a text that was read.
  for (char* b : {description, location, part, serial, dash, rev, shortName}) b[0] = 'z';
  ASSERT_EQ(node.readManRecord(timestamp, description, location, part, serial, vendor, dash, rev,
                               shortName),
            FRU_SUCCESS);
  EXPECT_EQ(timestamp, 0x65432100L);
  EXPECT_EQ(vendor, 300u);
  EXPECT_STREQ(description, "Processor board");
  EXPECT_STREQ(location, "Building 7");
  EXPECT_STREQ(part, "5014362");
  EXPECT_STREQ(serial, "A00042");
  EXPECT_STREQ(dash, "03");
  EXPECT_STREQ(rev, "51");
  EXPECT_STREQ(shortName, "CPU-BOARD");
}

// A null pointer means the caller doesn't want that text. Timestamp and vendor are references, so
// they are read regardless; the log shows which fields were asked for.
TEST_F(ManRecordTests, NullBuffersAreNotRead) {
  FRUContainerNode node("SB3", false);
  stage(node.nodeHandle);
  long timestamp = 0;
  unsigned vendor = 0;
  ASSERT_EQ(node.readManRecord(timestamp, nullptr, nullptr, nullptr, nullptr, vendor, nullptr,
                               nullptr, nullptr),
            FRU_SUCCESS);
  EXPECT_EQ(timestamp, 0x65432100L);
  EXPECT_EQ(vendor, 300u);
  EXPECT_TRUE(log_.contains("getField(SD, /ManR/UNIX_Timestamp32"));
  EXPECT_TRUE(log_.contains("getField(SD, /ManR/Vendor_Name"));
  EXPECT_FALSE(log_.contains("getField(SD, /ManR/Fru_Description"));
  EXPECT_FALSE(log_.contains("getField(SD, /ManR/Fru_Shortname"));
}

TEST_F(ManRecordTests, MissingRecordReportsTheFirstFailure) {
  FRUContainerNode node("SB3", false);
  long timestamp = 0;
  unsigned vendor = 0;
  char serial[7];
  EXPECT_EQ(node.readManRecord(timestamp, nullptr, nullptr, nullptr, serial, vendor, nullptr,
                               nullptr, nullptr),
            FRU_INVALID_SEGMENT);
  EXPECT_TRUE(log_.contains("getField(SD, /ManR/*) returns r1:6:invalid segment"));
}

// --- Recovery of damaged segments ---

using RecoveryTests = tarntest::FruNodeTest;

TEST_F(RecoveryTests, CorruptStatusSegmentIsRecreatedFromTheNewestHistoryEntry) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x30, 3000), FRU_SUCCESS);
  ASSERT_EQ(append(node, 1000, 0x10, "first"), FRU_SUCCESS);
  ASSERT_EQ(append(node, 3000, 0x30, "newest"), FRU_SUCCESS);
  // Damage is limited to ST, because the history in FD is what the status will be rebuilt from.
  corrupt(node.path, "ST");

  unsigned char status = 0;
  long timestamp = 0;
  // The plain read reports the corruption, while the ignore flag turns the same state into
  // success, so a caller that ignores errors can't learn from the result that a recovery is
  // needed.
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SEGMENT_CORRUPT);
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, true, false), FRU_SUCCESS);

  ASSERT_EQ(node.reCreateSTSegment(), FRU_SUCCESS);
  ASSERT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(status, 0x30);
  EXPECT_EQ(timestamp, 3000);
  unsigned char count = 0;
  ASSERT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  // Two entries were appended and the recovery adds a third about itself. It repeats the restored
  // status as both old and new, since the recovery doesn't change the status.
  ASSERT_EQ(count, 3);
  Entry e;
  ASSERT_EQ(readEntry(node, 2, e), FRU_SUCCESS);
  EXPECT_EQ(e.newStatus, 0x30);
  EXPECT_EQ(e.oldStatus, 0x30);
  EXPECT_EQ(e.initiator, 201);
  EXPECT_EQ(e.component, 0);
  EXPECT_EQ(e.eventCode, 0u);
  EXPECT_STREQ(e.message, "Corrupt ST Segment deleted and empty ST segment created");
}

// The board's status comes from its own newest entry, not from a newer one of a processor;
// each processor's nibble from that processor's newest entry; parts with no entry stay OK.
TEST_F(RecoveryTests, CorruptStatusSegmentIsRebuiltFromEachPartsOwnEntries) {
  FRUContainerNode node("SB3", false);
  char message[128] = "change";
  struct Change {
    long time;
    unsigned char status;
    unsigned char part;
  };
  constexpr Change kChanges[] = {
      {1000, 0x40, 0},     // the board: Maintenance
      {2000, 0x20, 0x50},  // P1: Suspect, then Faulty
      {2500, 0xC0, 0x50},
      {2600, 0x20, 0x70},  // P3: Suspect
  };
  for (const Change& c : kChanges)
    ASSERT_EQ(node.writeStatusEventsRecord(c.time, c.status, 0, 102, c.part, 0, message),
              FRU_SUCCESS);
  // The status about to be lost matches the newest entry overall, that of P3. A rebuild that
  // ignored the part would restore 0x20 and 2600; the board's own entry gives 0x40 and 1000.
  ASSERT_EQ(node.writeStatusCurrentRecord(0x20, 2600), FRU_SUCCESS);
  corrupt(node.path, "ST");

  ASSERT_EQ(node.reCreateSTSegment(), FRU_SUCCESS);
  unsigned char status = 0;
  long timestamp = 0;
  ASSERT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(status, 0x40);
  EXPECT_EQ(timestamp, 1000);
  unsigned char map[31] = {};
  unsigned char version = 0;
  ASSERT_EQ(node.readStatusProxy1Record(map, timestamp, version, false), FRU_SUCCESS);
  EXPECT_EQ(version, 1);
  // A processor's nibble is the upper half of its status, so 0xC0 becomes C and 0x20 becomes 2.
  // Each byte holds two processors with the lower-numbered one in the high nibble, and the first
  // pair is in byte 1, not byte 0.
  EXPECT_EQ(map[1], 0x0C);  // P0 OK, P1 Faulty
  EXPECT_EQ(map[0], 0x02);  // P2 OK, P3 Suspect
  for (unsigned i = 2; i < sizeof map; ++i) EXPECT_EQ(map[i], 0) << i;
  Entry e;
  // The four changes occupy indexes 0 to 3, so the recovery's own entry is at 4. It concerns the
  // board, hence component 0 and the board's status.
  ASSERT_EQ(readEntry(node, 4, e), FRU_SUCCESS);
  EXPECT_EQ(e.newStatus, 0x40);
  EXPECT_EQ(e.oldStatus, 0x40);
  EXPECT_EQ(e.component, 0);
}

// The reverse of the ST recovery: the old entries can't be regained, so the new history starts
// from the current status kept in ST.
TEST_F(RecoveryTests, CorruptHistorySegmentIsRecreatedWithOneEntry) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 4000), FRU_SUCCESS);
  ASSERT_EQ(append(node, 1000, 0x10, "lost"), FRU_SUCCESS);
  corrupt(node.path, "FD");
  Entry e;
  EXPECT_EQ(readEntry(node, 0, e), FRU_SEGMENT_CORRUPT);

  ASSERT_EQ(node.reCreateFDSegment(), FRU_SUCCESS);
  fru_segdef_t def{};
  ASSERT_EQ(node.getSegment("FD", def), FRU_SUCCESS);
  EXPECT_EQ(def.desc, 0x6DFFu);
  // Recreating FD also restores records that the history itself doesn't use, so a recovery that
  // added just the event record would fail here.
  EXPECT_EQ(node.searchForRecord("FD", "InstallationR"), FRU_SUCCESS);
  EXPECT_EQ(node.searchForRecord("FD", "Soft_ErrorsR"), FRU_SUCCESS);
  unsigned char count = 0;
  ASSERT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(readEntry(node, 0, e), FRU_SUCCESS);
  // Time and status come from the current record, 4000 and 0x40, and not from the lost entry with
  // 1000 and 0x10.
  EXPECT_EQ(e.timestamp, 4000);
  EXPECT_EQ(e.newStatus, 0x40);
  EXPECT_EQ(e.oldStatus, 0x40);
  EXPECT_EQ(e.initiator, 201);
  EXPECT_STREQ(e.message, "Corrupt FD Segment deleted and empty FD segment created");
}

// A damaged record (not the whole segment) reads as data corrupt, and as empty when ignored.
TEST_F(RecoveryTests, CorruptRecordIsIgnoredWhenAsked) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x40, 4000), FRU_SUCCESS);
  corrupt(node.path, "ST", "Status_CurrentR");
  // Starting from 1 shows that the ignored read stores zeros in both outputs and doesn't leave
  // them as they were.
  unsigned char status = 1;
  long timestamp = 1;
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_DATA_CORRUPT);
  EXPECT_EQ(node.readStatusCurrentRecord(status, timestamp, true, false), FRU_SUCCESS);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(timestamp, 0);
}

// When the container's section cannot be taken (here a directory stands where its lock file
// goes), nothing that could interleave with another writer is done, and the caller is told.
TEST_F(RecoveryTests, NoSectionNoChange) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x30, 3000), FRU_SUCCESS);
  ASSERT_EQ(append(node, 1000, 0x10, "kept"), FRU_SUCCESS);
  const std::string lock = tarn::ContainerSection::lockPath(node.path);
  // The earlier append may have left a lock file, and create_directory can't replace a file.
  // Removing a path that doesn't exist is not an error.
  std::filesystem::remove(lock);
  ASSERT_TRUE(std::filesystem::create_directory(lock));

  EXPECT_EQ(append(node, 2000, 0x20, "not written"), FRU_FAILURE);
  EXPECT_EQ(node.reCreateSTSegment(), FRU_FAILURE);
  EXPECT_EQ(node.reCreateFDSegment(), FRU_FAILURE);
  EXPECT_TRUE(log_.contains("container section of " + node.path + " not taken"));

  // Reading still works while the section can't be taken. One entry and an unchanged status show
  // that the refused calls stopped before deleting or appending anything.
  unsigned char count = 0;
  ASSERT_EQ(node.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  EXPECT_EQ(count, 1);
  Entry e;
  ASSERT_EQ(readEntry(node, 0, e), FRU_SUCCESS);
  EXPECT_STREQ(e.message, "kept");
  unsigned char status = 0;
  long timestamp = 0;
  ASSERT_EQ(node.readStatusCurrentRecord(status, timestamp, false, false), FRU_SUCCESS);
  EXPECT_EQ(status, 0x30);
  EXPECT_EQ(timestamp, 3000);
}

}  // namespace
