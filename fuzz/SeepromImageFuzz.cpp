// SEEPROM images as read from files: whatever the bytes, parsing and decoding end cleanly,
// and an image that parses stores back to the very same bytes.

#include <algorithm>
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
  if (image.serialize() != bytes) abort();
  for (sim::Segment& segment : image.segments()) {
    std::vector<sim::StoredRecord> records;
    if (!segment.intact() || !segment.records(records)) continue;
    sim::Segment copy = segment;
    copy.setRecords(records);
    if (copy.data != segment.data &&
        std::all_of(records.begin(), records.end(), [](const auto& r) { return r.intact; }))
      abort();
    sim::Segment::usedBy(records);
  }
  return 0;
}
