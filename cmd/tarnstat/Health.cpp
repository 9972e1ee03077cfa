#include "Health.h"

#include <map>
#include <string>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

namespace {

struct StatusHealth {
  unsigned status;
  Health health;
};
constexpr StatusHealth kHealth[] = {
    {CHS_STATUS_OK, Health::OK},
    {CHS_STATUS_FRU_ERROR, Health::Warning},
    {CHS_STATUS_PARTIAL, Health::Warning},
    {CHS_STATUS_SUSPECT, Health::Warning},
    {CHS_STATUS_PARTIALLY_SUSPECT, Health::Warning},
    {CHS_STATUS_MAINTENANCE, Health::Warning},
    {CHS_STATUS_PARTIAL_FAILURE, Health::Warning},
    {CHS_STATUS_OUT_OF_SERVICE, Health::Critical},
    {CHS_STATUS_FAULTY, Health::Critical},
    {CHS_STATUS_RETIRED, Health::Critical},
};

// A byte no status names (a damaged or newer record) ranks by where it falls: the values
// from Out of service up take a component out of service.
constexpr unsigned kFirstCritical = CHS_STATUS_OUT_OF_SERVICE;

}  // namespace

Health healthOf(unsigned status) {
  for (const StatusHealth& h : kHealth)
    if (h.status == status) return h.health;
  return status >= kFirstCritical ? Health::Critical : Health::Warning;
}

const char* healthName(Health health) {
  switch (health) {
    case Health::OK:
      return "OK";
    case Health::Warning:
      return "Warning";
    case Health::Critical:
      return "Critical";
  }
  return "Critical";
}

std::vector<std::optional<Health>> healthRollup(const std::vector<ComponentState>& states) {
  std::map<std::string, size_t> byLocation;
  for (size_t i = 0; i < states.size(); ++i) byLocation.emplace(states[i].locationId, i);
  std::vector<std::optional<Health>> rollup(states.size());
  for (const ComponentState& s : states) {
    if (!s.readable()) continue;
    const Health health = healthOf(s.status);
    // The component itself, then each carrier up the location ID.
    for (std::string id = s.locationId;;) {
      const auto carrier = byLocation.find(id);
      if (carrier != byLocation.end()) {
        std::optional<Health>& worst = rollup[carrier->second];
        if (!worst || *worst < health) worst = health;
      }
      const size_t slash = id.rfind('/');
      if (slash == std::string::npos) break;
      id.erase(slash);
    }
  }
  return rollup;
}

}  // namespace tarnstat
