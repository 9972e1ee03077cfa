// The status records of a container: the current status and the proxy status maps in the
// status segment, the history in the history segment, the manufacturing record, and the
// recovery of a corrupt status or history segment.

#include <string.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "tarn/Clock.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

namespace {

constexpr size_t kIntegerSize = 8;
constexpr size_t kProxy1MapSize = 31;
constexpr size_t kProxy2MapSize = 127;
constexpr unsigned char kSystemManagementInitiator = 201;

struct SegmentShape {
  const char* name;
  unsigned size;
  unsigned d[5];
};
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
  size_t textLength;
};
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

class RecursionGuard {
 public:
  explicit RecursionGuard(std::atomic<bool>& flag) : flag_(flag) {
    bool expected = false;
    taken_ = flag_.compare_exchange_strong(expected, true);
  }
  ~RecursionGuard() {
    if (taken_) flag_ = false;
  }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

fru_errno_t ignoring(fru_errno_t result, bool ignore) {
  if (!ignore) return result;
  for (const fru_errno_t r : kIgnoredResults)
    if (result == r) return FRU_SUCCESS;
  return result;
}

fru_errno_t firstFailure(std::initializer_list<fru_errno_t> results) {
  for (const fru_errno_t r : results)
    if (r != FRU_SUCCESS) return r;
  return FRU_SUCCESS;
}

// Time stamps travel sign-extended from 32 bits and come back as their low 32 bits.
long long signExtended32(long timestamp) {
  return static_cast<int32_t>(static_cast<uint32_t>(timestamp));
}
long low32(unsigned long long value) { return static_cast<long>(value & 0xFFFFFFFFull); }

std::string eventFieldPath(unsigned instance, const char* field) {
  return "/Status_EventsR[" + std::to_string(instance) + "]/" + field;
}

time_t now() { return tarn::clock::realtimeNow().tv_sec; }

}  // namespace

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

fru_errno_t FRUContainerNode::addElementIfNeeded(const char* segment, const char* record) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  if (searchForRecord(segment, record) == FRU_SUCCESS) return FRU_SUCCESS;
  const fru_errno_t added = addElement(segment, record);
  if (added != FRU_SUCCESS) {
    fruDebugMsg("addElement(%s, %s) returns %d: %s\n", segment, record, added, errorString(added));
    if (added == FRU_IO_ERROR && boardIsPoweredOn())
      fruDebugMsg("Segment %s in %s may be corrupt.\n", segment, component.plixFruPath());
  }
  return added;
}

fru_errno_t FRUContainerNode::writeStatusCurrentRecord(unsigned char status, long timestamp) {
  if (timestamp == 0) timestamp = now();
  fruDebugMsg("writeStatusCurrentRecord(%lx, %lx) called\n", static_cast<unsigned long>(status),
              static_cast<unsigned long>(timestamp));
  const fru_errno_t created = createSTSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createSTSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  const fru_errno_t added = addElementIfNeeded("ST", "Status_CurrentR");
  if (added != FRU_SUCCESS) return added;
  const fru_errno_t r1 =
      writeInteger("ST", "/Status_CurrentR/UNIX_Timestamp32", signExtended32(timestamp));
  const fru_errno_t r2 = writeInteger("ST", "/Status_CurrentR/Status", status);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS)
    fruDebugMsg("setField() returns %d and %d (%s and %s)\n", r1, r2, errorString(r1),
                errorString(r2));
  return firstFailure({r1, r2});
}

fru_errno_t FRUContainerNode::readStatusCurrentRecord(unsigned char& status, long& timestamp,
                                                      bool ignore, bool statusOnly) {
  status = 0;
  timestamp = 0;
  unsigned long long value = 0;
  if (statusOnly) {
    const fru_errno_t r = readInteger("ST", "/Status_CurrentR/Status", value);
    if (r != FRU_SUCCESS)
      fruDebugMsg("getField() returns %d/%d (%s/%s)\n", 0, r, errorString(FRU_SUCCESS),
                  errorString(r));
    else
      status = static_cast<unsigned char>(value & 0xFF);
    return ignoring(r, ignore);
  }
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
  size_t mapSize;
};
constexpr ProxyRecord kProxyRecords[] = {
    {"Status_Proxy1R", "/Status_Proxy1R/UNIX_Timestamp32", "/Status_Proxy1R/Version",
     "/Status_Proxy1R/StatusMap31", kProxy1MapSize},
    {"Status_Proxy2R", "/Status_Proxy2R/UNIX_Timestamp32", "/Status_Proxy2R/Version",
     "/Status_Proxy2R/StatusMap127", kProxy2MapSize},
};

}  // namespace

