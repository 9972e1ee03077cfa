#pragma once
// Hardware access proxy of the console bus of an expander's slot-1 board. It answers only
// while the board is present and powered.

class ConsoleBusCommProxy {
 public:
  // Object ID 453 + expander number (0 to 17), door HWAD_DOOR. A wrong ID or door makes a proxy
  // whose every call fails with INVALID_ARG_RECEIVED; creation itself never throws.
  ConsoleBusCommProxy(unsigned objectId, const char* door, char* unused = nullptr);
  ~ConsoleBusCommProxy();
  ConsoleBusCommProxy(const ConsoleBusCommProxy&) = delete;
  ConsoleBusCommProxy& operator=(const ConsoleBusCommProxy&) = delete;

  // 0 with the register at the offset. The board's boot-bus controller (QLC) status is at
  // offset 112: bit 0x40 is set while the controller reports a reset, bit 0x01 while it runs.
  // INVALID_ARG_RECEIVED for a wrong proxy or another offset, GEN_PROXY_CALL_FAILED when the
  // board does not answer.
  int getInt(const unsigned offset, unsigned& value);

 private:
  int expander_;  // -1 for a wrong ID or door
};
