/*
 * Holds the checks the slot-1 proxies share: one turns an object ID and door into an expander
 * number, the other finds that expander's powered board.
 */
#include "Slot1Access.h"

#include <string.h>

#include "framework/Door.h"
#include "framework/Log.h"
#include "sim/ChassisError.h"

namespace hwad::detail {

namespace {
constexpr unsigned kExpanders = 18;
}

int slot1Expander(unsigned objectId, unsigned firstId, const char* door) {
  if (door == nullptr || strcmp(door, HWAD_DOOR) != 0) return -1;
  // The first test keeps the unsigned subtraction from wrapping. With firstId 453, ID 470 gives 17
  // and 471 is refused.
  if (objectId < firstId || objectId - firstId >= kExpanders) return -1;
  return static_cast<int>(objectId - firstId);
}

std::shared_ptr<const sim::Chassis> answeringSlot1(int expander, std::string& slot) {
  // Set before the lookup, so the caller has the name even when null is returned.
  slot = "IO" + std::to_string(expander);
  try {
    auto chassis = sim::Chassis::current();
    const sim::Unit* board = chassis->unit(slot);
    if (board == nullptr || !board->powered) return nullptr;
    return chassis;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(3, "slot-1 board of expander %d unknown: %s", expander, e.what());
    return nullptr;
  }
}

}  // namespace hwad::detail
