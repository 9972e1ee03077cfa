// Contract tests of the FRU library over the simulated chassis.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "SimChassis.h"
#include "keel/KeelFaults.h"
#include "keel/libkeel.h"
#include "sim/Crc32.h"
#include "sim/DurableFile.h"
#include "sim/FaultFile.h"
#include "sim/SeepromImage.h"
#include "sim/SlotFile.h"
#include "tarn/Clock.h"
#include "tarn/UniqueFd.h"

namespace {

using tarntest::SimChassis;

// The name is allocated by the library and freed here after the copy. If the call leaves the
// pointer null, the result is empty.
std::string nameOf(fru_nodehdl_t node) {
  char* name = nullptr;
  EXPECT_EQ(fru_get_name_from_hdl(node, &name), FRU_SUCCESS);
  std::string copy = name ? name : "";
  free(name);
  return copy;
}

// Walks a path such as /frutree/chassis/CP the way the callers do: child, then peers.
fru_errno_t walk(const std::string& path, fru_nodehdl_t& node) {
  fru_nodehdl_t at = 0;
  if (fru_errno_t rc = fru_get_root(&at)) return rc;
  // In /frutree/chassis/CP the first slash after the root's name is at index 8, so characters 1 to
  // 7 are compared with the root. A path of the root alone has no such slash, and the loop is
  // skipped.
  size_t start = path.find('/', 1);
  if (nameOf(at) != path.substr(1, start - 1)) return FRU_NODE_NOT_FOUND;
  while (start != std::string::npos) {
    const size_t end = path.find('/', start + 1);
    const std::string step = path.substr(start + 1, end - start - 1);
    fru_nodehdl_t child = 0;
    if (fru_errno_t rc = fru_get_child(at, &child)) return rc;
    // Goes along the peers until the name fits. When they run out, the library's own error is
    // returned.
    while (nameOf(child) != step)
      if (fru_errno_t rc = fru_get_peer(child, &child)) return rc;
    at = child;
    start = end;
  }
  // Set on success only, so a failed walk leaves the caller's handle as it was.
  node = at;
  return FRU_SUCCESS;
}

// Copies two bytes whatever the name's length. For "F" the second is the terminator, which gives a
// name one character long, as the test of refused names needs.
fru_segdef_t segdef(const char* name, uint32_t size, uint32_t desc) {
  fru_segdef_t def{};
  def.version = 1;
  memcpy(def.name, name, 2);
  def.size = size;
  def.desc = desc;
  return def;
}

// The outcome of a read; the bytes are empty unless rc is FRU_SUCCESS, so a test for a failure
// looks at rc.
struct Read {
  fru_errno_t rc;
  std::string bytes;
};

// The pointer starts out null, so the call to free is harmless when a failed read has set no
// buffer.
Read readField(fru_nodehdl_t c, const char* segment, const char* path) {
  char* seg = const_cast<char*>(segment);
  void* data = nullptr;
  size_t length = 0;
  const fru_errno_t rc = fru_read_field(c, &seg, 0, path, &data, &length, nullptr);
  Read r{rc, rc == FRU_SUCCESS ? std::string(static_cast<char*>(data), length) : ""};
  free(data);
  return r;
}

// Empty data is passed as a null pointer with length 0, the form that adds an instance through a
// path ending in [+].
fru_errno_t writeField(fru_nodehdl_t c, const char* segment, const char* path, std::string data) {
  return fru_update_field(c, const_cast<char*>(segment), 0, path, data.empty() ? nullptr : &data[0],
                          data.size());
}

// The 8-byte big-endian form in which integers are handed over, whatever width they are stored at:
// 0xC0 gives seven zero bytes and then C0.
std::string be64(uint64_t v) {
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return out;
}

int iterations(fru_nodehdl_t c, const char* segment, const char* record) {
  char* seg = const_cast<char*>(segment);
  int count = -1;
  EXPECT_EQ(fru_get_num_iterations(c, &seg, 0, record, &count, nullptr), FRU_SUCCESS);
  return count;
}

// Opens the source over a new chassis for each test. Injected faults are cleared before the close,
// or one left over could make the close fail.
class Libkeel : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS); }
  void TearDown() override {
    keel::clearInjectedFaults();
    EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
  }
  fru_nodehdl_t cp() {
    fru_nodehdl_t node = 0;
    EXPECT_EQ(walk("/frutree/chassis/CP", node), FRU_SUCCESS);
    return node;
  }
  SimChassis chassis_;
};

