// The status cache on a clock the tests move: the 10-second freshness rule, the clock going
// back, the refresh of a parent's proxies from one map, and pairs that stay whole across threads.

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

// Nanoseconds in a second; the clock offsets in these tests are all multiples of it.
constexpr int64_t kSecond = 1000000000;

// Copies the text into a writable array first, because parsing a location ID folds its letters in
// the caller's buffer.
ComponentHealthStatus chsOf(const char* text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text);
  return ComponentHealthStatus(id);
}

// Each test starts later than everything the tests before it stored, so that the cache they
// share within one process holds nothing fresh for it.
class ComponentHealthStatusCacheTest : public testing::Test {
 protected:
  // The static offset grows by an hour for each fixture built, so the first test starts 3600
  // seconds on and the second 7200. That is far more than the 20 seconds a test moves the clock or
  // the 10 seconds an entry stays fresh.
  ComponentHealthStatusCacheTest() {
    static int64_t offset = 0;
    offset += 3600 * kSecond;
    clock.advance(offset);
  }

  // The flag of cacheComponent picks the direction: false reads the entry into status, true writes
  // status to the entry.
  static bool lookup(const ComponentHealthStatus& chs, ChsStatus_t& status) {
    return chs.cacheComponent(status, false);
  }
  static void store(const ComponentHealthStatus& chs, ChsStatus_t status) {
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    ASSERT_TRUE(chs.cacheComponent(status, true));
  }

  tarntest::FakeClock clock;
};

// An entry answers at 0 and 9 seconds and no longer at exactly 10. The hit at 9 seconds must not
// renew the stored time, or the last lookup would succeed. The status is reset before each lookup
// so that a hit has to write it.
TEST_F(ComponentHealthStatusCacheTest, FreshForTenSeconds) {
  const ComponentHealthStatus dimm = chsOf("SB3/P1/B0/D2");
  store(dimm, CHS_STATUS_SUSPECT);
  ChsStatus_t status = CHS_STATUS_OK;
  EXPECT_TRUE(lookup(dimm, status));
  EXPECT_EQ(status, CHS_STATUS_SUSPECT);
  clock.advance(9 * kSecond);
  status = CHS_STATUS_OK;
  EXPECT_TRUE(lookup(dimm, status));
  EXPECT_EQ(status, CHS_STATUS_SUSPECT);
  clock.advance(kSecond);
  status = CHS_STATUS_OK;
  EXPECT_FALSE(lookup(dimm, status));
  EXPECT_EQ(status, CHS_STATUS_OK);  // a miss leaves the output alone
}

TEST_F(ComponentHealthStatusCacheTest, StoredInTheFuture) {
  const ComponentHealthStatus board = chsOf("IO7");
  store(board, CHS_STATUS_FAULTY);
  clock.advance(-20 * kSecond);  // the clock went back
  ChsStatus_t status = CHS_STATUS_OK;
  // This lookup finds the stored time ahead of the clock and clears it. Without it the entry would
  // be intact, with an age of 0, once the clock returns.
  EXPECT_FALSE(lookup(board, status));
  clock.advance(20 * kSecond);  // the time of the store again, but that time was cleared
  EXPECT_FALSE(lookup(board, status));
  EXPECT_EQ(status, CHS_STATUS_OK);
  store(board, CHS_STATUS_MAINTENANCE);
  EXPECT_TRUE(lookup(board, status));
  EXPECT_EQ(status, CHS_STATUS_MAINTENANCE);
}

// A controller without a battery-backed clock starts near the epoch: an entry never stored, or
// cleared because the clock went back, must not answer within the first 10 seconds.
int64_t epochNanos = 0;
// Splits epochNanos into whole seconds and a remainder, so 3 * kSecond reads as {3, 0}. The
// monotonic hook returns the same variable, which keeps both clocks in step.
timespec nearEpoch() {
  return {static_cast<time_t>(epochNanos / kSecond), static_cast<long>(epochNanos % kSecond)};
}
int64_t nearEpochMonotonic() { return epochNanos; }
// Reports success at once: a sleep under these hooks neither waits nor moves the time.
int nearEpochSleep(const timespec*, timespec*) { return 0; }
constexpr tarn::clock::Hooks kNearEpoch{nearEpoch, nearEpochMonotonic, nearEpochSleep};

