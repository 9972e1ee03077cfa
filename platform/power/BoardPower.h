#pragma once
// The power state of one position of the simulated chassis, shared by the power controls.

#include <string>

namespace power::detail {

// 0 with the state in on; EIO (logged) when the chassis cannot be read.
int positionIsOn(const std::string& position, bool& on);

}  // namespace power::detail
