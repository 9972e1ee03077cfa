#pragma once
// The health status of one component as a reading subcommand shows it, or why it cannot be
// read.

#include <string>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

// Why a component on the chassis has no status to show.
enum class Unreadable {
  None,
  PoweredOff,  // its board (for the centerplane: both centerplane support boards) is off
  NotReady,    // its board is on, but the board's SEEPROMs do not answer
  Failed,      // the read failed; the error says how
  Corrupt,     // the record that holds its status is damaged
};

struct ComponentState {
  std::string locationId;
  ChsComponentType_t type;
  Unreadable unreadable = Unreadable::None;
  std::string error;  // the library's text of a failed read
  unsigned status = 0;
  long timestamp = 0;  // of the last change; 0 when nothing has been recorded

  bool readable() const { return unreadable == Unreadable::None; }
};

// "powered off", "SEEPROM not ready", "unreadable: I/O error", "corrupt": the values of the
// JSON documents, never translated; translated, the words of the lines.
std::string unreadableReason(const ComponentState& state, bool translated);

}  // namespace tarnstat
