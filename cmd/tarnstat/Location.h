#pragma once
// A component named on the command line: a location ID (SB3/P1/B0/D2, EX4/ABUS1, CP0), or a
// component name as TARNComponent reads it (also the legacy names when USE_OLD_NAMES is set)
// for a component that has a health status of its own.

#include <string>

#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

// Throws CommandError (usage) with the parser's reason when the text names no component.
ComponentHealthStatus resolveLocation(const std::string& text);

// The object's canonical location ID.
std::string locationIdOf(const ComponentHealthStatus& component);

}  // namespace tarnstat
