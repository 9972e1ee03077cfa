/*
 * Reads and writes fields of FRU container records through libkeel, and checks property names,
 * property values and platform types for callers. initFru opens the PLIX data source and yields
 * the container handle that the segment, record and field functions take; after its success the
 * caller ends with closePLIX. Single fields pass through readRaw and updateRaw, while
 * writeRecordWhole hands a complete record to a ContainerChange. inCenterplaneSection leaves its
 * node in a thread-local pointer, so that writeRecordWhole and recordHalfMade, called from its
 * work, need not find the centerplane again. Status functions return 0 for success and otherwise a
 * library code, a FRUPROP_ERR code or, for the log, an errno value.
 */
#include "tarn/genFRUIDCommon.h"

#include <errno.h>
#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/PlatformProxy.h"
#include "keel/libkeel.h"
#include "tarn/Clock.h"
#include "tarn/ContainerChange.h"
#include "tarn/ContainerJournal.h"
#include "tarn/DurableFile.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/FRUDataSourceGuard.h"
#include "tarn/FRURetry.h"
#include "tarn/Root.h"
#include "tarn/UniqueFd.h"

const fru_record fruPropsPrivate2Record{"FRU_Props_Private2R", "FL", 71, 0};
const fru_record platformRecord{"PlatformR", "FD", 2949, 0};
const fru_field specPartNoField{"SpecPartNo", 11};
const fru_field propertiesField{"Properties", 48};
const fru_field platformNameField{"Platform_Name", 20};
// The stored value is eight bytes wide, whatever the 32 in the name suggests: writeTimestamp takes
// only the name from here and the bytes from timestampNow.
const fru_field timestampField{"UNIX_Timestamp32", 8};

namespace {

// Terminal texts of this library come from the caller's current text domain.
__attribute__((format_arg(1))) const char* text(const char* msgid) { return gettext(msgid); }

// A failure is logged at level 4 and then told on standard error, each with its own text.
#define LOG_AND_PRINT(logFormat, errFormat, ...)   \
  do {                                             \
    TARN_LOG(4, logFormat, __VA_ARGS__);           \
    fprintf(stderr, text(errFormat), __VA_ARGS__); \
  } while (0)

constexpr uint32_t kSegmentVersion = 1;
// Segment descriptor bits 14-12 = 4, 8-6 = 6, 5-3 = 6, 2-0 = 6.
constexpr uint32_t kSegmentDescriptor = 0x41B6;
constexpr size_t kTimestampLength = 8;

// Callers test this before handing a segment name to the library. checkSegment relies on it when
// it copies exactly two characters into a new definition.
bool validSegmentName(const fru_record& record) { return record.segment.size() == 2; }

// The library takes segment names as writable C strings; each call gets its own copy.
struct SegmentName {
  // std::string::copy writes no terminator. The zeroed array and the limit of three characters
  // keep the last byte NUL.
  char name[4] = {};
  explicit SegmentName(const std::string& segment) { segment.copy(name, sizeof name - 1); }
};

// Builds the path the library expects, for example "/PlatformR/Platform_Name" for
// platformNameField in platformRecord.
std::string fieldPath(const fru_record& record, const std::string& field) {
  return "/" + record.name + "/" + field;
}

// One read of a field under the retry rule. 0 with the bytes, FRUPROP_ERR_NO_FIELD,
// FRUPROP_ERR_NO_DATA, or the library's code.
int readRaw(fru_nodehdl_t container, const fru_record& record, const std::string& path,
            const fru_field& field, std::string& bytes) {
  // Declared outside the lambda but set on each run of it, so after a retry it describes the last
  // attempt and not an earlier one.
  bool gotData = false;
  int result = tarn::retryFruCall([&] {
    SegmentName segment(record.segment);
    char* segmentName = segment.name;
    void* data = nullptr;
    // Goes in as the declared length and comes back as the number of bytes delivered. A negative
    // declared length becomes 0 here; cast directly, it would turn into a huge size_t.
    size_t length = static_cast<size_t>(std::max(field.length, 0));
    int r = fru_read_field(container, &segmentName, static_cast<unsigned>(record.instance),
                           path.c_str(), &data, &length, nullptr);
    gotData = r == FRU_SUCCESS && data != nullptr;
    if (gotData) bytes.assign(static_cast<const char*>(data), length);
    // The library allocates the data and this function owns it, so it is released on every
    // attempt, after the copy above. On a failed attempt the pointer may still be null, which free
    // accepts.
    free(data);
    return r;
  });
  if (result == FRU_DATA_NOT_FOUND) return FRUPROP_ERR_NO_FIELD;
  // Success with a null pointer means the field exists but holds nothing. Without this case the
  // caller would take the untouched string for a value that was read.
  if (result == FRU_SUCCESS && !gotData) return FRUPROP_ERR_NO_DATA;
  return result;
}

// The bytes are taken by value, so the library gets a writable buffer that is not the caller's,
// and a repeated attempt sends the same buffer again.
int updateRaw(fru_nodehdl_t container, const fru_record& record, const std::string& path,
              std::vector<unsigned char> data) {
  return tarn::retryFruCall([&] {
    SegmentName segment(record.segment);
    return static_cast<int>(fru_update_field(container, segment.name,
                                             static_cast<unsigned>(record.instance), path.c_str(),
                                             data.data(), data.size()));
  });
}

// The two log texts differ only by a space before the comma, so merging them would change what one
// of the readField forms logs. The text on standard error is the same for both.
void reportReadFailure(const std::string& path, int result, bool byteForm) {
  if (byteForm)
    TARN_LOG(4, "libkeel error while determining if record exists , error %d.", result);
  else
    TARN_LOG(4, "libkeel error while determining if record exists, error %d.", result);
  fprintf(stderr, text("\nlibkeel Error: unable to determine if record %s exists, error %d"),
          path.c_str(), result);
}

}  // namespace

