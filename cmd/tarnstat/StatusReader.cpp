#include "StatusReader.h"

#include <libintl.h>

#include <iterator>

#include "CommandError.h"
#include "Location.h"
#include "framework/Log.h"
#include "keel/libkeel.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

namespace {

// Results that say the component's FRU, or its parent's, is not in the tree of this chassis.
constexpr int kAbsent[] = {
    FRU_NODE_NOT_FOUND,
    FRU_INVALID_HANDLE,  // the parent's board cannot carry the component
    FRU_INVALID_PATH,
};

// An empty board slot has no FRU path, which the library reports as a general failure; that
// result also stands for real failures, so the slot itself is asked.
bool inAnEmptySlot(const ComponentHealthStatus& component) {
  TARNComponent holder;
  if (component.toTARNComponent(holder) != 0) return false;
  if (holder.location != tarn::LOC_SB && holder.location != tarn::LOC_IO) return false;
  TARNComponent slot;
  slot.location = holder.location;
  slot.number = holder.number;
  return slot.initTARNComponentType() == 0 && slot.type == tarn::TYPE_NONE;
}

// Not a time: the library left the output alone.
constexpr long kNoTime = -1;

}  // namespace

bool StatusReader::meansAbsent(const ComponentHealthStatus& component, int result) {
  for (int code : kAbsent)
    if (code == result) return true;
  return result == FRU_FAILURE && inAnEmptySlot(component);
}

std::string StatusReader::causeOf(int result) {
  const std::string cause = ComponentHealthStatus::chsFruErrorString(static_cast<unsigned>(result));
  return cause.empty() ? format(gettext("error %d"), result) : cause;
}

void StatusReader::fail(int result, const Said& failure) {
  TARN_LOG(4, "tarnstat: %s (error %d)", failure.logged.c_str(), result);
  throw CommandError(tarn::CLI_UNEXPECTED_ERROR, failure.shown);
}

bool StatusReader::read(const ComponentHealthStatus& component, ComponentState& state) {
  ComponentHealthStatus reader(component);
  ChsStatus_t status = CHS_STATUS_OK;
  long timestamp = kNoTime;
  const int result = reader.getComponentStatus(status, timestamp);
  state.locationId = locationIdOf(component);
  if (meansAbsent(component, result)) return false;
  if (result != 0)
    fail(result, say("reading the health status of %s failed: %s", state.locationId.c_str(),
                     causeOf(result).c_str()));

  unsigned board, slot, port, bank, dimm, logicalDimm;
  component.getComponentLocation(board, slot, port, bank, dimm, logicalDimm, state.type);
  state.status = status;
  char holder[CHS_LOCATION_SIZE] = {};
  component.getProxyParentLocationId(holder);
  std::map<std::string, long>& times = component.isAProxy() ? proxyMapTimes_ : statusTimes_;
  if (timestamp == kNoTime) {
    const auto known = times.find(holder);
    timestamp = known != times.end() ? known->second : 0;
  } else {
    times[holder] = timestamp;
  }
  state.timestamp = timestamp;
  return true;
}

}  // namespace tarnstat
