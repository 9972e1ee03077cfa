#include "hwad/FRUContainerProxy.h"

#include <errno.h>

#include <string>

#include "framework/Log.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"

namespace {

// Component location numbers and the chassis positions they name (null: not simulated).
constexpr const char* kPrefixes[] = {"SB", "IO", "EX",    "CS",    "CP",    "SC",
                                     "FT", "PS", nullptr, nullptr, "SCPER", nullptr};

}  // namespace

FRUContainerProxy::FRUContainerProxy(unsigned objectId, const char*) : objectId_(objectId) {}

FRUContainerProxy::~FRUContainerProxy() = default;

int FRUContainerProxy::areSeepromsReady(int location, int number, bool& ready) {
  constexpr int kLocations = static_cast<int>(sizeof kPrefixes / sizeof kPrefixes[0]);
  if (location < 0 || location >= kLocations || !kPrefixes[location]) return ENOTSUP;
  const std::string prefix = kPrefixes[location];
  const std::string unit = prefix == "CP"
                               ? (number == 0 ? "CP" : "")
                               : sim::Chassis::canonicalUnit(prefix + std::to_string(number));
  if (unit.empty() || number < 0) return EINVAL;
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
