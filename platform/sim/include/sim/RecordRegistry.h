#pragma once
// The record registry: every record the system keeps in a FRU SEEPROM, with its fields, their
// widths and kinds, and, for an iterated record, how many instances it keeps. Integers are
// exchanged and stored as 8-byte big-endian values; texts and byte maps as their full width.

#include <cstddef>
#include <string>

namespace sim {

enum class FieldKind { integer, text, bytes };

struct FieldDef {
  const char* name;
  unsigned width;  // bytes
  FieldKind kind;
};

struct RecordDef {
  const char* name;
  unsigned maxInstances;  // 0: a plain record; otherwise iterated, keeping at most this many
  const FieldDef* fields;
  size_t fieldCount;

  bool iterated() const { return maxInstances != 0; }
  // Bytes of one instance (of the record itself when plain).
  unsigned instanceSize() const;
  // The field and its offset within an instance; null when the record has no such field.
  const FieldDef* field(const std::string& name, unsigned& offset) const;
};

// The record of that name; null when the registry does not define it.
const RecordDef* findRecord(const std::string& name);

}  // namespace sim
