#pragma once
// FRU property access: the records, fields and properties shared by platprop and
// libcontainerkit, and the result codes of the property functions.

#include <cstdint>
#include <string>

// Where one record lives.
struct fru_record {
  std::string name;     // record name, also the element name given to fru_add_element
  std::string segment;  // two-character segment name
  int32_t segmentSize;  // size of a segment created for this record
  int32_t instance;     // record instance of every field read and write
};

struct fru_field {
  std::string name;
  int32_t length;  // declared length in bytes
};

// One legal value of a property.
struct fru_value {
  std::string name;   // shown, listed in the usage text and accepted on the command line
  uint8_t code;       // byte stored for properties stored as one byte
  std::string alias;  // second accepted name; for text properties the text stored and logged
};

enum { FRUPROP_NOT_USED = 0, FRUPROP_DISPLAY = 1, FRUPROP_WRITE = 2 };

// (operation, property index, value index, display text out, container handle, quiet)
using fru_property_handler = int (*)(int operation, int propertyIndex, int valueIndex,
                                     std::string& output, unsigned long long& container,
                                     bool quiet);

struct fru_property {
  std::string name;
  int32_t position;         // byte offset in the "Properties" field
  int32_t count;            // number of values
  const fru_value* values;  // shared, not copied with the property
  int32_t componentFlag;    // 1: belongs to one component type only
  std::string warning;      // consequence named in the confirmation question
  fru_property_handler handler;
};

// Results besides 0 and the FRU library's own codes (1 to 22).
constexpr int FRUPROP_ERR_NO_TIME = 12510;
constexpr int FRUPROP_ERR_NO_SEGMENT = 12518;
constexpr int FRUPROP_ERR_NO_FIELD = 12519;
constexpr int FRUPROP_ERR_BAD_OP = 12521;
constexpr int FRUPROP_ERR_INVALID = 12522;
constexpr int FRUPROP_ERR_WRONG_COMPONENT = 12524;
constexpr int FRUPROP_ERR_NO_DATA = 12526;

// The records and fields of the centerplane's platform properties.
extern const fru_record fruPropsPrivate2Record;
extern const fru_record platformRecord;
extern const fru_field specPartNoField;
extern const fru_field propertiesField;
extern const fru_field platformNameField;
extern const fru_field timestampField;
