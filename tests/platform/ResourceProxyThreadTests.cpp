// The process's lock-service client used from several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LockHolder.h"
#include "TestSupport.h"
#include "framework/Door.h"
#include "lockd/ResourceProxy.h"

namespace {

TEST(ResourceProxyThreads, ThreadsShareTheClientAndAWaitBlocksNoOne) {
  tarntest::TempRoot root;
  root.makeDirs("/var/opt/VLMRTARN/sim");
  tarntest::LockHolder holder(500);
  ResourceProxy process(299, HWAD_DOOR);
  ASSERT_EQ(process.registerClient(tarn::LOCK_MODE_WAIT, 30), 0);

  // One thread waits for the lock the other process holds...
  std::atomic<int> waited{-1};
  std::thread waiter([&waited] {
    ResourceProxy client(500, HWAD_DOOR);
    waited = client.lock();
  });
  // ...while others keep taking and releasing locks of their own.
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([t, &failures] {
      ResourceProxy client(600 + t, HWAD_DOOR);
      for (int i = 0; i < 100; ++i) {
        bool owned = false;
        if (client.lock() != 0 || client.ownLock(owned) != 0 || !owned || client.unlock() != 0)
          ++failures;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(waited, -1) << "the waiter cannot have the lock yet";
  EXPECT_EQ(holder.finish(), 0);
  waiter.join();
  EXPECT_EQ(waited, 0);
  bool owned = false;
  ResourceProxy check(500, HWAD_DOOR);
  EXPECT_EQ(check.ownLock(owned), 0);
  EXPECT_TRUE(owned);
  EXPECT_EQ(process.unregisterClient(), 0);
}

}  // namespace
