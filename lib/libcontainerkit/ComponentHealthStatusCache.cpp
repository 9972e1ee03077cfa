// The status cache: for every component an object can name, the last status read or written in
// this process and when, answering repeated questions for 10 seconds without a SEEPROM read.

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "ChsLocation.h"
#include "tarn/Clock.h"
#include "tarn/ComponentHealthStatus.h"

using tarn::chs::Number;

namespace {

// An entry counts as fresh while it is younger than this: one stored at second 100 still answers
// at 109 and no longer at 110.
constexpr int32_t kFreshSeconds = 10;

// Cut to 32 bits so that the time fits the high half of a cache word. This is the wall clock,
// which can be set back, so cacheComponent allows for entries from the future.
int32_t nowSeconds() { return static_cast<int32_t>(tarn::clock::realtimeNow().tv_sec); }

constexpr size_t kMaxRank = 5;
using Extents = std::array<unsigned, kMaxRank>;

// A cache array's dimensions, outermost first, 0 past its rank.
template <class Array, size_t... I>
constexpr Extents extentsOf(std::index_sequence<I...>) {
  // std::extent_v is 0 for a dimension the array does not have: an array T[18][2] yields {18, 2,
  // 0, 0, 0}. cacheEntry stops at the first 0.
  return {static_cast<unsigned>(std::extent_v<Array, I>)...};
}
template <class Array>
constexpr Extents extentsOf() {
  // An array of more dimensions would lose its innermost extents here, and cacheEntry would then
  // compute a wrong flat index; raise kMaxRank for one.
  static_assert(std::rank_v<Array> <= kMaxRank);
  return extentsOf<Array>(std::make_index_sequence<kMaxRank>());
}

}  // namespace

// The status in the low byte, the time in the high 32 bits.
uint64_t ComponentHealthStatus::CacheEntry::pack(Value value) {
  // Status 0x40 at time 5 packs to 0x0000000500000040. clearTime compares whole words, so equal
  // values must pack to the same word.
  return static_cast<uint64_t>(static_cast<uint32_t>(value.time)) << 32 | value.status;
}

ComponentHealthStatus::CacheEntry::Value ComponentHealthStatus::CacheEntry::load() const {
  // One load takes status and time together, so a reader cannot pair one writer's status with
  // another writer's time.
  const uint64_t word = word_.load(std::memory_order_acquire);
  return {static_cast<ChsStatus_t>(word & 0xFF), static_cast<int32_t>(word >> 32)};
}

void ComponentHealthStatus::CacheEntry::store(ChsStatus_t status, int32_t time) {
  word_.store(pack({status, time}), std::memory_order_release);
}

void ComponentHealthStatus::CacheEntry::clearTime(Value seen) {
  // The time is cleared only if the entry still holds what the caller saw. If another thread
  // stored a status in between, the exchange fails and the newer entry stays, so the result needs
  // no check.
  uint64_t expected = pack(seen);
  word_.compare_exchange_strong(expected, pack({seen.status, 0}), std::memory_order_acq_rel);
}

