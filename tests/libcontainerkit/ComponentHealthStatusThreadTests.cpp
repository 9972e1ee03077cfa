// Status changes from many threads at once: writers of different proxies of one parent keep
// each other's nibbles, and the changes of one FRU chain in its history.

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <thread>
#include <vector>

#include "FRUNodeTesting.h"
#include "ProxyWriters.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

using ThreadTest = tarntest::FruNodeTest;

ComponentHealthStatus chsOf(const char* text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text);
  return ComponentHealthStatus(id);
}

TEST_F(ThreadTest, ProxiesOfOneParentAndTheParentItself) {
  tarntest::FakeClock clock;
  const char* const proxies[] = {"IO0/P0", "IO0/P3", "IO0/P1/I0", "IO0/P2/I1"};
  constexpr int kChanges = 3;  // statuses stay within one nibble
  std::vector<std::thread> writers;
  for (unsigned t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      ComponentHealthStatus proxy = chsOf(proxies[t]);
      ComponentHealthStatus board = chsOf("IO0");
      for (int c = 1; c <= kChanges; ++c) {
        const auto status = static_cast<ChsStatus_t>((t * kChanges + c) << 4);
        EXPECT_EQ(proxy.setComponentStatus(status, 0, CHS_INITIATOR_TARN, CHS_EVENT_NONE, 0, 0,
                                           ChsMessageType_t(0), "proxy"),
                  0);
        EXPECT_EQ(board.setComponentStatus(status, 0, CHS_INITIATOR_TARN, CHS_EVENT_NONE, 0, 0,
                                           ChsMessageType_t(0), "board"),
                  0);
      }
    });
  for (std::thread& w : writers) w.join();

  clock.advance(11 * tarntest::kSecond);
  for (unsigned t = 0; t < 4; ++t) {
    ChsStatus_t status;
    long timestamp;
    EXPECT_EQ(chsOf(proxies[t]).getComponentProxyStatus(status, timestamp), 0);
    EXPECT_EQ(status, ((t + 1) * kChanges) << 4) << proxies[t];
  }
  // The parent's history holds the newest ten of all changes; each component's chain.
  for (const char* id : {"IO0", "IO0/P0", "IO0/P3", "IO0/P1/I0", "IO0/P2/I1"}) {
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    ASSERT_EQ(chsOf(id).getComponentHistory(entries), 0);
    for (unsigned i = 1; i < CHS_HISTORY_SIZE && entries[i].timestamp != 0; ++i)
      EXPECT_EQ(entries[i].oldStatus, entries[i - 1].newStatus) << id << " " << i;
  }
}

// The proxy writes alone, without a status change around them to serialise them.
TEST_F(ThreadTest, ProxyWritersOfOneParentKeepEachOthersNibbles) {
  constexpr unsigned kChanges = 4;
  std::vector<std::thread> writers;
  for (unsigned w = 0; w < tarntest::kIoBoardProxyCount; ++w)
    writers.emplace_back([w] { EXPECT_EQ(tarntest::writeProxy(w, kChanges), 0) << w; });
  for (std::thread& w : writers) w.join();
  tarntest::expectLastWritersNibbles(kChanges);
}

}  // namespace