TEST_F(ComponentHealthStatusCacheTest, NothingFreshNearTheEpoch) {
  const ComponentHealthStatus neverStored = chsOf("SB16/P3/B1/D3/L1");
  const ComponentHealthStatus board = chsOf("IO16");
  store(board, CHS_STATUS_FAULTY);
  epochNanos = 3 * kSecond;
  // The board was stored under the fixture's much later clock, so from here its entry lies in the
  // future. The former hooks are kept and put back at the end.
  const tarn::clock::Hooks* previous = tarn::clock::setHooks(&kNearEpoch);
  ChsStatus_t status = CHS_STATUS_RETIRED;
  EXPECT_FALSE(lookup(neverStored, status));
  EXPECT_FALSE(lookup(board, status));  // stored in the future: cleared
  epochNanos = 5 * kSecond;
  // Judged by age alone, an entry cleared to time 0 would now be 5 seconds old and pass as fresh,
  // so an empty entry has to be told apart from a recent one.
  EXPECT_FALSE(lookup(board, status));
  EXPECT_EQ(status, CHS_STATUS_RETIRED);
  store(board, CHS_STATUS_SUSPECT);
  EXPECT_TRUE(lookup(board, status));
  EXPECT_EQ(status, CHS_STATUS_SUSPECT);
  tarn::clock::setHooks(previous);
}

// Collects the ID of each component the scan reports, stores to all of them, and only then reads
// back. If two components shared an entry, the later store would replace the earlier status. The
// status is kept to one byte, so index 256 starts again at 0.
TEST_F(ComponentHealthStatusCacheTest, EveryComponentHasItsOwnEntry) {
  std::vector<std::string> ids;
  ComponentHealthStatus::scanForAllComponents(
      &ids, nullptr, nullptr, nullptr, [](char* id, void* list, void*, void*, void*) {
        // The vector travels through the scan as an untyped pointer and is cast back here;
        // push_back makes its own string from the characters.
        static_cast<std::vector<std::string>*>(list)->push_back(id);
        return 0;
      });
  ChsStatus_t status;
  for (const std::string& id : ids) EXPECT_FALSE(lookup(chsOf(id.c_str()), status)) << id;
  // Stores of distinct statuses; each reads back its own.
  for (size_t i = 0; i < ids.size(); ++i) store(chsOf(ids[i].c_str()), ChsStatus_t(i & 0xFF));
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(lookup(chsOf(ids[i].c_str()), status)) << ids[i];
    EXPECT_EQ(status, ChsStatus_t(i & 0xFF)) << ids[i];
  }
}

// A default-constructed object has no component type with an entry, so both store and lookup must
// return false. The capture has to exist before the calls to see their message.
TEST_F(ComponentHealthStatusCacheTest, TypeWithoutEntry) {
  tarntest::LogCapture log;
  const ComponentHealthStatus none;
  ChsStatus_t status = CHS_STATUS_OK;
  EXPECT_FALSE(none.cacheComponent(status, true));
  EXPECT_FALSE(none.cacheComponent(status, false));
  EXPECT_TRUE(log.contains("Component type not supported in cache\n"));
}

// The cache keeps the whole status, although a proxy's nibble keeps only its high bits.
TEST_F(ComponentHealthStatusCacheTest, KeepsTheWholeStatus) {
  const ComponentHealthStatus proc = chsOf("SB2/P1");
  store(proc, CHS_STATUS_FRU_ERROR);
  ChsStatus_t status = CHS_STATUS_OK;
  EXPECT_TRUE(lookup(proc, status));
  EXPECT_EQ(status, CHS_STATUS_FRU_ERROR);
}

// The status is a plain int so that -1 can mean "no hit expected" beside the real values.
struct ProxyValue {
  const char* id;
  int status;  // -1: not refreshed
};

