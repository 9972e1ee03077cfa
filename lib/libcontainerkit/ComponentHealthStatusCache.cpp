// The status cache: for every component an object can name, the last status read or written in
// this process and when, answering repeated questions for 10 seconds without a SEEPROM read.

#include <cstddef>

#include "ChsLocation.h"
#include "tarn/Clock.h"
#include "tarn/ComponentHealthStatus.h"

using tarn::chs::Number;

namespace {

constexpr int32_t kFreshSeconds = 10;

int32_t nowSeconds() { return static_cast<int32_t>(tarn::clock::realtimeNow().tv_sec); }

}  // namespace

// The status in the low byte, the time in the high 32 bits.
uint64_t ComponentHealthStatus::CacheEntry::pack(Value value) {
  return static_cast<uint64_t>(static_cast<uint32_t>(value.time)) << 32 | value.status;
}

ComponentHealthStatus::CacheEntry::Value ComponentHealthStatus::CacheEntry::load() const {
  const uint64_t word = word_.load(std::memory_order_acquire);
  return {static_cast<ChsStatus_t>(word & 0xFF), static_cast<int32_t>(word >> 32)};
}

void ComponentHealthStatus::CacheEntry::store(ChsStatus_t status, int32_t time) {
  word_.store(pack({status, time}), std::memory_order_release);
}

void ComponentHealthStatus::CacheEntry::clearTime(Value seen) {
  uint64_t expected = pack(seen);
  word_.compare_exchange_strong(expected, pack({seen.status, 0}), std::memory_order_acq_rel);
}

ComponentHealthStatus::CacheEntry ComponentHealthStatus::expanderCache[18];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::cpCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::abusCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::dbusCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::rbusCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::exabusCache[18][2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::exdbusCache[18][2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::exrbusCache[18][2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::boardCache[2][18];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::portCache[2][18][4];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::iobusCache[18][4][2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::ecacheCache[2][18][4][2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::dimmCache[18][4][2][4];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::logicalDimmCache[18][4][2][4][2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::cdcdimmCache[18];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::csbCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::scCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::scperCache[2];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::ftCache[8];
ComponentHealthStatus::CacheEntry ComponentHealthStatus::psCache[6];

ComponentHealthStatus::CacheEntry* ComponentHealthStatus::cacheEntry() const {
  // Each type's array, seen flat, and the numbers that index it, outermost first. The
  // constructors keep every number within its dimension.
  struct Row {
    ChsComponentType_t type;
    CacheEntry* entries;
    Number index[5];
    unsigned dimension[5];
  };
  using N = Number;
  static constexpr Row kRows[] = {
      {CHS_EXPANDER, expanderCache, {N::board}, {18}},
      {CHS_CP, cpCache, {N::board}, {2}},
      {CHS_CP_ABUS, abusCache, {N::board}, {2}},
      {CHS_CP_DBUS, dbusCache, {N::board}, {2}},
      {CHS_CP_RBUS, rbusCache, {N::board}, {2}},
      {CHS_EX_ABUS, exabusCache[0], {N::board, N::port}, {18, 2}},
      {CHS_EX_DBUS, exdbusCache[0], {N::board, N::port}, {18, 2}},
      {CHS_EX_RBUS, exrbusCache[0], {N::board, N::port}, {18, 2}},
      {CHS_BOARD, boardCache[0], {N::slot, N::board}, {2, 18}},
      {CHS_PROC, portCache[0][0], {N::slot, N::board, N::port}, {2, 18, 4}},
      {CHS_IO_BUS, iobusCache[0][0], {N::board, N::port, N::bank}, {18, 4, 2}},
      {CHS_ECACHE, ecacheCache[0][0][0], {N::slot, N::board, N::port, N::bank}, {2, 18, 4, 2}},
      {CHS_DIMM, dimmCache[0][0][0], {N::board, N::port, N::bank, N::dimm}, {18, 4, 2, 4}},
      {CHS_LOGICAL_DIMM,
       logicalDimmCache[0][0][0][0],
       {N::board, N::port, N::bank, N::dimm, N::logicalDimm},
       {18, 4, 2, 4, 2}},
      {CHS_EX_CDCDIMM, cdcdimmCache, {N::board}, {18}},
      {CHS_CSB, csbCache, {N::board}, {2}},
      {CHS_SC, scCache, {N::board}, {2}},
      {CHS_SCPER, scperCache, {N::board}, {2}},
      {CHS_FAN_TRAY, ftCache, {N::board}, {8}},
      {CHS_PS, psCache, {N::board}, {6}},
  };
  for (const Row& row : kRows) {
    if (row.type != type_) continue;
    size_t at = 0;
    for (size_t i = 0; i < 5 && row.dimension[i] != 0; ++i)
      at = at * row.dimension[i] + tarn::chs::numberOf(row.index[i], numbers_);
    return &row.entries[at];
  }
  return nullptr;
}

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
    proxy.cacheEntry()->store(getProxyNibble(statusMap, byte, nibble), now);
  }
}

void ComponentHealthStatus::forgetCachedStatuses() const {
  // Time 0 marks an entry as never stored.
  if (CacheEntry* own = cacheEntry()) own->store(CHS_STATUS_OK, 0);
  ComponentHealthStatus parts[kMaxProxiesPerMap];
  const unsigned count = proxiesOfMap(true, parts);
  for (unsigned i = 0; i < count; ++i)
    if (CacheEntry* entry = parts[i].cacheEntry()) entry->store(CHS_STATUS_OK, 0);
}
