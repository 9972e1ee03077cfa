#pragma once
// Writers of the twelve proxies of one I/O board, one writer per proxy, and the check that
// afterwards every nibble of the board's map holds its writer's last status: a writer that
// wrote back a map read before another writer's change would have reset that change.

#include <gtest/gtest.h>
#include <stdio.h>

#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

namespace tarntest {

constexpr const char* kIoBoard = "IO0";
constexpr const char* kIoBoardProxies[] = {"IO0/P0",    "IO0/P1",    "IO0/P2",    "IO0/P3",
                                           "IO0/P0/I0", "IO0/P0/I1", "IO0/P1/I0", "IO0/P1/I1",
                                           "IO0/P2/I0", "IO0/P2/I1", "IO0/P3/I0", "IO0/P3/I1"};
constexpr unsigned kIoBoardProxyCount = sizeof kIoBoardProxies / sizeof kIoBoardProxies[0];

inline ComponentHealthStatus proxyChs(unsigned writer) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", kIoBoardProxies[writer]);
  return ComponentHealthStatus(id);
}

// Never 0, and a different status for each change, so a lost change shows.
inline ChsStatus_t writerStatus(unsigned writer, unsigned change) {
  return static_cast<ChsStatus_t>(((writer + change) % 15 + 1) << 4);
}

// Writes changes statuses of the writer's proxy with setComponentProxyStatus; the failures.
inline int writeProxy(unsigned writer, unsigned changes) {
  ComponentHealthStatus proxy = proxyChs(writer);
  int failures = 0;
  for (unsigned c = 0; c < changes; ++c)
    if (proxy.setComponentProxyStatus(writerStatus(writer, c), 0) != 0) ++failures;
  return failures;
}

// Reads the board's map itself, past any cache.
inline void expectLastWritersNibbles(unsigned changes) {
  FRUContainerNode board(kIoBoard, false);
  unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {};
  long timestamp = 0;
  unsigned char version = 0;
  ASSERT_EQ(board.readStatusProxy1Record(map, timestamp, version, false), FRU_SUCCESS);
  EXPECT_EQ(version, 1);
  for (unsigned w = 0; w < kIoBoardProxyCount; ++w) {
    char parent[CHS_LOCATION_SIZE];
    unsigned char recordVersion, index;
    unsigned byte, nibble;
    ASSERT_EQ(proxyChs(w).getProxyStatusNibbleLocation(parent, recordVersion, byte, nibble, index),
              0);
    EXPECT_EQ(ComponentHealthStatus::getProxyNibble(map, byte, nibble),
              writerStatus(w, changes - 1))
        << kIoBoardProxies[w];
  }
}

}  // namespace tarntest
