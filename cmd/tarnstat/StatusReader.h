#pragma once
// Reads the health status of components for display, and tells a component the chassis does
// not have (its FRU is not there) from one whose status cannot be read.
//
// The library answers a status asked again within its cache time from the cache without a
// time; a proxy's time is that of its parent's proxy record, shared by all its siblings, so
// the reader keeps the time each parent's proxy record, and each FRU's own status record,
// was last seen with.

#include <map>
#include <string>

#include "ComponentState.h"
#include "Message.h"
#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

class StatusReader {
 public:
  // True and the state when the component is on the chassis, false when it is not. Throws
  // CommandError (unexpected, logged with the cause) when its status cannot be read.
  bool read(const ComponentHealthStatus& component, ComponentState& state);

  // Whether a result of the health status library for the component means that its FRU, or
  // the board that carries it, is not on this chassis.
  static bool meansAbsent(const ComponentHealthStatus& component, int result);
  // What a failed result of the health status library says: the FRU error's text, or the
  // number of an error of the component model, which has none.
  static std::string causeOf(int result);
  // Logs the failure, whose message names the operation, the component and the cause, and
  // throws CommandError (unexpected) with it.
  [[noreturn]] static void fail(int result, const Said& failure);

 private:
  std::map<std::string, long> proxyMapTimes_;  // by parent
  std::map<std::string, long> statusTimes_;    // by FRU
};

}  // namespace tarnstat
