#pragma once
// Faults injected into the FRU library through the chassis directory, so that they reach every
// process using the chassis: the next `count` calls of an operation (the library function's
// name, "fru_read_field") in any process return the given error number. The file holds one
// line per pending fault: operation, error number, calls left.

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct PendingFault {
  std::string operation;
  int error;
  unsigned remaining;
};

// Adds or replaces the fault of an operation; a count of 0 removes it. Throws ChassisError.
void setFault(const std::string& operation, int error, unsigned count);
void clearFaults();
std::vector<PendingFault> pendingFaults();
// Consumes one call of the operation's fault: true with its error number when one is pending.
// Cheap when no fault is pending at all (one failed stat, and none while the change counter,
// which the caller read before, stands still).
bool takeFault(const char* operation, uint64_t count, int& error);

}  // namespace sim
