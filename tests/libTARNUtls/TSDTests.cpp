#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "tarn/TSD.h"
#include "tarn/ThreadCleanup.h"

namespace {

template <class F>
void inThread(F f) {
  std::thread t(f);
  t.join();
}

TEST(TSDTests, EachThreadSeesItsOwnValue) {
  TSD<std::string> value;
  constexpr int kThreads = 8;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::string mine = "thread-" + std::to_string(i);
      for (int round = 0; round < 1000; ++round) {
        value = mine;
        value += "!";
        if (!(value == mine + "!")) ++wrong;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(static_cast<std::string>(value), "");  // the main thread never assigned
}

TEST(TSDTests, InitializerSeedsNewThreadsOnly) {
  TSD<std::string> value;
  std::string early = "x";
  value.setInitializer(&early);
  EXPECT_EQ(static_cast<std::string>(value), "x");  // main thread's copy made now
  value = "mine";

  std::string later = "y";
  value.setInitializer(&later);
  EXPECT_EQ(static_cast<std::string>(value), "mine");
  std::string seen;
  inThread([&] { seen = value; });
  EXPECT_EQ(seen, "y");
}

TEST(TSDTests, CopyTakesInitializerNotThreadValue) {
  TSD<std::string> original;
  std::string init = "seed";
  original.setInitializer(&init);
  original = "main thread's own";

  TSD<std::string> copy(original);
  EXPECT_EQ(static_cast<std::string>(copy), "seed");

  TSD<std::string> assigned;
  assigned = "before";
  assigned = original;  // copies the initializer; this thread's copy stays
  EXPECT_EQ(static_cast<std::string>(assigned), "before");
  std::string seen;
  inThread([&] { seen = assigned; });
  EXPECT_EQ(seen, "seed");
}

TEST(TSDTests, NewThreadNeverSeesDeadThreadsValue) {
  TSD<std::string> value;
  for (int i = 0; i < 50; ++i) {
    std::string seen = "unset";
    inThread([&] {
      seen = value;
      value = "left behind " + std::to_string(i);
    });
    ASSERT_EQ(seen, "") << "round " << i;
  }
}

TEST(TSDTests, NewObjectNeverSeesDeadObjectsValue) {
  // Objects reuse the same memory over and over; the identity behind each must not.
  alignas(TSD<std::string>) unsigned char storage[sizeof(TSD<std::string>)];
  for (int i = 0; i < 100; ++i) {
    auto* value = new (storage) TSD<std::string>;
    ASSERT_EQ(static_cast<std::string>(*value), "") << "round " << i;
    *value = "stale " + std::to_string(i);
    value->~TSD<std::string>();
  }
}

size_t heapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

TEST(TSDTests, ManyObjectsAcrossThreadsDoNotGrowMemory) {
  // A full scan's worth of component buffers, made and destroyed over and over by threads
  // that stay alive: each object's records must go with the object, not wait for the thread.
  constexpr int kObjects = 2500;
  constexpr int kThreads = 4;
  constexpr int kRounds = 10;  // 100,000 objects in all
  std::atomic<int> warmedUp{0};
  std::atomic<bool> go{false};
  std::atomic<int> finished{0};
  std::atomic<bool> release{false};
  auto churn = [] {
    std::vector<std::unique_ptr<TSD<std::string>>> objects;
    objects.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(std::make_unique<TSD<std::string>>());
      *objects.back() = "SB3/P1/B0/D2 and then some more text to allocate";
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      churn();  // warms up the allocator and this thread's table
      ++warmedUp;
      while (!go) std::this_thread::yield();
      for (int r = 0; r < kRounds; ++r) churn();
      ++finished;
      while (!release) std::this_thread::yield();
    });
  }
  while (warmedUp < kThreads) std::this_thread::yield();
  size_t before = heapInUse();
  go = true;
  while (finished < kThreads) std::this_thread::yield();
  size_t after = heapInUse();
  release = true;
  for (std::thread& t : threads) t.join();
  // Leaked records would be kObjects * kThreads * kRounds strings, many megabytes.
  EXPECT_LT(after, before + 1024 * 1024) << "before " << before << " after " << after;
}

// Values whose destructor uses further storage at thread exit, down a chain of the given depth:
// each level's record is made while the level above is being freed, as the thread ends.
std::atomic<int> endedRecords{0};
struct ChainLink;
constexpr int kChainLinks = 6;  // more levels than the system's own rounds of key destructors
TSD<ChainLink>& chainLink(int level);
struct ChainLink {
  int level = -1;
  ~ChainLink() {
    if (level < 0) return;
    ++endedRecords;
    if (level + 1 < kChainLinks) chainLink(level + 1).getTSD()->level = level + 1;
  }
};
TSD<ChainLink>& chainLink(int level) {
  static TSD<ChainLink> links[kChainLinks];
  return links[level];
}

