#include "Health.h"

namespace tarnstat {

namespace {

struct StatusHealth {
  unsigned status;
  Health health;
};
constexpr StatusHealth kHealth[] = {
    {0x00, Health::OK},        // OK
    {0x08, Health::Warning},   // FRU detected an error
    {0x10, Health::Warning},   // Partial
    {0x20, Health::Warning},   // Suspect
    {0x30, Health::Warning},   // Partially suspect
    {0x40, Health::Warning},   // Maintenance action required
    {0x50, Health::Warning},   // Partial failure
    {0x80, Health::Critical},  // Out of service
    {0xC0, Health::Critical},  // Faulty
    {0xFF, Health::Critical},  // Permanently retired from service
};

// A byte no status names (a damaged or newer record) ranks by where it falls: the values
// from Out of service up take a component out of service.
constexpr unsigned kFirstCritical = 0x80;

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
