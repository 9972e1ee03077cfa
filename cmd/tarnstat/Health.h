#pragma once
// The health vocabulary fleet tools use, over the component health status byte: OK, Warning
// (the component still serves, but something was found) or Critical (out of service).

#include <optional>
#include <vector>

#include "ComponentState.h"

namespace tarnstat {

// In rising order of trouble.
enum class Health { OK, Warning, Critical };

Health healthOf(unsigned status);
// "OK", "Warning", "Critical": field values of the JSON documents, never translated.
const char* healthName(Health health);

// For each component, the worst health of itself and of everything it carries (the components
// whose location IDs begin with its own and a slash) among those given that could be read;
// none where none of them could.
std::vector<std::optional<Health>> healthRollup(const std::vector<ComponentState>& states);

}  // namespace tarnstat
