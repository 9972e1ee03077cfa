/*
 * Answers one register read, the controller status, from the simulated chassis. The constructor
 * reduces object ID and door to an expander number or -1, and getInt tests that before it looks
 * for a powered board.
 */
#include "hwad/ConsoleBusCommProxy.h"

#include "Slot1Access.h"
#include "framework/MessageIds.h"
#include "sim/WpciBoard.h"

namespace {
constexpr unsigned kQlcStatusOffset = 112;
constexpr unsigned kQlcRunning = 0x01;
constexpr unsigned kQlcReset = 0x40;
}  // namespace

ConsoleBusCommProxy::ConsoleBusCommProxy(unsigned objectId, const char* door, char*)
    : expander_(hwad::detail::slot1Expander(objectId, hwad::detail::kConsoleBusFirstId, door)) {}

ConsoleBusCommProxy::~ConsoleBusCommProxy() = default;

int ConsoleBusCommProxy::getInt(const unsigned offset, unsigned& value) {
  if (expander_ < 0 || offset != kQlcStatusOffset) return INVALID_ARG_RECEIVED;
  std::string slot;
  const auto chassis = hwad::detail::answeringSlot1(expander_, slot);
  if (!chassis) return GEN_PROXY_CALL_FAILED;
  // Only a WPCI board's controller is ever held in reset here.
  const bool reset =
      sim::WpciBoard::isWpci(*chassis, slot) && sim::WpciBoard::of(*chassis, slot).qlcReset;
  // The running bit is set in both cases: a controller held in reset reads 0x41, any other 0x01.
  value = kQlcRunning | (reset ? kQlcReset : 0);
  return 0;
}
