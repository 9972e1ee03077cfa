/*
 * Gives the temperature of one Paroli module on a WPCI board. The constructor resolves the
 * expander or keeps -1; getWPCITempData then checks arguments, powered board, board kind, fitted
 * module and readable sensor in that order, and writes celsius only when all pass.
 */
#include "hwad/Slot1CSRProxy.h"

#include "Slot1Access.h"
#include "framework/MessageIds.h"
#include "sim/WpciBoard.h"

namespace {
// A fitted module runs at a steady temperature; nothing here depends on its value.
constexpr uint8_t kModuleCelsius = 41;
}  // namespace

Slot1CSRProxy::Slot1CSRProxy(unsigned objectId, const char* door)
    : expander_(hwad::detail::slot1Expander(objectId, hwad::detail::kSlot1CsrFirstId, door)) {}

Slot1CSRProxy::~Slot1CSRProxy() = default;

int Slot1CSRProxy::getWPCITempData(const tarn::WpciDevice device, uint8_t& celsius) {
  if (expander_ < 0 || (device != tarn::WPCI_PAROLI_0 && device != tarn::WPCI_PAROLI_1))
    return INVALID_ARG_RECEIVED;
  std::string slot;
  const auto chassis = hwad::detail::answeringSlot1(expander_, slot);
  if (!chassis || !sim::WpciBoard::isWpci(*chassis, slot)) return GEN_PROXY_CALL_FAILED;
  // Devices count from 1 but modules from 0, so device 2 becomes index 1.
  const unsigned module = device - tarn::WPCI_PAROLI_0;
  if (!sim::WpciBoard::fitted(*chassis, slot, module) ||
      !sim::WpciBoard::of(*chassis, slot).temperatureReadable[module])
    return GEN_PROXY_CALL_FAILED;
  celsius = kModuleCelsius;
  return 0;
}