TEST(TSDTests, RecordsMadeAtThreadExitAreFreedToo) {
  constexpr int kThreads = 2000;
  constexpr int kAtOnce = 8;
  auto wave = [](int threads) {
    for (int done = 0; done < threads; done += kAtOnce) {
      std::vector<std::thread> batch;
      for (int i = 0; i < kAtOnce; ++i)
        batch.emplace_back([] { chainLink(0).getTSD()->level = 0; });
      for (std::thread& t : batch) t.join();
    }
  };
  wave(kAtOnce * 4);  // warms up the allocator and the thread stacks
  endedRecords = 0;
  size_t before = heapInUse();
  wave(kThreads);
  size_t after = heapInUse();
  // Every level of every thread's chain was made and freed: none was left in a lost table.
  EXPECT_EQ(endedRecords.load(), kThreads * kChainLinks);
  // A table lost per thread would be hundreds of bytes each, about a megabyte in all.
  EXPECT_LT(after, before + 64 * 1024) << "before " << before << " after " << after;
}

// Two values that each use the other's storage when freed make records for as long as they are
// freed; a thread using them must still end. Both objects live on, so a record left behind at the
// thread's end never reaches a dead object.
struct Ping {
  bool used = false;
  ~Ping();
};
TSD<Ping>& pingPong(int which) {
  static TSD<Ping>* pair = new TSD<Ping>[2];
  return pair[which];
}
std::atomic<int> pingsFreed{0};
Ping::~Ping() {
  if (!used) return;
  pingPong(++pingsFreed % 2).getTSD()->used = true;
}

TEST(TSDTests, RecordsMakingEachOtherAtThreadExitLetTheThreadEnd) {
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  std::thread([ended] {
    std::thread([] { pingPong(0).getTSD()->used = true; }).join();
    ended->set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_GT(pingsFreed.load(), 1);
}

TEST(TSDTests, ObjectDestroyedWhileOtherThreadsHoldRecords) {
  auto value = std::make_unique<TSD<std::string>>();
  std::atomic<bool> stored{false};
  std::atomic<bool> release{false};
  std::thread holder([&] {
    *value = "held by another thread";
    stored = true;
    while (!release) std::this_thread::yield();
  });
  while (!stored) std::this_thread::yield();
  value.reset();  // frees the other thread's record while it still runs
  release = true;
  holder.join();
  SUCCEED();
}

// A value whose copies fail while failCopies is set, as a string's do when memory runs out.
std::atomic<bool> failCopies{false};
struct FragileValue {
  FragileValue() = default;
  FragileValue(const FragileValue& other) : text(other.text) { check(); }
  FragileValue& operator=(const FragileValue& other) {
    check();
    text = other.text;
    return *this;
  }
  static void check() {
    if (failCopies) throw std::bad_alloc();
  }
  std::string text;
};

// A copy that throws while the object's mutex is held must not leave it locked: every later
// use of the object would hang. Each step runs in a thread of its own, given 20 s.
TEST(TSDTests, FailedCopyLeavesTheObjectUsable) {
  static TSD<FragileValue> value;  // outlives a step that hangs
  FragileValue seed;
  seed.text = "seed";
  value.setInitializer(&seed);
  struct Step {
    const char* name;
    void (*run)();
  };
  const Step kSteps[] = {
      {"first use", [] { value.getTSD(); }},
      {"setInitializer", [] { value.setInitializer(value.getTSD()); }},
      {"copy", [] { TSD<FragileValue> copy(value); }},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    auto outcome = std::make_shared<std::promise<bool>>();
    std::future<bool> done = outcome->get_future();
    std::thread([outcome, step] {
      bool threw = false;
      failCopies = true;
      try {
        step.run();
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      failCopies = false;
      const bool usable = value.getTSD()->text == "seed";
      outcome->set_value(threw && usable);
    }).detach();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(done.get());
  }
}

TEST(ThreadCleanupTests, ReleaseMutexUnlocksAndRefusesNull) {
  tarntest::LogCapture log;
  ThreadCleanup::releaseMutex(nullptr);
  EXPECT_TRUE(log.containsId(INVALID_ARG_RECEIVED));

  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    auto* m = static_cast<pthread_mutex_t*>(arg);
    pthread_mutex_lock(m);
    pthread_cleanup_push(ThreadCleanup::releaseMutex, m);
    for (;;) pthread_testcancel();
    pthread_cleanup_pop(0);
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, nullptr, body, &mutex), 0);
  while (pthread_mutex_trylock(&mutex) == 0) {  // wait until the thread holds it
    pthread_mutex_unlock(&mutex);
    std::this_thread::yield();
  }
  pthread_cancel(thread);
  pthread_join(thread, nullptr);
  EXPECT_EQ(pthread_mutex_trylock(&mutex), 0);
  pthread_mutex_unlock(&mutex);
}

}  // namespace