// Follows names down from the root: names[0] is looked for among the root's children, names[1]
// among the children of that node, and so on. With a count of 0 the root itself is the candidate.
// The handle is set only when the node reached is a container, so on failure it keeps its old
// value and the caller has nothing to close.
int initFru(unsigned long long& handle, const char* const* names, int count, bool) {
  int result = tarn::retryFruCall([] { return fru_open_data_source("plix", 0); });
  if (result != 0) {
    LOG_AND_PRINT("libkeel Error: Opening PLIX failed with error %d.",
                  "\nlibkeel Error: Opening PLIX failed with error %d.\n", result);
    return result;
  }
  // From here the guard owns the open data source, so the error returns below need no close of
  // their own.
  tarn::FRUDataSourceGuard opening = tarn::FRUDataSourceGuard::adopt();
  fru_nodehdl_t current = 0;
  result = tarn::retryFruCall([&] { return fru_get_root(&current); });
  if (result != 0) {
    LOG_AND_PRINT("libkeel Error: Getting PLIX FRU tree root node failed with error %d.",
                  "\nlibkeel Error: Getting PLIX FRU tree root node failed with error %d.\n",
                  result);
    return result;
  }
  for (int level = 0; level < count; ++level) {
    const char* parent = level == 0 ? "root" : names[level - 1];
    fru_nodehdl_t node = 0;
    // Gives only the first child; the others are reached as its peers in the loop below.
    result = tarn::retryFruCall([&] { return fru_get_child(current, &node); });
    if (result != 0) {
      LOG_AND_PRINT("libkeel Error: Could not get child node of %s; failed with error %d.",
                    "\nlibkeel Error: Could not get child node of %s; failed with error %d.\n",
                    parent, result);
      return result;
    }
    char* name = nullptr;
    result = tarn::retryFruCall([&] { return fru_get_name_from_hdl(node, &name); });
    if (result != 0) {
      LOG_AND_PRINT(
          "libkeel Error: Could not get the name of the current node; failed with error %d.",
          "\nlibkeel Error: Could not get the name of the current node; failed with error %d.\n",
          result);
      return result;
    }
    // A node without a name counts as a mismatch. The loop ends with a match or when fru_get_peer
    // fails, so a missing name is reported as a sibling error carrying the library's code.
    while (name == nullptr || strcmp(name, names[level]) != 0) {
      free(name);
      name = nullptr;
      // The same variable is the starting node and the result, so each pass moves one sibling
      // further.
      result = tarn::retryFruCall([&] { return fru_get_peer(node, &node); });
      if (result != 0) {
        LOG_AND_PRINT("libkeel Error: Could not get sibling node, error %d.",
                      "\nlibkeel Error: Could not get sibling node, error %d.\n", result);
        return result;
      }
      result = tarn::retryFruCall([&] { return fru_get_name_from_hdl(node, &name); });
      if (result != 0) {
        LOG_AND_PRINT(
            "libkeel Error: Could not get the name of the current node; failed with error %d.",
            "\nlibkeel Error: Could not get the name of the current node, error %d.", result);
        return result;
      }
    }
    free(name);
    // The matched node becomes the parent whose children the next level searches.
    current = node;
  }
  // Preset so that the message below prints a defined type even when the query fails.
  fru_node_t type = FRU_NODE_UNKNOWN;
  result = tarn::retryFruCall([&] { return fru_get_node_type(current, &type); });
  if (result == 0 && type == FRU_NODE_CONTAINER) {
    handle = current;
    opening.release();  // the caller closes it
    return 0;
  }
  LOG_AND_PRINT("libkeel Error: Could not get correct node type, type %d, error %d.",
                "\nlibkeel Error: Could not get correct node type, type %d, error %d.\n",
                static_cast<int>(type), result);
  // The query can succeed and still show a node of another type. Returning result alone would then
  // give 0, which the caller would read as a valid handle.
  return result != 0 ? result : FRU_NOT_CONTAINER;
}

