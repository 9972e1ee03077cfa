#pragma once
// Hardware access proxy of the device-presence detection: what board sits in a slot, known
// without the board's help. Queries are serialised through the lock service on the proxy's
// hardware object, so the process must be registered with the lock service, and a query waits
// (up to the process's lock timeout) while another process holds that object.

#include "post/xcBoardTypes.h"

class DevPresentProxy {
 public:
  DevPresentProxy(unsigned objectId, const char* door, char* unused = nullptr);
  ~DevPresentProxy();
  DevPresentProxy(const DevPresentProxy&) = delete;
  DevPresentProxy& operator=(const DevPresentProxy&) = delete;

  // 0 with the level-1 board type of slot kind 0 or 1 of the expander (XCL1BT_NONE when
  // empty); otherwise INVALID_SLOT, INVALID_EXP_POS, GEN_PROXY_CALL_FAILED (no chassis) or the
  // lock service's code.
  int getBoardType(xcbrdtype_t slot, unsigned expander, xcl1bt_t& type);

 private:
  unsigned objectId_;
};
