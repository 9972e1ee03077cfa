#pragma once
// The record registry: every record the system keeps in a FRU SEEPROM, with its fields, their
// stored widths and kinds, and, for an iterated record, how many instances it keeps. The
// library exchanges every integer as an 8-byte big-endian value and stores it at its field's
// width; texts and byte maps are exchanged and stored at their full width.

#include <cstddef>
#include <string>

namespace sim {

enum class FieldKind { unsignedInteger, signedInteger, text, bytes };

struct FieldDef {
  static constexpr unsigned kExchangedIntegerWidth = 8;

  const char* name;
  unsigned width;  // bytes stored
  FieldKind kind;

  bool integer() const {
    return kind == FieldKind::unsignedInteger || kind == FieldKind::signedInteger;
  }
  unsigned exchangedWidth() const { return integer() ? kExchangedIntegerWidth : width; }
  // The stored bytes of an exchanged integer; false when its value does not fit the field.
  bool narrow(const unsigned char* exchanged, unsigned char* stored) const;
  // The exchanged form of a stored integer: zero- or sign-extended to 8 bytes.
  void widen(const unsigned char* stored, unsigned char* exchanged) const;
};

struct RecordDef {
  const char* name;
  unsigned maxInstances;  // 0: a plain record; otherwise iterated, keeping at most this many
  const FieldDef* fields;
  size_t fieldCount;

  bool iterated() const { return maxInstances != 0; }
  // Bytes of one stored instance (of the record itself when plain).
  unsigned instanceSize() const;
  // Bytes of one instance with every integer at its exchanged width, as images stored them
  // before integers were narrowed.
  unsigned exchangedInstanceSize() const;
  // Instances laid out at the exchanged widths, narrowed to the stored layout; false when
  // their size is not whole instances or a value does not fit its field.
  bool narrowInstances(const std::string& exchanged, std::string& stored) const;
  // The field and its offset within a stored instance; null when the record has no such field.
  const FieldDef* field(const std::string& name, unsigned& offset) const;
};

// The record of that name; null when the registry does not define it.
const RecordDef* findRecord(const std::string& name);

}  // namespace sim