// Counterpart of a successful initFru. A failure is only logged and printed, as there is no return
// value to carry it.
void closePLIX() {
  int result = tarn::retryFruCall([] { return fru_close_data_source(); });
  if (result != 0)
    LOG_AND_PRINT("libkeel Error: Closing PLIX failed with error %d.\n",
                  "\nlibkeel Error: Closing PLIX failed with error %d.\n", result);
}

// Returns 0 only if the segment was there before the call. With create set, a segment made just
// now still gives FRUPROP_ERR_NO_SEGMENT, which tells the caller that it is new and has no records
// yet. Callers must therefore not treat that code as a failure to create; such a failure returns
// the library's code.
int checkSegment(unsigned long long& handle, const fru_record& record, bool create, bool) {
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  const fru_nodehdl_t container = handle;
  int result = tarn::retryFruCall([&] {
    fru_segdef_t definition{};
    return fru_get_segment_def(container, record.segment.c_str(), &definition);
  });
  if (result == FRU_SUCCESS) return 0;
  // Only FRU_INVALID_SEGMENT means that the segment is absent. Any other code leaves the question
  // open, so nothing is created on the strength of it.
  if (result != FRU_INVALID_SEGMENT) {
    TARN_LOG(4, "libkeel error while determining if segment exists, error %d", result);
    fprintf(stderr, text("\nlibkeel error while determining if segment %s exists, error %d.\n"),
            record.segment.c_str(), result);
    return result;
  }
  if (!create) return FRUPROP_ERR_NO_SEGMENT;
  result = tarn::retryFruCall([&] {
    fru_segdef_t definition{};
    definition.version = kSegmentVersion;
    // Copies both characters without a terminator; the rest of the name stays as the value
    // initialisation above left it.
    record.segment.copy(definition.name, 2);
    definition.desc = kSegmentDescriptor;
    definition.size = static_cast<uint32_t>(record.segmentSize);
    definition.address = 0;
    definition.hw_desc = 0;
    return fru_create_segment(container, &definition);
  });
  // A writer that does not share the container's section may have made it meanwhile.
  if (result == FRU_DUPLICATE_SEGMENT) return FRUPROP_ERR_NO_SEGMENT;
  if (result != 0) {
    LOG_AND_PRINT("libkeel Error: unable tocreate segment %s, error %d.",
                  "\nlibkeel Error: unable to create segment %s, error %d.\n",
                  record.segment.c_str(), result);
    return result;
  }
  return FRUPROP_ERR_NO_SEGMENT;
}

