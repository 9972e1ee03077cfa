#pragma once
// FRU property access: the records, fields and properties shared by platprop and
// libcontainerkit, and the result codes of the property functions.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tarn/TARNComponent.h"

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

// FRU tree initialisation and field access. Every function but closePLIX takes the container
// handle first and a quiet flag last; the flag silences none of their messages. Results: 0, a
// FRU library code (1 to 22) passed on unchanged, or one of the FRUPROP_ERR_* codes. Failures
// are logged and written to standard error.

// Opens the data source "plix" and walks from the tree root down one level per name; on
// success the handle names the container at the end of the walk and the source stays open.
int initFru(unsigned long long& handle, const char* const* names, int count, bool quiet);
// Closes the data source opened by a successful initFru.
void closePLIX();
// 0 when the record's segment exists; FRUPROP_ERR_NO_SEGMENT when it did not, also after
// creating it (create true).
int checkSegment(unsigned long long& handle, const fru_record& record, bool create, bool quiet);
// Byte form: buffer holds field.length bytes; what the library returns is copied into it and
// the rest of it is zeroed.
int readField(unsigned long long& handle, const fru_record& record, const fru_field& field,
              unsigned char* buffer, bool quiet);
// String form: the text up to the first NUL.
int readField(unsigned long long& handle, const fru_record& record, const fru_field& field,
              std::string& text, bool quiet);
// Byte form: sends field.length bytes of buffer.
int writeField(unsigned long long& handle, const fru_record& record, const fru_field& field,
               const unsigned char* buffer, bool quiet);
// String form: sends the text and a NUL, cut to field.length bytes and padded with zeros.
int writeField(unsigned long long& handle, const fru_record& record, const fru_field& field,
               const std::string& text, bool quiet);
int addRecord(unsigned long long& handle, const fru_record& record, bool quiet);
// Stamps the record's "UNIX_Timestamp32" with the time now.
int writeTimestamp(unsigned long long& handle, const fru_record& record, bool quiet);
// The time now as a record's stamp holds it; FRUPROP_ERR_NO_TIME (told) when it is not known.
int timestampNow(const fru_record& record, std::string& value);

// Whole changes of the centerplane's records. The library writes one field per call; a
// property write of several fields is one change of the centerplane container: a writer cut
// short at any instant leaves it for the next holder of the container's section to finish.

// Runs work while this thread holds the section of the centerplane's container (nested in one
// it holds already), first finishing a change of it that a writer cut short. container is the
// handle initFru found it at, its opening still open: the changes and checks made by work use
// that container without finding it again. When the section cannot be taken, the lock file's
// error number, and work runs only if it may run unguarded.
int inCenterplaneSection(unsigned long long& container, bool unguardedToo,
                         const std::function<int()>& work);
// The fields of the record (values: each field.length bytes, a text padded with zeros) written
// as one change, the record added when absent. 0, or the code of what failed, logged and told
// as by writeField.
int writeRecordWhole(const fru_record& record, const std::vector<const fru_field*>& fields,
                     const std::vector<std::string>& values, bool quiet);
// Whether the record belongs to a change of the centerplane that was cut short and could not be
// finished: what it holds then is half made.
bool recordHalfMade(const fru_record& record);

// Property validation, upgrade rules and the action log.

// 0 and the index of the first row whose name equals name without regard to case; 1 if none
// (index untouched).
int checkProperty(const std::string& name, int& index, const fru_property* table, int rows);
// 0 and the index of the first value whose name matches without regard to case, else of the
// first whose alias does; 1 if none.
int checkValue(const fru_property& property, const std::string& value, int& index);
// 0, or FRUPROP_ERR_WRONG_COMPONENT for a component-only property on another component type.
int isPropertyValid(const fru_property& property, tarn::TARNComponentType_t type,
                    tarn::TARNComponentLocation_t location);
// 0 when the stored platform type may change to newType, FRUPROP_ERR_INVALID when not. When
// current is not a known type, the platform's reported type replaces it and decides.
int isPlatformUpgradeAllowed(std::string& current, std::string newType);
// For the "no value" codes writes a line saying so (unless quiet) and returns 0; else -1.
int displayError(std::string name, int code, bool quiet);
// Appends the text and the time to the action log. The log must be a plain file with one link;
// a failure is logged and told on standard error with the log's path and its cause. 0, or the
// error number.
int logAction(const std::string& text);
