// Several threads asking isParoliPresent at once: their register reads never overlap, and
// each gets the answer its module deserves. The register access itself notices an overlap.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "post/JtagAccess.h"
#include "post/JtagOverlaps.h"
#include "sim/Chassis.h"
#include "sim/WpciBoard.h"
#include "tarn/ParoliUtls.h"

using namespace tarn;

namespace {

constexpr int kThreads = 8;

class ParoliUtlsThreadTest : public ::testing::Test {
 protected:
  // IO2 with both modules and every link up; IO6 with module 1 absent and link 1 down.
  ParoliUtlsThreadTest() {
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeFull().store();
    sim::Chassis::modify([](sim::Chassis& c) {
      sim::WpciBoard::setFitted(c, "IO6", 1, false);
      sim::WpciBoard board;
      board.links[1] = sim::WpciBoard::Link::down;
      sim::WpciBoard::store(c, "IO6", board);
    });
  }
  tarntest::TempRoot root_;
};

TEST_F(ParoliUtlsThreadTest, RegisterReadsNeverOverlap) {
  struct Case {
    int expander;
    uint8_t index;
    bool present;
    TARNComponentType_t type;
  };
  constexpr Case kCases[] = {{2, 0, true, TYPE_PARD},
                             {2, 1, true, TYPE_PARS},
                             {6, 0, true, TYPE_PARS},
                             {6, 1, false, TYPE_PARS}};
  const uint64_t overlapsBefore = post::overlappingReads();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ParoliUtls paroli;
      for (int round = 0; round < 40; ++round) {
        const Case& c = kCases[(t + round) % 4];
        TARNComponent comp;
        comp.location = LOC_IO;
        comp.number = c.expander;
        comp.index1 = c.index;
        bool present = !c.present;
        if (paroli.isParoliPresent(comp, present) != 0 || present != c.present ||
            comp.type != c.type)
          ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(post::overlappingReads(), overlapsBefore);
}

TEST_F(ParoliUtlsThreadTest, UnserialisedReadsAreCaught) {
  // Without xcpMutex the reads of several threads run into each other; the stand-in must see it.
  ASSERT_EQ(xcp_jt_open(), 0);
  const uint64_t overlapsBefore = post::overlappingReads();
  std::atomic<bool> seen{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000 && !seen; ++i) {
        uint32_t word = 0;
        if (xcp_wci_read(2, 1, 1, 0x70400, &word, 0) == XCP_E_BUSY) seen = true;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(seen.load());
  EXPECT_GT(post::overlappingReads(), overlapsBefore);
  EXPECT_EQ(xcp_jt_close(), 0);
}

}  // namespace