// The caller's buffer must have room for field.length bytes, because all of them are written on
// success. On any other result the buffer is left untouched.
int readField(unsigned long long& handle, const fru_record& record, const fru_field& field,
              unsigned char* buffer, bool) {
  const std::string path = fieldPath(record, field.name);
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  std::string bytes;
  int result = readRaw(handle, record, path, field, bytes);
  if (result == 0) {
    // The buffer holds the declared length; a longer answer is cut, a shorter one zero-filled.
    const size_t capacity = static_cast<size_t>(std::max(field.length, 0));
    // For the 20-byte platformNameField, an answer of 12 bytes gives n = 12 and 8 zeros after it;
    // an answer of 25 bytes gives n = 20 and no zeros, so the buffer then has no terminator.
    const size_t n = std::min(bytes.size(), capacity);
    memcpy(buffer, bytes.data(), n);
    memset(buffer + n, 0, capacity - n);
  } else if (result != FRUPROP_ERR_NO_FIELD && result != FRUPROP_ERR_NO_DATA) {
    // A missing field or missing data is an ordinary outcome and stays silent here; displayError
    // has the text for it.
    reportReadFailure(path, result, true);
  }
  return result;
}

int readField(unsigned long long& handle, const fru_record& record, const fru_field& field,
              std::string& value, bool) {
  const std::string path = fieldPath(record, field.name);
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  std::string bytes;
  int result = readRaw(handle, record, path, field, bytes);
  if (result == 0) {
    // A value that fills its field without a NUL is still read correctly, since c_str() supplies
    // the terminator after the last byte. The target string changes only on success.
    value.assign(bytes.c_str());  // up to the first NUL
  } else if (result != FRUPROP_ERR_NO_FIELD && result != FRUPROP_ERR_NO_DATA) {
    reportReadFailure(path, result, false);
  }
  return result;
}

// Reads field.length bytes from the buffer whatever they contain, so the buffer must be at least
// that long; a NUL does not end the value.
int writeField(unsigned long long& handle, const fru_record& record, const fru_field& field,
               const unsigned char* buffer, bool) {
  const std::string path = fieldPath(record, field.name);
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  std::vector<unsigned char> data(buffer, buffer + std::max(field.length, 0));
  int result = updateRaw(handle, record, path, std::move(data));
  if (result != 0)
    LOG_AND_PRINT("libkeel Error: unable to write field %s, error %d.",
                  "\nlibkeel Error: unable to write field %s, error %d\n", path.c_str(), result);
  return result;
}

int writeField(unsigned long long& handle, const fru_record& record, const fru_field& field,
               const std::string& value, bool) {
  const std::string path = fieldPath(record, field.name);
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  std::vector<unsigned char> data(static_cast<size_t>(std::max(field.length, 0)), 0);
  // The vector starts out as zeros, so a short value is padded and a long one cut. For the 11-byte
  // specPartNoField, "AB" becomes two characters and nine zeros, while 13 characters lose their
  // last two and are stored without a NUL.
  std::copy_n(value.begin(), std::min(value.size(), data.size()), data.begin());
  int result = updateRaw(handle, record, path, std::move(data));
  if (result != 0)
    LOG_AND_PRINT("libkeel Error: unable to write field %s, error %d",
                  "\nlibkeel Error: unable to write field %s, error %d\n", path.c_str(), result);
  return result;
}

// Adds the record as an element of its segment. No instance is passed, unlike in the field
// functions, which address the record by record.instance.
int addRecord(unsigned long long& handle, const fru_record& record, bool) {
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  const fru_nodehdl_t container = handle;
  int result = tarn::retryFruCall([&] {
    SegmentName segment(record.segment);
    return fru_add_element(container, segment.name, record.name.c_str());
  });
  if (result != 0)
    LOG_AND_PRINT("libkeel Error: unable to add record %s error %d",
                  "\nlibkeel Error: unable to add record %s, error %d\n", record.name.c_str(),
                  result);
  return result;
}

