/*
 * Reads one slot's board type through readSlot, with the slot and expander limits checked once at
 * construction. The chassis is only probed there, not kept, so getBrdType can still fail later.
 */
#include "hwad/SystemBoardProxy.h"

#include "BoardSlots.h"
#include "framework/MessageIds.h"

SystemBoardProxy::SystemBoardProxy(unsigned expander, unsigned slot)
    : expander_(expander), slot_(slot) {
  if (expander > 17) throw static_cast<int>(INVALID_EXP_POS);
  if (slot > 1) throw static_cast<int>(INVALID_SLOT);
  if (!hwad::detail::chassisExists()) throw static_cast<int>(GEN_PROXY_CALL_FAILED);
}

SystemBoardProxy::~SystemBoardProxy() = default;

int SystemBoardProxy::getBrdType(xcl1bt_t& type) {
  hwad::detail::SlotState state{};
  int rc = hwad::detail::readSlot(expander_, slot_, state);
  if (rc != 0) return rc;
  // The board reports its own type; an empty slot is known to be empty.
  if (state.type != XCL1BT_NONE && !state.answers) return UNABLE_TO_OBTAIN_BRDTYPE;
  // Also reached for an empty slot; on failure the caller's type stays untouched.
  type = state.type;
  return 0;
}
