/*
 * Converts SEEPROM images between bytes and segments, and a segment's bytes to and from records.
 * An image is a header, a table of segment entries and then the segments' data in table order,
 * with numbers big-endian. parse() first unwraps a slot file if it is given one, then parsePlain()
 * checks the header and table and fills the segments. Checksums exist at three levels, for header
 * and table, segment and record, so damage in a segment or record is kept and reported there
 * instead of failing the whole image.
 */
#include "sim/SeepromImage.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sim/Crc32.h"
#include "sim/RecordRegistry.h"
#include "sim/SlotFile.h"

namespace sim {

namespace {

constexpr char kMagic[4] = {'T', 'K', 'S', 'I'};
constexpr uint16_t kFormat = 2;
// Accepted by parsePlain(), which narrows its records; appendTo() writes only kFormat.
constexpr uint16_t kWideIntegerFormat = 1;
// Magic 4, format 2, segment count 2, capacity 4, checksum 4.
constexpr size_t kHeaderSize = 16;
// Name 2, filler 2, then seven 4-byte numbers.
constexpr size_t kEntrySize = 32;
// The leading 1 is the length byte in front of the name, so what follows the name is kRecordHead -
// 1 = 10 bytes.
constexpr size_t kRecordHead = 1 + 2 + 4 + 4;  // after the name: count, length, checksum
constexpr uint32_t kTagSize = 4;

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}
void put16At(char* at, uint16_t v) {
  at[0] = static_cast<char>(v >> 8);
  at[1] = static_cast<char>(v);
}
void put32At(char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (24 - 8 * i));
}
// Callers must have checked that the bytes are there. The casts to uint8_t keep a byte of 0x80 or
// more from being sign-extended.
uint16_t get16(std::string_view in, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(in[at]) << 8) |
                               static_cast<uint8_t>(in[at + 1]));
}
uint32_t get32(std::string_view in, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(in[at + i]);
  return v;
}

// A segment of a format-1 image in the stored layout: each intact record the registry knows
// whose payload is whole instances of 8-byte integers, narrowed. Anything else stays byte for
// byte (a damaged segment or record stays damaged, a record whose value no longer fits reads
// as damaged) rather than be guessed at.
void narrowWideIntegers(Segment& segment) {
  std::vector<StoredRecord> records;
  if (!segment.intact() || !segment.records(records)) return;
  for (StoredRecord& r : records) {
    const RecordDef* def = findRecord(r.name);
    if (!r.intact || !def) continue;
    // One instance of Status_CurrentR, a time stamp and a status, is 8 + 8 = 16 bytes here and
    // becomes 4 + 1 = 5.
    const size_t whole = size_t{def->iterated() ? r.count : 1u} * def->exchangedInstanceSize();
    if ((!def->iterated() && r.count != 1) || r.payload.size() != whole) continue;
    // Source and target may be the same string, as the result is built apart and assigned only on
    // success. If a value does not fit, the payload keeps its wide layout.
    def->narrowInstances(r.payload, r.payload);
  }
  // The segment gets a new checksum over the narrowed bytes, while a damaged record is written
  // back with its old one.
  segment.setRecords(records);
}

}  // namespace

bool Segment::intact() const { return crc32(data.data(), data.size()) == checksum; }

// Returns false if the bytes do not divide into records; out then holds those read so far. A
// record with a wrong checksum does not stop the reading: it is listed with intact false. Empty
// data is a valid list of none.
bool Segment::records(std::vector<StoredRecord>& out) const {
  out.clear();
  size_t at = 0;
  while (at < data.size()) {
    const size_t nameLength = static_cast<uint8_t>(data[at]);
    // The head must be there in full before it is read: for the name "ManR" that is 1 + 4 + 10 =
    // 15 bytes.
    if (nameLength == 0 || data.size() - at < 1 + nameLength + kRecordHead - 1) return false;
    StoredRecord r;
    const size_t start = at;
    r.name = data.substr(at + 1, nameLength);
    at += 1 + nameLength;
    r.count = get16(data, at);
    const uint32_t length = get32(data, at + 2);
    const uint32_t checksum = get32(data, at + 6);
    // A record's checksum covers all its bytes but the checksum itself.
    const uint32_t head = crc32(data.data() + start, at + 6 - start);
    at += kRecordHead - 1;
    // Comparing with what is left, rather than adding length to at, cannot overflow.
    if (data.size() - at < length) return false;
    r.payload = data.substr(at, length);
    at += length;
    r.checksum = checksum;
    // Goes on from the head's checksum, so a changed name, count or length shows up as well as a
    // changed payload.
    r.intact = crc32(r.payload.data(), r.payload.size(), head) == checksum;
    out.push_back(std::move(r));
  }
  return true;
}