// Looks up each ID and compares the status only on a hit, since a miss leaves the output
// unchanged.
void expectRefreshed(const std::vector<ProxyValue>& values) {
  for (const ProxyValue& v : values) {
    ChsStatus_t status = CHS_STATUS_OK;
    const bool hit = chsOf(v.id).cacheComponent(status, false);
    EXPECT_EQ(hit, v.status >= 0) << v.id;
    if (hit) {
      EXPECT_EQ(status, v.status) << v.id;
    }
  }
}

// Each byte holds two proxies, high half first, and each half becomes the high half of a status:
// 0x12 gives CP0 0x10 and CP1 0x20. The call is made on CP1, yet the other proxies in the map are
// refreshed too.
TEST_F(ComponentHealthStatusCacheTest, OneCenterplaneMapRefreshesAllItsProxies) {
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0x12, 0x34, 0x56, 0x78};
  chsOf("CP1").updateCacheWithProxy1Record(map, tarn::TYPE_CP);
  expectRefreshed({{"CP0", 0x10},
                   {"CP1", 0x20},
                   {"ABUS0", 0x30},
                   {"ABUS1", 0x40},
                   {"DBUS0", 0x50},
                   {"DBUS1", 0x60},
                   {"RBUS0", 0x70},
                   {"RBUS1", 0x80}});
}

// Uses one map for three kinds of parent. The rows with -1 are a different expander, slot or DIMM,
// which must stay untouched.
TEST_F(ComponentHealthStatusCacheTest, OneMapRefreshesTheProxiesOfItsParentOnly) {
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0xAB, 0xCD, 0x12,
                                                                    0x34, 0x56, 0x78};
  chsOf("EX5/DBUS1").updateCacheWithProxy1Record(map, tarn::TYPE_EXB);
  // The halves go to P2, P3, P0 and P1 in that order, not by port number: 0xAB fills P2 and P3,
  // 0xCD fills P0 and P1.
  chsOf("SB5/P2").updateCacheWithProxy1Record(map, tarn::TYPE_CPU);
  chsOf("SB5/P2/B1/D3/L0").updateCacheWithProxy1Record(map, tarn::TYPE_DIMM);
  expectRefreshed({{"EX5/ABUS0", 0xA0},
                   {"EX5/ABUS1", 0xB0},
                   {"EX5/DBUS0", 0xC0},
                   {"EX5/DBUS1", 0xD0},
                   {"EX5/RBUS0", 0x10},
                   {"EX5/RBUS1", 0x20},
                   {"EX4/ABUS0", -1},
                   {"SB5/P2", 0xA0},
                   {"SB5/P3", 0xB0},
                   {"SB5/P0", 0xC0},
                   {"SB5/P1", 0xD0},
                   {"IO5/P0", -1},
                   {"SB5/P2/B1/D3/L0", 0xA0},
                   {"SB5/P2/B1/D3/L1", 0xB0},
                   {"SB5/P2/B1/D2/L0", -1}});
}

// The first four halves are the ports, followed by two buses for each port, so a bus sits at place
// 4 + 2 * port + bus. For P3/I0 that is 10 counting from 0, the high half of 0xBC, giving 0xB0.
TEST_F(ComponentHealthStatusCacheTest, AnIoBoardMapRefreshesPortsAndBuses) {
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0x12, 0x34, 0x56,
                                                                    0x78, 0x9A, 0xBC};
  chsOf("IO6/P3/I0").updateCacheWithProxy1Record(map, tarn::TYPE_HPCI);
  expectRefreshed({{"IO6/P0", 0x10},
                   {"IO6/P1", 0x20},
                   {"IO6/P2", 0x30},
                   {"IO6/P3", 0x40},
                   {"IO6/P0/I0", 0x50},
                   {"IO6/P0/I1", 0x60},
                   {"IO6/P1/I0", 0x70},
                   {"IO6/P1/I1", 0x80},
                   {"IO6/P2/I0", 0x90},
                   {"IO6/P2/I1", 0xA0},
                   {"IO6/P3/I0", 0xB0},
                   {"IO6/P3/I1", 0xC0}});
}

