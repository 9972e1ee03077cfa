// Status changes from many threads at once: writers of different proxies of one parent keep
// each other's nibbles, and the changes of one FRU chain in its history.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FRUNodeTesting.h"
#include "ProxyWriters.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"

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

// A full history read while another thread changes the status: the oldest entry goes with each
// change, and what the reader gets is still a run of whole entries, each following the one
// before it.
TEST_F(ThreadTest, HistoryReadWhileItChanges) {
  ComponentHealthStatus tray = chsOf("FT1");
  auto change = [&tray](long seq) {
    char message[32];
    snprintf(message, sizeof message, "change %ld", seq);
    return tray.setComponentStatus(static_cast<ChsStatus_t>((seq % 15 + 1) << 4), seq,
                                   CHS_INITIATOR_TARN, CHS_EVENT_NONE, 0, 0, ChsMessageType_t(0),
                                   message);
  };
  long seq = 1;
  for (; seq <= static_cast<long>(CHS_HISTORY_SIZE); ++seq) ASSERT_EQ(change(seq), 0);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (long last = seq + 20; seq < last; ++seq) EXPECT_EQ(change(seq), 0);
    done = true;
  });
  // The first fault seen, if any: the reader goes on until the writer is done.
  auto fault = [](const StatusEventData_t(&entries)[CHS_HISTORY_SIZE]) -> std::string {
    for (unsigned i = 0; i < CHS_HISTORY_SIZE; ++i) {
      const StatusEventData_t& e = entries[i];
      char expected[32];
      snprintf(expected, sizeof expected, "change %ld", e.timestamp);
      if (strcmp(e.message, expected) != 0 || e.newStatus != (e.timestamp % 15 + 1) << 4)
        return "entry " + std::to_string(i) + " mixes two changes: " + e.message;
      if (i > 0 &&
          (e.timestamp != entries[i - 1].timestamp + 1 || e.oldStatus != entries[i - 1].newStatus))
        return "entry " + std::to_string(i) + " does not follow the one before it";
    }
    return "";
  };
  std::string seen;
  unsigned reads = 0;
  while ((!done || reads == 0) && seen.empty()) {
    ++reads;
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    const int rc = chsOf("FT1").getComponentHistory(entries);
    seen = rc != 0 ? "result " + std::to_string(rc) : fault(entries);
    StatusEventData_t newest;
    if (seen.empty() && chsOf("FT1").getComponentHistory(newest, CHS_HISTORY_SIZE - 1) == 0) {
      char expected[32];
      snprintf(expected, sizeof expected, "change %ld", newest.timestamp);
      if (strcmp(newest.message, expected) != 0)
        seen = std::string("newest entry mixes two changes: ") + newest.message;
    }
  }
  writer.join();
  EXPECT_EQ(seen, "") << "read " << reads;
}

// A status read with its time while the status changes: the time is the one of the status read.
TEST_F(ThreadTest, StatusAndItsTimeReadTogether) {
  tarntest::FakeClock clock;
  auto statusAt = [](long time) { return static_cast<unsigned char>((time % 15 + 1) << 4); };
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // As a status change writes it: time, then status, within the FRU's section.
    FRUContainerNode node("SB3", false);
    for (long time = 1000; time < 1030; ++time) {
      FRUContainerNode::Section section(node);
      EXPECT_EQ(node.writeStatusCurrentRecord(statusAt(time), time), FRU_SUCCESS);
    }
    done = true;
  });
  std::string seen;
  for (unsigned reads = 0; (!done || reads == 0) && seen.empty(); ++reads) {
    clock.advance(11 * tarntest::kSecond);  // past the cache
    ChsStatus_t status = CHS_STATUS_OK;
    long time = 0;
    const int rc = chsOf("SB3").getRawComponentStatus(status, time);
    if (rc != 0)
      seen = "result " + std::to_string(rc);
    else if (time != 0 && status != statusAt(time))
      seen = "status " + std::to_string(status) + " with the time " + std::to_string(time);
  }
  writer.join();
  EXPECT_EQ(seen, "");
}

}  // namespace
