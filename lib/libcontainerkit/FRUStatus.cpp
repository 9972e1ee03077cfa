// The status records of a container: the current status and the proxy status maps in the
// status segment, the history in the history segment, the manufacturing record, and the
// recovery of a corrupt status or history segment.

#include <string.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "tarn/ContainerChange.h"
#include "tarn/Clock.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

namespace {

constexpr size_t kIntegerSize = 8;
// One byte holds the status of two parts, so these 31 bytes serve the part indexes 1 to 62 that
// proxyPlace() accepts below 0x40.
constexpr size_t kProxy1MapSize = 31;
constexpr size_t kProxy2MapSize = 127;
constexpr unsigned char kSystemManagementInitiator = 201;

using tarn::ContainerChange;
using tarn::FieldShape;
using tarn::SegmentShape;

// The five numbers are handed on in this order by createSTSegmentIfNeeded(), and the recovery
// plans its fresh segment from the same shape, so both ways of making the segment agree.
constexpr SegmentShape kStatusSegment{"ST", 148, {4, 4, 7, 7, 7}};
constexpr SegmentShape kHistorySegment{"FD", 2949, {6, 6, 7, 7, 7}};

// Results a reader with the ignore flag takes for an empty record.
constexpr fru_errno_t kIgnoredResults[] = {FRU_NODE_NOT_FOUND,  FRU_INVALID_SEGMENT,
                                           FRU_DATA_NOT_FOUND,  FRU_ELEMENT_NOT_TAGGED,
                                           FRU_SEGMENT_CORRUPT, FRU_DATA_CORRUPT};

// The fields of one history entry, in the order they are written and read.
constexpr const char* kEventFields[] = {"UNIX_Timestamp32", "Old_Status", "New_Status", "Initiator",
                                        "Component",        "Event_Code", "Message"};
constexpr size_t kEventFieldCount = sizeof kEventFields / sizeof kEventFields[0];

// The manufacturing record: text fields carry their length, integers 0.
struct ManField {
  const char* path;
  // Width in the record without a terminator. readManRecord() puts a '\0' at this offset, so a
  // caller's buffer needs one byte more.
  size_t textLength;
};
// The order is fixed: readManRecord() pairs each entry with a buffer by position, takes entry 0 as
// the time stamp and the other integer as the vendor.
constexpr ManField kManFields[] = {
    {"/ManR/UNIX_Timestamp32", 0},      {"/ManR/Fru_Description", 80},
    {"/ManR/Manufacture_Loc", 64},      {"/ManR/Velmar_Part_No", 7},
    {"/ManR/Velmar_Serial_No", 6},      {"/ManR/Vendor_Name", 0},
    {"/ManR/Initial_HW_Dash_Level", 2}, {"/ManR/Initial_HW_Rev_Level", 2},
    {"/ManR/Fru_Shortname", 16},
};
constexpr size_t kManFieldCount = sizeof kManFields / sizeof kManFields[0];

// A segment re-creation in progress in this process; set for the duration of one.
std::atomic<bool> stRecreating{false};
std::atomic<bool> fdRecreating{false};

// Claims a flag for the lifetime of the guard. The flags belong to the process and not to a
// container, so a second re-creation of the same segment type is refused even when it concerns
// another container.
class RecursionGuard {
 public:
  explicit RecursionGuard(std::atomic<bool>& flag) : flag_(flag) {
    bool expected = false;
    // Test and set in one atomic step, so of two threads arriving together just one gets the flag.
    taken_ = flag_.compare_exchange_strong(expected, true);
  }
  ~RecursionGuard() {
    // A guard that was refused must leave the flag alone, or it would end the claim of the one
    // still at work.
    if (taken_) flag_ = false;
  }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

// Turns the results listed above into success when the caller asked for it. Others, such as
// FRU_IO_ERROR, still come through with the flag set.
fru_errno_t ignoring(fru_errno_t result, bool ignore) {
  if (!ignore) return result;
  for (const fru_errno_t r : kIgnoredResults)
    if (result == r) return FRU_SUCCESS;
  return result;
}

// The order of the list decides which error is reported when several fields fail.
fru_errno_t firstFailure(std::initializer_list<fru_errno_t> results) {
  for (const fru_errno_t r : results)
    if (r != FRU_SUCCESS) return r;
  return FRU_SUCCESS;
}

// Time stamps travel sign-extended from 32 bits and come back as their low 32 bits.
long long signExtended32(long timestamp) {
  // For example 0x80000000 becomes -2147483648 and is stored as FF FF FF FF 80 00 00 00; low32()
  // drops the upper half again when it is read.
  return static_cast<int32_t>(static_cast<uint32_t>(timestamp));
}
long low32(unsigned long long value) { return static_cast<long>(value & 0xFFFFFFFFull); }

std::string eventFieldPath(unsigned instance, const char* field) {
  return "/Status_EventsR[" + std::to_string(instance) + "]/" + field;
}

time_t now() { return tarn::clock::realtimeNow().tv_sec; }

// An integer as the library exchanges it: 8 bytes, big-endian.
std::string integerBytes(long long value) {
  // The most significant byte comes first: 0x1234 gives six zero bytes, then 12 and 34.
  std::string bytes(kIntegerSize, '\0');
  for (size_t i = 0; i < kIntegerSize; ++i)
    bytes[i] =
        static_cast<char>(static_cast<unsigned long long>(value) >> (8 * (kIntegerSize - 1 - i)));
  return bytes;
}

unsigned long long integerOf(const std::string& bytes) {
  unsigned long long value = 0;
  // The cast keeps a byte of 0x80 or more from being sign-extended over the bytes already
  // gathered. An empty string gives 0.
  for (const char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
  return value;
}

// setRecord() is given its values as a separate list, so writeStatusCurrentRecord() must keep to
// this order.
const std::vector<FieldShape> kCurrentFields = {{"UNIX_Timestamp32", kIntegerSize},
                                                {"Status", kIntegerSize}};
const std::vector<FieldShape> kEventShapes = {
    {kEventFields[0], kIntegerSize},   {kEventFields[1], kIntegerSize},
    {kEventFields[2], kIntegerSize},   {kEventFields[3], kIntegerSize},
    {kEventFields[4], kIntegerSize},   {kEventFields[5], kIntegerSize},
    {kEventFields[6], CHS_REASON_SIZE}};

// The planned writes go into the change this thread has open on the container, or make a
// change of their own.
template <class Plan>
fru_errno_t changed(FRUContainerNode& node, Plan&& plan) {
  // Inside an open change the plan is only added to it. Success then means planned and not yet
  // written, and the commit stays with whoever opened the change.
  if (ContainerChange* open = ContainerChange::open(node)) return plan(*open);
  ContainerChange change(node);
  if (change.result() != 0) return change.result();
  // A failed plan returns before the commit.
  if (const fru_errno_t rc = plan(change)) return rc;
  return change.commit();
}

}  // namespace

// Gathers the bytes getField() reports, most significant first, so a shorter field works too: 01
// 02 gives 258. On failure value keeps what the caller had in it.
fru_errno_t FRUContainerNode::readInteger(const char* segment, const std::string& fieldPath,
                                          unsigned long long& value) {
  unsigned char bytes[kIntegerSize] = {};
  unsigned length = 0;
  const fru_errno_t result = getField(segment, fieldPath.c_str(), sizeof bytes, bytes, length);
  if (result != FRU_SUCCESS) return result;
  value = 0;
  for (unsigned i = 0; i < length; ++i) value = value << 8 | bytes[i];
  return FRU_SUCCESS;
}

// Goes straight to setField(), outside any ContainerChange, unlike the record writers below.
fru_errno_t FRUContainerNode::writeInteger(const char* segment, const std::string& fieldPath,
                                           long long value) {
  unsigned char bytes[kIntegerSize];
  for (size_t i = 0; i < kIntegerSize; ++i)
    bytes[i] = static_cast<unsigned char>(static_cast<unsigned long long>(value) >>
                                          (8 * (kIntegerSize - 1 - i)));
  return setField(segment, fieldPath.c_str(), sizeof bytes, bytes);
}

fru_errno_t FRUContainerNode::createSTSegmentIfNeeded() {
  const SegmentShape& s = kStatusSegment;
  return createSegmentIfNeeded(s.name, s.size, s.d[0], s.d[1], s.d[2], s.d[3], s.d[4]);
}

fru_errno_t FRUContainerNode::createFDSegmentIfNeeded() {
  const SegmentShape& s = kHistorySegment;
  return createSegmentIfNeeded(s.name, s.size, s.d[0], s.d[1], s.d[2], s.d[3], s.d[4]);
}

// Succeeds without touching the segment when the record is already there. Any failure of the
// search, not just a missing record, leads to an attempt to add it.
fru_errno_t FRUContainerNode::addElementIfNeeded(const char* segment, const char* record) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  if (searchForRecord(segment, record) == FRU_SUCCESS) return FRU_SUCCESS;
  const fru_errno_t added = addElement(segment, record);
  if (added != FRU_SUCCESS) {
    fruDebugMsg("addElement(%s, %s) returns %d: %s\n", segment, record, added, errorString(added));
    // An I/O error from a board without power says nothing about the segment, so corruption is
    // suspected only while the board is powered. This affects the log; the result stays the same.
    if (added == FRU_IO_ERROR && boardIsPoweredOn())
      fruDebugMsg("Segment %s in %s may be corrupt.\n", segment, component.plixFruPath());
  }
  return added;
}

// A timestamp of 0 stands for the current time. When a change is already open on the container,
// the record is written with that change's commit.
fru_errno_t FRUContainerNode::writeStatusCurrentRecord(unsigned char status, long timestamp) {
  if (timestamp == 0) timestamp = now();
  fruDebugMsg("writeStatusCurrentRecord(%lx, %lx) called\n", static_cast<unsigned long>(status),
              static_cast<unsigned long>(timestamp));
  return changed(*this, [&](ContainerChange& change) {
    change.setRecord(kStatusSegment, "Status_CurrentR", kCurrentFields,
                     {integerBytes(signExtended32(timestamp)), integerBytes(status)});
    return FRU_SUCCESS;
  });
}

fru_errno_t FRUContainerNode::readStatusCurrentRecord(unsigned char& status, long& timestamp,
                                                      bool ignore, bool statusOnly) {
  // Cleared first, so that a failure turned into success by ignore leaves zeros and not the
  // caller's old values.
  status = 0;
  timestamp = 0;
  unsigned long long value = 0;
  // Saves the second field access; timestamp stays 0 in this case.
  if (statusOnly) {
    const fru_errno_t r = readInteger("ST", "/Status_CurrentR/Status", value);
    if (r != FRU_SUCCESS)
      fruDebugMsg("getField() returns %d/%d (%s/%s)\n", 0, r, errorString(FRU_SUCCESS),
                  errorString(r));
    else
      status = static_cast<unsigned char>(value & 0xFF);
    return ignoring(r, ignore);
  }
  // The two fields are read independently: if the time stamp fails, the status is still delivered,
  // and the error of the time stamp is the one returned.
  const fru_errno_t r1 = readInteger("ST", "/Status_CurrentR/UNIX_Timestamp32", value);
  if (r1 == FRU_SUCCESS) timestamp = low32(value);
  const fru_errno_t r2 = readInteger("ST", "/Status_CurrentR/Status", value);
  if (r2 == FRU_SUCCESS) status = static_cast<unsigned char>(value & 0xFF);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS)
    fruDebugMsg("getField() returns %d/%d (%s/%s)\n", r1, r2, errorString(r1), errorString(r2));
  return ignoring(firstFailure({r1, r2}), ignore);
}

