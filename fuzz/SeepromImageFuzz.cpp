// SEEPROM images as read from files: whatever the bytes, parsing and decoding end cleanly, an
// image that parses stores back to the very same bytes (or, stored in the older format, to
// bytes that store back to themselves), and storing records back never heals a damaged one.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/SeepromImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  sim::SeepromImage image;
  std::string why;
  if (!sim::SeepromImage::parse(bytes, image, why)) return 0;
  const std::string stored = image.serialize();
  if (bytes[5] == 1) {  // the older format: narrowed once, then stable
    sim::SeepromImage again;
    if (!sim::SeepromImage::parse(stored, again, why) || again.serialize() != stored) abort();
  } else if (stored != bytes) {
    abort();
  }
  for (sim::Segment& segment : image.segments()) {
    std::vector<sim::StoredRecord> records;
    if (!segment.intact() || !segment.records(records)) continue;
    sim::Segment copy = segment;
    copy.setRecords(records);
    if (copy.data != segment.data) abort();
    sim::Segment::usedBy(records);
  }
  return 0;
}