int timestampNow(const fru_record& record, std::string& value) {
  const timespec now = tarn::clock::realtimeNow();
  // A time before 1970 is taken as a clock that could not be read, and value is then left as it
  // was.
  if (now.tv_sec < 0) {
    LOG_AND_PRINT("Error: unable to obtain timestamp for %s",
                  "\nError: unable to obtaintimestamp for %s\n", record.name.c_str());
    return FRUPROP_ERR_NO_TIME;
  }
  // A signed 64-bit big-endian integer, as the library exchanges integers.
  char bytes[kTimestampLength];
  uint64_t seconds = static_cast<uint64_t>(static_cast<int64_t>(now.tv_sec));
  // Fills from the last byte to the first, taking the lowest eight bits each time: 0x65A1B2C3
  // seconds become 00 00 00 00 65 A1 B2 C3. Testing i before the decrement lets the unsigned index
  // reach 0 and stop without wrapping.
  for (size_t i = kTimestampLength; i-- > 0; seconds >>= 8)
    bytes[i] = static_cast<char>(seconds & 0xFF);
  // The length is given explicitly because the leading bytes are normally zero and would end a C
  // string at once.
  value.assign(bytes, kTimestampLength);
  return 0;
}

// Takes the time before it checks the segment name, so a clock failure is the result reported when
// both are wrong. Unlike writeField, it sends the stamp as it is, with no cutting or padding to a
// field length.
int writeTimestamp(unsigned long long& handle, const fru_record& record, bool) {
  const std::string path = fieldPath(record, timestampField.name);
  std::string stamp;
  if (const int result = timestampNow(record, stamp)) return result;
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  int result =
      updateRaw(handle, record, path, std::vector<unsigned char>(stamp.begin(), stamp.end()));
  if (result != 0)
    LOG_AND_PRINT("libkeel Error: unable to write field %s, error %d",
                  "\nlibkeel Error: unable to write field %s, error %d\n", path.c_str(), result);
  return result;
}

namespace {

// The centerplane, as the health status code names it.
int centerplane(TARNComponent& component) {
  component.clear();
  component.location = tarn::LOC_CP;
  component.number = 0;
  return component.initTARNComponentType();
}

// Finds the container by itself, for a change made when the thread is in no section.
int openCenterplane(FRUContainerNode& node) {
  TARNComponent component;
  if (const int rc = centerplane(component)) return rc;
  return node.initFruNode(component, false);
}

// The centerplane's node on the container initFru found, without walking the tree again.
int centerplaneAt(FRUContainerNode& node, unsigned long long container) {
  TARNComponent component;
  if (const int rc = centerplane(component)) return rc;
  return node.initFruNodeAt(component, container);
}

// The centerplane node found for the section this thread's work runs in: the changes and
// checks made by that work use it instead of finding the container again.
thread_local FRUContainerNode* centerplaneOfSection = nullptr;

// Publishes a node for the lifetime of one object and then restores the previous pointer, so
// nested sections return to the outer node. The object must be destroyed before its node, or the
// thread would keep a dangling pointer.
class CenterplaneOfSection {
 public:
  explicit CenterplaneOfSection(FRUContainerNode& node) : outer_(centerplaneOfSection) {
    centerplaneOfSection = &node;
  }
  ~CenterplaneOfSection() { centerplaneOfSection = outer_; }
  CenterplaneOfSection(const CenterplaneOfSection&) = delete;
  CenterplaneOfSection& operator=(const CenterplaneOfSection&) = delete;

 private:
  FRUContainerNode* outer_;
};

}  // namespace

