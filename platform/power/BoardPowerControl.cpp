/*
 * Turns a location and number into a chassis position and asks for its power state; a pair that
 * names no position gives EINVAL.
 */
#include "power/BoardPowerControl.h"

#include <errno.h>

#include <string>

#include "BoardPower.h"
#include "sim/Chassis.h"

BoardPowerControl::BoardPowerControl(int location, int number)
    : location_(location), number_(number) {}

BoardPowerControl::~BoardPowerControl() = default;

int BoardPowerControl::isOn(bool& on) {
  const std::string position = sim::Chassis::unitAt(location_, number_);
  if (position.empty()) return EINVAL;
  return power::detail::positionIsOn(position, on);
}
