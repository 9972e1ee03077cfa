/*
 * Looks the position up in the current chassis; a position without a unit counts as off, and on
 * keeps its old value when EIO is returned.
 */
#include "BoardPower.h"

#include <errno.h>

#include "framework/Log.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"

namespace power::detail {

int positionIsOn(const std::string& position, bool& on) {
  try {
    const sim::Unit* unit = sim::Chassis::current()->unit(position);
    on = unit && unit->powered;
    return 0;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "%s power state unknown: %s", position.c_str(), e.what());
    return EIO;
  }
}

}  // namespace power::detail
