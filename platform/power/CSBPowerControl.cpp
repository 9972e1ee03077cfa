#include "power/CSBPowerControl.h"

#include <errno.h>

#include "framework/Log.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"

CSBPowerControl::CSBPowerControl(int board) : board_(board) {}

CSBPowerControl::~CSBPowerControl() = default;

int CSBPowerControl::isOn(bool& on) {
  if (board_ != 0 && board_ != 1) return EINVAL;
  try {
    const sim::Unit* unit = sim::Chassis::current()->unit("CS" + std::to_string(board_));
    on = unit && unit->powered;  // an empty position is a board that is off
    return 0;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "CSB %d power state unknown: %s", board_, e.what());
    return EIO;
  }
}
