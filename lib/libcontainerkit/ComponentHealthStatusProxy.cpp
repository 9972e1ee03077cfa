// Proxies: components without a SEEPROM of their own, whose status is one nibble of their
// parent's Status_Proxy1R map.

#include <string.h>

#include <stdexcept>

#include "ChsLocation.h"
#include "tarn/ChassisShape.h"
#include "tarn/Clock.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

using tarn::chs::Form;
using tarn::chs::Number;
using Numbers = ComponentHealthStatus::LocationNumbers;

namespace {

constexpr int kAnySlot = -1;

struct ProxyRow {
  ChsComponentType_t type;
  bool proxy;
};

// Rows marked false name types that have no row in kNibbles. A type missing here makes
// componentRequiresProxyRecord throw, so a new type needs a row either way.
constexpr ProxyRow kProxyTypes[] = {
    {CHS_CP, true},
    {CHS_CP_ABUS, true},
    {CHS_CP_DBUS, true},
    {CHS_CP_RBUS, true},
    {CHS_EX_ABUS, true},
    {CHS_EX_DBUS, true},
    {CHS_EX_RBUS, true},
    {CHS_PROC, true},
    {CHS_IO_BUS, true},
    {CHS_LOGICAL_DIMM, true},
    {ChsComponentType_t(0), false},
    {CHS_EX_CDCDIMM, false},
    {CHS_PS, false},
    {CHS_SCPER, false},
    {CHS_BOARD, false},
    {CHS_CSB, false},
    {CHS_ECACHE, false},
    {CHS_FAN_TRAY, false},
    {CHS_DIMM, false},
    {CHS_SC, false},
    {CHS_EXPANDER, false},
};

// Where a proxy's status lies. Nibble 0 is the high four bits of the byte, nibble 1 the low.
struct NibbleRow {
  ChsComponentType_t type;
  int slot;
  Form parent;
  unsigned (*byteOffset)(const Numbers&);
  // Must give 0 or 1: the nibble helpers take every value but 0 as the low half.
  unsigned (*nibble)(const Numbers&);
  // Null where the index is 2 x byte + nibble + 1.
  unsigned (*subComponentIndex)(const Numbers&);
};

// CHS_PROC in slot 0 with port 2 lies in byte 0, nibble 0, index 0x40 + 32 = 0x60, while port 0
// lies in byte 1. In slot 1, port 3 lies in byte 1, nibble 1, index 2 * 1 + 1 + 1 = 4. Indexes
// must differ within one parent's map, as subComponentString finds a proxy by its index alone.
constexpr NibbleRow kNibbles[] = {
    {CHS_CP,
     kAnySlot,
     {{"CP0", Number::none}},
     [](const Numbers&) { return 0u; },
     [](const Numbers& n) { return n.board; },
     nullptr},
    {CHS_CP_ABUS,
     kAnySlot,
     {{"CP0", Number::none}},
     [](const Numbers&) { return 1u; },
     [](const Numbers& n) { return n.board; },
     nullptr},
    {CHS_CP_DBUS,
     kAnySlot,
     {{"CP0", Number::none}},
     [](const Numbers&) { return 2u; },
     [](const Numbers& n) { return n.board; },
     nullptr},
    {CHS_CP_RBUS,
     kAnySlot,
     {{"CP0", Number::none}},
     [](const Numbers&) { return 3u; },
     [](const Numbers& n) { return n.board; },
     nullptr},
    {CHS_EX_ABUS,
     kAnySlot,
     {{"EX", Number::board}},
     [](const Numbers&) { return 0u; },
     [](const Numbers& n) { return n.port; },
     nullptr},
    {CHS_EX_DBUS,
     kAnySlot,
     {{"EX", Number::board}},
     [](const Numbers&) { return 1u; },
     [](const Numbers& n) { return n.port; },
     nullptr},
    {CHS_EX_RBUS,
     kAnySlot,
     {{"EX", Number::board}},
     [](const Numbers&) { return 2u; },
     [](const Numbers& n) { return n.port; },
     nullptr},
    {CHS_PROC,
     0,
     {{"SB", Number::board}},
     [](const Numbers& n) { return n.port < 2 ? 1u : 0u; },
     [](const Numbers& n) { return n.port & 1; },
     [](const Numbers& n) { return 0x40 + 16 * n.port; }},
    {CHS_PROC,
     1,
     {{"IO", Number::board}},
     [](const Numbers& n) { return n.port / 2; },
     [](const Numbers& n) { return n.port & 1; },
     nullptr},
    {CHS_IO_BUS,
     kAnySlot,
     {{"IO", Number::board}},
     [](const Numbers& n) { return n.port + 2; },
     [](const Numbers& n) { return n.bank & 1; },
     nullptr},
    {CHS_LOGICAL_DIMM,
     kAnySlot,
     {{"SB", Number::board}, {"/P", Number::port}, {"/B", Number::bank}, {"/D", Number::dimm}},
     [](const Numbers&) { return 0u; },
     [](const Numbers& n) { return n.logicalDimm & 1; },
     nullptr},
};

// Returns null for a type that is no proxy, and for CHS_PROC in a slot other than 0 or 1. kAnySlot
// is tested first, so -1 never matches as an unsigned slot.
const NibbleRow* findNibble(ChsComponentType_t type, unsigned slot) {
  for (const NibbleRow& row : kNibbles)
    if (row.type == type && (row.slot == kAnySlot || static_cast<unsigned>(row.slot) == slot))
      return &row;
  return nullptr;
}

// The proxies that share one parent's map. Each member varies one or two numbers of the object
// it is built from and keeps the others; slot kAnySlot keeps the object's slot.
struct FamilyMember {
  ChsComponentType_t type;
  int slot;
  Number first;
  unsigned firstCount;
  // The defaults make the inner loop of proxiesOfMap run once with Number::none, which setNumber
  // ignores; a member with one varying number leaves them out.
  Number second = Number::none;
  unsigned secondCount = 1;
};

constexpr const tarn::ChassisShape& kShape = tarn::kChassisShape;

constexpr FamilyMember kCenterplane[] = {
    {CHS_CP, 0, Number::board, kShape.centerplanes},
    {CHS_CP_ABUS, 0, Number::board, kShape.centerplaneBuses},
    {CHS_CP_DBUS, 0, Number::board, kShape.centerplaneBuses},
    {CHS_CP_RBUS, 0, Number::board, kShape.centerplaneBuses},
};
constexpr FamilyMember kExpander[] = {
    {CHS_EX_ABUS, 0, Number::port, kShape.busesPerExpander},
    {CHS_EX_DBUS, 0, Number::port, kShape.busesPerExpander},
    {CHS_EX_RBUS, 0, Number::port, kShape.busesPerExpander},
};
constexpr FamilyMember kSlot0Board[] = {{CHS_PROC, 0, Number::port, kShape.portsPerBoard}};
// With 4 ports and 2 banks per port, for example, this family would have 4 + 4 * 2 = 12 members.
constexpr FamilyMember kSlot1Board[] = {
    {CHS_PROC, 1, Number::port, kShape.portsPerBoard},
    {CHS_IO_BUS, 1, Number::port, kShape.portsPerBoard, Number::bank, kShape.banksPerPort},
};
constexpr FamilyMember kDimm[] = {
    {CHS_LOGICAL_DIMM, kAnySlot, Number::logicalDimm, kShape.logicalDimmsPerDimm}};

struct Family {
  const FamilyMember* members;
  size_t count;
  const char* name;  // in the message for an unknown sub-component index
};

template <size_t N>
constexpr Family family(const FamilyMember (&members)[N], const char* name) {
  return {members, N, name};
}

// Which family a proxy belongs to (asParent false), or which one a parent holds.
struct FamilyRow {
  ChsComponentType_t type;
  int slot;
  bool asParent;
  Family family;
};

// asParent keeps the two directions apart because CHS_CP is both: it holds the centerplane family
// and belongs to it. CHS_BOARD and CHS_PROC need a row per slot, since the slot decides which
// board family applies.
constexpr FamilyRow kFamilies[] = {
    {CHS_CP, kAnySlot, true, family(kCenterplane, "CP")},
    {CHS_EXPANDER, kAnySlot, true, family(kExpander, "EX")},
    {CHS_BOARD, 0, true, family(kSlot0Board, "slot 0 L1 board")},
    {CHS_BOARD, 1, true, family(kSlot1Board, "slot 1 L1 board")},
    {CHS_DIMM, kAnySlot, true, family(kDimm, "DIMM")},
    {CHS_CP, kAnySlot, false, family(kCenterplane, "CP")},
    {CHS_CP_ABUS, kAnySlot, false, family(kCenterplane, "CP")},
    {CHS_CP_DBUS, kAnySlot, false, family(kCenterplane, "CP")},
    {CHS_CP_RBUS, kAnySlot, false, family(kCenterplane, "CP")},
    {CHS_EX_ABUS, kAnySlot, false, family(kExpander, "EX")},
    {CHS_EX_DBUS, kAnySlot, false, family(kExpander, "EX")},
    {CHS_EX_RBUS, kAnySlot, false, family(kExpander, "EX")},
    {CHS_PROC, 0, false, family(kSlot0Board, "slot 0 L1 board")},
    {CHS_PROC, 1, false, family(kSlot1Board, "slot 1 L1 board")},
    {CHS_IO_BUS, kAnySlot, false, family(kSlot1Board, "slot 1 L1 board")},
    {CHS_LOGICAL_DIMM, kAnySlot, false, family(kDimm, "DIMM")},
};

// Null means that the type has no family in the direction asked; proxiesOfMap turns that into a
// count of 0.
const FamilyRow* findFamily(ChsComponentType_t type, unsigned slot, bool asParent) {
  for (const FamilyRow& row : kFamilies)
    if (row.type == type && row.asParent == asParent &&
        (row.slot == kAnySlot || static_cast<unsigned>(row.slot) == slot))
      return &row;
  return nullptr;
}

// Only the numbers that a FamilyMember varies have a case. Number::none must reach default and
// change nothing; a family that varies another number needs a case here, or its members would come
// out alike.
void setNumber(Numbers& n, Number which, unsigned value) {
  switch (which) {
    case Number::board:
      n.board = value;
      break;
    case Number::port:
      n.port = value;
      break;
    case Number::bank:
      n.bank = value;
      break;
    case Number::logicalDimm:
      n.logicalDimm = value;
      break;
    default:
      break;
  }
}

}  // namespace

