#include "tarn/ParoliUtls.h"

#include <errno.h>

#include <cstdint>
#include <vector>

#include "framework/Door.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/ConsoleBusCommProxy.h"
#include "hwad/Slot1CSRProxy.h"
#include "post/JtagAccess.h"
#include "tarn/ChassisShape.h"
#include "tarn/MutexGuard.h"

using namespace tarn;

pthread_mutex_t ParoliUtls::xcpMutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

constexpr unsigned kConsoleBusFirstId = 453;
constexpr unsigned kSlot1CsrFirstId = 632;
constexpr int kExpanders = static_cast<int>(kChassisShape.boards);

constexpr unsigned kQlcResetOffset = 112;
constexpr unsigned kQlcResetBit = 0x40;

constexpr int kSlot1Location = 1;
constexpr int kFirstLinkOffset = 0x70400;
constexpr int kLinkOffsetStep = 0x20;
constexpr uint32_t kLinkDownBit = 0x400000;

// Module 0 serves links 0 and 1, module 1 link 2.
std::vector<int> linksOf(uint8_t module) {
  return module == 0 ? std::vector<int>{0, 1} : std::vector<int>{2};
}

}  // namespace

ParoliUtls::ParoliUtls() {
  const int rc = xcp_jt_open();
  if (rc != 0) throw rc;
}

ParoliUtls::~ParoliUtls() {
  const int rc = xcp_jt_close();
  if (rc != 0) TARN_LOG(4, "xcp_jt_close() failed with error %d", rc);
}

int ParoliUtls::isParoliPresent(TARNComponent& comp, bool& present) {
  present = false;
  // The expander number picks the hardware objects asked below: one out of range would name
  // some other object.
  if (comp.number < 0 || comp.number >= kExpanders) return INVALID_SYS_BOARD_NUMBER;
  const auto expander = static_cast<unsigned>(comp.number);

  unsigned qlc = 0;
  ConsoleBusCommProxy consoleBus(kConsoleBusFirstId + expander, HWAD_DOOR, nullptr);
  int rc = consoleBus.getInt(kQlcResetOffset, qlc);
  if (rc != 0) {
    TARN_LOG(1, "Error while reading qlc reset register");
    return rc;
  }

  if ((qlc & kQlcResetBit) != 0) {
    // The links of a board in reset say nothing; the module's sensor answers only if it is there.
    Slot1CSRProxy registers(kSlot1CsrFirstId + expander, HWAD_DOOR);
    TARN_LOG(0, " QLC RESET bit set, Check Paroli temp for presence.");
    uint8_t celsius = 0;
    present = registers.getWPCITempData(static_cast<WpciDevice>(comp.index1 + 1u), celsius) == 0;
    return 0;
  }

  comp.type = TYPE_PARS;
  rc = comp.validate();
  if (rc != 0) return rc;
  if (comp.location != LOC_IO) return EINVAL;

  int linksUp = 0;
  for (int link : linksOf(comp.index1)) {
    tarn::MutexGuard lock(xcpMutex);
    if (lock.error() != 0) return lock.error();
    uint32_t word = 0;
    // An unreadable link counts as absent; it does not fail the question.
    if (xcp_wci_read(comp.number, kSlot1Location, 1, kFirstLinkOffset + kLinkOffsetStep * link,
                     &word, 0) == 0 &&
        (word & kLinkDownBit) == 0)
      ++linksUp;
    rc = lock.unlock();
    if (rc != 0) return rc;
  }
  present = linksUp > 0;
  if (linksUp > 1) comp.type = TYPE_PARD;
  return 0;
}
