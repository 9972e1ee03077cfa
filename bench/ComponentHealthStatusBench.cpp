// Health status objects: a status read answered by the cache, the construction from a location
// ID, and the scan of every location. Allocations are counted by wrapping malloc, which
// operator new calls too.

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <atomic>
#include <string>
#include <vector>

#include "tarn/ComponentHealthStatus.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

ComponentHealthStatus chsOf(const std::string& text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text.c_str());
  return ComponentHealthStatus(id);
}

std::vector<std::string> allLocations() {
  std::vector<std::string> ids;
  ComponentHealthStatus::scanForAllComponents(
      &ids, nullptr, nullptr, nullptr, [](char* id, void* list, void*, void*, void*) {
        static_cast<std::vector<std::string>*>(list)->push_back(id);
        return 0;
      });
  return ids;
}

void reportAllocations(benchmark::State& state, long before) {
  state.counters["allocs/read"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
}

// One component asked again and again, as a daemon polling it does.
void BM_CachedStatusRead(benchmark::State& state) {
  const ComponentHealthStatus dimm = chsOf("SB3/P1/B0/D2");
  ChsStatus_t status = CHS_STATUS_SUSPECT;
  dimm.cacheComponent(status, true);
  long misses = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    if (!dimm.cacheComponent(status, false)) {  // ten seconds have passed
      ++misses;
      dimm.cacheComponent(status, true);
    }
    benchmark::DoNotOptimize(status);
  }
  reportAllocations(state, before);
  state.counters["misses"] = static_cast<double>(misses);
}
BENCHMARK(BM_CachedStatusRead);

// Every location of the chassis in turn, each answered by the cache.
void BM_CachedStatusReadEveryLocation(benchmark::State& state) {
  std::vector<ComponentHealthStatus> all;
  for (const std::string& id : allLocations()) all.push_back(chsOf(id));
  ChsStatus_t status = CHS_STATUS_OK;
  size_t next = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    const ComponentHealthStatus& chs = all[next];
    if (!chs.cacheComponent(status, false)) chs.cacheComponent(status, true);
    benchmark::DoNotOptimize(status);
    next = next + 1 == all.size() ? 0 : next + 1;
  }
  reportAllocations(state, before);
}
BENCHMARK(BM_CachedStatusReadEveryLocation);

// A parent's map read refreshes all of its proxies: the twelve of an I/O board.
void BM_RefreshFromProxyMap(benchmark::State& state) {
  const ComponentHealthStatus bus = chsOf("IO3/P2/I1");
  const unsigned char map[ComponentHealthStatus::kProxy1MapSize] = {0x12, 0x34, 0x56,
                                                                    0x78, 0x9A, 0xBC};
  for (auto _ : state) bus.updateCacheWithProxy1Record(map, tarn::TYPE_HPCI);
}
BENCHMARK(BM_RefreshFromProxyMap);

void BM_ConstructFromLocationId(benchmark::State& state) {
  for (auto _ : state) {
    char id[CHS_LOCATION_SIZE] = "SB3/P1/B0/D2/L1";
    ComponentHealthStatus chs(id);
    benchmark::DoNotOptimize(chs);
  }
}
BENCHMARK(BM_ConstructFromLocationId);

void BM_ScanForAllComponents(benchmark::State& state) {
  for (auto _ : state) {
    long count = 0;
    ComponentHealthStatus::scanForAllComponents(&count, nullptr, nullptr, nullptr,
                                                [](char*, void* n, void*, void*, void*) {
                                                  ++*static_cast<long*>(n);
                                                  return 0;
                                                });
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_ScanForAllComponents);

}  // namespace

BENCHMARK_MAIN();