bool ComponentHealthStatus::componentRequiresProxyRecord(ChsComponentType_t type) {
  for (const ProxyRow& row : kProxyTypes)
    if (row.type == type) return row.proxy;
  throw std::out_of_range("Unknown component type");
}

// findProxyPlace answers from type and numbers alone, so callers that know the parent's type ask
// this too. On an MCPU board in slot 1, CHS_PROC with port 1 passes and with port 2 does not.
bool ComponentHealthStatus::proxyComponentIsPossible(tarn::TARNComponentType_t parentType) const {
  // An MCPU board has two ports and no I/O buses.
  if (parentType != tarn::TYPE_MCPU || numbers_.slot != 1) return true;
  if (type_ == CHS_IO_BUS) return false;
  return type_ != CHS_PROC || numbers_.port <= 1;
}

// Needs no container access. parentLocationId must have room for CHS_LOCATION_SIZE bytes. On false
// the outputs are not written, so callers must not use them.
bool ComponentHealthStatus::findProxyPlace(char* parentLocationId, unsigned& byteOffset,
                                           unsigned& nibble,
                                           unsigned char& subComponentIndex) const {
  const NibbleRow* row = findNibble(type_, numbers_.slot);
  if (row == nullptr) return false;
  tarn::chs::writeLocation(parentLocationId, CHS_LOCATION_SIZE, row->parent, numbers_);
  byteOffset = row->byteOffset(numbers_);
  nibble = row->nibble(numbers_);
  subComponentIndex = static_cast<unsigned char>(
      row->subComponentIndex ? row->subComponentIndex(numbers_) : 2 * byteOffset + nibble + 1);
  return true;
}