// Checks names, node types and the order of children, and how a walk ends: a missing peer or child
// is reported as not found, while handle 0 is refused as invalid.
TEST_F(Libkeel, TreeWalkNamesTypesAndEnds) {
  fru_nodehdl_t root = 0, chassis = 0, leaf = 0, none = 0;
  ASSERT_EQ(fru_get_root(&root), FRU_SUCCESS);
  EXPECT_EQ(nameOf(root), "frutree");
  EXPECT_EQ(fru_get_peer(root, &none), FRU_NODE_NOT_FOUND);
  ASSERT_EQ(fru_get_child(root, &chassis), FRU_SUCCESS);
  EXPECT_EQ(nameOf(chassis), "chassis");
  fru_node_t type{};
  ASSERT_EQ(fru_get_node_type(root, &type), FRU_SUCCESS);
  EXPECT_EQ(type, FRU_NODE_LOCATION);
  ASSERT_EQ(fru_get_node_type(chassis, &type), FRU_SUCCESS);
  EXPECT_EQ(type, FRU_NODE_FRU);
  ASSERT_EQ(fru_get_node_type(cp(), &type), FRU_SUCCESS);
  EXPECT_EQ(type, FRU_NODE_CONTAINER);
  // The children of "chassis": CP, then fan trays and power supplies, then no more.
  fru_nodehdl_t child = 0;
  ASSERT_EQ(fru_get_child(chassis, &child), FRU_SUCCESS);
  std::vector<std::string> names{nameOf(child)};
  while (fru_get_peer(child, &child) == FRU_SUCCESS) names.push_back(nameOf(child));
  EXPECT_EQ(names, (std::vector<std::string>{"CP", "ft0?Label=ft0", "ft1?Label=ft1",
                                             "ps0?Label=ps0", "ps1?Label=ps1"}));
  ASSERT_EQ(walk("/frutree/chassis/ps1?Label=ps1/PS", leaf), FRU_SUCCESS);
  EXPECT_EQ(fru_get_child(leaf, &none), FRU_NODE_NOT_FOUND);
  EXPECT_EQ(fru_get_child(0, &none), FRU_INVALID_HANDLE);
  EXPECT_EQ(fru_get_name_from_hdl(123456, nullptr), FRU_FAILURE);
}

// The source stays open until it has been closed as often as it was opened. Here the test's own
// pair leaves the fixture's opening in force, the next close ends it, and one close more is an
// error.
TEST_F(Libkeel, OpeningIsCounted) {
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
  fru_nodehdl_t root = 0;
  EXPECT_EQ(fru_get_root(&root), FRU_SUCCESS);  // the fixture's opening is still alive
  EXPECT_EQ(fru_close_data_source(), FRU_SUCCESS);
  EXPECT_EQ(fru_get_root(&root), FRU_INVALID_HANDLE);
  EXPECT_EQ(fru_close_data_source(), FRU_INVALID_HANDLE);
  EXPECT_EQ(fru_open_data_source("other", 0), FRU_NOT_SUPPORTED);
  ASSERT_EQ(fru_open_data_source("plix", 0), FRU_SUCCESS);  // for TearDown
}

// Cutting a board's power leaves handles as they were, while taking the board out of the chassis
// makes the handles below its place invalid.
TEST_F(Libkeel, HandlesStayValidAcrossChassisChanges) {
  const fru_nodehdl_t before = cp();
  fru_nodehdl_t board = 0;
  ASSERT_EQ(walk("/frutree/chassis/CP/ex1?Label=ex1/EXB/io1?Label=io1/MCPU", board), FRU_SUCCESS);
  chassis_.change([](sim::Chassis& c) { c.setPowered("SB0", false); });
  EXPECT_EQ(cp(), before);
  char* name = nullptr;
  ASSERT_EQ(fru_get_name_from_hdl(board, &name), FRU_SUCCESS);
  EXPECT_STREQ(name, "MCPU");
  free(name);
  chassis_.change([](sim::Chassis& c) { c.setBoardType("IO1", "none"); });
  EXPECT_EQ(fru_get_name_from_hdl(board, &name), FRU_INVALID_HANDLE);
}

// Covers the life of a segment from creation to removal, with the errors for an absent, duplicate,
// oversized or badly named one. The list gives the segments in the order they were made.
TEST_F(Libkeel, SegmentsHaveDefinitionsAndCapacity) {
  const fru_nodehdl_t c = cp();
  fru_segdef_t def{};
  EXPECT_EQ(fru_get_segment_def(c, "FL", &def), FRU_INVALID_SEGMENT);
  fru_segdef_t fl = segdef("FL", 71, 0x41B6);
  ASSERT_EQ(fru_create_segment(c, &fl), FRU_SUCCESS);
  EXPECT_EQ(fru_create_segment(c, &fl), FRU_DUPLICATE_SEGMENT);
  ASSERT_EQ(fru_get_segment_def(c, "FL", &def), FRU_SUCCESS);
  EXPECT_EQ(def.version, 1u);
  EXPECT_STREQ(def.name, "FL");
  EXPECT_EQ(def.size, 71u);
  EXPECT_EQ(def.desc, 0x41B6u);
  // A size of 1 MiB is more than the container can hold, so the request fails for space and not
  // for its name.
  fru_segdef_t huge = segdef("ZZ", 1u << 20, 0);
  EXPECT_EQ(fru_create_segment(c, &huge), FRU_NO_SPACE);
  fru_segdef_t bad = segdef("F", 10, 0);
  EXPECT_EQ(fru_create_segment(c, &bad), FRU_INVALID_SEGMENT);
  fru_segdef_t fd = segdef("FD", 2949, 0x6DFF);
  ASSERT_EQ(fru_create_segment(c, &fd), FRU_SUCCESS);
  fru_strlist_t list{};
  ASSERT_EQ(fru_list_segments(c, &list), FRU_SUCCESS);
  ASSERT_EQ(list.num, 2u);
  EXPECT_STREQ(list.strs[0], "FL");
  EXPECT_STREQ(list.strs[1], "FD");
  fru_destroy_strlist(&list);
  EXPECT_EQ(fru_remove_segment(c, "FL"), FRU_SUCCESS);
  EXPECT_EQ(fru_remove_segment(c, "FL"), FRU_INVALID_SEGMENT);
  EXPECT_EQ(fru_get_segment_def(c, "FL", &def), FRU_INVALID_SEGMENT);
}

