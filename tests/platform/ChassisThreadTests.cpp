// One chassis read from its compact copy, shared by threads that each ask for its units first.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SimChassis.h"
#include "sim/Chassis.h"
#include "sim/DurableFile.h"

namespace {

// Checks that a chassis decoded from compact text gives the same units as the one it was stored
// from, whichever thread asks for a unit first.
TEST(ChassisThreadTests, UnitsDecodedOnFirstUseAnswerAlikeInEveryThread) {
  sim::Chassis full = sim::Chassis::makeFull();
  full.setPowered("SB7", false);
  full.setReady("IO2", false);
  tarntest::SimChassis stored(full);
  std::string text;
  ASSERT_TRUE(sim::readWholeFile(sim::Chassis::compactPath(), text));
  struct stat description {};
  ASSERT_EQ(::stat(sim::Chassis::descriptionPath().c_str(), &description), 0);
  for (int round = 0; round < 5; ++round) {
    // A new chassis is decoded in each round, so that the threads meet units nobody has asked for
    // yet.
    sim::Chassis read;
    ASSERT_TRUE(sim::Chassis::fromCompact(text, description, read));
    constexpr int kThreads = 8;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::vector<std::string> names = sim::Chassis::positions();
        // The seed t + round differs between the threads of a round, so they ask in different
        // orders, and the orders repeat from run to run.
        std::shuffle(names.begin(), names.end(), std::mt19937(static_cast<unsigned>(t + round)));
        for (const std::string& name : names) {
          const sim::Unit* u = read.unit(name);
          const sim::Unit* expected = full.unit(name);
          // Presence is compared first; the fields are read only when both pointers are set.
          if (!u != !expected ||
              (u && (u->powered != expected->powered || u->ready != expected->ready ||
                     u->boardType != expected->boardType || u->parts != expected->parts)))
            ++wrong[static_cast<size_t>(t)];
        }
        if (t % 2 && read.units().size() != full.units().size()) ++wrong[static_cast<size_t>(t)];
      });
    }
    // Each thread counts in its own element, so no lock is needed, and the counts are read after
    // the joins.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << t;
  }
}

}  // namespace