namespace {

// The two proxy records differ only in their names and the size of their map.
struct ProxyRecord {
  const char* record;
  const char* timestampPath;
  const char* versionPath;
  const char* mapPath;
  // Bytes taken from or put into the caller's statusMap, which must be at least this large.
  size_t mapSize;
  const char* timestampField;
  const char* versionField;
  const char* mapField;
};
constexpr ProxyRecord kProxyRecords[] = {
    {"Status_Proxy1R", "/Status_Proxy1R/UNIX_Timestamp32", "/Status_Proxy1R/Version",
     "/Status_Proxy1R/StatusMap31", kProxy1MapSize, "UNIX_Timestamp32", "Version", "StatusMap31"},
    {"Status_Proxy2R", "/Status_Proxy2R/UNIX_Timestamp32", "/Status_Proxy2R/Version",
     "/Status_Proxy2R/StatusMap127", kProxy2MapSize, "UNIX_Timestamp32", "Version", "StatusMap127"},
};

}  // namespace

fru_errno_t FRUContainerNode::writeStatusProxyRecord(unsigned which, unsigned char* statusMap,
                                                     long timestamp, unsigned char version) {
  // which indexes the table unchecked and must be 0 or 1, as the four public wrappers below pass
  // it.
  const ProxyRecord& proxy = kProxyRecords[which];
  if (!statusMap) return FRU_FAILURE;
  if (which == 0)
    fruDebugMsg("writeStatusProxy1Record(%#x %#x . . .)\n", statusMap[0], statusMap[1]);
  else
    fruDebugMsg("writeStatusProxy2Record(%#x %#x . . .)\n", statusMap[0], statusMap[1]);
  if (timestamp == 0) timestamp = now();
  const std::vector<FieldShape> fields = {{proxy.timestampField, kIntegerSize},
                                          {proxy.versionField, kIntegerSize},
                                          {proxy.mapField, static_cast<unsigned>(proxy.mapSize)}};
  // Copied with an explicit length, because zero bytes are ordinary map contents and must not end
  // the string.
  const std::string map(reinterpret_cast<const char*>(statusMap), proxy.mapSize);
  return changed(*this, [&](ContainerChange& change) {
    change.setRecord(kStatusSegment, proxy.record, fields,
                     {integerBytes(signExtended32(timestamp)), integerBytes(version), map});
    return FRU_SUCCESS;
  });
}