TEST_F(Libkeel, FieldsRoundTripThroughTheRegistry) {
  const fru_nodehdl_t c = cp();
  fru_segdef_t fl = segdef("FL", 71, 0x41B6);
  ASSERT_EQ(fru_create_segment(c, &fl), FRU_SUCCESS);
  // The segment is there but holds no record yet, which is a different error from a missing
  // segment.
  EXPECT_EQ(readField(c, "FL", "/FRU_Props_Private2R/SpecPartNo").rc, FRU_DATA_NOT_FOUND);
  ASSERT_EQ(fru_add_element(c, "FL", "FRU_Props_Private2R"), FRU_SUCCESS);
  // A new record reads as zeros of the field's width.
  EXPECT_EQ(readField(c, "FL", "/FRU_Props_Private2R/Properties").bytes, std::string(48, '\0'));
  ASSERT_EQ(writeField(c, "FL", "/FRU_Props_Private2R/SpecPartNo", std::string("740-1163-02", 11)),
            FRU_SUCCESS);
  // The value is the 32-bit time 0x80000000 with its sign extended to 8 bytes. It must come back
  // in the same form.
  ASSERT_EQ(writeField(c, "FL", "/FRU_Props_Private2R/UNIX_Timestamp32", be64(0xFFFFFFFF80000000)),
            FRU_SUCCESS);
  EXPECT_EQ(readField(c, "FL", "/FRU_Props_Private2R/SpecPartNo").bytes, "740-1163-02");
  EXPECT_EQ(readField(c, "FL", "/FRU_Props_Private2R/UNIX_Timestamp32").bytes,
            be64(0xFFFFFFFF80000000));
  // A shorter text is padded with zeros.
  ASSERT_EQ(writeField(c, "FL", "/FRU_Props_Private2R/SpecPartNo", "ab"), FRU_SUCCESS);
  EXPECT_EQ(readField(c, "FL", "/FRU_Props_Private2R/SpecPartNo").bytes,
            std::string("ab") + std::string(9, '\0'));
  // The whole segment is used: another record does not fit.
  fru_strlist_t list{};
  ASSERT_EQ(fru_list_elems_in(c, "FL", &list), FRU_SUCCESS);
  ASSERT_EQ(list.num, 1u);
  EXPECT_STREQ(list.strs[0], "FRU_Props_Private2R");
  fru_destroy_strlist(&list);
  EXPECT_EQ(fru_add_element(c, "FL", "PlatformR"), FRU_NO_SPACE);

  // One path with the results expected of a read and a write. The length counts for the write
  // only, so a row can read well and still be refused when written.
  struct Case {
    const char* segment;
    const char* path;
    size_t length;
    fru_errno_t read, write;
  };
  // The errors tell apart an unknown record, an unknown field, a malformed path, a segment that is
  // missing and a known record that is not stored. An integer must be handed over as 8 bytes, so 4
  // are refused, and 12 bytes are one too many for the 11 of SpecPartNo.
  constexpr Case kCases[] = {
      {"FL", "/NoSuchR/Field", 8, FRU_NO_REGISTRY_DEF, FRU_NO_REGISTRY_DEF},
      {"FL", "/FRU_Props_Private2R/NoSuch", 8, FRU_NOT_FIELD, FRU_NOT_FIELD},
      {"FL", "/FRU_Props_Private2R", 8, FRU_NOT_FIELD, FRU_NOT_FIELD},
      {"FL", "/FRU_Props_Private2R[0]/SpecPartNo", 11, FRU_INVALID_PATH, FRU_INVALID_PATH},
      {"FL", "/FRU_Props_Private2R/SpecPartNo/x", 11, FRU_INVALID_PATH, FRU_INVALID_PATH},
      {"FL", "//", 1, FRU_INVALID_PATH, FRU_INVALID_PATH},
      {"FL", "/FRU_Props_Private2R/UNIX_Timestamp32", 4, FRU_SUCCESS, FRU_INVALID_DATA_SIZE},
      {"FL", "/FRU_Props_Private2R/SpecPartNo", 12, FRU_SUCCESS, FRU_INVALID_DATA_SIZE},
      {"FD", "/FRU_Props_Private2R/SpecPartNo", 11, FRU_INVALID_SEGMENT, FRU_INVALID_SEGMENT},
      {"F", "/FRU_Props_Private2R/SpecPartNo", 11, FRU_INVALID_SEGMENT, FRU_INVALID_SEGMENT},
      {"FL", "/PlatformR/Platform_Name", 20, FRU_DATA_NOT_FOUND, FRU_DATA_NOT_FOUND},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.segment) + " " + k.path);
    EXPECT_EQ(readField(c, k.segment, k.path).rc, k.read);
    EXPECT_EQ(writeField(c, k.segment, k.path, std::string(k.length, 'x')), k.write);
  }
}