namespace {

// Stores the records' bytes in out, reusing its room. Given records it may change, each record's
// checksum and intact flag then say what Segment::records would read back.
template <class Records>
void storeRecords(Records& list, std::string& out) {
  size_t total = 0;
  for (const StoredRecord& r : list)
    total += 1 + r.name.size() + kRecordHead - 1 + r.payload.size();
  out.clear();
  out.reserve(total);
  for (auto& r : list) {
    const size_t start = out.size();
    // The length has a single byte, so a name must be 1 to 255 bytes long to read back.
    out += static_cast<char>(r.name.size());
    out += r.name;
    put16(out, r.count);
    put32(out, static_cast<uint32_t>(r.payload.size()));
    // A record's checksum covers its head, just written, and its payload.
    const uint32_t head = crc32(out.data() + start, out.size() - start);
    const uint32_t sealed = crc32(r.payload.data(), r.payload.size(), head);
    // A record marked as damaged keeps its old checksum, so rewriting the segment does not make it
    // look intact.
    const uint32_t stored = r.intact ? sealed : r.checksum;
    put32(out, stored);
    out += r.payload;
    if constexpr (!std::is_const_v<Records>) {
      r.checksum = stored;
      r.intact = sealed == stored;
    }
  }
}

}  // namespace

void Segment::setRecords(const std::vector<StoredRecord>& list) {
  storeRecords(list, data);
  // Covers the bytes as stored, damaged records included: the segment can be intact while a record
  // in it is not.
  checksum = crc32(data.data(), data.size());
}

void Segment::setRecords(std::vector<StoredRecord>& list) {
  storeRecords(list, data);
  checksum = crc32(data.data(), data.size());
}

// Makes intact() false while keeping the data's length. A second call on a segment with data flips
// the same bytes back, and the check at the end then spoils the checksum instead.
void Segment::damage() {
  if (data.empty()) {
    checksum = ~checksum;
    return;
  }
  for (size_t i = 0; i < data.size() && i < 8; ++i) data[i] = static_cast<char>(data[i] ^ 0xA5);
  if (intact()) checksum = ~checksum;  // the flips happened to keep the checksum
}

// Damages the first record of that name and nothing else. Returns false if there is none, or if
// the segment is already damaged.
bool Segment::damageRecord(const std::string& record) {
  std::vector<StoredRecord> list;
  if (!intact() || !records(list)) return false;
  size_t at = 0;
  for (const StoredRecord& r : list) {
    // Length byte, name and the 10 bytes after it: for "ManR" at 0 the payload starts at 15.
    const size_t payloadAt = at + r.name.size() + kRecordHead;
    if (r.name == record) {
      // The payload's first byte, or for an empty payload the record's own checksum.
      const size_t target = r.payload.empty() ? payloadAt - 1 : payloadAt;
      data[target] = static_cast<char>(data[target] ^ 0xFF);
      // Sealed anew so that only the record reads as damaged, not the segment.
      checksum = crc32(data.data(), data.size());
      return true;
    }
    at = payloadAt + r.payload.size();
  }
  return false;
}

// Counts 4 bytes and the payload per record, whatever the name's length. This is the measure to
// hold against a segment's size; data.size() is larger, as it includes the full heads.
uint32_t Segment::usedBy(const std::vector<StoredRecord>& list) {
  uint32_t used = 0;
  for (const StoredRecord& r : list) used += kTagSize + static_cast<uint32_t>(r.payload.size());
  return used;
}

bool SeepromImage::parse(std::string_view bytes, SeepromImage& image, std::string& why) {
  if (!SlotFile::isSlotFile(bytes)) return parsePlain(bytes, image, why);
  SlotFile::Layout layout;
  return SlotFile::read(bytes, layout, why) &&
         parsePlain(bytes.substr(layout.imageAt, layout.imageLength), image, why);
}