// Runs work with the centerplane's node published for this thread. With unguardedToo, work runs
// even if the node cannot be found or the section cannot be entered; without it, either failure is
// returned and work is not called. A nonzero result can thus come from the setup or from work
// itself.
int inCenterplaneSection(unsigned long long& container, bool unguardedToo,
                         const std::function<int()>& work) {
  FRUContainerNode node;
  if (const int rc = centerplaneAt(node, container)) {
    TARN_LOG(4, "centerplane container not found: %d", rc);
    // Nothing has been published at this point, so changes made by work use the node of an
    // enclosing section or open their own.
    return unguardedToo ? work() : rc;
  }
  const FRUContainerNode::Section section(node);
  if (section.result() != 0 && !unguardedToo) return section.result();
  // Declared last so that it is destroyed first: the pointer is withdrawn before the section ends
  // and before the node goes away.
  const CenterplaneOfSection found(node);
  return work();
}

// Writes all given fields of a record as a single change. Fields and values are matched by
// position, so there must be at least as many values as fields. One failure produces one message,
// naming the record or the field that the change blames, or else the first field.
int writeRecordWhole(const fru_record& record, const std::vector<const fru_field*>& fields,
                     const std::vector<std::string>& values, bool) {
  if (!validSegmentName(record)) return FRUPROP_ERR_INVALID;
  // Outside the centerplane's section the change finds the container itself.
  FRUContainerNode* found = centerplaneOfSection;
  // Holds the node when the thread has none published. It lives at function level because the
  // change refers to it until the commit is done.
  std::optional<FRUContainerNode> own;
  int result = 0;
  if (found == nullptr) {
    found = &own.emplace();
    result = openCenterplane(*found);
  }
  FRUContainerNode& node = *found;
  if (result == 0) {
    tarn::ContainerChange change(node);
    result = change.result();
    if (result == 0) {
      const unsigned d = kSegmentDescriptor;
      // Splits the descriptor into its five groups of three bits, highest first: 0x41B6 gives 4,
      // 0, 6, 6, 6. The shift binds tighter than the mask, so no parentheses are needed.
      const tarn::SegmentShape segment{record.segment.c_str(),
                                       static_cast<unsigned>(record.segmentSize),
                                       {d >> 12 & 7, d >> 9 & 7, d >> 6 & 7, d >> 3 & 7, d & 7}};
      std::vector<tarn::FieldShape> shapes;
      std::vector<std::string> sized;
      shapes.reserve(fields.size());
      sized.reserve(fields.size());
      for (size_t i = 0; i < fields.size(); ++i) {
        const unsigned length = static_cast<unsigned>(std::max(fields[i]->length, 0));
        shapes.push_back({fields[i]->name.c_str(), length});
        // Cut or padded with zeros to the field's length.
        std::string value(length, '\0');
        // Copies at most length characters, and the zeros already in the string remain behind a
        // shorter value.
        values[i].copy(&value[0], length);
        sized.push_back(std::move(value));
      }
      change.setRecord(segment, record.name.c_str(), shapes, sized);
      result = change.commit();
      // Both named failures return at once, so the general message at the end does not report them
      // a second time.
      if (!change.failedRecord().empty()) {
        LOG_AND_PRINT("libkeel Error: unable to add record %s error %d",
                      "\nlibkeel Error: unable to add record %s, error %d\n", record.name.c_str(),
                      result);
        return result;
      }
      if (!change.failedField().empty()) {
        LOG_AND_PRINT("libkeel Error: unable to write field %s, error %d",
                      "\nlibkeel Error: unable to write field %s, error %d\n",
                      change.failedField().c_str(), result);
        return result;
      }
    }
  }
  // Reached with an error when the node could not be opened, the change could not start, or the
  // commit failed without naming a record or field.
  if (result != 0)
    LOG_AND_PRINT("libkeel Error: unable to write field %s, error %d",
                  "\nlibkeel Error: unable to write field %s, error %d\n",
                  fieldPath(record, fields.empty() ? "" : fields.front()->name).c_str(), result);
  return result;
}