// Integers are handed over as 8 bytes and stored at their field's width, so that ST holds the
// current status with either proxy record.
TEST_F(Libkeel, IntegersAreStoredAtTheirFieldsWidth) {
  const fru_nodehdl_t c = cp();
  fru_segdef_t st = segdef("ST", 148, 0x49FF);
  ASSERT_EQ(fru_create_segment(c, &st), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "ST", "Status_CurrentR"), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "ST", "Status_Proxy2R"), FRU_SUCCESS);
  // The two records take 4 + 5 + 4 + 132 = 145 of the 148 bytes. The three left are less than the
  // 4 that a record takes besides its payload.
  EXPECT_EQ(fru_add_element(c, "ST", "Status_Proxy1R"), FRU_NO_SPACE);
  const char* stamp = "/Status_CurrentR/UNIX_Timestamp32";
  const char* status = "/Status_CurrentR/Status";
  ASSERT_EQ(writeField(c, "ST", stamp, be64(0xFFFFFFFF80000000)), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "ST", status, be64(0xC0)), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "ST", "/Status_Proxy2R/Version", be64(2)), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "ST", "/Status_Proxy2R/StatusMap127", std::string(127, '\x11')),
            FRU_SUCCESS);
  EXPECT_EQ(readField(c, "ST", stamp).bytes, be64(0xFFFFFFFF80000000));
  EXPECT_EQ(readField(c, "ST", status).bytes, be64(0xC0));
  EXPECT_EQ(readField(c, "ST", "/Status_Proxy2R/Version").bytes, be64(2));

  // What does not fit its field is refused and changes nothing.
  struct Case {
    const char* path;
    uint64_t value;
  };
  // The first value needs 33 bits and is neither a zero-extended nor a sign-extended 32-bit time.
  // 0x1C0 and 0x100 need nine bits for a one-byte field. The long value ending in C0 is a
  // sign-extended byte, which is refused because Status takes no negative numbers.
  constexpr Case kRefused[] = {
      {"/Status_CurrentR/UNIX_Timestamp32", 0x100000000},
      {"/Status_CurrentR/Status", 0x1C0},
      {"/Status_CurrentR/Status", 0xFFFFFFFFFFFFFFC0},
      {"/Status_Proxy2R/Version", 0x100},
  };
  for (const Case& k : kRefused) {
    SCOPED_TRACE(std::string(k.path) + " " + std::to_string(k.value));
    EXPECT_EQ(writeField(c, "ST", k.path, be64(k.value)), FRU_INVALID_DATA_SIZE);
  }
  // The earlier values must still be there after the refusals.
  EXPECT_EQ(readField(c, "ST", stamp).bytes, be64(0xFFFFFFFF80000000));
  EXPECT_EQ(readField(c, "ST", status).bytes, be64(0xC0));
  // A 32-bit time handed over zero-extended (as the property records' stamps are) fits too.
  ASSERT_EQ(writeField(c, "ST", stamp, be64(0x80000000)), FRU_SUCCESS);
  EXPECT_EQ(readField(c, "ST", stamp).bytes, be64(0xFFFFFFFF80000000));

  // The stored payload: a 4-byte time stamp and a 1-byte status.
  std::string bytes, why;
  // Read from the file and parsed here, not through the library, so that the stored width is seen
  // and not the 8 bytes that reads give back.
  ASSERT_TRUE(sim::readWholeFile(sim::Chassis::seepromDirectory() + "/CP.img", bytes));
  sim::SeepromImage stored;
  ASSERT_TRUE(sim::SeepromImage::parse(bytes, stored, why)) << why;
  std::vector<sim::StoredRecord> records;
  ASSERT_TRUE(stored.segment("ST")->records(records));
  ASSERT_EQ(records.size(), 2u);
  // The length is given because the text holds zero bytes, at which a plain literal would end.
  EXPECT_EQ(records[0].payload, std::string("\x80\0\0\0\xc0", 5));
  EXPECT_EQ(sim::Segment::usedBy(records), 4 + 5 + 4 + 132u);

  // The history's event code: four bytes, read back zero-extended.
  fru_segdef_t fd = segdef("FD", 2949, 0x6DFF);
  ASSERT_EQ(fru_create_segment(c, &fd), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "FD", "Status_EventsR"), FRU_SUCCESS);
  // Adds an empty instance first; the index 0 in the next path needs one to exist.
  ASSERT_EQ(writeField(c, "FD", "/Status_EventsR[+]", ""), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "FD", "/Status_EventsR[0]/Event_Code", be64(0xF5123401)), FRU_SUCCESS);
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[0]/Event_Code").bytes, be64(0xF5123401));
  // 0x1F5123401 has 33 bits, one more than the field holds.
  EXPECT_EQ(writeField(c, "FD", "/Status_EventsR[0]/Event_Code", be64(0x1F5123401)),
            FRU_INVALID_DATA_SIZE);
}

