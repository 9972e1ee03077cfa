#pragma once
// The FRUs that keep the platform's health status records: for every component, the FRU that
// holds its status and history (the component itself, or for a part kept by proxy its
// parent), each once, in the order of scanForAllComponents. A FRU's parts share its one
// history, so a reader of every component's records reads each FRU once.

#include <string>
#include <vector>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

// Every FRU location of the platform, whether this chassis has it or not.
std::vector<ComponentHealthStatus> platformFrus();

// The FRU that holds the component's records.
ComponentHealthStatus holderOf(const ComponentHealthStatus& component);

// "2 FRUs could not be read": the line of a subcommand that read every FRU it was asked for but
// some.
std::string unreadableFrusLine(size_t unreadable);

}  // namespace tarnstat
