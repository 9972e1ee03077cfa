#pragma once
// A property write left pending in the centerplane's journal, as a writer cut short between the
// journal's flush and its writes leaves it: the platform record is half made until a holder of
// the container's section finishes the change. For the tests of whoever links libcontainerkit.

#include <string>

#include "tarn/ContainerJournal.h"

namespace tarntest {

// Stores the pending change that sets the platform name to "OrmondIbex". 0, or the error number
// of the journal's store.
inline int leavePlatformChangePending() {
  std::string name = "OrmondIbex";
  name.resize(20, '\0');
  tarn::ChangeStep step;
  step.segment = "FD";
  step.segmentSize = 2949;
  step.descriptor = 0x41B6;
  step.record = "PlatformR";
  step.fields = {"Platform_Name", "UNIX_Timestamp32"};
  step.instances = {{name, std::string(7, '\0') + '\1'}};
  return tarn::ContainerJournal("/frutree/chassis/CP").begin({step});
}

}  // namespace tarntest