// An image stored while integers took 8 bytes reads narrowed, and is stored in the new layout
// by its first write; what cannot be narrowed stays as damaged as it was, or reads as damaged.
TEST_F(Libkeel, ImagesWithWideIntegersAreNarrowedOnRead) {
  const fru_nodehdl_t c = cp();
  // The old payload of Status_CurrentR: 8 bytes of time and 8 of status, where the new layout has
  // 4 and 1.
  const std::string wideStatus = be64(0xFFFFFFFF80000000) + be64(0xC0);
  sim::SeepromImage old;
  sim::Segment st;
  st.name = "ST";
  st.descriptor = 0x49FF;
  st.size = 148;
  // The second record's version is 0x100, which does not fit one byte, so this record cannot be
  // narrowed while its neighbour can.
  st.setRecords({{"Status_CurrentR", 1, wideStatus, true},
                 {"Status_Proxy1R", 1, be64(1) + be64(0x100) + std::string(31, '\x22'), true}});
  sim::Segment fd = st;
  fd.name = "FD";
  fd.size = 2949;
  fd.setRecords({{"PlatformR", 1, std::string(20, 'P') + be64(7), true}});
  // Comes after the records are set, so that the damage is in the stored segment and has to
  // survive the change of layout.
  fd.damage();
  old.segments() = {st, fd};
  std::string bytes = old.serialize();
  bytes[5] = 1;  // the format the image was stored in then, its header sealed again
  // The header is 16 bytes and each segment adds a table entry of 32, so for two segments the
  // table ends at 80.
  const size_t table = 16 + 32 * old.segments().size();
  // The checksum at bytes 12 to 15 is left out of what it covers: 12 bytes before it and 64 after
  // it are joined, 76 in all. Without a new checksum, the altered format byte would make the
  // header fail its check.
  const std::string covered = bytes.substr(0, 12) + bytes.substr(16, table - 16);
  const uint32_t crc = sim::crc32(covered.data(), covered.size());
  // Stored high byte first: shifts of 24, 16, 8 and 0 fill bytes 12 to 15.
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(crc >> (24 - 8 * i));
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  sim::replaceFileDurably(image, bytes);

  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/UNIX_Timestamp32").bytes,
            be64(0xFFFFFFFF80000000));
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xC0));
  // The record that cannot be narrowed fails by itself, while the other record of the same segment
  // reads well.
  EXPECT_EQ(readField(c, "ST", "/Status_Proxy1R/Version").rc, FRU_DATA_CORRUPT);  // 0x100
  EXPECT_EQ(readField(c, "FD", "/PlatformR/Platform_Name").rc, FRU_SEGMENT_CORRUPT);

  // A write to one record stores the whole image, and with it the new layout.
  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xA0)), FRU_SUCCESS);
  std::string now, why;
  ASSERT_TRUE(sim::readWholeFile(image, now));
  sim::SlotFile::Layout layout;  // the first write made it a slot file
  ASSERT_TRUE(sim::SlotFile::read(now, layout, why)) << why;
  // In a slot file the image starts at imageAt, so its format byte is counted from there. It was 1
  // in the file put in place above.
  EXPECT_EQ(now[layout.imageAt + 5], 2);
  sim::SeepromImage stored;
  ASSERT_TRUE(sim::SeepromImage::parse(now, stored, why)) << why;
  std::vector<sim::StoredRecord> records;
  ASSERT_TRUE(stored.segment("ST")->records(records));
  EXPECT_EQ(records[0].payload, std::string("\x80\0\0\0\xa0", 5));
  EXPECT_EQ(records[1].payload.size(), 8 + 8 + 31u);  // kept as it was
  // Storing the image for a write to ST must not give the damaged FD a valid checksum.
  EXPECT_FALSE(stored.segment("FD")->intact());
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/UNIX_Timestamp32").bytes,
            be64(0xFFFFFFFF80000000));
}