// Wraps findProxyPlace with result codes: 16 for a null buffer, 7 for a component without a
// nibble, otherwise 0. recordVersion is set only on success.
int ComponentHealthStatus::getProxyStatusNibbleLocation(char* parentLocationId,
                                                        unsigned char& recordVersion,
                                                        unsigned& byteOffset, unsigned& nibble,
                                                        unsigned char& subComponentIndex) const {
  if (parentLocationId == nullptr) return 16;
  nibble = 0;
  byteOffset = 0;
  subComponentIndex = 0;
  if (!findProxyPlace(parentLocationId, byteOffset, nibble, subComponentIndex)) {
    chsDebugMsg("Unsupported proxy component %d\n", type_);
    return 7;
  }
  // Every proxy needs at least the first version of the record.
  recordVersion = 1;
  chsDebugMsg("Proxy record offset %u, nibble %u, component %d\n", byteOffset, nibble,
              subComponentIndex);
  return 0;
}

// Fills proxies with the members of a family and returns how many. With asParent false this object
// is a proxy and the result is its whole family, itself included; with true it is the parent and
// the result is its parts. kMaxProxiesPerMap must be at least the size of the largest family.
unsigned ComponentHealthStatus::proxiesOfMap(
    bool asParent, ComponentHealthStatus (&proxies)[kMaxProxiesPerMap]) const {
  const FamilyRow* row = findFamily(type_, numbers_.slot, asParent);
  if (row == nullptr) return 0;
  unsigned count = 0;
  for (size_t m = 0; m < row->family.count; ++m) {
    const FamilyMember& member = row->family.members[m];
    for (unsigned first = 0; first < member.firstCount; ++first)
      for (unsigned second = 0; second < member.secondCount; ++second) {
        ComponentHealthStatus& proxy = proxies[count++];
        // The copy carries the numbers the family does not vary, such as an expander's board, so
        // the members belong to the same parent as this object.
        proxy = *this;
        proxy.type_ = member.type;
        // Set outright, because the object copied may be a parent that is no proxy itself.
        proxy.proxy_ = true;
        if (member.slot != kAnySlot) proxy.numbers_.slot = static_cast<unsigned>(member.slot);
        setNumber(proxy.numbers_, member.first, first);
        setNumber(proxy.numbers_, member.second, second);
        // Comes after the type, slot and numbers are final; until then the copy still names the
        // original component.
        proxy.setComponentLocationId();
      }
  }
  return count;
}

