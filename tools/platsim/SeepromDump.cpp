/*
 * Turns a stored SEEPROM image into indented text, from segments through records down to single
 * fields. dumpImage walks the image and checks each level before it decodes the next, so damage in
 * one segment or record is reported in place and the walk goes on with its neighbour. dumpFields
 * then cuts a record's payload by the field widths of its registry definition and formats each
 * piece by kind. Bytes taken from the image as text are escaped on the way out.
 */
#include "SeepromDump.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "sim/FieldMeaning.h"
#include "sim/RecordRegistry.h"
#include "sim/SeepromImage.h"

namespace platsim {

namespace {

std::string hex(const std::string& bytes, const char* between = " ") {
  std::string out;
  char cell[8];
  for (size_t i = 0; i < bytes.size(); ++i) {
    snprintf(cell, sizeof cell, "%s%02x", i ? between : "", static_cast<unsigned char>(bytes[i]));
    out += cell;
  }
  return out;
}

// The bytes as they may go to a terminal: anything unprintable escaped.
std::string printable(const std::string& bytes) {
  std::string out;
  char cell[8];
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    // Quote and backslash are escaped too, so that the quoted form made by text() stays
    // unambiguous.
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') {
      snprintf(cell, sizeof cell, "\\x%02x", u);
      out += cell;
    } else {
      out += c;
    }
  }
  return out;
}

// Text up to its first NUL, quoted.
std::string text(const std::string& bytes) {
  // Without a NUL, find gives npos and substr takes the whole field, so a completely filled field
  // is shown in full.
  return "\"" + printable(bytes.substr(0, bytes.find('\0'))) + "\"";
}

// The value as the library hands it over, in decimal, and the stored bytes in hex.
std::string integer(const sim::FieldDef& field, const std::string& bytes) {
  unsigned char wide[sim::FieldDef::kExchangedIntegerWidth];
  field.widen(reinterpret_cast<const unsigned char*>(bytes.data()), wide);
  uint64_t v = 0;
  // The first byte is the most significant: zeros followed by 01 02 give 258. The hex part is made
  // from the stored bytes instead and so keeps the field's own width.
  for (unsigned char c : wide) v = (v << 8) | c;
  char cell[64];
  if (field.kind == sim::FieldKind::signedInteger)
    snprintf(cell, sizeof cell, "%" PRId64, static_cast<int64_t>(v));
  else
    snprintf(cell, sizeof cell, "%" PRIu64, v);
  return std::string(cell) + " (0x" + hex(bytes, "") + ")";
}

// Formats one instance, starting at offset from. The caller must have checked that the payload
// holds whole instances, because substr throws once the offset lies beyond the end.
void dumpFields(const sim::RecordDef& def, const std::string& payload, size_t from,
                const std::string& indent, std::string& out) {
  size_t at = from;
  for (size_t i = 0; i < def.fieldCount; ++i) {
    const sim::FieldDef& field = def.fields[i];
    const std::string bytes = payload.substr(at, field.width);
    at += field.width;
    out += indent + field.name + " = ";
    const std::string meaning = sim::fieldMeaning(field, bytes);
    switch (field.kind) {
      case sim::FieldKind::unsignedInteger:
      case sim::FieldKind::signedInteger:
        out += integer(field, bytes) + (meaning.empty() ? "" : " " + meaning);
        break;
      case sim::FieldKind::text:
        out += text(bytes);
        break;
      case sim::FieldKind::bytes:
        out += hex(bytes) + (meaning.empty() ? "" : "\n" + indent + "  " + meaning);
        break;
    }
    out += "\n";
  }
}

}  // namespace

std::string dumpImage(const sim::SeepromImage& image) {
  std::string out = "capacity " + std::to_string(image.capacity()) + " bytes, " +
                    std::to_string(image.segments().size()) + " segments\n";
  for (const sim::Segment& segment : image.segments()) {
    // Names come from the image as stored, which may be damaged: escaped like the texts.
    char head[160];
    snprintf(head, sizeof head, ": size %u, descriptor 0x%08x, version %u\n", segment.size,
             segment.descriptor, segment.version);
    out += "segment " + printable(segment.name) + head;
    std::vector<sim::StoredRecord> records;
    // The checksum is tested before decoding, so records are never read out of a segment known to
    // be damaged.
    if (!segment.intact()) {
      out += "  corrupt: the stored bytes do not match their checksum\n";
      continue;
    }
    if (!segment.records(records)) {
      out += "  corrupt: the records do not decode\n";
      continue;
    }
    out += "  used " + std::to_string(sim::Segment::usedBy(records)) + " bytes\n";
    for (const sim::StoredRecord& r : records) {
      const sim::RecordDef* def = sim::findRecord(r.name);
      out += "  record " + printable(r.name);
      if (def && def->iterated()) out += ", " + std::to_string(r.count) + " instances";
      out += "\n";
      if (!r.intact) {
        out += "    corrupt: the record's bytes do not match its checksum\n";
        continue;
      }
      // Fields are cut only when the payload is exactly count instances long. A record with no
      // definition, or of another length, is shown as raw hex.
      if (!def || r.payload.size() != def->instanceSize() * r.count) {
        out += "    not in the registry: " + hex(r.payload) + "\n";
        continue;
      }
      for (unsigned i = 0; i < r.count; ++i) {
        if (def->iterated()) out += "    [" + std::to_string(i) + "]\n";
        // Instances lie back to back: with an instance size of 10, instance 2 starts at offset 20.
        dumpFields(*def, r.payload, i * def->instanceSize(), def->iterated() ? "      " : "    ",
                   out);
      }
    }
  }
  return out;
}

}  // namespace platsim
