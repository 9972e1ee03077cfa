#pragma once
// The health status of one component as a reading subcommand shows it.

#include <string>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

struct ComponentState {
  std::string locationId;
  ChsComponentType_t type;
  unsigned status;
  long timestamp;  // of the last change; 0 when nothing has been recorded
};

}  // namespace tarnstat