// The returned buffer is overwritten by the next call on the same thread, so a caller that needs
// two names must copy the first. Index 0 and an index that matches nothing give this component's
// own name.
char* ComponentHealthStatus::subComponentString(unsigned char subComponentIndex) const {
  // Per thread, so that threads naming sub-components at once do not overwrite each other.
  thread_local char name[CHS_LOCATION_SIZE];
  memcpy(name, locationId_, CHS_LOCATION_SIZE);
  if (subComponentIndex == 0) return name;

  ComponentHealthStatus proxies[kMaxProxiesPerMap];
  const unsigned count = proxiesOfMap(true, proxies);
  if (count == 0) {
    if (!proxy_)
      chsDebugMsg("Component type %d is not a proxy component and has no proxy components\n",
                  type_);
    return name;
  }
  for (unsigned i = 0; i < count; ++i) {
    char parent[CHS_LOCATION_SIZE];
    unsigned char index;
    unsigned byte, nibble;
    // On a slot 1 board, index 7 finds CHS_IO_BUS with port 1 and bank 0, which lies in byte 3,
    // nibble 0: 2 * 3 + 0 + 1 = 7.
    if (proxies[i].findProxyPlace(parent, byte, nibble, index) && index == subComponentIndex) {
      memcpy(name, proxies[i].locationId_, CHS_LOCATION_SIZE);
      return name;
    }
  }
  // findFamily cannot return null here: a count above 0 means that proxiesOfMap found the same
  // row.
  chsDebugMsg("Unknown %s component index %d\n",
              findFamily(type_, numbers_.slot, true)->family.name, subComponentIndex);
  return name;
}

