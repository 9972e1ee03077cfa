// Container nodes used from many threads at once: the mutex registry, the container section
// and its nesting, the history append, and the recursion guard of a recovery.

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FRUNodeTesting.h"
#include "HistoryCheck.h"
#include "tarn/FRUContainerNode.h"

namespace {

using ThreadTests = tarntest::FruNodeTest;

// Waits, without a clock, until the condition holds.
template <class Condition>
void spinUntil(Condition condition) {
  while (!condition()) std::this_thread::yield();
}

TEST_F(ThreadTests, RegistryLookupOrInsertFromManyThreads) {
  FRUContainerNode probe;
  constexpr int kThreads = 12;
  constexpr int kPaths = 40;
  std::vector<std::map<std::string, pthread_mutex_t*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      FRUContainerNode node;
      for (int round = 0; round < 3; ++round) {
        for (int p = 0; p < kPaths; ++p) {
          // Threads start at different paths so that inserts collide.
          const std::string path = "/path/" + std::to_string((p + t * 7) % kPaths);
          pthread_mutex_t* m = node.lockContainerMutex("registry", path);
          node.unlockContainerMutex(path, m);
          auto found = seen[t].emplace(path, m);
          EXPECT_EQ(found.first->second, m);
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
  std::set<pthread_mutex_t*> distinct;
  for (const auto& entry : seen[0]) distinct.insert(entry.second);
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kPaths));
}

TEST_F(ThreadTests, OneContainerBlocksOnlyItself) {
  FRUContainerNode holder("SB3", false);
  pthread_mutex_t* held = holder.lockContainerMutex("holder", holder.path);
  ASSERT_NE(held, nullptr);

  // Another container goes on while SB3's mutex is held.
  std::thread other([] {
    FRUContainerNode node("SB2", false);
    fru_segdef_t def{};
    EXPECT_EQ(node.getSegment("ST", def), FRU_INVALID_SEGMENT);
  });
  other.join();

  std::atomic<bool> done{false};
  std::thread same([&] {
    FRUContainerNode node;
    node.path = holder.path;  // the same container's key
    node.nodeHandle = holder.nodeHandle;
    fru_segdef_t def{};
    EXPECT_EQ(node.getSegment("ST", def), FRU_INVALID_SEGMENT);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done);
  holder.unlockContainerMutex(holder.path, held);
  same.join();
  EXPECT_TRUE(done);
}

// A thread holding a container's section nests freely, also through another node of it.
TEST_F(ThreadTests, SectionNestsWithinAThreadAndExcludesOthers) {
  FRUContainerNode a("SB3", false), b("SB3", false);
  auto outer = std::make_unique<FRUContainerNode::Section>(a);
  ASSERT_EQ(outer->result(), 0);
  {
    FRUContainerNode::Section inner(b);
    EXPECT_EQ(inner.result(), 0);
    char message[128] = "nested";
    EXPECT_EQ(b.writeStatusEventsRecord(10, 1, 0, 1, 0, 0, message), FRU_SUCCESS);
  }
  std::atomic<bool> appended{false};
  std::thread other([&] {
    FRUContainerNode node("SB3", false);
    char message[128] = "other thread";
    EXPECT_EQ(node.writeStatusEventsRecord(20, 2, 1, 1, 0, 0, message), FRU_SUCCESS);
    appended = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(appended);  // the outer section is still held
  outer.reset();
  other.join();
  unsigned char count = 0;
  ASSERT_EQ(a.getIterationCount("FD", "Status_EventsR", count), FRU_SUCCESS);
  EXPECT_EQ(count, 2);
}

TEST_F(ThreadTests, ConcurrentHistoryAppendsNeverMix) {
  constexpr int kThreads = 6;
  constexpr int kAppends = 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      FRUContainerNode node("SB3", false);
      for (int s = 0; s < kAppends; ++s) EXPECT_EQ(tarntest::appendTagged(node, 0, t, s), 0);
    });
  }
  for (std::thread& t : threads) t.join();
  FRUContainerNode node("SB3", false);
  tarntest::expectWholeHistory(node, 1, kThreads, kAppends);
}

// Power-on deadlines recorded and waited for from many threads at once: every board recorded
// is seen ready by some waiting call, none is lost or reported as timed out.
TEST_F(ThreadTests, PowerOnDeadlinesFromManyThreads) {
  sim::createController(sim::Chassis::makeFull(), true);
  tarntest::FakeClock clock;
  constexpr int kBoards = 18;
  std::vector<std::thread> threads;
  for (const tarn::TARNComponentLocation_t location : {tarn::LOC_SB, tarn::LOC_EX}) {
    for (int board = 0; board < kBoards; ++board)
      threads.emplace_back([location, board] {
        FRUContainerNode::seepromCheck(tarn::TYPE_CPU, location, board, board % 4 == 0);
      });
  }
  for (std::thread& t : threads) t.join();
  FRUContainerNode::seepromCheck(tarn::TYPE_CPU, tarn::LOC_SB, 0, true);
  for (const int slot : {0, 2}) {
    for (int board = 0; board < kBoards; ++board) {
      const std::string prefix =
          "slot " + std::to_string(slot) + ", board " + std::to_string(board) + " ";
      EXPECT_TRUE(log_.contains(prefix + "READY")) << prefix;
    }
  }
  EXPECT_FALSE(log_.contains("timed out"));
  EXPECT_EQ(clock.sleeps(), 0);
}

TEST_F(ThreadTests, SecondRecoveryWhileOneRunsReturnsAtOnce) {
  FRUContainerNode node("SB3", false);
  ASSERT_EQ(node.writeStatusCurrentRecord(0x10, 100), FRU_SUCCESS);
  auto section = std::make_unique<FRUContainerNode::Section>(node);
  std::atomic<int> first{-1};
  std::thread recovering([&] {
    FRUContainerNode other("SB3", false);
    first = other.reCreateSTSegment();  // waits for the section held above
  });
  spinUntil([&] { return log_.contains("reCreateSTSegment called for corrupt ST segment"); });
  EXPECT_EQ(node.reCreateSTSegment(), FRU_IO_ERROR);
  EXPECT_TRUE(log_.contains("reCreateSTSegment recusion detected."));
  section.reset();
  recovering.join();
  EXPECT_EQ(first, FRU_SUCCESS);
  // The guard is free again.
  EXPECT_EQ(node.reCreateSTSegment(), FRU_SUCCESS);
}

}  // namespace