// True only if the journal still lists a pending step for this record in this segment. False also
// covers an unidentified centerplane, an unknown path and a journal that yields no pending steps,
// so it does not prove that the record is complete.
bool recordHalfMade(const fru_record& record) {
  // Only the journal is read, which needs the container's path, not its node.
  std::string named;
  if (centerplaneOfSection == nullptr) {
    TARNComponent component;
    if (centerplane(component) != 0) return false;
    component.appendPlixFruPath(named);
  }
  const std::string& path = centerplaneOfSection != nullptr ? centerplaneOfSection->path : named;
  if (path == TARNComponent::UNKNOWN || tarn::ContainerJournal::knownClear(path)) return false;
  std::vector<tarn::ChangeStep> steps;
  if (!tarn::ContainerJournal(path).pending(steps)) return false;
  // Both names must match, as the same record name could also occur in another segment.
  for (const tarn::ChangeStep& step : steps)
    if (step.record == record.name && step.segment == record.segment) return true;
  return false;
}

// Returns 0 with the first row whose name matches regardless of case, or 1 with index left
// unchanged.
int checkProperty(const std::string& name, int& index, const fru_property* table, int rows) {
  for (int i = 0; i < rows; ++i) {
    if (strcasecmp(table[i].name.c_str(), name.c_str()) == 0) {
      index = i;
      return 0;
    }
  }
  return 1;
}

int checkValue(const fru_property& property, const std::string& value, int& index) {
  // All names are tried before any alias, so a name wins over an alias in an earlier row. If row 0
  // has the alias "x" and row 2 the name "X", the value "x" gives index 2.
  for (const std::string fru_value::*member : {&fru_value::name, &fru_value::alias}) {
    for (int i = 0; i < property.count; ++i) {
      if (strcasecmp((property.values[i].*member).c_str(), value.c_str()) == 0) {
        index = i;
        return 0;
      }
    }
  }
  return 1;
}

// A componentFlag of 1 restricts the property to TYPE_V3CPU; with any other flag each type is
// accepted. The location plays no part.
int isPropertyValid(const fru_property& property, tarn::TARNComponentType_t type,
                    tarn::TARNComponentLocation_t) {
  if (property.componentFlag == 1 && type != tarn::TYPE_V3CPU) return FRUPROP_ERR_WRONG_COMPONENT;
  return 0;
}

namespace {

// The one change each platform type allows, in both directions.
struct PlatformPair {
  // Addresses and not copies, so the table can be constexpr although the strings are defined
  // elsewhere.
  const std::string* from;
  const std::string* to;
};
// Each pair is entered in both directions, so partnerOf only has to compare the from side. A new
// pair needs two rows.
constexpr PlatformPair kPlatformPartners[] = {
    {&TARNComponent::platformtypeOryxString, &TARNComponent::platformtypeLynxString},
    {&TARNComponent::platformtypeLynxString, &TARNComponent::platformtypeOryxString},
    {&TARNComponent::platformtypeIbexString, &TARNComponent::platformtypeZebuString},
    {&TARNComponent::platformtypeZebuString, &TARNComponent::platformtypeIbexString},
};

// The partner of a known platform type, or null for a text that is none of the four.
const std::string* partnerOf(const std::string& type) {
  for (const PlatformPair& pair : kPlatformPartners)
    if (*pair.from == type) return pair.to;
  return nullptr;
}

// The current type must be one that partnerOf knows, since its result is dereferenced without a
// test; isPlatformUpgradeAllowed checks this before both calls.
int allowedFromKnown(const std::string& current, const std::string& newType) {
  const std::string* partner = partnerOf(current);
  return *partner == newType ? 0 : FRUPROP_ERR_INVALID;
}

}  // namespace

