#pragma once
// What the lock service holds, as seen from outside any lock holder (for platsim).

#include <string>
#include <vector>

namespace lockd {

struct HeldLock {
  int objectId;
  long pid;             // of the holding process
  std::string program;  // its program tag
  long long since;      // wall-clock seconds when the lock was taken
};

// Every lock currently held by some process, in object ID order. Reading never disturbs a
// holder or a waiter for longer than a lock attempt.
std::vector<HeldLock> heldLocks();

// Directory of the lock files under the root.
std::string lockDir();

}  // namespace lockd