// decltype takes each type from the class, so the dimensions are written once, there, and reach
// cacheEntry through extentsOf.
decltype(ComponentHealthStatus::expanderCache) ComponentHealthStatus::expanderCache;
decltype(ComponentHealthStatus::cpCache) ComponentHealthStatus::cpCache;
decltype(ComponentHealthStatus::abusCache) ComponentHealthStatus::abusCache;
decltype(ComponentHealthStatus::dbusCache) ComponentHealthStatus::dbusCache;
decltype(ComponentHealthStatus::rbusCache) ComponentHealthStatus::rbusCache;
decltype(ComponentHealthStatus::exabusCache) ComponentHealthStatus::exabusCache;
decltype(ComponentHealthStatus::exdbusCache) ComponentHealthStatus::exdbusCache;
decltype(ComponentHealthStatus::exrbusCache) ComponentHealthStatus::exrbusCache;
decltype(ComponentHealthStatus::boardCache) ComponentHealthStatus::boardCache;
decltype(ComponentHealthStatus::portCache) ComponentHealthStatus::portCache;
decltype(ComponentHealthStatus::iobusCache) ComponentHealthStatus::iobusCache;
decltype(ComponentHealthStatus::ecacheCache) ComponentHealthStatus::ecacheCache;
decltype(ComponentHealthStatus::dimmCache) ComponentHealthStatus::dimmCache;
decltype(ComponentHealthStatus::logicalDimmCache) ComponentHealthStatus::logicalDimmCache;
decltype(ComponentHealthStatus::cdcdimmCache) ComponentHealthStatus::cdcdimmCache;
decltype(ComponentHealthStatus::csbCache) ComponentHealthStatus::csbCache;
decltype(ComponentHealthStatus::scCache) ComponentHealthStatus::scCache;
decltype(ComponentHealthStatus::scperCache) ComponentHealthStatus::scperCache;
decltype(ComponentHealthStatus::ftCache) ComponentHealthStatus::ftCache;
decltype(ComponentHealthStatus::psCache) ComponentHealthStatus::psCache;

ComponentHealthStatus::CacheEntry* ComponentHealthStatus::cacheEntry() const {
  // Each type's array, seen flat, and the numbers that index it, outermost first. The
  // constructors keep every number within its dimension.
  struct Row {
    ChsComponentType_t type;
    CacheEntry* entries;
    Number index[kMaxRank];
    Extents dimension;
  };
  using N = Number;
  // A type without a row has no cache entry: cacheEntry returns null and cacheComponent returns
  // false. The numbers of a row must stand in the order of the array's dimensions.
  static constexpr Row kRows[] = {
      {CHS_EXPANDER, expanderCache, {N::board}, extentsOf<decltype(expanderCache)>()},
      {CHS_CP, cpCache, {N::board}, extentsOf<decltype(cpCache)>()},
      {CHS_CP_ABUS, abusCache, {N::board}, extentsOf<decltype(abusCache)>()},
      {CHS_CP_DBUS, dbusCache, {N::board}, extentsOf<decltype(dbusCache)>()},
      {CHS_CP_RBUS, rbusCache, {N::board}, extentsOf<decltype(rbusCache)>()},
      {CHS_EX_ABUS, exabusCache[0], {N::board, N::port}, extentsOf<decltype(exabusCache)>()},
      {CHS_EX_DBUS, exdbusCache[0], {N::board, N::port}, extentsOf<decltype(exdbusCache)>()},
      {CHS_EX_RBUS, exrbusCache[0], {N::board, N::port}, extentsOf<decltype(exrbusCache)>()},
      {CHS_BOARD, boardCache[0], {N::slot, N::board}, extentsOf<decltype(boardCache)>()},
      {CHS_PROC, portCache[0][0], {N::slot, N::board, N::port}, extentsOf<decltype(portCache)>()},
      {CHS_IO_BUS,
       iobusCache[0][0],
       {N::board, N::port, N::bank},
       extentsOf<decltype(iobusCache)>()},
      {CHS_ECACHE,
       ecacheCache[0][0][0],
       {N::slot, N::board, N::port, N::bank},
       extentsOf<decltype(ecacheCache)>()},
      {CHS_DIMM,
       dimmCache[0][0][0],
       {N::board, N::port, N::bank, N::dimm},
       extentsOf<decltype(dimmCache)>()},
      {CHS_LOGICAL_DIMM,
       logicalDimmCache[0][0][0][0],
       {N::board, N::port, N::bank, N::dimm, N::logicalDimm},
       extentsOf<decltype(logicalDimmCache)>()},
      {CHS_EX_CDCDIMM, cdcdimmCache, {N::board}, extentsOf<decltype(cdcdimmCache)>()},
      {CHS_CSB, csbCache, {N::board}, extentsOf<decltype(csbCache)>()},
      {CHS_SC, scCache, {N::board}, extentsOf<decltype(scCache)>()},
      {CHS_SCPER, scperCache, {N::board}, extentsOf<decltype(scperCache)>()},
      {CHS_FAN_TRAY, ftCache, {N::board}, extentsOf<decltype(ftCache)>()},
      {CHS_PS, psCache, {N::board}, extentsOf<decltype(psCache)>()},
  };
  for (const Row& row : kRows) {
    if (row.type != type_) continue;
    size_t at = 0;
    // Row-major index: for dimensions {18, 2} with board 3 and port 1, at becomes 0 * 18 + 3 = 3,
    // then 3 * 2 + 1 = 7. The loop ends at extent 0, so unused index places are not read.
    for (size_t i = 0; i < kMaxRank && row.dimension[i] != 0; ++i)
      at = at * row.dimension[i] + tarn::chs::numberOf(row.index[i], numbers_);
    return &row.entries[at];
  }
  return nullptr;
}

