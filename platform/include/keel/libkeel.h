#pragma once
// The FRU data access library: FRU SEEPROM containers reached through the platform
// information tree, opened as the data source "plix". Nodes are named by 64-bit handles that
// stay valid while the source is open. Memory the library hands out (names, field data) is
// released by the caller with free(); string lists with fru_destroy_strlist.
//
// Over the simulated chassis (platform/sim):
// - Opening is counted; every call needs an opening alive (5 otherwise). No or a damaged
//   chassis: 18. Handles name the same path for the life of the process.
// - fru_get_child and fru_get_peer give 1 when there is no child or no further sibling.
// - Node types: 1 location, 2 FRU ("chassis"), 3 container. A container whose SEEPROMs do not
//   answer (its unit unpowered or not ready; for "CP", neither CS board) gives 2 for its type
//   and for every segment, element and field call; walking the tree always works.
// - Segments: 6 absent or a name that is not two characters, 10 duplicate, 12 no room left in
//   the container's capacity. Records: 3 not in the registry, 12 no room left in the segment,
//   13 absent (also an iteration that does not exist). Fields: 11 not a field of the record,
//   7 a malformed path or an index on a plain record, 9 data longer than the field or an
//   integer not of 8 bytes (big-endian); shorter texts and byte strings are padded with zeros.
// - "/Record[+]" with length 0 appends an instance of an iterated record, "/Record[+]/Field"
//   appends one and writes that field in the same locked change; a full record drops its
//   oldest instance. fru_delete_element of "Record[n]" removes one instance, of "Record" the
//   whole record (also a damaged one).
// - 19: the segment's stored bytes fail their checksum (fru_get_segment_def and
//   fru_remove_segment still work); 20: a record's bytes fail theirs, or are not as long as
//   its instances.
// - With *segment null, fru_read_field and fru_get_num_iterations look in every segment and
//   return the segment's name in *segment (to be freed); found_path, when not null, receives
//   the path found (to be freed).
// - Faults can be injected per operation (keel/KeelFaults.h, platsim fault).

#include <stddef.h>
#include <stdint.h>

extern "C" {

typedef uint64_t fru_nodehdl_t;

typedef enum {
  FRU_SUCCESS = 0,
  FRU_NODE_NOT_FOUND = 1,
  FRU_IO_ERROR = 2,
  FRU_NO_REGISTRY_DEF = 3,
  FRU_NOT_CONTAINER = 4,
  FRU_INVALID_HANDLE = 5,
  FRU_INVALID_SEGMENT = 6,
  FRU_INVALID_PATH = 7,
  FRU_INVALID_ELEMENT = 8,
  FRU_INVALID_DATA_SIZE = 9,
  FRU_DUPLICATE_SEGMENT = 10,
  FRU_NOT_FIELD = 11,
  FRU_NO_SPACE = 12,
  FRU_DATA_NOT_FOUND = 13,
  FRU_ITERATION_FULL = 14,
  FRU_INVALID_PERMISSION = 15,
  FRU_NOT_SUPPORTED = 16,
  FRU_ELEMENT_NOT_TAGGED = 17,
  FRU_CONTAINER_READ_FAILED = 18,
  FRU_SEGMENT_CORRUPT = 19,
  FRU_DATA_CORRUPT = 20,
  FRU_FAILURE = 21,
  FRU_WALK_TERMINATE = 22,
} fru_errno_t;

typedef enum {
  FRU_NODE_UNKNOWN = 0,
  FRU_NODE_LOCATION = 1,
  FRU_NODE_FRU = 2,
  FRU_NODE_CONTAINER = 3,
} fru_node_t;

// A segment's definition, 24 bytes.
typedef struct {
  uint32_t version;
  char name[4];  // two characters, a NUL and a filler byte
  uint32_t desc;
  uint32_t size;
  uint32_t address;
  uint32_t hw_desc;
} fru_segdef_t;

typedef struct {
  uint32_t num;
  char** strs;
} fru_strlist_t;

fru_errno_t fru_open_data_source(const char* name, int flags);
fru_errno_t fru_close_data_source(void);

fru_errno_t fru_get_root(fru_nodehdl_t* root);
fru_errno_t fru_get_child(fru_nodehdl_t node, fru_nodehdl_t* child);
fru_errno_t fru_get_peer(fru_nodehdl_t node, fru_nodehdl_t* peer);
fru_errno_t fru_get_name_from_hdl(fru_nodehdl_t node, char** name);
fru_errno_t fru_get_node_type(fru_nodehdl_t node, fru_node_t* type);

fru_errno_t fru_list_segments(fru_nodehdl_t container, fru_strlist_t* list);
fru_errno_t fru_get_segment_def(fru_nodehdl_t container, const char* segment, fru_segdef_t* def);
fru_errno_t fru_create_segment(fru_nodehdl_t container, fru_segdef_t* def);
fru_errno_t fru_remove_segment(fru_nodehdl_t container, const char* segment);

fru_errno_t fru_list_elems_in(fru_nodehdl_t container, const char* segment, fru_strlist_t* list);
fru_errno_t fru_add_element(fru_nodehdl_t container, const char* segment, const char* element);
fru_errno_t fru_delete_element(fru_nodehdl_t container, const char* segment, unsigned instance,
                               const char* element);

// segment: in/out (the library may name the segment where the field was found); found_path
// may be null.
fru_errno_t fru_read_field(fru_nodehdl_t container, char** segment, unsigned instance,
                           const char* field_path, void** data, size_t* length, char** found_path);
fru_errno_t fru_update_field(fru_nodehdl_t container, char* segment, unsigned instance,
                             const char* field_path, void* data, size_t length);
fru_errno_t fru_get_num_iterations(fru_nodehdl_t container, char** segment, unsigned instance,
                                   const char* iter_path, int* count, char** found_path);

void fru_destroy_strlist(fru_strlist_t* list);

}  // extern "C"
