#pragma once
// Whether a FRU's records can be read, and why not, for the subcommands that read every FRU's:
// a FRU that cannot be read is a row with the reason, as show gives it.

#include <string>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

struct FruState {
  std::string locationId;
  ChsComponentType_t type;
  std::string reason;       // empty when the records can be read; the JSON's words
  std::string shownReason;  // the lines' words, translated
  bool readable() const { return reason.empty(); }
};

class FruAccess {
 public:
  // False when the chassis lacks the FRU; otherwise the state says whether it can be read.
  bool reach(const ComponentHealthStatus& fru, FruState& state);
  // Takes a failed read of the FRU's records into the state (and the log); false when the
  // result says the chassis lacks the FRU.
  static bool failed(const ComponentHealthStatus& fru, int result, FruState& state);
};

}  // namespace tarnstat