// A component that is no proxy is its own holder. For a proxy, locationId is written only when the
// result is 0.
int ComponentHealthStatus::getProxyParentLocationId(char (&locationId)[CHS_LOCATION_SIZE]) const {
  if (!proxy_) return getComponentLocationId(locationId);
  // Zeroed because the whole buffer is copied out below, including the bytes after the name.
  char parent[CHS_LOCATION_SIZE] = {};
  unsigned char version, index;
  unsigned byte, nibble;
  const int rc = getProxyStatusNibbleLocation(parent, version, byte, nibble, index);
  if (rc == 0) memcpy(locationId, parent, CHS_LOCATION_SIZE);
  return rc;
}

// Both halves come back in the high four bits, where setProxyNibble takes them from: byte 0x4A
// gives 0x40 for nibble 0 and 0xA0 for nibble 1.
ChsStatus_t ComponentHealthStatus::getProxyNibble(const unsigned char* statusMap,
                                                  unsigned byteOffset, unsigned nibble) {
  const unsigned char byte = statusMap[byteOffset];
  return static_cast<ChsStatus_t>(nibble == 0 ? byte & 0xF0 : (byte & 0x0F) << 4);
}

// The inverse of getProxyNibble; the other half of the byte stays. Status 0x80 put into nibble 1
// of 0x4A gives 0x48. The low four bits of status are not stored.
void ComponentHealthStatus::setProxyNibble(unsigned char* statusMap, unsigned byteOffset,
                                           unsigned nibble, ChsStatus_t status) {
  unsigned char& byte = statusMap[byteOffset];
  byte = static_cast<unsigned char>(nibble == 0 ? (status & 0xF0) | (byte & 0x0F)
                                                : (byte & 0xF0) | ((status >> 4) & 0x0F));
}

// --- The proxy's nibble in the parent's SEEPROM -------------------------------------------------

namespace {

// What a parent without a map yet reads as: no ST segment, or no Status_Proxy1R in it.
bool absentMap(int rc) { return rc == FRU_INVALID_SEGMENT || rc == FRU_DATA_NOT_FOUND; }

}  // namespace

// Reads the nibble through the parent's container, already open in node, and refreshes the cache
// for the family. With forChange, a parent without a map counts as one whose nibbles are all 0;
// otherwise its error is returned.
int ComponentHealthStatus::readProxyNibble(FRUContainerNode& node, ChsStatus_t& status,
                                           long& timestamp, bool forChange) {
  char parent[CHS_LOCATION_SIZE];
  unsigned char version = 0, index;
  unsigned byte, nibble;
  if (int rc = getProxyStatusNibbleLocation(parent, version, byte, nibble, index)) return rc;
  const tarn::TARNComponentType_t parentType = node.getTARNComponentType();
  if (!proxyComponentIsPossible(parentType)) {
    chsDebugMsg("component %s cannot exist on the parent board\n", locationId_);
    return FRU_INVALID_HANDLE;
  }
  unsigned char map[kProxy1MapSize] = {};
  version = 0;
  int rc = node.readStatusProxy1Record(map, timestamp, version, !forChange);
  if (forChange) {
    // The change's write would refuse this map: no history entry for it either.
    if (rc != 0 && !absentMap(rc)) {
      chsDebugMsg("setComponentStatus readStatusProxy1Record returns %d: %s\n", rc,
                  chsFruErrorString(rc));
      return rc;
    }
    // Only an absent map gets here with an error. From now on it counts as a map of zeros and goes
    // into the cache as such.
    rc = 0;
  }
  if (rc == 0) updateCacheWithProxy1Record(map, parentType);
  // Set even when rc is not 0, so a caller must look at the result before the status.
  status = getProxyNibble(map, byte, nibble);
  chsDebugMsg("getComponentProxyStatus read %d from offset %u, nibble %u\n", status >> 4, byte,
              nibble);
  return rc;
}