// An MCPU board has two ports and no I/O buses: only those two are refreshed.
TEST_F(ComponentHealthStatusCacheTest, AnMcpuMapRefreshesTwoPorts) {
  // The bytes after 0x12 are not zero on purpose: read with the HPCI layout, 0x34 would reach P2
  // and P3, and 0x56 the buses of P0.
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0x12, 0x34, 0x56};
  chsOf("IO8/P1").updateCacheWithProxy1Record(map, tarn::TYPE_MCPU);
  expectRefreshed({{"IO8/P0", 0x10},
                   {"IO8/P1", 0x20},
                   {"IO8/P2", -1},
                   {"IO8/P3", -1},
                   {"IO8/P0/I0", -1},
                   {"IO8/P1/I1", -1}});
}

// IO9 names the board itself, not a port or bus on it, so the call must store neither the board
// nor its ports.
TEST_F(ComponentHealthStatusCacheTest, ANonProxyRefreshesNothing) {
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0xFF, 0xFF};
  chsOf("IO9").updateCacheWithProxy1Record(map, tarn::TYPE_HPCI);
  expectRefreshed({{"IO9", -1}, {"IO9/P0", -1}});
}

// Writers store pairs whose time is derived from their status; a reader must never see the
// time of one store with the status of another.
TEST(ComponentHealthStatusCacheEntry, PairsStayWholeAcrossThreads) {
  ComponentHealthStatus::CacheEntry entry;
  std::atomic<bool> stop{false};
  // Each time follows from its status, for example status 3 goes with 1700000021, so a reader can
  // check a pair without knowing which thread wrote it. The starting values 0 and 101 give the two
  // writers different sequences.
  auto writer = [&](unsigned first) {
    for (unsigned i = 0; i < 20000; ++i) {
      const auto status = static_cast<ChsStatus_t>((first + i) & 0xFF);
      entry.store(status, 1700000000 + status * 7);
    }
  };
  std::atomic<unsigned> torn{0};
  auto reader = [&] {
    while (!stop.load()) {
      const ComponentHealthStatus::CacheEntry::Value v = entry.load();
      // Time 0 is the entry before its first store and has no pair to check.
      if (v.time != 0 && v.time != 1700000000 + v.status * 7) ++torn;
    }
  };
  std::thread r1(reader), r2(reader);
  std::thread w1(writer, 0), w2(writer, 101);
  w1.join();
  w2.join();
  // Set only after both writers have finished, so the readers run throughout the stores, and
  // before the readers are joined, since they loop until they see it.
  stop = true;
  r1.join();
  r2.join();
  EXPECT_EQ(torn.load(), 0u);
}

// Whole maps, single stores and lookups overlap on shared entries. Each half of the map is 2,
// which gives status 0x20; the lookups rely on this being the same value as CHS_STATUS_SUSPECT, so
// that any hit reads it whoever stored last.
TEST_F(ComponentHealthStatusCacheTest, StoresAndLookupsFromManyThreads) {
  const ComponentHealthStatus proxies[] = {chsOf("IO4/P0"), chsOf("IO4/P1/I1"), chsOf("CP1")};
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0x22, 0x22, 0x22,
                                                                    0x22, 0x22, 0x22};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        // Adding t shifts the component while i % 3 picks the operation. When i % 3 is 0, threads
        // 0, 1 and 2 apply the map through IO4/P0, IO4/P1/I1 and CP1 in turn, so together the
        // threads use all three operations on each component.
        const ComponentHealthStatus& chs = proxies[(t + i) % 3];
        ChsStatus_t status = CHS_STATUS_SUSPECT;
        if (i % 3 == 0)
          chs.updateCacheWithProxy1Record(map, tarn::TYPE_HPCI);
        else if (i % 3 == 1)
          chs.cacheComponent(status, true);
        else if (chs.cacheComponent(status, false)) {
          EXPECT_EQ(status, CHS_STATUS_SUSPECT);
        }
      }
    });
  for (std::thread& t : threads) t.join();
}

}  // namespace
