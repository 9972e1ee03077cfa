#pragma once
// What the slot-1 register proxies share: their object IDs and door, and the board they reach.

#include <memory>
#include <string>

#include "sim/Chassis.h"

namespace hwad::detail {

constexpr unsigned kConsoleBusFirstId = 453;
constexpr unsigned kSlot1CsrFirstId = 632;

// The expander an object ID of a family (first + expander number) names on the hardware access
// daemon's door; -1 for any other ID or door.
int slot1Expander(unsigned objectId, unsigned firstId, const char* door);
// The chassis, when the expander's slot-1 board is present and powered; null otherwise.
std::shared_ptr<const sim::Chassis> answeringSlot1(int expander, std::string& slot);

}  // namespace hwad::detail
