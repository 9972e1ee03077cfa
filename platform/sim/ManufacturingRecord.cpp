/*
 * Encodes a manufacturing record and puts it into segment SD of a container's SEEPROM image. The
 * registry's definition of ManR gives each field's place and width, so problem() and storeIn()
 * work from one layout. storeIn() changes an image in memory, and stage() wraps it in a locked
 * read, change and replace of the image file.
 */
#include "sim/ManufacturingRecord.h"

#include <algorithm>
#include <vector>

#include "sim/ChassisError.h"
#include "sim/Controller.h"
#include "sim/DurableFile.h"
#include "sim/FileLock.h"
#include "sim/FruTree.h"
#include "sim/RecordRegistry.h"
#include "sim/SeepromImage.h"

namespace sim {

namespace {

constexpr const char* kRecord = "ManR";
constexpr const char* kSegment = "SD";

struct TextField {
  const char* field;
  std::string ManufacturingRecord::*text;
};

// Both problem() and storeIn() go through this table, so a text field entered here is checked and
// stored alike. The names must be fields of ManR in the registry, since fieldOf() does not check
// its lookup.
constexpr TextField kTexts[] = {
    {"Fru_Description", &ManufacturingRecord::description},
    {"Manufacture_Loc", &ManufacturingRecord::location},
    {"Velmar_Part_No", &ManufacturingRecord::partNumber},
    {"Velmar_Serial_No", &ManufacturingRecord::serialNumber},
    {"Initial_HW_Dash_Level", &ManufacturingRecord::dashLevel},
    {"Initial_HW_Rev_Level", &ManufacturingRecord::revLevel},
    {"Fru_Shortname", &ManufacturingRecord::shortName},
};

const RecordDef& definition() { return *findRecord(kRecord); }

// Sets offset to the field's place in the stored record: for Vendor_Name 4 + 80 + 64 + 7 + 6 =
// 161.
const FieldDef& fieldOf(const char* name, unsigned& offset) {
  return *definition().field(name, offset);
}

// An integer as the library's callers hand it over: 8 bytes, big-endian.
void exchanged(int64_t value, unsigned char* out) {
  auto v = static_cast<uint64_t>(value);
  for (int i = FieldDef::kExchangedIntegerWidth - 1; i >= 0; --i, v >>= 8)
    out[i] = static_cast<unsigned char>(v & 0xFF);
}

void putInteger(std::string& payload, const char* name, int64_t value) {
  unsigned offset = 0;
  const FieldDef& field = fieldOf(name, offset);
  unsigned char wide[FieldDef::kExchangedIntegerWidth];
  exchanged(value, wide);
  // narrow() refuses a value the field's width cannot hold: the four unsigned bytes of Vendor_Name
  // take neither -1 nor 0x100000000.
  if (!field.narrow(wide, reinterpret_cast<unsigned char*>(&payload[offset])))
    throw ChassisError(std::string(name) + " cannot hold " + std::to_string(value));
}

}  // namespace

// Describes the first text that is too long, or returns an empty string if all fit. A text may
// fill its field, as no closing zero is needed.
std::string ManufacturingRecord::problem() const {
  for (const TextField& t : kTexts) {
    unsigned offset = 0;
    const size_t given = (this->*t.text).size();
    const unsigned width = fieldOf(t.field, offset).width;
    if (given > width)
      return std::string(t.field) + " holds at most " + std::to_string(width) + " bytes, not " +
             std::to_string(given);
  }
  return "";
}

void ManufacturingRecord::storeIn(SeepromImage& image) const {
  if (const std::string why = problem(); !why.empty()) throw ChassisError(why);
  // The field widths add up to 185 bytes. Starting from zeros pads each text shorter than its
  // field.
  std::string payload(definition().instanceSize(), '\0');
  for (const TextField& t : kTexts) {
    unsigned offset = 0;
    fieldOf(t.field, offset);
    const std::string& text = this->*t.text;
    // Replaces as many bytes as it inserts, so the fields behind keep their offsets.
    payload.replace(offset, text.size(), text);
  }
  // Time stamps go over sign-extended from 32 bits, as the system writes them.
  putInteger(payload, "UNIX_Timestamp32", static_cast<int32_t>(time));
  putInteger(payload, "Vendor_Name", vendor);

  Segment* sd = image.segment(kSegment);
  if (!sd) {
    if (kSegmentSize > image.capacity() - image.allocated())
      throw ChassisError("no room for a segment SD of " + std::to_string(kSegmentSize) + " bytes");
    Segment made;
    made.name = kSegment;
    made.descriptor = kSegmentDescriptor;
    made.size = kSegmentSize;
    // Seals the empty segment, so that the intact() check below accepts it.
    made.setRecords({});
    image.segments().push_back(std::move(made));
    // Taken after the push, which may move the segments.
    sd = &image.segments().back();
  }
  std::vector<StoredRecord> records;
  // Rewriting would put a valid checksum over damaged contents, so a damaged segment is refused.
  if (!sd->intact() || !sd->records(records))
    throw ChassisError("segment SD is damaged (remove it to start afresh)");
  StoredRecord man;
  man.name = kRecord;
  man.payload = std::move(payload);
  // An existing ManR is replaced where it stands, which keeps the order of the records and avoids
  // a second one.
  const auto there = std::find_if(records.begin(), records.end(),
                                  [](const StoredRecord& r) { return r.name == kRecord; });
  if (there != records.end())
    *there = std::move(man);
  else
    records.push_back(std::move(man));
  // By this count ManR takes 4 + 185 = 189 bytes.
  if (Segment::usedBy(records) > sd->size)
    throw ChassisError("segment SD has no room for ManR (" + std::to_string(sd->size) + " bytes)");
  sd->setRecords(records);
}

void ManufacturingRecord::stage(const std::string& containerPath) const {
  const std::string path = FruTree::imagePath(containerPath);
  // Held from before the read until the new file is in place, so that two callers cannot both
  // start from the same image and lose one change. If storeIn() throws, the file has not been
  // touched.
  FileLock lock(path + ".lock");
  SeepromImage image = readImage(containerPath);
  storeIn(image);
  replaceFileDurably(path, image.serialize());
}

}  // namespace sim
