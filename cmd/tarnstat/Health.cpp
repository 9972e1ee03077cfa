#include "Health.h"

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

}  // namespace tarnstat
