#pragma once
// The health vocabulary fleet tools use, over the component health status byte: OK, Warning
// (the component still serves, but something was found) or Critical (out of service).

namespace tarnstat {

enum class Health { OK, Warning, Critical };

Health healthOf(unsigned status);
// "OK", "Warning", "Critical": field values of the JSON documents, never translated.
const char* healthName(Health health);

}  // namespace tarnstat
