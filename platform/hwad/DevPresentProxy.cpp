#include "hwad/DevPresentProxy.h"

#include "BoardSlots.h"
#include "framework/MessageIds.h"
#include "lockd/ResourceProxy.h"

DevPresentProxy::DevPresentProxy(unsigned objectId, const char* door, char*) : objectId_(objectId) {
  static_cast<void>(door);
}

DevPresentProxy::~DevPresentProxy() = default;

int DevPresentProxy::getBoardType(xcbrdtype_t slot, unsigned expander, xcl1bt_t& type) {
  if (slot != XCBRD_SLOT0 && slot != XCBRD_SLOT1) return INVALID_SLOT;
  if (expander > 17) return INVALID_EXP_POS;

  // The presence logic answers one query at a time: hold the object's lock around it, unless
  // the process holds it already.
  ResourceProxy lock(static_cast<int>(objectId_), nullptr);
  lock.onErr82(tarn::RTR_RETURN);
  bool held = false;
  int rc = lock.ownLock(held);
  if (rc == 0 && !held) rc = lock.lock();
  if (rc != 0) return rc;

  hwad::detail::SlotState state{};
  rc = hwad::detail::readSlot(expander, static_cast<unsigned>(slot), state);
  if (!held) lock.unlock();
  if (rc != 0) return rc;
  type = state.type;
  return 0;
}
