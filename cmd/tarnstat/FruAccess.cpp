/*
 * Describes a FRU and any failure to read its records. Call reach first: it sets the location ID
 * that failed logs and clears reasons left from an earlier FRU.
 */
#include "FruAccess.h"

#include <libintl.h>

#include "Location.h"
#include "Message.h"
#include "StatusReader.h"
#include "framework/Log.h"

namespace tarnstat {

bool FruAccess::reach(const ComponentHealthStatus& fru, FruState& state) {
  state.locationId = locationIdOf(fru);
  // getComponentLocation fills all of these, but only the type is kept.
  unsigned board, slot, port, bank, dimm, logicalDimm;
  fru.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, state.type);
  state.reason.clear();
  state.shownReason.clear();
  return true;
}

bool FruAccess::failed(const ComponentHealthStatus& fru, int result, FruState& state) {
  // Returns before anything is logged or the state is changed.
  if (StatusReader::meansAbsent(fru, result)) return false;
  const std::string cause = StatusReader::causeOf(result);
  TARN_LOG(3, "tarnstat: the records of %s cannot be read: %s (error %d)", state.locationId.c_str(),
           cause.c_str(), result);
  state.reason = "unreadable: " + cause;
  state.shownReason = format(gettext("unreadable: %s"), cause.c_str());
  return true;
}

}  // namespace tarnstat
