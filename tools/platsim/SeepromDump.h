#pragma once
// The readable form of a SEEPROM image: segments with size and descriptor, records, fields
// decoded by the record registry with what they mean to the system.

#include <string>

namespace sim {
class SeepromImage;
}

namespace platsim {

std::string dumpImage(const sim::SeepromImage& image);

}  // namespace platsim
