#pragma once
// Hardware access proxy for one system board slot (slot 0 or slot 1 of an expander). It asks
// the board itself, so it answers only for a powered board whose SEEPROMs answer.

#include "post/xcBoardTypes.h"

class SystemBoardProxy {
 public:
  // Throws the int INVALID_EXP_POS for an expander number past 17, INVALID_SLOT for a slot
  // other than 0 and 1, and GEN_PROXY_CALL_FAILED when there is no chassis to ask.
  SystemBoardProxy(unsigned expander, unsigned slot);
  ~SystemBoardProxy();
  SystemBoardProxy(const SystemBoardProxy&) = delete;
  SystemBoardProxy& operator=(const SystemBoardProxy&) = delete;

  // 0 with the level-1 board type of the slot (XCL1BT_NONE for an empty slot), or
  // UNABLE_TO_OBTAIN_BRDTYPE when the board does not answer (unpowered, SEEPROMs not ready).
  int getBrdType(xcl1bt_t& type);

 private:
  unsigned expander_;
  unsigned slot_;
};
