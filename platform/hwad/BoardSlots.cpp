/*
 * Turns the chassis's view of a slot into a board type and an answers flag, and chassis exceptions
 * into a result code or false. Each call fetches the current chassis again, so nothing is kept
 * between calls.
 */
#include "BoardSlots.h"

#include <string>

#include "framework/MessageIds.h"
#include "post/xcBoardTypeNames.h"
#include "sim/Chassis.h"
#include "sim/ChassisError.h"

namespace hwad::detail {

bool chassisExists() {
  try {
    sim::Chassis::current();
    return true;
  } catch (const sim::ChassisError&) {
    return false;
  }
}

int readSlot(unsigned expander, unsigned slot, SlotState& state) {
  try {
    const auto chassis = sim::Chassis::current();
    // Slot 0 of expander 5 is looked up as "SB5", any other slot number as "IO5".
    const std::string position = (slot == 0 ? "SB" : "IO") + std::to_string(expander);
    const std::string boardType = chassis->boardType(position);
    // An empty slot returns with this preset, so answers being true there does not mean that a
    // board replied.
    state = SlotState{XCL1BT_NONE, true};
    if (boardType.empty()) return 0;
    // The chassis holds only board types a slot can take, each with its level-1 number.
    if (!xcl1btFromName(boardType.c_str(), state.type)) return GEN_PROXY_CALL_FAILED;
    state.answers = chassis->seepromsAnswer(position);
    return 0;
  } catch (const sim::ChassisError&) {
    return GEN_PROXY_CALL_FAILED;
  }
}

}  // namespace hwad::detail
