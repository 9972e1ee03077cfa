#pragma once
// What a stored field means to the system, for a person reading a SEEPROM: time stamps as the
// UTC time they name, a history entry's event code split into its parts, a proxy status map
// as the status of each sub-component it holds.

#include <string>

#include "sim/RecordRegistry.h"

namespace sim {

// The meaning of a field's stored bytes (exactly field.width of them), or empty when its value
// says all there is.
std::string fieldMeaning(const FieldDef& field, const std::string& stored);

}  // namespace sim
