#pragma once
// A manufacturing record (ManR) as a board's maker leaves it in the board's SD segment, staged
// on a simulated chassis so that the system's readers find one.

#include <cstdint>
#include <string>

namespace sim {

class SeepromImage;

struct ManufacturingRecord {
  // A board's SD segment holds more than this record: room for it and a few more.
  static constexpr uint32_t kSegmentSize = 512;
  static constexpr uint32_t kSegmentDescriptor = 0x49FF;

  uint32_t time = 0;  // UNIX seconds, as the system reads them back: the low 32 bits
  uint32_t vendor = 0;
  std::string description, location, partNumber, serialNumber, dashLevel, revLevel, shortName;

  // Why the record cannot be stored (a text longer than its field), or empty.
  std::string problem() const;
  // Puts the record into the image's SD segment, made when missing, in place of one there.
  // Throws ChassisError when the record is not storable, SD is damaged or there is no room.
  void storeIn(SeepromImage& image) const;
  // The same on the stored image of a container, under the image's lock, stored durably;
  // nothing changes when it throws.
  void stage(const std::string& containerPath) const;
};

}  // namespace sim