fru_errno_t FRUContainerNode::writeStatusProxyRecord(unsigned which, unsigned char* statusMap,
                                                     long timestamp, unsigned char version) {
  const ProxyRecord& proxy = kProxyRecords[which];
  if (!statusMap) return FRU_FAILURE;
  if (which == 0)
    fruDebugMsg("writeStatusProxy1Record(%#x %#x . . .)\n", statusMap[0], statusMap[1]);
  else
    fruDebugMsg("writeStatusProxy2Record(%#x %#x . . .)\n", statusMap[0], statusMap[1]);
  if (timestamp == 0) timestamp = now();
  const fru_errno_t created = createSTSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createSTSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  const fru_errno_t added = addElementIfNeeded("ST", proxy.record);
  if (added != FRU_SUCCESS) return added;
  const fru_errno_t r1 = writeInteger("ST", proxy.timestampPath, signExtended32(timestamp));
  const fru_errno_t r2 = writeInteger("ST", proxy.versionPath, version);
  const fru_errno_t r3 =
      setField("ST", proxy.mapPath, static_cast<unsigned>(proxy.mapSize), statusMap);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS || r3 != FRU_SUCCESS)
    fruDebugMsg("setField() returns %d/%d/%d (%s/%s/%s)\n", r1, r2, r3, errorString(r1),
                errorString(r2), errorString(r3));
  return firstFailure({r1, r2, r3});
}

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

fru_errno_t FRUContainerNode::writeStatusEventsRecord(long timestamp, unsigned char newStatus,
                                                      unsigned char oldStatus,
                                                      unsigned char initiator, unsigned char part,
                                                      unsigned eventCode, char* message) {
  if (!message) return FRU_FAILURE;
  fruDebugMsg("writeStatusEventsRecord(%lx, %#x, %#x, %d, %d, %#x) called\n",
              static_cast<unsigned long>(timestamp), newStatus, oldStatus, initiator, part,
              eventCode);
  // The append, the count and the field writes are one change: another writer's entry
  // appended in between would take our instance number. Without the section the entry could
  // mix with another one while both writers report success, so none is written.
  Section section(*this);
  if (section.result() != 0) return section.result();
  return appendStatusEvent(timestamp, newStatus, oldStatus, initiator, part, eventCode, message);
}