// Reads time stamp, version and map independently and reports the first failure. If a field fails,
// time stamp and map may be left at zero, but version keeps the value the caller passed in, even
// when ignore makes the result a success.
fru_errno_t FRUContainerNode::readStatusProxyRecord(unsigned which, unsigned char* statusMap,
                                                    long& timestamp, unsigned char& version,
                                                    bool ignore) {
  const ProxyRecord& proxy = kProxyRecords[which];
  if (!statusMap) return FRU_NOT_SUPPORTED;
  timestamp = 0;
  memset(statusMap, 0, proxy.mapSize);
  unsigned long long value = 0;
  const fru_errno_t r1 = readInteger("ST", proxy.timestampPath, value);
  if (r1 == FRU_SUCCESS) timestamp = low32(value);
  const fru_errno_t r2 = readInteger("ST", proxy.versionPath, value);
  if (r2 == FRU_SUCCESS) version = static_cast<unsigned char>(value & 0xFF);
  unsigned length = 0;
  const fru_errno_t r3 =
      getField("ST", proxy.mapPath, static_cast<unsigned>(proxy.mapSize), statusMap, length);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS || r3 != FRU_SUCCESS)
    fruDebugMsg("getField() returns %d/%d/%d (%s/%s/%s)\n", r1, r2, r3, errorString(r1),
                errorString(r2), errorString(r3));
  return ignoring(firstFailure({r1, r2, r3}), ignore);
}

