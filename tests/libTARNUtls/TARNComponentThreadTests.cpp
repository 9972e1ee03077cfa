// Threads asking one component for names at once each get their own text.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tarn/TARNComponent.h"

namespace {

TEST(TARNComponentThreads, EachThreadGetsItsOwnText) {
  TARNComponent comp;
  ASSERT_EQ(comp.initComponent("SB0/P3/B1/D3"), 0);
  comp.boardType = tarn::TYPE_CPU;
  const std::string id = "SB0/P3/B1/D3";
  const std::string path =
      "/frutree/chassis/CP/ex0?Label=ex0/EXB/sb0?Label=sb0/CPU/p3?Label=p3/b1?Label=b1/d3?Label=d3/"
      "DIMM";
  const std::string message = "DIMM at SB0/P3/B1/D3";

  // Each thread keeps its pointer across the other threads' calls: only its own calls may
  // replace the text behind it.
  auto ask = [&comp](const char* (TARNComponent::*name)(), const std::string& expected,
                     int* mismatches) {
    for (int i = 0; i < 2000; ++i) {
      const char* text = (comp.*name)();
      std::this_thread::yield();
      if (expected != text) ++*mismatches;
    }
  };
  int mismatches[3] = {0, 0, 0};
  std::vector<std::thread> threads;
  threads.emplace_back(ask, &TARNComponent::slotID, std::cref(id), &mismatches[0]);
  threads.emplace_back(ask, &TARNComponent::plixFruPath, std::cref(path), &mismatches[1]);
  threads.emplace_back(ask, &TARNComponent::msgString, std::cref(message), &mismatches[2]);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
  EXPECT_EQ(mismatches[2], 0);
  // The main thread's buffer was never touched by the others.
  EXPECT_STREQ(comp.slotName(), "SB");
}

}  // namespace