fru_errno_t FRUContainerNode::appendStatusEvent(long timestamp, unsigned char newStatus,
                                                unsigned char oldStatus, unsigned char initiator,
                                                unsigned char part, unsigned eventCode,
                                                char* message) {
  const fru_errno_t created = createFDSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createFDSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  const fru_errno_t added = addElementIfNeeded("FD", "Status_EventsR");
  if (added != FRU_SUCCESS) {
    fruDebugMsg("addElementIfNeeded(FD, Status_EventsR) returns %d %s\n", added,
                errorString(added));
    return added;
  }
  const fru_errno_t appended = setField("FD", "/Status_EventsR[+]", 0, nullptr);
  if (appended != FRU_SUCCESS) {
    fruDebugMsg("setField() returns %d %s\n", appended, errorString(appended));
    return appended;
  }
  unsigned char count = 0;
  const fru_errno_t counted = getIterationCount("FD", "Status_EventsR", count);
  if (counted != FRU_SUCCESS) return counted;
  if (count == 0 || count > CHS_HISTORY_SIZE) return FRU_SUCCESS;

  const unsigned instance = count - 1u;
  const long long integers[kEventFieldCount - 1] = {
      signExtended32(timestamp),        oldStatus, newStatus, initiator, part,
      static_cast<long long>(eventCode)};
  fru_errno_t r[kEventFieldCount];
  for (size_t i = 0; i + 1 < kEventFieldCount; ++i)
    r[i] = writeInteger("FD", eventFieldPath(instance, kEventFields[i]), integers[i]);
  r[kEventFieldCount - 1] =
      setField("FD", eventFieldPath(instance, kEventFields[kEventFieldCount - 1]).c_str(),
               CHS_REASON_SIZE, message);
  const fru_errno_t result = firstFailure({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
  if (result != FRU_SUCCESS)
    fruDebugMsg(
        "setField(FD, /Status_EventsR[*]/*) returns r1:%d:%s r2:%d:%s r3:%d:%s r4:%d:%s "
        "r5:%d:%s r6:%d:%s r7:%d:%s\n",
        r[0], errorString(r[0]), r[1], errorString(r[1]), r[2], errorString(r[2]), r[3],
        errorString(r[3]), r[4], errorString(r[4]), r[5], errorString(r[5]), r[6],
        errorString(r[6]));
  return result;
}

fru_errno_t FRUContainerNode::readStatusEventsRecord(long& timestamp, unsigned char& newStatus,
                                                     unsigned char& oldStatus,
                                                     unsigned char& initiator, unsigned char& part,
                                                     unsigned& eventCode, char* message,
                                                     unsigned char instance, bool ignore) {
  fruDebugMsg("readStatusEventsRecord(instance %d, ignore %d)\n", instance, ignore);
  if (!message) return FRU_FAILURE;
  fru_errno_t r[kEventFieldCount];
  unsigned long long value = 0;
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

fru_errno_t FRUContainerNode::readManRecord(long& timestamp, char* description,
                                            char* manufactureLocation, char* partNumber,
                                            char* serialNumber, unsigned& vendor, char* dashLevel,
                                            char* revLevel, char* shortName) {
  fruDebugMsg("readManRecord() called\n");
  char* const texts[kManFieldCount] = {nullptr,    description,  manufactureLocation,
                                       partNumber, serialNumber, nullptr,
                                       dashLevel,  revLevel,     shortName};
  fru_errno_t r[kManFieldCount] = {};
  for (size_t i = 0; i < kManFieldCount; ++i) {
    const ManField& field = kManFields[i];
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

fru_errno_t FRUContainerNode::reCreateSTSegment() {
  RecursionGuard guard(stRecreating);
  if (!guard.taken()) {
    fruDebugMsg("reCreateSTSegment recusion detected.\n");
    return FRU_IO_ERROR;
  }
  fruDebugMsg("reCreateSTSegment called for corrupt ST segment\n");
  Section section(*this);
  if (section.result() != 0) return section.result();  // another writer could land in between
  const fru_errno_t removed = removeSegment("ST");
  if (removed != FRU_SUCCESS)
    fruDebugMsg("removeSegment(ST) returns %d: %s\n", removed, errorString(removed));
  const fru_errno_t created = createSTSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createSTSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  // The current status is the newest entry's: the history keeps its newest entry last.
  unsigned char count = 0;
  const unsigned char newest = getIterationCount("FD", "Status_EventsR", count) == FRU_SUCCESS &&
                                       count > 0 && count <= CHS_HISTORY_SIZE
                                   ? static_cast<unsigned char>(count - 1)
                                   : 0;
  long timestamp = 0;
  unsigned char newStatus = 0, oldStatus = 0, initiator = 0, part = 0;
  unsigned eventCode = 0;
  char message[CHS_REASON_SIZE] = {};
  const fru_errno_t read = readStatusEventsRecord(timestamp, newStatus, oldStatus, initiator, part,
                                                  eventCode, message, newest, true);
  if (timestamp == 0) timestamp = now();
  writeStatusCurrentRecord(newStatus, timestamp);
  if (read != FRU_SUCCESS) return read;
  char note[CHS_REASON_SIZE] = "Corrupt ST Segment deleted and empty ST segment created";
  return writeStatusEventsRecord(timestamp, newStatus, newStatus, kSystemManagementInitiator, 0, 0,
                                 note);
}

fru_errno_t FRUContainerNode::reCreateFDSegment() {
  RecursionGuard guard(fdRecreating);
  if (!guard.taken()) {
    fruDebugMsg("reCreateFDSegment recusion detected.\n");
    return FRU_IO_ERROR;
  }
  fruDebugMsg("reCreateFDSegment called for corrupt FD segment\n");
  Section section(*this);
  if (section.result() != 0) return section.result();  // another writer could land in between
  const fru_errno_t removed = removeSegment("FD");
  if (removed != FRU_SUCCESS)
    fruDebugMsg("removeSegment(FD) returns %d: %s\n", removed, errorString(removed));
  const fru_errno_t created = createFDSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createFDSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  for (const char* record : {"InstallationR", "Soft_ErrorsR"}) {
    const fru_errno_t added = addElementIfNeeded("FD", record);
    if (added != FRU_SUCCESS) {
      fruDebugMsg("addElementIfNeeded(FD, %s) returns %d %s\n", record, added, errorString(added));
      return added;
    }
  }
  unsigned char status = 0;
  long timestamp = 0;
  const fru_errno_t read = readStatusCurrentRecord(status, timestamp, true, false);
  if (timestamp == 0) timestamp = now();
  if (read != FRU_SUCCESS) return read;
  char note[CHS_REASON_SIZE] = "Corrupt FD Segment deleted and empty FD segment created";
  return writeStatusEventsRecord(timestamp, status, status, kSystemManagementInitiator, 0, 0, note);
}
