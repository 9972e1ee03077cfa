/*
 * Maps a location and number to a unit name and asks the current chassis whether that unit's
 * SEEPROMs answer. Failures are errno values, and ready is written only on success.
 */
#include "hwad/FRUContainerProxy.h"

#include <errno.h>

#include <string>

#include "framework/Log.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"

FRUContainerProxy::FRUContainerProxy(unsigned objectId, const char*) : objectId_(objectId) {}

FRUContainerProxy::~FRUContainerProxy() = default;

int FRUContainerProxy::areSeepromsReady(int location, int number, bool& ready) {
  const std::string unit = sim::Chassis::unitAt(location, number);
  // Number 0 tells the errors apart: a location without even a unit 0 gives ENOTSUP, otherwise
  // only the number is wrong and gives EINVAL.
  if (unit.empty()) return sim::Chassis::unitAt(location, 0).empty() ? ENOTSUP : EINVAL;
  try {
    const auto chassis = sim::Chassis::current();
    // The centerplane's SEEPROMs are read through either CS board.
    ready = unit == "CP" ? chassis->centerplaneReachable() : chassis->seepromsAnswer(unit);
    return 0;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "proxy %u: SEEPROM state unknown: %s", objectId_, e.what());
    return EIO;
  }
}