// Twelve events go into a segment that holds ten, so events 1 and 2 are dropped and the indexes
// run from event 3 at 0 to event 12 at 9.
TEST_F(Libkeel, AppendingToAFullHistoryDropsTheOldest) {
  const fru_nodehdl_t c = cp();
  fru_segdef_t fd = segdef("FD", 2949, 0x6DFF);
  ASSERT_EQ(fru_create_segment(c, &fd), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "FD", "Status_EventsR"), FRU_SUCCESS);
  EXPECT_EQ(iterations(c, "FD", "Status_EventsR"), 0);
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[0]/Event_Code").rc, FRU_DATA_NOT_FOUND);
  for (uint64_t i = 1; i <= 12; ++i) {
    ASSERT_EQ(writeField(c, "FD", "/Status_EventsR[+]", ""), FRU_SUCCESS);
    // The index is taken from the count after the append. Once the history is full the count stays
    // at 10, and the newest instance is at 9 each time.
    const int last = iterations(c, "FD", "Status_EventsR") - 1;
    const std::string path = "/Status_EventsR[" + std::to_string(last) + "]/Event_Code";
    ASSERT_EQ(writeField(c, "FD", path.c_str(), be64(i)), FRU_SUCCESS);
  }
  EXPECT_EQ(iterations(c, "FD", "Status_EventsR"), 10);
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[0]/Event_Code").bytes, be64(3));
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[9]/Event_Code").bytes, be64(12));
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[10]/Event_Code").rc, FRU_DATA_NOT_FOUND);
  // A record with instances must be given an index, even where one without instances must not.
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR/Event_Code").rc, FRU_INVALID_PATH);
  // One instance goes; the newer ones move down.
  ASSERT_EQ(fru_delete_element(c, "FD", 0, "Status_EventsR[0]"), FRU_SUCCESS);
  EXPECT_EQ(iterations(c, "FD", "Status_EventsR"), 9);
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[0]/Event_Code").bytes, be64(4));
  // Then the whole record.
  ASSERT_EQ(fru_delete_element(c, "FD", 0, "Status_EventsR"), FRU_SUCCESS);
  char* seg = const_cast<char*>("FD");
  int count = 0;
  EXPECT_EQ(fru_get_num_iterations(c, &seg, 0, "Status_EventsR", &count, nullptr),
            FRU_DATA_NOT_FOUND);
  // Deleting the record takes its definition in the segment away too, so a second delete finds
  // nothing. Before, with no instance yet, the count was 0 and not an error.
  EXPECT_EQ(fru_delete_element(c, "FD", 0, "Status_EventsR"), FRU_DATA_NOT_FOUND);
}

// With a null segment name the library searches the container and returns the segment and path it
// found, both allocated for the caller to free.
TEST_F(Libkeel, ReadWithoutSegmentNameFindsTheRecord) {
  const fru_nodehdl_t c = cp();
  fru_segdef_t fd = segdef("FD", 2949, 0x6DFF);
  ASSERT_EQ(fru_create_segment(c, &fd), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "FD", "PlatformR"), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "FD", "/PlatformR/Platform_Name", "OrmondLynx"), FRU_SUCCESS);
  char* seg = nullptr;
  char* found = nullptr;
  void* data = nullptr;
  size_t length = 0;
  ASSERT_EQ(fru_read_field(c, &seg, 0, "/PlatformR/Platform_Name", &data, &length, &found),
            FRU_SUCCESS);
  EXPECT_STREQ(seg, "FD");
  EXPECT_STREQ(found, "/PlatformR/Platform_Name");
  // The length is the field's width and not that of the text. The ten bytes of padding after
  // "OrmondLynx" also end the string for the comparison below.
  EXPECT_EQ(length, 20u);
  EXPECT_STREQ(static_cast<char*>(data), "OrmondLynx");
  free(seg);
  free(found);
  free(data);
}

// The centerplane is read through CS0 or CS1, and one that answers is enough. A board without
// power and a board not ready are equally useless for this, so the test takes one of each.
TEST_F(Libkeel, CenterplaneNeedsAnAnsweringCsb) {
  const fru_nodehdl_t c = cp();
  fru_strlist_t list{};
  fru_node_t type{};
  chassis_.change([](sim::Chassis& ch) {
    ch.setPowered("CS0", false);
    ch.setReady("CS1", false);
  });
  EXPECT_EQ(fru_list_segments(c, &list), FRU_IO_ERROR);
  EXPECT_EQ(fru_get_node_type(c, &type), FRU_IO_ERROR);
  EXPECT_EQ(nameOf(c), "CP");  // the tree itself is still there
  fru_nodehdl_t csb = 0;
  ASSERT_EQ(walk("/frutree/chassis/CP/cs1?Label=cs1/CSB", csb), FRU_SUCCESS);
  EXPECT_EQ(fru_list_segments(csb, &list), FRU_IO_ERROR);
  // CS0 is still without power here, so this success comes through CS1 alone.
  chassis_.change([](sim::Chassis& ch) { ch.setReady("CS1", true); });
  ASSERT_EQ(fru_list_segments(c, &list), FRU_SUCCESS);
  fru_destroy_strlist(&list);
  // The centerplane's own SEEPROM failing is no different.
  chassis_.change([](sim::Chassis& ch) { ch.setReady("CP", false); });
  EXPECT_EQ(fru_list_segments(c, &list), FRU_IO_ERROR);
  chassis_.change([](sim::Chassis& ch) { ch.setReady("CP", true); });
  fru_nodehdl_t chassis = 0;
  ASSERT_EQ(walk("/frutree/chassis", chassis), FRU_SUCCESS);
  // A chassis node can be walked but has no storage of its own, which is told apart from storage
  // that fails.
  EXPECT_EQ(fru_list_segments(chassis, &list), FRU_NOT_CONTAINER);
}

