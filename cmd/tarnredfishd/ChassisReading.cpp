#include "ChassisReading.h"

#include <string.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "ChassisScan.h"
#include "Location.h"
#include "framework/Log.h"
#include "tarn/FRUContainerNode.h"

namespace tarnredfish {

namespace {

constexpr ChsComponentType_t kChassisTypes[] = {CHS_BOARD, CHS_EXPANDER, CHS_CSB, CHS_CP,
                                                CHS_SC,    CHS_FAN_TRAY, CHS_PS};

// A text field of the record: the reader terminates it at its length.
std::string text(const char* buffer) { return std::string(buffer, strnlen(buffer, 128)); }

// The FRU's manufacturing record, or none when it has none or it cannot be read.
std::optional<ManufacturingRecord> readRecord(const ComponentHealthStatus& component) {
  TARNComponent fru;
  // The board or FRU type comes from the hardware, as the library's own open asks it.
  int r = component.toTARNComponent(fru);
  if (r == 0) r = fru.initTARNComponentType();
  if (r != 0) {
    TARN_LOG(0, "no FRU for a manufacturing record: %d", r);
    return std::nullopt;
  }
  char description[81] = {}, location[65] = {}, part[8] = {}, serial[7] = {}, dash[3] = {},
       rev[3] = {}, shortName[17] = {};
  ManufacturingRecord record;
  try {
    FRUContainerNode node(fru, false);
    const fru_errno_t result = node.readManRecord(record.timestamp, description, location, part,
                                                  serial, record.vendor, dash, rev, shortName);
    if (result != 0) {
      TARN_LOG(0, "no manufacturing record in %s: %d", node.path.c_str(), result);
      return std::nullopt;
    }
  } catch (fru_errno_t e) {
    TARN_LOG(0, "no container for a manufacturing record: %d", e);
    return std::nullopt;
  }
  record.description = text(description);
  record.location = text(location);
  record.partNumber = text(part);
  record.serialNumber = text(serial);
  record.dashLevel = text(dash);
  record.revLevel = text(rev);
  record.shortName = text(shortName);
  return record;
}

// The location ID of the part an entry of a FRU's history names; the FRU's own when the index
// names no part it can carry.
std::string partOf(const ComponentHealthStatus& fru, unsigned char index) {
  try {
    return tarnstat::locationIdOf(ComponentHealthStatus(fru.subComponentString(index)));
  } catch (const std::exception&) {
    return tarnstat::locationIdOf(fru);
  }
}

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
    if (auto record = readRecord(ComponentHealthStatus(id)))
      reading->records.emplace(s.locationId, *record);
  }
  return reading;
}

void ChassisReader::readHistory(Reading& reading) {
  // Each FRU's history holds its own changes and those of the parts it keeps by proxy.
  std::set<std::tuple<std::string, long, unsigned, std::string>> seen;
  for (const tarnstat::ComponentState& s : reading.states) {
    if (!s.readable()) continue;
    char id[CHS_LOCATION_SIZE] = {};
    strncpy(id, s.locationId.c_str(), sizeof id - 1);
    ComponentHealthStatus component(id);
    if (component.isAProxy()) continue;
    unsigned char count = 0;
    if (component.getComponentHistoryRecordCount(count) != 0) continue;
    for (unsigned char i = 0; i < count && i < CHS_HISTORY_SIZE; ++i) {
      StatusEventData_t e{};
      if (component.getComponentHistory(e, i) != 0 || e.timestamp == 0) continue;
      HistoryEntry h;
      h.locationId = e.component == 0 ? s.locationId : partOf(component, e.component);
      h.timestamp = e.timestamp;
      h.oldStatus = e.oldStatus;
      h.newStatus = e.newStatus;
      h.initiator = e.initiator;
      h.event = e.majorEventCode;
      h.detail1 = e.detail1;
      h.detail2 = e.detail2;
      h.messageType = e.messageType;
      h.reason = std::string(e.message, strnlen(e.message, sizeof e.message));
      h.order = reading.history.size();
      if (seen.emplace(h.locationId, h.timestamp, h.newStatus, h.reason).second)
        reading.history.push_back(std::move(h));
    }
  }
  reading.historyRead = true;
  // A FRU's history is oldest first, and changes of one second keep that order reversed.
  std::sort(reading.history.begin(), reading.history.end(),
            [](const HistoryEntry& a, const HistoryEntry& b) {
              return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.order > b.order;
            });
  // Changes of one component in one second are told apart by their turn, oldest 0.
  std::map<std::pair<std::string, long>, unsigned> turns;
  for (auto e = reading.history.rbegin(); e != reading.history.rend(); ++e)
    e->turn = turns[{e->locationId, e->timestamp}]++;
}

}  // namespace tarnredfish