// Changes one nibble by reading the parent's map, setting the nibble and writing the whole map
// back. The other nibbles go back as they were read, or as 0 when there was no map.
int ComponentHealthStatus::writeProxyNibble(FRUContainerNode& node, ChsStatus_t status,
                                            long timestamp) {
  char parent[CHS_LOCATION_SIZE];
  unsigned char recordVersion = 0, index;
  unsigned byte, nibble;
  if (int rc = getProxyStatusNibbleLocation(parent, recordVersion, byte, nibble, index)) return rc;
  const tarn::TARNComponentType_t parentType = node.getTARNComponentType();
  if (!proxyComponentIsPossible(parentType)) {
    chsDebugMsg("component %s cannot exist on the parent board\n", locationId_);
    return FRU_INVALID_HANDLE;
  }
  // The read, the change of one nibble and the write back are one change of the parent, so
  // that two writers of the same parent's proxies keep each other's nibbles.
  FRUContainerNode::Section section(node);
  if (section.result() != 0) return section.result();
  unsigned char map[kProxy1MapSize] = {};
  long recordTime = 0;
  unsigned char readVersion = 0;
  // Read inside the section and not taken from an earlier readProxyNibble, since another writer
  // may have changed the map in between.
  const int rc = node.readStatusProxy1Record(map, recordTime, readVersion, false);
  if (rc == 0) {
    // Caches the map as it was before the change. This component's entry gets the new status only
    // after the write succeeds, so a failed write leaves the cache at what was read.
    updateCacheWithProxy1Record(map, parentType);
  } else if (!absentMap(rc)) {
    // Writing what could be read would reset the other proxies' nibbles.
    chsDebugMsg("setComponentProxyStatus readStatusProxy1Record returns %d: %s\n", rc,
                chsFruErrorString(rc));
    return rc;
  }
  chsDebugMsg("setComponentProxyStatus setting offset %u, nibble %u to %d\n", byte, nibble,
              status >> 4);
  setProxyNibble(map, byte, nibble, status);
  // The record is not written back with a lower version than was read: with 2 read and 1 needed it
  // writes 2, and with readVersion still 0 it writes 1.
  const int written = node.writeStatusProxy1Record(
      map, timestamp, readVersion > recordVersion ? readVersion : recordVersion);
  if (written == 0) cacheComponent(status, true);
  return written;
}

// For callers without an open container: finds the parent, opens it and leaves the change to
// writeProxyNibble. A component without a nibble fails before anything is opened.
int ComponentHealthStatus::setComponentProxyStatus(ChsStatus_t status, long timestamp) {
  chsDebugMsg("setComponentProxyStatus(%d)\n", status);
  if (!proxy_) return FRU_NOT_SUPPORTED;
  char parent[CHS_LOCATION_SIZE];
  unsigned char version, index;
  unsigned byte, nibble;
  if (int rc = getProxyStatusNibbleLocation(parent, version, byte, nibble, index)) return rc;
  FRUContainerNode node;
  if (int rc = openHolder(node, "setComponentProxyStatus", parent)) return rc;
  return writeProxyNibble(node, status, timestamp);
}

int ComponentHealthStatus::getComponentProxyStatus(ChsStatus_t& status, long& timestamp) {
  if (!proxy_) return FRU_NOT_SUPPORTED;
  if (cacheComponent(status, false)) {
    // The cache does not hand out the record's time: on a hit, timestamp is the present time and
    // not the time the status was written.
    timestamp = static_cast<long>(tarn::clock::realtimeNow().tv_sec);
    return 0;
  }
  char parent[CHS_LOCATION_SIZE];
  unsigned char version, index;
  unsigned byte, nibble;
  if (int rc = getProxyStatusNibbleLocation(parent, version, byte, nibble, index)) return rc;
  FRUContainerNode node;
  if (int rc = openHolder(node, "getComponentProxyStatus", locationId_)) return rc;
  // forChange is false, so an absent map is reported as an error and not as status 0.
  return readProxyNibble(node, status, timestamp, false);
}