// A fault fails as many calls of the named function as its count says, then the function works
// again. Faults set in this process and those set through the chassis directory are both tried.
TEST_F(Libkeel, InjectedFaultsFailTheNextCalls) {
  const fru_nodehdl_t c = cp();
  fru_strlist_t list{};
  keel::injectFault("fru_list_segments", FRU_IO_ERROR, 2);
  EXPECT_EQ(fru_list_segments(c, &list), FRU_IO_ERROR);
  EXPECT_EQ(fru_list_segments(c, &list), FRU_IO_ERROR);
  ASSERT_EQ(fru_list_segments(c, &list), FRU_SUCCESS);
  fru_destroy_strlist(&list);
  // The table its last fault emptied takes new ones.
  keel::injectFault("fru_get_child", FRU_NODE_NOT_FOUND, 1);
  fru_nodehdl_t first = 0;
  EXPECT_EQ(fru_get_child(c, &first), FRU_NODE_NOT_FOUND);
  EXPECT_EQ(fru_get_child(c, &first), FRU_SUCCESS);
  // Through the chassis directory, as another process would set it.
  sim::setFault("fru_read_field", FRU_FAILURE, 1);
  EXPECT_EQ(readField(c, "FL", "/PlatformR/Platform_Name").rc, FRU_FAILURE);
  // The fault is used up, so this is the real answer: the test has made no FL segment.
  EXPECT_EQ(readField(c, "FL", "/PlatformR/Platform_Name").rc, FRU_INVALID_SEGMENT);
  EXPECT_TRUE(sim::pendingFaults().empty());
  sim::setFault("fru_get_child", FRU_IO_ERROR, 5);
  // Five faults are pending and none has been used, so the next call would fail if clearing left
  // one behind.
  sim::clearFaults();
  fru_nodehdl_t child = 0;
  EXPECT_EQ(fru_get_child(c, &child), FRU_SUCCESS);
}

TEST_F(Libkeel, DamagedStorageReadsAsCorrupt) {
  const fru_nodehdl_t c = cp();
  fru_segdef_t st = segdef("ST", 148, 0x49FF);
  ASSERT_EQ(fru_create_segment(c, &st), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "ST", "Status_CurrentR"), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "ST", "Status_Proxy1R"), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xC0)), FRU_SUCCESS);
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  // Changes the stored ST segment behind the library's back: reads the image, lets the caller
  // alter the segment, and puts the result in the file's place. Later calls must notice the new
  // file and not answer from a cached image.
  auto damage = [&](const std::function<void(sim::Segment&)>& how) {
    std::string bytes, why;
    ASSERT_TRUE(sim::readWholeFile(image, bytes));
    sim::SeepromImage stored;
    ASSERT_TRUE(sim::SeepromImage::parse(bytes, stored, why)) << why;
    how(*stored.segment("ST"));
    sim::replaceFileDurably(image, stored.serialize());
  };
  // Damages one record and leaves the segment readable, so its neighbour can still be read and
  // written.
  damage([](sim::Segment& s) { ASSERT_TRUE(s.damageRecord("Status_Proxy1R")); });
  EXPECT_EQ(readField(c, "ST", "/Status_Proxy1R/Version").rc, FRU_DATA_CORRUPT);
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xC0));
  // Storing the segment back for a write to its neighbour does not seal the damage in.
  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xA0)), FRU_SUCCESS);
  EXPECT_EQ(readField(c, "ST", "/Status_Proxy1R/Version").rc, FRU_DATA_CORRUPT);
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xA0));
  // Now the segment as a whole is damaged: listing, reading and writing fail alike, and the write
  // must not replace what is there.
  damage([](sim::Segment& s) { s.damage(); });
  fru_strlist_t list{};
  EXPECT_EQ(fru_list_elems_in(c, "ST", &list), FRU_SEGMENT_CORRUPT);
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").rc, FRU_SEGMENT_CORRUPT);
  EXPECT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(1)), FRU_SEGMENT_CORRUPT);
  fru_segdef_t def{};
  // The definition is kept apart from the segment's contents, so it can still be read and the
  // segment removed.
  EXPECT_EQ(fru_get_segment_def(c, "ST", &def), FRU_SUCCESS);
  // The way back: remove the damaged segment and make it anew.
  ASSERT_EQ(fru_remove_segment(c, "ST"), FRU_SUCCESS);
  ASSERT_EQ(fru_create_segment(c, &st), FRU_SUCCESS);
  ASSERT_EQ(fru_list_elems_in(c, "ST", &list), FRU_SUCCESS);
  EXPECT_EQ(list.num, 0u);
  fru_destroy_strlist(&list);
  // With an image that cannot be parsed, the container as a whole fails and not a single segment.
  sim::replaceFileDurably(image, "garbage");
  EXPECT_EQ(fru_list_segments(c, &list), FRU_CONTAINER_READ_FAILED);
}

