#pragma once
// The enumerations of the health status interface as this command names them: status,
// initiator and major event code by the library's texts, their enumerators or numbers, and a
// short name for each component type (the "type" of the JSON documents and the metrics).

#include "NameTable.h"
#include "tarn/ComponentHealthStatus.h"

namespace tarnstat {

extern const NameTable kStatusNames;
extern const NameTable kInitiatorNames;
extern const NameTable kEventNames;

// "processor", "fan_tray", ...; "unknown" for a code that names no type.
const char* componentTypeName(ChsComponentType_t type);

}  // namespace tarnstat
