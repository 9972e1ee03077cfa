/*
 * Reports the power state of board 0 or 1, at position CS0 or CS1; other numbers give EINVAL.
 */
#include "power/CSBPowerControl.h"

#include <errno.h>

#include <string>

#include "BoardPower.h"

CSBPowerControl::CSBPowerControl(int board) : board_(board) {}

CSBPowerControl::~CSBPowerControl() = default;

int CSBPowerControl::isOn(bool& on) {
  if (board_ != 0 && board_ != 1) return EINVAL;
  return power::detail::positionIsOn("CS" + std::to_string(board_), on);
}
