#pragma once
// What the simulated chassis says about one system board slot, for the board proxies.

#include "post/xcBoardTypes.h"

namespace hwad::detail {

struct SlotState {
  xcl1bt_t type;  // XCL1BT_NONE for an empty slot
  bool answers;   // the board is powered and its SEEPROMs answer
};

// 0, or GEN_PROXY_CALL_FAILED when there is no chassis (or it cannot be read).
int readSlot(unsigned expander, unsigned slot, SlotState& state);
// Whether there is a chassis to ask at all.
bool chassisExists();

}  // namespace hwad::detail