bool SeepromImage::parsePlain(std::string_view bytes, SeepromImage& image, std::string& why) {
  if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0) {
    why = "not a SEEPROM image";
    return false;
  }
  const uint16_t format = get16(bytes, 4);
  if (format != kFormat && format != kWideIntegerFormat) {
    why = "unknown image format " + std::to_string(format);
    return false;
  }
  const size_t count = get16(bytes, 6);
  const size_t tableEnd = kHeaderSize + count * kEntrySize;
  if (bytes.size() < tableEnd) {
    why = "segment table cut short";
    return false;
  }
  // Covers the first 12 bytes and the table, leaving out the checksum's own field at 12.
  if (crc32(bytes.data() + kHeaderSize, count * kEntrySize, crc32(bytes.data(), 12)) !=
      get32(bytes, 12)) {
    why = "header checksum mismatch";
    return false;
  }
  // Filled apart and moved to image at the end, so a failed parse leaves the caller's image as it
  // was.
  SeepromImage parsed(get32(bytes, 8));
  size_t dataAt = tableEnd;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = kHeaderSize + i * kEntrySize;
    // The name's two filler bytes are always zero: other bytes there would not be stored back.
    if (bytes[e + 2] != '\0' || bytes[e + 3] != '\0') {
      why = "segment table entry " + std::to_string(i) + " has a name longer than two characters";
      return false;
    }
    Segment s;
    s.name = bytes.substr(e, 2);
    s.version = get32(bytes, e + 4);
    s.descriptor = get32(bytes, e + 8);
    s.size = get32(bytes, e + 12);
    s.address = get32(bytes, e + 16);
    s.hwDescriptor = get32(bytes, e + 20);
    const uint32_t length = get32(bytes, e + 24);
    s.checksum = get32(bytes, e + 28);
    // dataAt has not passed the end at this point, so the subtraction cannot wrap.
    if (bytes.size() - dataAt < length) {
      why = "segment " + s.name + " cut short";
      return false;
    }
    // The segment's checksum is not tested here; a damaged segment is loaded as it is, and
    // intact() tells.
    s.data = bytes.substr(dataAt, length);
    dataAt += length;
    if (format == kWideIntegerFormat) narrowWideIntegers(s);
    parsed.segments_.push_back(std::move(s));
  }
  if (dataAt != bytes.size()) {
    why = "bytes after the last segment";
    return false;
  }
  image = std::move(parsed);
  return true;
}

std::string SeepromImage::serialize() const {
  std::string out;
  appendTo(out);
  return out;
}

// Adds the image behind whatever out already holds, such as the room for a slot's head.
void SeepromImage::appendTo(std::string& out) const {
  const size_t tableSize = segments_.size() * kEntrySize;
  size_t total = kHeaderSize + tableSize;
  for (const Segment& s : segments_) total += s.data.size();
  const size_t at = out.size();
  out.reserve(at + total);
  out.resize(at + kHeaderSize + tableSize);  // zeros: the names' filler and the checksum's room
  // Stays valid while the header and table are filled, because out does not grow again until the
  // last loop.
  char* const header = &out[at];
  std::memcpy(header, kMagic, 4);
  put16At(header + 4, kFormat);
  put16At(header + 6, static_cast<uint16_t>(segments_.size()));
  put32At(header + 8, capacity_);
  char* entry = header + kHeaderSize;
  for (const Segment& s : segments_) {
    // At most two bytes, so the filler stays zero as parsePlain() demands.
    std::memcpy(entry, s.name.data(), std::min<size_t>(s.name.size(), 2));
    char* field = entry + 4;
    // The order is the file layout: it must match the offsets 4 to 28 that parsePlain() reads.
    for (uint32_t v : {s.version, s.descriptor, s.size, s.address, s.hwDescriptor,
                       static_cast<uint32_t>(s.data.size()), s.checksum}) {
      put32At(field, v);
      field += 4;
    }
    entry += kEntrySize;
  }
  // Must come after the header and all entries are filled, since it covers them.
  put32At(header + 12, crc32(header + kHeaderSize, tableSize, crc32(header, 12)));
  for (const Segment& s : segments_) out += s.data;
}

// Adds up the sizes the segments reserve, not the bytes of data they hold.
uint32_t SeepromImage::allocated() const {
  uint32_t total = 0;
  for (const Segment& s : segments_) total += s.size;
  return total;
}

// Returns the first segment of that name, or null. The pointer is into segments_, so adding or
// removing segments may invalidate it.
Segment* SeepromImage::segment(const std::string& name) {
  for (Segment& s : segments_)
    if (s.name == name) return &s;
  return nullptr;
}

const Segment* SeepromImage::segment(const std::string& name) const {
  for (const Segment& s : segments_)
    if (s.name == name) return &s;
  return nullptr;
}

}  // namespace sim
