#pragma once
// Fault injection into the FRU library, for the tests of its callers: the next `count` calls of
// an operation (the library function's name, "fru_read_field") made in this process return the
// given error number instead of doing their work. Faults that must reach other processes go
// through the chassis directory instead (platsim fault, sim/FaultFile.h); both are honoured.

#include <string>

#include "keel/libkeel.h"

namespace keel {

// The names of the library's operations, for checking a name before injecting.
bool isOperation(const std::string& name);

void injectFault(const std::string& operation, fru_errno_t error, unsigned count);
void clearInjectedFaults();

}  // namespace keel
