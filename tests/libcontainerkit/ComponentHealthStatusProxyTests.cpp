// Proxy components: which types are proxies, where each one's nibble lies in its parent's map,
// the names of a parent's sub-components, and the nibble reads and writes on a map.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

// The constructor turns the letters of its argument to lower case in place, so the text, often a
// string literal here, is first copied into a writable array. Text longer than CHS_LOCATION_SIZE -
// 1 characters would be cut.
ComponentHealthStatus chsOf(const char* text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text);
  return ComponentHealthStatus(id);
}

// Scan callback that appends each location to the vector behind the first caller argument. It
// returns 0 because a non-zero result can end the scan early and leave the list short.
int collect(char* locationId, void* ids, void*, void*, void*) {
  static_cast<std::vector<std::string>*>(ids)->push_back(locationId);
  return 0;
}

std::vector<std::string> allLocations() {
  std::vector<std::string> ids;
  ComponentHealthStatus::scanForAllComponents(&ids, nullptr, nullptr, nullptr, collect);
  return ids;
}

TEST(ComponentHealthStatusProxy, WhichTypesAreProxies) {
  const struct {
    ChsComponentType_t type;
    bool proxy;
  } cases[] = {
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
  for (const auto& c : cases)
    EXPECT_EQ(ComponentHealthStatus::componentRequiresProxyRecord(c.type), c.proxy) << c.type;
  // A value that is no component type throws, while 0 in the table above is answered with false.
  // Callers may ask about an unset type but not about an arbitrary one.
  EXPECT_THROW(ComponentHealthStatus::componentRequiresProxyRecord(ChsComponentType_t('z')),
               std::out_of_range);
  EXPECT_TRUE(chsOf("CP1").isAProxy());
  EXPECT_FALSE(chsOf("SB3").isAProxy());
}

// One proxy and what getProxyStatusNibbleLocation must give for it. byte and nibble find the
// status in the parent's map, nibble 0 being the high half; index is the number that
// subComponentString on the parent turns back into the name.
struct NibbleCase {
  const char* id;
  const char* parent;
  unsigned byte;
  unsigned nibble;
  unsigned index;
};

// Outside the system boards, index is 2 * byte + nibble + 1. IO2/P3/I1 follows four ports and
// seven buses, so it is nibble 11 of the map: byte 5, nibble 1, index 12. The ports of a system
// board differ: index is 0x40 + 0x10 * port, and ports 2 and 3 lie in byte 0, ahead of ports 0 and
// 1 in byte 1. Both centerplanes and their buses share the map of CP0.
const NibbleCase kNibbleCases[] = {
    {"CP0", "CP0", 0, 0, 1},
    {"CP1", "CP0", 0, 1, 2},
    {"ABUS0", "CP0", 1, 0, 3},
    {"ABUS1", "CP0", 1, 1, 4},
    {"DBUS0", "CP0", 2, 0, 5},
    {"DBUS1", "CP0", 2, 1, 6},
    {"RBUS0", "CP0", 3, 0, 7},
    {"RBUS1", "CP0", 3, 1, 8},
    {"EX4/ABUS0", "EX4", 0, 0, 1},
    {"EX4/ABUS1", "EX4", 0, 1, 2},
    {"EX4/DBUS0", "EX4", 1, 0, 3},
    {"EX4/DBUS1", "EX4", 1, 1, 4},
    {"EX17/RBUS0", "EX17", 2, 0, 5},
    {"EX17/RBUS1", "EX17", 2, 1, 6},
    {"SB3/P0", "SB3", 1, 0, 0x40},
    {"SB3/P1", "SB3", 1, 1, 0x50},
    {"SB3/P2", "SB3", 0, 0, 0x60},
    {"SB3/P3", "SB3", 0, 1, 0x70},
    {"IO3/P0", "IO3", 0, 0, 1},
    {"IO3/P1", "IO3", 0, 1, 2},
    {"IO3/P2", "IO3", 1, 0, 3},
    {"IO3/P3", "IO3", 1, 1, 4},
    {"IO2/P0/I0", "IO2", 2, 0, 5},
    {"IO2/P0/I1", "IO2", 2, 1, 6},
    {"IO2/P1/I0", "IO2", 3, 0, 7},
    {"IO2/P2/I1", "IO2", 4, 1, 10},
    {"IO2/P3/I1", "IO2", 5, 1, 12},
    {"SB1/P2/B1/D3/L0", "SB1/P2/B1/D3", 0, 0, 1},
    {"SB1/P2/B1/D3/L1", "SB1/P2/B1/D3", 0, 1, 2},
};

TEST(ComponentHealthStatusProxy, NibblePositions) {
  for (const NibbleCase& c : kNibbleCases) {
    SCOPED_TRACE(c.id);
    const ComponentHealthStatus chs = chsOf(c.id);
    char parent[CHS_LOCATION_SIZE];
    unsigned char version = 0, index = 0;
    // No case expects 99, so an output that the call leaves unwritten fails its comparison.
    unsigned byte = 99, nibble = 99;
    ASSERT_EQ(chs.getProxyStatusNibbleLocation(parent, version, byte, nibble, index), 0);
    EXPECT_STREQ(parent, c.parent);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(byte, c.byte);
    EXPECT_EQ(nibble, c.nibble);
    EXPECT_EQ(index, c.index);
    char parentId[CHS_LOCATION_SIZE];
    EXPECT_EQ(chs.getProxyParentLocationId(parentId), 0);
    EXPECT_STREQ(parentId, c.parent);
  }
}

TEST(ComponentHealthStatusProxy, NibblePositionFailures) {
  tarntest::LogCapture log;
  char parent[CHS_LOCATION_SIZE];
  unsigned char version = 0, index = 9;
  unsigned byte = 9, nibble = 9;
  // A system board holds the map for its ports and has no nibble of its own elsewhere, so the call
  // fails with 7 and logs the component type as a decimal number.
  EXPECT_EQ(chsOf("SB3").getProxyStatusNibbleLocation(parent, version, byte, nibble, index), 7);
  EXPECT_TRUE(log.contains("Unsupported proxy component 98\n"));
  // The outputs started at 9, so these zeros show that a refused component clears them instead of
  // leaving the caller's old values.
  EXPECT_EQ(byte, 0u);
  EXPECT_EQ(nibble, 0u);
  EXPECT_EQ(index, 0);
  // CP1 is a valid proxy, so the 16 comes from the null parent buffer alone.
  EXPECT_EQ(chsOf("CP1").getProxyStatusNibbleLocation(nullptr, version, byte, nibble, index), 16);

  char own[CHS_LOCATION_SIZE];
  // Asking for the parent of a component that is no proxy succeeds and gives its own ID, so the
  // result names the holder of the status in either case.
  EXPECT_EQ(chsOf("EX4/CDCDIMM0").getProxyParentLocationId(own), 0);
  EXPECT_STREQ(own, "EX4/CDCDIMM0");
}

// Each proxy of the platform has its own nibble in its parent's map.
TEST(ComponentHealthStatusProxy, NoTwoProxiesShareANibble) {
  std::vector<std::string> seen;
  for (const std::string& text : allLocations()) {
    const ComponentHealthStatus chs = chsOf(text.c_str());
    if (!chs.isAProxy()) continue;
    char parent[CHS_LOCATION_SIZE];
    unsigned char version, index;
    unsigned byte, nibble;
    ASSERT_EQ(chs.getProxyStatusNibbleLocation(parent, version, byte, nibble, index), 0) << text;
    EXPECT_LT(byte, ComponentHealthStatus::kProxy1MapSize);
    // The key joins the parent and the nibble's position in its map: EX4/DBUS1 in byte 1, nibble 1
    // becomes "EX4#3". Equal positions under different parents stay distinct.
    seen.push_back(std::string(parent) + "#" + std::to_string(2 * byte + nibble));
  }
  // Sorting brings equal keys together, which adjacent_find needs because it compares neighbours
  // only.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(ComponentHealthStatusProxy, PossibleOnTheParentBoard) {
  // On an MCPU board in slot 1, ports 0 and 1 are possible but their I/O buses are not: IO1/P1
  // passes and IO1/P1/I1 does not. The board type changes nothing for the entries outside slot 1.
  const struct {
    const char* id;
    bool onMcpu;
  } cases[] = {
      {"IO1/P0", true},     {"IO1/P1", true},          {"IO1/P2", false}, {"IO1/P3", false},
      {"IO1/P0/I0", false}, {"IO1/P1/I1", false},      {"SB1/P3", true},  {"EX1/ABUS1", true},
      {"CP1", true},        {"SB1/P3/B1/D3/L1", true},
  };
  for (const auto& c : cases) {
    const ComponentHealthStatus chs = chsOf(c.id);
    EXPECT_EQ(chs.proxyComponentIsPossible(tarn::TYPE_MCPU), c.onMcpu) << c.id;
    EXPECT_TRUE(chs.proxyComponentIsPossible(tarn::TYPE_HPCI)) << c.id;
  }
}

struct SubCase {
  const char* parent;
  unsigned index;
  const char* name;
  const char* message;  // logged for an index the parent does not have
};

// Index 0 names the parent itself. An index past the parent's last one also gives the parent's own
// name, never null, but logs a message: IO2 ends at 12, so 13 gives "IO2". CP1 resolves indexes in
// the same numbering as CP0. A proxy without proxies below it, such as ABUS1, names itself.
const SubCase kSubCases[] = {
    {"SB3", 0, "SB3", nullptr},
    {"SB3", 0x40, "SB3/P0", nullptr},
    {"SB3", 0x70, "SB3/P3", nullptr},
    {"SB3", 1, "SB3", "Unknown slot 0 L1 board component index 1\n"},
    {"IO2", 1, "IO2/P0", nullptr},
    {"IO2", 4, "IO2/P3", nullptr},
    {"IO2", 5, "IO2/P0/I0", nullptr},
    {"IO2", 12, "IO2/P3/I1", nullptr},
    {"IO2", 13, "IO2", "Unknown slot 1 L1 board component index 13\n"},
    {"SB1/P2/B1/D3", 1, "SB1/P2/B1/D3/L0", nullptr},
    {"SB1/P2/B1/D3", 2, "SB1/P2/B1/D3/L1", nullptr},
    {"SB1/P2/B1/D3", 3, "SB1/P2/B1/D3", "Unknown DIMM component index 3\n"},
    {"EX4", 1, "EX4/ABUS0", nullptr},
    {"EX4", 4, "EX4/DBUS1", nullptr},
    {"EX4", 6, "EX4/RBUS1", nullptr},
    {"EX4", 7, "EX4", "Unknown EX component index 7\n"},
    {"CP0", 1, "CP0", nullptr},
    {"CP0", 2, "CP1", nullptr},
    {"CP0", 3, "ABUS0", nullptr},
    {"CP1", 8, "RBUS1", nullptr},
    {"CP0", 9, "CP0", "Unknown CP component index 9\n"},
    {"ABUS1", 1, "ABUS1", nullptr},
    {"SB3/P1", 1, "SB3/P1", nullptr},
    {"PS1", 1, "PS1", "Component type 80 is not a proxy component and has no proxy components\n"},
    {"SB3/P1/E0", 2, "SB3/P1/E0",
     "Component type 101 is not a proxy component and has no proxy components\n"},
};

TEST(ComponentHealthStatusProxy, SubComponentNames) {
  for (const SubCase& c : kSubCases) {
    SCOPED_TRACE(std::string(c.parent) + " " + std::to_string(c.index));
    tarntest::LogCapture log;
    EXPECT_STREQ(chsOf(c.parent).subComponentString(static_cast<unsigned char>(c.index)), c.name);
    if (c.message)
      EXPECT_TRUE(log.contains(c.message));
    else
      EXPECT_FALSE(log.contains("component index")) << "an unexpected message";
  }
}

// A parent names each of its proxies by the index the proxy's nibble gives it.
TEST(ComponentHealthStatusProxy, ParentsNameEveryProxy) {
  unsigned proxies = 0;
  for (const std::string& text : allLocations()) {
    const ComponentHealthStatus chs = chsOf(text.c_str());
    if (!chs.isAProxy()) continue;
    ++proxies;
    char parent[CHS_LOCATION_SIZE];
    unsigned char version, index;
    unsigned byte, nibble;
    chs.getProxyStatusNibbleLocation(parent, version, byte, nibble, index);
    EXPECT_STREQ(chsOf(parent).subComponentString(index), text.c_str());
  }
  // 72 slot-0 ports, 72 slot-1 ports and 144 I/O buses, 1152 logical DIMMs, 108 expander
  // buses, the two centerplanes and their six buses.
  EXPECT_EQ(proxies, 72u + 72u + 144u + 1152u + 108u + 8u);
}

TEST(ComponentHealthStatusProxy, NamesArePerThread) {
  const ComponentHealthStatus io = chsOf("IO2");
  const ComponentHealthStatus sb = chsOf("SB5");
  auto name = [](const ComponentHealthStatus& parent, unsigned char index, const char* expected) {
    for (int i = 0; i < 2000; ++i) {
      // The returned text lives in storage that a later call may overwrite. If the threads shared
      // it, one of them would sooner or later read the other's name here.
      const char* text = parent.subComponentString(index);
      if (strcmp(text, expected) != 0) {
        ADD_FAILURE() << text << " instead of " << expected;
        return;
      }
    }
  };
  // std::thread copies its arguments, so std::cref is needed to hand over the objects themselves.
  // Both joins come before io and sb go out of scope.
  std::thread first(name, std::cref(io), 12, "IO2/P3/I1");
  std::thread second(name, std::cref(sb), 0x50, "SB5/P1");
  first.join();
  second.join();
}

TEST(ComponentHealthStatusProxy, NibblesOfAMap) {
  // High nibble first: 0xC5 holds 0xC0 and 0x50.
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0xC5};
  // A nibble is returned in the high four bits whichever half it came from, so it compares
  // directly with status values such as 0xC0.
  EXPECT_EQ(ComponentHealthStatus::getProxyNibble(map, 0, 0), 0xC0);
  EXPECT_EQ(ComponentHealthStatus::getProxyNibble(map, 0, 1), 0x50);

  // A map keeps the high four bits of a status and drops the rest: 0x08 reads back as 0x00, and
  // 0xFF as 0xF0.
  const struct {
    unsigned status;
    unsigned readBack;
  } values[] = {{0x00, 0x00}, {0x08, 0x00}, {0x20, 0x20}, {0xC0, 0xC0}, {0xFF, 0xF0}};
  for (unsigned byte = 0; byte < ComponentHealthStatus::kProxy1MapSize; ++byte)
    for (unsigned nibble = 0; nibble < 2; ++nibble)
      for (const auto& v : values) {
        SCOPED_TRACE(std::to_string(byte) + "/" + std::to_string(nibble));
        unsigned char written[ComponentHealthStatus::kProxy1MapSize];
        // The two halves of the filler differ, so damage to the neighbour shows up: writing 0xC0
        // to nibble 0 must turn 0xA5 into 0xC5, and to nibble 1 into 0xAC.
        memset(written, 0xA5, sizeof written);
        ComponentHealthStatus::setProxyNibble(written, byte, nibble,
                                              static_cast<ChsStatus_t>(v.status));
        EXPECT_EQ(ComponentHealthStatus::getProxyNibble(written, byte, nibble), v.readBack);
        // The neighbour in the same byte and every other byte stay as they were.
        EXPECT_EQ(ComponentHealthStatus::getProxyNibble(written, byte, 1 - nibble),
                  nibble == 0 ? 0x50 : 0xA0);
        for (unsigned other = 0; other < sizeof written; ++other)
          if (other != byte) {
            EXPECT_EQ(written[other], 0xA5);
          }
      }
}

}  // namespace