// With update set, stores status and returns true. Otherwise looks the status up and returns true
// only for a fresh entry; on a miss status keeps the caller's value.
bool ComponentHealthStatus::cacheComponent(ChsStatus_t& status, bool update) const {
  const int32_t now = nowSeconds();
  CacheEntry* entry = cacheEntry();
  if (entry == nullptr) {
    chsDebugMsg("Component type not supported in cache\n");
    return false;
  }
  if (update) {
    entry->store(status, now);
    return true;
  }
  const CacheEntry::Value cached = entry->load();
  // Left alone, an entry stored at 1000 with the clock then set back to 400 would pass as fresh
  // until 1010, that is for 610 seconds.
  if (cached.time > now) {  // the clock went back
    entry->clearTime(cached);
    return false;
  }
  // Time 0 marks an entry never stored or cleared: stale even while the clock reads less than
  // 10 seconds past the epoch, as on a controller that lost its time.
  if (cached.time == 0 ||
      static_cast<int64_t>(cached.time) <= static_cast<int64_t>(now) - kFreshSeconds)
    return false;
  status = cached.status;
  return true;
}

// Called on a proxy whose parent's map has just been read: refreshes the entries of the proxies
// that share the map, so that questions about its siblings need no read of their own.
void ComponentHealthStatus::updateCacheWithProxy1Record(
    const unsigned char* statusMap, tarn::TARNComponentType_t parentType) const {
  ComponentHealthStatus proxies[kMaxProxiesPerMap];
  const unsigned count = proxiesOfMap(false, proxies);
  const int32_t now = nowSeconds();
  for (unsigned i = 0; i < count; ++i) {
    const ComponentHealthStatus& proxy = proxies[i];
    char parent[CHS_LOCATION_SIZE];
    unsigned char index;
    unsigned byte, nibble;
    if (!proxy.proxyComponentIsPossible(parentType) ||
        !proxy.findProxyPlace(parent, byte, nibble, index))
      continue;
    // Every type with a row in kNibbles also has one in cacheEntry's table, so the pointer is not
    // null; a new proxy type needs both rows.
    proxy.cacheEntry()->store(getProxyNibble(statusMap, byte, nibble), now);
  }
}

// Makes the next lookup of this component, and of the proxies whose nibbles its own map holds,
// miss in the cache.
void ComponentHealthStatus::forgetCachedStatuses() const {
  // Time 0 marks an entry as never stored.
  if (CacheEntry* own = cacheEntry()) own->store(CHS_STATUS_OK, 0);
  ComponentHealthStatus parts[kMaxProxiesPerMap];
  const unsigned count = proxiesOfMap(true, parts);
  for (unsigned i = 0; i < count; ++i)
    if (CacheEntry* entry = parts[i].cacheEntry()) entry->store(CHS_STATUS_OK, 0);
}
