#pragma once
// The stored image of one FRU SEEPROM: a fixed capacity and its segments, each with its
// definition, its records and a checksum over its stored bytes; every record carries a
// checksum of its own. A segment whose bytes no longer match its checksum is "corrupt" and
// keeps its damaged bytes until it is removed, so that damage is never silently repaired.
//
// Stored layout (integers big-endian):
//   header   "TKSI", u16 format 2, u16 segment count, u32 capacity, u32 CRC-32 of the header's
//            first 12 bytes and the segment table
//   table    per segment: name[4] (two characters, NUL, filler), u32 version, descriptor,
//            size, address, hardware descriptor, length of its stored bytes, CRC-32 of them
//   data     the segments' stored bytes, in table order
// A segment's stored bytes are its records, each: u8 name length, name, u16 instance count,
// u32 payload length, u32 CRC-32 of the record's other bytes, payload. A payload holds each
// field at the width the record registry gives it. Format 1 held every integer field in 8
// bytes; such an image is read as format 2, its intact records narrowed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A record as stored in a segment: one instance for a plain record, any number for an
// iterated one, the instances' bytes one after the other.
struct StoredRecord {
  std::string name;
  uint16_t count = 1;
  std::string payload;
  bool intact = true;     // its checksum matched when read
  uint32_t checksum = 0;  // as stored; kept when the record is stored back damaged
};

struct Segment {
  std::string name;  // two characters
  uint32_t version = 1;
  uint32_t descriptor = 0;
  uint32_t size = 0;  // capacity for records, in bytes
  uint32_t address = 0;
  uint32_t hwDescriptor = 0;
  std::string data;       // the stored bytes
  uint32_t checksum = 0;  // as stored

  bool intact() const;
  // The records; false when the stored bytes do not decode (damaged record data).
  bool records(std::vector<StoredRecord>& out) const;
  // Replaces the stored bytes with these records and seals them with a new checksum. A record
  // that was damaged keeps its stored checksum, so that it stays damaged.
  void setRecords(const std::vector<StoredRecord>& records);
  // The same, and each record's checksum and intact flag then say what records() would read
  // back, so that a writer keeps them decoded without decoding the bytes again.
  void setRecords(std::vector<StoredRecord>& records);
  // Damage as a failing device does it: the stored bytes change, the checksum does not.
  void damage();
  // Damages one record's bytes but reseals the segment, as a torn record write would leave
  // it; false when the segment holds no such record.
  bool damageRecord(const std::string& record);
  // Bytes the records take of the segment's size: a 4-byte tag and the payload each.
  static uint32_t usedBy(const std::vector<StoredRecord>& records);
};

class SeepromImage {
 public:
  static constexpr uint32_t kDefaultCapacity = 8192;

  explicit SeepromImage(uint32_t capacity = kDefaultCapacity) : capacity_(capacity) {}

  // False, with the reason, when the bytes are not a whole image with an intact header. The
  // bytes of a slot file (SlotFile.h) give its newest whole image.
  static bool parse(std::string_view bytes, SeepromImage& image, std::string& why);
  std::string serialize() const;
  // The same appended to out.
  void appendTo(std::string& out) const;

  uint32_t capacity() const { return capacity_; }
  // Bytes given to segments so far.
  uint32_t allocated() const;
  std::vector<Segment>& segments() { return segments_; }
  const std::vector<Segment>& segments() const { return segments_; }
  Segment* segment(const std::string& name);
  const Segment* segment(const std::string& name) const;

 private:
  static bool parsePlain(std::string_view bytes, SeepromImage& image, std::string& why);

  uint32_t capacity_;
  std::vector<Segment> segments_;
};

}  // namespace sim
