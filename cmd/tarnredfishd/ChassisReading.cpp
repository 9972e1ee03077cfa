#include "ChassisReading.h"

#include <string.h>

#include <algorithm>

#include "ChassisFrus.h"
#include "ChassisScan.h"
#include "Location.h"
#include "framework/Log.h"

namespace tarnredfish {

namespace {

constexpr ChsComponentType_t kChassisTypes[] = {CHS_BOARD, CHS_EXPANDER, CHS_CSB, CHS_CP,
                                                CHS_SC,    CHS_FAN_TRAY, CHS_PS};

}  // namespace

bool isChassisType(ChsComponentType_t type) {
  return std::find(std::begin(kChassisTypes), std::end(kChassisTypes), type) !=
         std::end(kChassisTypes);
}

const tarnstat::ComponentState* Reading::find(const std::string& locationId) const {
  const auto found = byLocation.find(locationId);
  return found == byLocation.end() ? nullptr : &states[found->second];
}

ChassisReader::ChassisReader(std::chrono::milliseconds keep) : keep_(keep) {}

std::shared_ptr<const Reading> ChassisReader::current(bool withHistory) {
  const auto fresh = [&](std::chrono::steady_clock::time_point now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (last_ && now - takenAt_ < keep_ && (!withHistory || last_->historyRead)) return last_;
    return std::shared_ptr<const Reading>();
  };
  if (auto last = fresh(std::chrono::steady_clock::now())) return last;
  std::lock_guard<std::mutex> one(reading_);
  // Another request may have read it while this one waited.
  if (auto last = fresh(std::chrono::steady_clock::now())) return last;
  const auto started = std::chrono::steady_clock::now();
  std::shared_ptr<Reading> reading = readChassis();
  if (withHistory) readHistory(*reading);
  std::lock_guard<std::mutex> lock(mutex_);
  last_ = reading;
  takenAt_ = started;
  return last_;
}

std::shared_ptr<Reading> ChassisReader::readChassis() {
  auto reading = std::make_shared<Reading>();
  tarnstat::ChassisScan scan(false);
  reading->states = scan.run();
  reading->rollup = tarnstat::healthRollup(reading->states);
  for (size_t i = 0; i < reading->states.size(); ++i) {
    const tarnstat::ComponentState& s = reading->states[i];
    reading->byLocation[s.locationId] = i;
    if (!s.readable() || !isChassisType(s.type)) continue;
    char id[CHS_LOCATION_SIZE] = {};
    strncpy(id, s.locationId.c_str(), sizeof id - 1);
    tarnstat::ManRecord record;
    if (const int result = tarnstat::readManRecord(ComponentHealthStatus(id), record))
      TARN_LOG(0, "no manufacturing record of %s: %d", s.locationId.c_str(), result);
    else
      reading->records.emplace(s.locationId, record);
  }
  return reading;
}

void ChassisReader::readHistory(Reading& reading) {
  // Each FRU's history holds its own changes and those of the parts it keeps by proxy.
  std::vector<ComponentHealthStatus> frus = tarnstat::platformFrus();
  for (size_t f = 0; f < frus.size(); ++f) {
    ComponentHealthStatus& fru = frus[f];
    const tarnstat::ComponentState* s = reading.find(tarnstat::locationIdOf(fru));
    if (!s || !s->readable()) continue;
    StatusEventData_t entries[CHS_HISTORY_SIZE];
    unsigned char count = 0;
    // What could be read of it, if not all: the log service shows no FRU's errors.
    fru.getFruHistory(entries, count);
    for (unsigned char i = 0; i < count; ++i) {
      const StatusEventData_t& e = entries[i];
      if (e.timestamp == 0) continue;
      HistoryEntry h;
      h.locationId = fru.subComponentString(e.component);
      h.timestamp = e.timestamp;
      h.oldStatus = e.oldStatus;
      h.newStatus = e.newStatus;
      h.initiator = e.initiator;
      h.event = e.majorEventCode;
      h.detail1 = e.detail1;
      h.detail2 = e.detail2;
      h.messageType = e.messageType;
      h.reason = std::string(e.message, strnlen(e.message, sizeof e.message));
      h.fru = f;
      h.order = reading.history.size();
      reading.history.push_back(std::move(h));
    }
  }
  reading.historyRead = true;
  // Newest first, as tarnstat's timeline: a FRU's history is oldest first, so changes of one
  // second keep that order reversed; between FRUs the order of the scan decides.
  std::sort(reading.history.begin(), reading.history.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) {
              if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
              if (a.fru != b.fru) return a.fru < b.fru;
              return a.order > b.order;
            });
  // Changes of one component in one second are told apart by their turn, oldest 0.
  std::map<std::pair<std::string, long>, unsigned> turns;
  for (auto e = reading.history.rbegin(); e != reading.history.rend(); ++e)
    e->turn = turns[{e->locationId, e->timestamp}]++;
}

}  // namespace tarnredfish
