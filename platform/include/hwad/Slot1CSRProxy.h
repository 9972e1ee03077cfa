#pragma once
// Hardware access proxy of the control and status registers of an expander's slot-1 board.
// It answers only while the board is present and powered.

#include <cstdint>

#include "hwad/WpciDevice.h"

class Slot1CSRProxy {
 public:
  // Object ID 632 + expander number (0 to 17), door HWAD_DOOR. A wrong ID or door makes a proxy
  // whose every call fails with INVALID_ARG_RECEIVED; creation itself never throws.
  Slot1CSRProxy(unsigned objectId, const char* door);
  ~Slot1CSRProxy();
  Slot1CSRProxy(const Slot1CSRProxy&) = delete;
  Slot1CSRProxy& operator=(const Slot1CSRProxy&) = delete;

  // 0 with the temperature in degrees Celsius of a Paroli module of a WPCI board, which a
  // module answers only when it is fitted and its sensor works. INVALID_ARG_RECEIVED for a
  // wrong proxy or device, GEN_PROXY_CALL_FAILED when the board or the module does not answer.
  int getWPCITempData(const tarn::WpciDevice device, uint8_t& celsius);

 private:
  int expander_;  // -1 for a wrong ID or door
};
