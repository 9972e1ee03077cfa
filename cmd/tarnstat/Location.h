#pragma once
// A component named on the command line, in either of the platform's two namings: a location
// ID (SB3/P1/B0/D2, EX4/ABUS1, CP0), as show prints it, or a component name as TARNComponent
// reads it (also the legacy names when USE_OLD_NAMES is set), as the blacklist lists it. Each
// subcommand takes both: the health status ones need the components that have a status, the
// blacklist the component whose entry POST reads.

#include <string>
#include <vector>

#include "tarn/ComponentHealthStatus.h"
#include "tarn/TARNComponent.h"

namespace tarnstat {

// The components with a health status the text names: one, or each member of a group that a
// component name stands for (a bank of DIMMs, a logical bank, both buses of an expander).
// Throws CommandError (usage) with the reason when the text names none.
std::vector<ComponentHealthStatus> resolveLocations(const std::string& text);

// The one component the text names; a group is a usage error that names its members.
ComponentHealthStatus resolveLocation(const std::string& text);

// The object's canonical location ID.
std::string locationIdOf(const ComponentHealthStatus& component);

// A blacklist's view of a text: the component as named, and the component whose entry stands
// for it, which for a part without a component name of its own (a logical DIMM, an I/O bus) is
// the finest one that holds it.
struct BlacklistTarget {
  std::string named;  // the text's canonical form
  TARNComponent component;
  bool holds;  // the component holds more than the part named
};
// Throws CommandError (usage) with the reason when the text names no component.
BlacklistTarget resolveBlacklistTarget(const std::string& text);

// A component's name that reads back as the same component: slotID, but a bus suffix without
// a number for all the buses ("CS1/ABUS", where slotID writes "CS1/ABUS-1").
std::string componentName(TARNComponent& component);

}  // namespace tarnstat