TEST_F(Libkeel, WritesFollowAnImageReplacedBetweenThem) {
  // The writing process keeps the image open for writing; a file put in its place since must
  // get the next write, and the file it replaced must not.
  const fru_nodehdl_t c = cp();
  fru_segdef_t st = segdef("ST", 148, 0x49FF);
  ASSERT_EQ(fru_create_segment(c, &st), FRU_SUCCESS);
  ASSERT_EQ(fru_add_element(c, "ST", "Status_CurrentR"), FRU_SUCCESS);
  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xC0)), FRU_SUCCESS);
  // A second write, so that the process has already written to the image as a slot file before the
  // file is replaced.
  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xC1)), FRU_SUCCESS);
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  const std::string old = image + ".old";
  // The hard link keeps the old file reachable after the replacement, so that a write to it by
  // mistake can be seen.
  ASSERT_EQ(link(image.c_str(), old.c_str()), 0);
  std::string before;
  ASSERT_TRUE(sim::readWholeFile(old, before));
  // The new file has the same bytes as the old one, so its contents give the writer no hint that
  // it is a different file.
  sim::replaceFileDurably(image, before);

  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xC2)), FRU_SUCCESS);
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xC2));
  std::string after;
  ASSERT_TRUE(sim::readWholeFile(old, after));
  EXPECT_TRUE(after == before) << "the replaced file was written";
  // A further write checks that the writer stays with the new file and does not go wrong after the
  // first switch.
  ASSERT_EQ(writeField(c, "ST", "/Status_CurrentR/Status", be64(0xC3)), FRU_SUCCESS);
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xC3));
}

// An image in the plain layout, as stored before images had slots, is told from its next
// version by its times: one rewritten in place by hand, to the byte as long, is read anew at
// the latest when the readers look at their files again.
int64_t clockAhead = 0;

TEST_F(Libkeel, APlainImageRewrittenInPlaceIsReadAnew) {
  const fru_nodehdl_t c = cp();
  // Builds an image by hand with one record of 5 bytes, four zeros of time and the status. Both
  // images are thus equally long, and the size does not tell them apart.
  auto plainImage = [](uint8_t status) {
    sim::SeepromImage image;
    sim::Segment st;
    st.name = "ST";
    st.descriptor = 0x49FF;
    st.size = 148;
    st.setRecords(
        {{"Status_CurrentR", 1, std::string(4, '\0') + std::string(1, char(status)), true}});
    image.segments() = {st};
    return image.serialize();
  };
  const std::string image = sim::Chassis::seepromDirectory() + "/CP.img";
  sim::replaceFileDurably(image, plainImage(0xC0));
  // This read also puts the first image in the readers' cache, which the edit below has to get
  // past.
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xC0));

  const std::string edited = plainImage(0xA0);
  {
    const tarn::UniqueFd fd(open(image.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    ASSERT_EQ(pwrite(fd.get(), edited.data(), edited.size(), 0),
              static_cast<ssize_t>(edited.size()));
    // The times are set an hour back, so they differ from those of the cached image even when the
    // edit falls within the same clock tick.
    const timespec anHourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(futimens(fd.get(), anHourAgo), 0);
  }
  // The wall clock and sleep stay real; just the monotonic clock is moved by clockAhead. That is a
  // variable outside the test because the lambda captures nothing.
  static const tarn::clock::Hooks ahead{
      tarn::clock::realHooks().realtime,
      [] { return tarn::clock::realHooks().monotonicNanos() + clockAhead; },
      tarn::clock::realHooks().sleep};
  // Two seconds in nanoseconds, which brings the time for the readers' next look at their files
  // without waiting for it.
  clockAhead = 2000000000;
  const tarn::clock::Hooks* previous = tarn::clock::setHooks(&ahead);
  EXPECT_EQ(readField(c, "ST", "/Status_CurrentR/Status").bytes, be64(0xA0));
  // Put back for the tests that follow. The check before it is an EXPECT, so this line is reached
  // even when the check fails.
  tarn::clock::setHooks(previous);
}

TEST_F(Libkeel, RecordsShorterThanTheirInstancesReadAsCorrupt) {
  // Sealed with valid checksums, as a hostile or miswritten image would be: five instances
  // said, none stored.
  const fru_nodehdl_t c = cp();
  sim::SeepromImage stored;
  sim::Segment fd;
  fd.name = "FD";
  fd.size = 2949;
  sim::StoredRecord events;
  events.name = "Status_EventsR";
  // The count says five, but the payload is left empty. Checksums cannot show this, so the length
  // has to be checked against the count before an instance is touched.
  events.count = 5;
  fd.setRecords({events});
  stored.segments().push_back(fd);
  sim::replaceFileDurably(sim::Chassis::seepromDirectory() + "/CP.img", stored.serialize());
  char* seg = const_cast<char*>("FD");
  int count = 0;
  EXPECT_EQ(fru_get_num_iterations(c, &seg, 0, "Status_EventsR", &count, nullptr),
            FRU_DATA_CORRUPT);
  EXPECT_EQ(readField(c, "FD", "/Status_EventsR[3]/Event_Code").rc, FRU_DATA_CORRUPT);
  // Appending is refused as well, since it would build on instances that are not there.
  EXPECT_EQ(writeField(c, "FD", "/Status_EventsR[+]", ""), FRU_DATA_CORRUPT);
  EXPECT_EQ(writeField(c, "FD", "/Status_EventsR[2]/Event_Code", be64(1)), FRU_DATA_CORRUPT);
  EXPECT_EQ(fru_delete_element(c, "FD", 0, "Status_EventsR[3]"), FRU_DATA_CORRUPT);
  // Removing the whole record needs no look at its instances, so it works and is the way to get
  // rid of the bad one.
  EXPECT_EQ(fru_delete_element(c, "FD", 0, "Status_EventsR"), FRU_SUCCESS);
}

}  // namespace