fru_errno_t FRUContainerNode::writeStatusProxy1Record(unsigned char* statusMap, long timestamp,
                                                      unsigned char version) {
  return writeStatusProxyRecord(0, statusMap, timestamp, version);
}

fru_errno_t FRUContainerNode::readStatusProxy1Record(unsigned char* statusMap, long& timestamp,
                                                     unsigned char& version, bool ignore) {
  return readStatusProxyRecord(0, statusMap, timestamp, version, ignore);
}

fru_errno_t FRUContainerNode::writeStatusProxy2Record(unsigned char* statusMap, long timestamp,
                                                      unsigned char version) {
  return writeStatusProxyRecord(1, statusMap, timestamp, version);
}

fru_errno_t FRUContainerNode::readStatusProxy2Record(unsigned char* statusMap, long& timestamp,
                                                     unsigned char& version, bool ignore) {
  return readStatusProxyRecord(1, statusMap, timestamp, version, ignore);
}

// Appends one entry to the history. The caller gives the new status before the old one, whereas
// the record holds the old one first. A timestamp of 0 is stored as it is, not replaced by the
// current time.
fru_errno_t FRUContainerNode::writeStatusEventsRecord(long timestamp, unsigned char newStatus,
                                                      unsigned char oldStatus,
                                                      unsigned char initiator, unsigned char part,
                                                      unsigned eventCode, char* message) {
  if (!message) return FRU_FAILURE;
  fruDebugMsg("writeStatusEventsRecord(%lx, %#x, %#x, %d, %d, %#x) called\n",
              static_cast<unsigned long>(timestamp), newStatus, oldStatus, initiator, part,
              eventCode);
  // These values must stay in step with kEventShapes; the message is added last because it is text
  // and not an integer.
  std::vector<std::string> values;
  for (const long long value :
       {signExtended32(timestamp), static_cast<long long>(oldStatus),
        static_cast<long long>(newStatus), static_cast<long long>(initiator),
        static_cast<long long>(part), static_cast<long long>(eventCode)})
    values.push_back(integerBytes(value));
  // The field has a fixed width, so message must point to at least CHS_REASON_SIZE readable bytes,
  // however short its text is.
  values.emplace_back(message, CHS_REASON_SIZE);
  // The entry is whole or absent: no other writer's entry takes its instance, and a writer cut
  // short leaves it to be finished. Without the section nothing is written (21).
  return changed(*this, [&](ContainerChange& change) {
    const fru_errno_t rc = change.appendInstance(kHistorySegment, "Status_EventsR", kEventShapes,
                                                 values, CHS_HISTORY_SIZE);
    if (rc != FRU_SUCCESS)
      fruDebugMsg("Status_EventsR of %s cannot be read: %d %s\n", path.c_str(), rc,
                  errorString(rc));
    return rc;
  });
}

