/*
 * Scans all components and keeps the distinct holders of their records, told apart by location ID
 * text; holderOf resolves a single component.
 */
#include "ChassisFrus.h"

#include <libintl.h>
#include <stdio.h>

#include <set>

#include "Message.h"

namespace tarnstat {

namespace {

ComponentHealthStatus fromId(const char* locationId) {
  char id[CHS_LOCATION_SIZE] = {};
  // Cut to CHS_LOCATION_SIZE - 1 characters and terminated, so an overlong ID cannot overrun the
  // array.
  snprintf(id, sizeof id, "%s", locationId);
  return ComponentHealthStatus(id);
}

struct Collected {
  std::vector<ComponentHealthStatus> frus;
  std::set<std::string> seen;
};

int collect(char* locationId, void* collected, void*, void*, void*) {
  auto& c = *static_cast<Collected*>(collected);
  char holder[CHS_LOCATION_SIZE] = {};
  // insert().second is true only for a holder's first component, which fixes the holder's place in
  // the order.
  if (fromId(locationId).getProxyParentLocationId(holder) == 0 && c.seen.insert(holder).second)
    c.frus.push_back(fromId(holder));
  return 0;
}

}  // namespace

std::vector<ComponentHealthStatus> platformFrus() {
  Collected collected;
  ComponentHealthStatus::scanForAllComponents(&collected, nullptr, nullptr, nullptr, collect);
  // A member of a local is not moved implicitly on return; without std::move the vector would be
  // copied.
  return std::move(collected.frus);
}

ComponentHealthStatus holderOf(const ComponentHealthStatus& component) {
  char holder[CHS_LOCATION_SIZE] = {};
  if (component.getProxyParentLocationId(holder) != 0) return component;
  return fromId(holder);
}

std::string unreadableFrusLine(size_t unreadable) {
  return format(ngettext("%zu FRU could not be read", "%zu FRUs could not be read", unreadable),
                unreadable);
}

}  // namespace tarnstat
