/*
 * Reads the platform type from the current chassis on each call and holds no state. A silent
 * platform and a chassis error both give EIO.
 */
#include "hwad/PlatformProxy.h"

#include <errno.h>

#include "framework/Log.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"

PlatformProxy::PlatformProxy() = default;

PlatformProxy::~PlatformProxy() = default;

int PlatformProxy::getPlatformType(std::string& platformType) {
  try {
    const auto chassis = sim::Chassis::current();
    if (!chassis->platformAnswers()) return EIO;
    platformType = chassis->platformType();
    return 0;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "platform type unknown: %s", e.what());
    return EIO;
  }
}