// Reads the seven fields of one entry, each on its own. Outputs whose integer field fails keep the
// caller's values, since nothing is cleared beforehand; a success obtained through ignore
// therefore does not prove that they were filled.
fru_errno_t FRUContainerNode::readStatusEventsRecord(long& timestamp, unsigned char& newStatus,
                                                     unsigned char& oldStatus,
                                                     unsigned char& initiator, unsigned char& part,
                                                     unsigned& eventCode, char* message,
                                                     unsigned char instance, bool ignore) {
  fruDebugMsg("readStatusEventsRecord(instance %d, ignore %d)\n", instance, ignore);
  if (!message) return FRU_FAILURE;
  fru_errno_t r[kEventFieldCount];
  unsigned long long value = 0;
  // Notes the result of each field for the summary below. The shared value is used only after a
  // success, so a failed read cannot pass on the number of the field before it.
  auto readOne = [&](size_t i) {
    r[i] = readInteger("FD", eventFieldPath(instance, kEventFields[i]), value);
    return r[i] == FRU_SUCCESS;
  };
  if (readOne(0)) timestamp = low32(value);
  if (readOne(1)) oldStatus = static_cast<unsigned char>(value & 0xFF);
  if (readOne(2)) newStatus = static_cast<unsigned char>(value & 0xFF);
  if (readOne(3)) initiator = static_cast<unsigned char>(value & 0xFF);
  if (readOne(4)) part = static_cast<unsigned char>(value & 0xFF);
  if (readOne(5)) eventCode = static_cast<unsigned>(value & 0xFFFFFFFFull);
  unsigned length = 0;
  // No terminator is added: message receives up to CHS_REASON_SIZE bytes, and a caller that wants
  // a C string has to provide for its end.
  r[6] = getField("FD", eventFieldPath(instance, kEventFields[6]).c_str(), CHS_REASON_SIZE, message,
                  length);
  const fru_errno_t result = firstFailure({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
  if (result != FRU_SUCCESS)
    fruDebugMsg(
        "getField(FD, /Status_EventsR[%d]/*) returns r1:%d:%s r2:%d:%s r3:%d:%s r4:%d:%s "
        "r5:%d:%s r6:%d:%s r7:%d:%s\n",
        instance, r[0], errorString(r[0]), r[1], errorString(r[1]), r[2], errorString(r[2]), r[3],
        errorString(r[3]), r[4], errorString(r[4]), r[5], errorString(r[5]), r[6],
        errorString(r[6]));
  return ignoring(result, ignore);
}

// Walks kManFields and reads each field into its output. Text pointers may be null, which skips
// the field. A failure does not stop the loop, so the remaining fields are still delivered.
fru_errno_t FRUContainerNode::readManRecord(long& timestamp, char* description,
                                            char* manufactureLocation, char* partNumber,
                                            char* serialNumber, unsigned& vendor, char* dashLevel,
                                            char* revLevel, char* shortName) {
  fruDebugMsg("readManRecord() called\n");
  // Same positions as kManFields. The two null entries belong to the integers, which go to
  // timestamp and vendor instead.
  char* const texts[kManFieldCount] = {nullptr,    description,  manufactureLocation,
                                       partNumber, serialNumber, nullptr,
                                       dashLevel,  revLevel,     shortName};
  // Zero is FRU_SUCCESS, so a text field skipped for a null pointer does not count as a failure.
  fru_errno_t r[kManFieldCount] = {};
  for (size_t i = 0; i < kManFieldCount; ++i) {
    const ManField& field = kManFields[i];
    // A length of 0 marks an integer. Vendor_Name is one of these despite its name.
    if (field.textLength == 0) {
      unsigned long long value = 0;
      r[i] = readInteger("SD", field.path, value);
      if (r[i] != FRU_SUCCESS) continue;
      if (i == 0)
        timestamp = low32(value);
      else
        vendor = static_cast<unsigned>(value & 0xFFFFFFFFull);
    } else if (texts[i]) {
      unsigned length = 0;
      r[i] = getField("SD", field.path, static_cast<unsigned>(field.textLength), texts[i], length);
      // Set even after a failed read. The buffer for the description, for example, must have 81
      // bytes, as this writes to offset 80.
      texts[i][field.textLength] = '\0';
    }
  }
  const fru_errno_t result = firstFailure({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]});
  if (result != FRU_SUCCESS)
    fruDebugMsg(
        "getField(SD, /ManR/*) returns r1:%d:%s r2:%d:%s r3:%d:%s r4:%d:%s r5:%d:%s r6:%d:%s "
        "r7:%d:%s r8:%d:%s r9:%d:%s\n",
        r[0], errorString(r[0]), r[1], errorString(r[1]), r[2], errorString(r[2]), r[3],
        errorString(r[3]), r[4], errorString(r[4]), r[5], errorString(r[5]), r[6],
        errorString(r[6]), r[7], errorString(r[7]), r[8], errorString(r[8]));
  return result;
}

// --- Recovery of a corrupt segment ---

namespace {

// Where a part's status lies in its parent's map, from the part's index in the history: the
// processors of a slot-0 board are 0x40 + 16 k (byte 1 for ports 0 and 1, byte 0 for 2 and 3),
// every other part 2 x byte + nibble + 1.
bool proxyPlace(unsigned index, unsigned& byte, unsigned& nibble) {
  // Index 0x60 is port 2 and gives byte 0, nibble 0; 0x50 is port 1 and gives byte 1, nibble 1.
  // Values between the steps, such as 0x48, and those above 0x70 have no place in the map.
  if (index >= 0x40) {
    if ((index - 0x40) % 16 != 0 || index > 0x70) return false;
    const unsigned port = (index - 0x40) / 16;
    byte = port < 2 ? 1 : 0;
    nibble = port & 1;
    return true;
  }
  // Index 0 is the FRU itself and has no nibble in a map. Index 5 gives byte 2, nibble 0; 62 is
  // the last one that fits, at byte 30, nibble 1.
  if (index == 0 || (index - 1) / 2 >= kProxy1MapSize) return false;
  byte = (index - 1) / 2;
  nibble = (index - 1) % 2;
  return true;
}

// Nibble 0 is the upper half of the byte. Only the upper four bits of status are kept, and the
// neighbour's half is preserved: status 0x40 put into 0x12 gives 0x42 for nibble 0 and 0x14 for
// nibble 1.
void setNibble(std::string& map, unsigned byte, unsigned nibble, unsigned char status) {
  unsigned char value = static_cast<unsigned char>(map[byte]);
  value = nibble == 0 ? static_cast<unsigned char>((status & 0xF0) | (value & 0x0F))
                      : static_cast<unsigned char>((value & 0xF0) | ((status >> 4) & 0x0F));
  map[byte] = static_cast<char>(value);
}

// The field positions of an entry, as kEventShapes holds them.
enum EventField { kTime, kOld, kNew, kInitiator, kPart, kCode, kMessage };

}  // namespace

namespace {

// A corrupt segment is made again as one change of its container, never from inside its own
// making. plan(change, status, timestamp) plans the new segment and gives what its note in the
// history is written with; a failed read of what the segment is made from leaves the note out.
template <typename Plan>
fru_errno_t remakeSegment(FRUContainerNode& node, std::atomic<bool>& making, const char* segment,
                          Plan plan) {
  // Held until the function returns, so it also covers the commit. If a read or write on the way
  // finds the same segment corrupt and asks for it again, that inner call ends here with an I/O
  // error instead of recursing.
  RecursionGuard guard(making);
  if (!guard.taken()) {
    node.fruDebugMsg("reCreate%sSegment recusion detected.\n", segment);
    return FRU_IO_ERROR;
  }
  node.fruDebugMsg("reCreate%sSegment called for corrupt %s segment\n", segment, segment);
  ContainerChange change(node);
  if (change.result() != 0) return change.result();  // another writer could land in between
  unsigned char status = 0;
  long timestamp = 0;
  // Must run before the note is written, because it supplies the status and time for it and plans
  // the fresh segment first.
  const fru_errno_t read = plan(change, status, timestamp);
  fru_errno_t result = read;
  if (read == FRU_SUCCESS) {
    char note[CHS_REASON_SIZE];
    snprintf(note, sizeof note, "Corrupt %s Segment deleted and empty %s segment created", segment,
             segment);
    // The change opened above is picked up by changed(), so the note is committed together with
    // the new segment. Old and new status are equal, as nothing changed in health, and part 0
    // makes it an entry of the FRU itself: a later rebuild of ST reads the status back from it.
    result = node.writeStatusEventsRecord(timestamp, status, status, kSystemManagementInitiator,
                                          0, 0, note);
  }
  // Committed even if the read or the note failed, so the container still gets its new segment. A
  // failed commit takes precedence over the earlier error; otherwise that error is returned
  // although the segment was made.
  const fru_errno_t made = change.commit();
  return made != FRU_SUCCESS ? made : result;
}

}  // namespace

// Rebuilds the status segment from the history: the newest entry of part 0 gives the current
// status, and the newest entry of each other part gives its nibble in the proxy map.
fru_errno_t FRUContainerNode::reCreateSTSegment() {
  return remakeSegment(*this, stRecreating, "ST", [this](ContainerChange& change,
                                                         unsigned char& status, long& timestamp) {
    std::vector<std::vector<std::string>> entries;
    const fru_errno_t read =
        change.instances(kHistorySegment, "Status_EventsR", kEventShapes, entries);
    // The history keeps its newest entry last; the FRU's own entries are those of part 0.
    const std::vector<std::string>* own = nullptr;
    bool partSeen = false;
    // Parts that have no entry in the history stay at 0.
    std::string map(kProxy1MapSize, '\0');
    for (const std::vector<std::string>& entry : entries) {
      // Part 0 is sorted out before proxyPlace(), which would refuse it. Parts without a place in
      // the map are passed over.
      const unsigned part = static_cast<unsigned>(integerOf(entry[kPart]) & 0xFF);
      unsigned byte = 0, nibble = 0;
      if (part == 0) {
        // Overwritten by each later entry, so the last one stands. It points into entries, which
        // must not be altered while own is in use.
        own = &entry;
      } else if (proxyPlace(part, byte, nibble)) {
        // Later entries overwrite earlier ones here too. Different indexes can share a place: 3
        // and 0x40 both go to byte 1, nibble 0, and the later entry wins.
        setNibble(map, byte, nibble, static_cast<unsigned char>(integerOf(entry[kNew]) & 0xFF));
        partSeen = true;
      }
    }
    // Without an entry of the FRU itself, or with a time stamp of 0 in it, the record gets the
    // current time; without such an entry the status is 0.
    timestamp = own ? low32(integerOf((*own)[kTime])) : 0;
    if (timestamp == 0) timestamp = now();
    status = own ? static_cast<unsigned char>(integerOf((*own)[kNew]) & 0xFF) : 0;
    // Planned ahead of the records that go into it. The two writers below find the open change
    // through changed() and add to it instead of committing on their own.
    change.freshSegment(kStatusSegment);
    writeStatusCurrentRecord(status, timestamp);
    // The proxy record is made only if at least one entry had a place in the map. Only the first
    // map is rebuilt, with version 1.
    if (partSeen)
      writeStatusProxy1Record(reinterpret_cast<unsigned char*>(&map[0]), timestamp, 1);
    // A failed read of the history still leaves a fresh segment planned, and makes remakeSegment()
    // skip the note.
    return read;
  });
}

// The old history entries are not carried over. The new segment starts with its empty records and,
// if the current status can be read, the note about the re-creation.
fru_errno_t FRUContainerNode::reCreateFDSegment() {
  return remakeSegment(*this, fdRecreating, "FD", [this](ContainerChange& change,
                                                         unsigned char& status, long& timestamp) {
    change.freshSegment(kHistorySegment);
    // Set without fields or values, so that the records exist in the new segment but are empty.
    for (const char* record : {"InstallationR", "Soft_ErrorsR"})
      change.setRecord(kHistorySegment, record, {}, {});
    // Comes from the ST segment, which this change does not replace. With ignore set, a missing
    // status record counts as status 0 at time 0, so the note is still written, while an I/O error
    // leaves it out.
    const fru_errno_t read = readStatusCurrentRecord(status, timestamp, true, false);
    // The note would otherwise carry time 0, since writeStatusEventsRecord() does not fill in the
    // current time itself.
    if (timestamp == 0) timestamp = now();
    return read;
  });
}
