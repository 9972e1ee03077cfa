#pragma once
// The simulated system controller as a whole: making a fresh one under the root, and the rules
// that keep the SEEPROM images in step with the chassis when it changes. platsim and the tests
// call these; the stand-ins only read what they leave.

#include <functional>
#include <string>

#include "sim/Chassis.h"
#include "sim/SeepromImage.h"

namespace sim {

// Creates a system controller under the root: the chassis directory with this chassis and a
// blank SEEPROM image for every container, the groups file mapping platsvc to the caller's
// primary group, and the log and locale directories. One that exists is replaced only when
// replace is set; throws ChassisError.
void createController(const Chassis& chassis, bool replace);

// Changes the stored chassis under its lock. A container that leaves takes its SEEPROM image
// with it, and one that arrives starts blank. Throws ChassisError; if edit throws, nothing
// changes.
void changeChassis(const std::function<void(Chassis&)>& edit);

// Puts a new board of the type into an SB or IO slot (or, with "none", empties it): every
// container of the board that was there goes, with its image, even where the new board has a
// container of the same path. Nothing changes when that board type sits there already.
void changeBoard(const std::string& slot, const std::string& boardType);

// The stored image of a container path; a blank one when it was never written. Throws
// ChassisError when it cannot be read or is damaged.
SeepromImage readImage(const std::string& containerPath);

enum class Damage { done, noSegment, noRecord };

// Damages the stored image of a container path under its lock, so that readers find it corrupt:
// the whole segment, or with a record name only that record of an intact segment. Throws
// ChassisError when the image cannot be read or stored.
Damage damageImage(const std::string& containerPath, const std::string& segment,
                   const std::string& record);

}  // namespace sim