// Returns 0 if the change is allowed. A known stored type may stay or change to its partner: Oryx
// to Lynx gives 0, Oryx to Ibex gives FRUPROP_ERR_INVALID. Only when the stored text is none of
// the four is the platform asked.
int isPlatformUpgradeAllowed(std::string& current, std::string newType) {
  if (current == newType) return 0;
  if (partnerOf(current) != nullptr) return allowedFromKnown(current, newType);

  // Nothing valid is stored: the type the platform reports decides.
  std::string reported;
  PlatformProxy proxy;
  int result = proxy.getPlatformType(reported);
  if (result != 0) {
    TARN_LOG_ID(4, GEN_PROXY_CALL_FAILED, "getPlatformType", result);
    // With no reported type there is nothing to compare with, so the change is allowed and current
    // keeps its value.
    return 0;
  }
  // The caller sees this through the reference: current then holds the reported type in place of
  // the stored text, even if the change is refused.
  current = reported;
  if (reported == TARNComponent::defaultPlatformTypeString || reported == newType) return 0;
  if (partnerOf(reported) != nullptr) return allowedFromKnown(reported, newType);
  // A reported type outside the table has no partner to enforce, so any new type is accepted.
  return 0;
}

// Returns 0 for the three codes that mean no value is stored, and -1 for any other code, which the
// caller has to handle. With quiet set only the message is dropped; the return value is the same.
int displayError(std::string name, int code, bool quiet) {
  if (code != FRUPROP_ERR_NO_SEGMENT && code != FRUPROP_ERR_NO_FIELD && code != FRUPROP_ERR_NO_DATA)
    return -1;
  if (!quiet) {
    printf(text("\nThere is currently no value for the property %s.\n"), name.c_str());
  }
  return 0;
}

namespace {

// Serialises opening, appending and closing among the threads of this process. It has no effect on
// other processes writing to the same log.
std::mutex m_fruprops;

}  // namespace

// Appends the line followed directly by the local time. No separator is added, so the line must
// bring its own: "x " becomes "x Thu Jan  1 00:00:00 1970". Returns 0 or the error code, after
// telling both the message log and standard error.
int logAction(const std::string& line) {
  const time_t now = tarn::clock::realtimeNow().tv_sec;
  char when[32];
  std::string entry = line;
  // The time's text ends the line, and the line its newline: ctime_r's own is left out.
  if (ctime_r(&now, when) != nullptr) {
    // ctime_r normally writes 24 characters, a newline and a NUL, which fit in the 32 bytes;
    // length then drops from 25 to 24.
    size_t length = strlen(when);
    if (length > 0 && when[length - 1] == '\n') --length;
    entry.append(when, length);
  }

  const std::string path =
      tarn::rootPath("/var/opt/VLMRTARN/TARN1.4.1/adm") + "/platform/.fruprops";
  std::lock_guard<std::mutex> lock(m_fruprops);
  // Never through a link planted at the path, nor into anything but the log's own plain file,
  // and without waiting on a FIFO: the log must not be turned against another file.
  tarn::UniqueFd fd;
  // Open for reading too, so that a last line left without its newline (edited by hand) gets
  // one before this line; a writer who may not read the log still appends.
  int error = tarn::openPlainFile(path, O_RDWR | O_APPEND | O_CREAT, 0666, fd);
  if (error == EACCES) error = tarn::openPlainFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, fd);
  if (error == 0) {
    // Only the file's owner can set the mode; every other writer still appends.
    fchmod(fd.get(), 0666);
    error = tarn::appendLine(fd.get(), path, entry);
    // The close always runs, and its error counts only if nothing failed earlier, because a failed
    // write may first show up at the close.
    if (const int closed = fd.close(); error == 0) error = closed;
  }
  if (error == 0) return 0;
  // The three cases below replace the general system text, which for EINVAL, say, would not tell
  // the user what is wrong with the file.
  const char* cause = strerror(error);
  if (error == ELOOP) cause = "it is a symbolic link";
  if (error == EINVAL) cause = "it is not a regular file";
  if (error == EMLINK) cause = "it has more than one link";
  // The message log keeps its own text for this; the log and the cause follow it.
  TARN_LOG(4, "Unable to log SEEPROM write");
  TARN_LOG(4, "%s: %s", path.c_str(), cause);
  fprintf(stderr, text("\nUnable to log SEEPROM write to %s: %s\n"), path.c_str(), cause);
  return error;
}
