// The FRU library's operations over the simulated chassis. Each takes the store's mutex for
// its whole duration, so the library may be used from any thread; an injected fault is
// consumed before anything else is looked at. A call reads the chassis's change counter once,
// first, and takes the chassis and its images as they stood then.

#include "keel/libkeel.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "KeelStore.h"
#include "TakeFault.h"
#include "sim/ChangeCounter.h"
#include "sim/RecordRegistry.h"

using keel::KeelStore;
using sim::FruTree;
using sim::RecordDef;
using sim::SeepromImage;
using sim::Segment;
using sim::StoredRecord;

namespace {

using Guard = std::lock_guard<std::mutex>;

// A field path: "/Record/Field", "/Record[3]/Field", "/Record[+]" or "/Record[+]/Field".
struct FieldPath {
  // Says which form of bracket the path had: none for "/Record", number for "/Record[3]", append
  // for "/Record[+]".
  enum Index { none, number, append };
  std::string record;
  Index index = none;
  // Holds the value in the brackets and means something only while index is number; for the other
  // two forms it stays 0.
  unsigned number_ = 0;
  std::string field;
};

// Names are ASCII whatever the locale.
bool isAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isNameChar(char c) { return isAlnum(c) || c == '_'; }

// Works left to right: record name, optional bracket, optional field. "/Log[12]/Time" gives record
// "Log", index number, number_ 12 and field "Time". Parts that are absent are not reset, so out
// has to be a fresh FieldPath, and after a false return it may be half filled.
bool parsePath(const char* text, FieldPath& out) {
  if (!text) return false;
  const std::string_view s(text);
  // The leading slash is optional, so "Record/Field" parses just as "/Record/Field" does.
  size_t at = s.size() && s[0] == '/' ? 1 : 0;
  const size_t start = at;
  while (at < s.size() && isNameChar(s[at])) ++at;
  out.record = s.substr(start, at - start);
  if (out.record.empty()) return false;
  if (at < s.size() && s[at] == '[') {
    const size_t close = s.find(']', at);
    if (close == std::string_view::npos) return false;
    const std::string_view inside = s.substr(at + 1, close - at - 1);
    if (inside == "+") {
      out.index = FieldPath::append;
    } else {
      // Five digits at most keep the value at or below 99999, so the sum below cannot overflow an
      // unsigned. Leading zeros are accepted: "[007]" is 7.
      if (inside.empty() || inside.size() > 5) return false;
      out.index = FieldPath::number;
      out.number_ = 0;
      for (char c : inside) {
        if (c < '0' || c > '9') return false;
        out.number_ = out.number_ * 10 + static_cast<unsigned>(c - '0');
      }
    }
    // Continues right after the bracket, where only the end of the text or a slash may follow;
    // "/Record[3]x" is refused below.
    at = close + 1;
  }
  if (at < s.size()) {
    if (s[at] != '/') return false;
    const size_t fieldStart = ++at;
    while (at < s.size() && isNameChar(s[at])) ++at;
    out.field = s.substr(fieldStart, at - fieldStart);
    // Refuses a slash with no name after it, and anything left over after the field, such as a
    // third level or a bracket on the field itself.
    if (out.field.empty() || at != s.size()) return false;
  }
  return true;
}

bool validSegmentName(const char* name) {
  // The tests run in order and stop at the first failure, so a name shorter than two characters is
  // not read past its terminator. Exactly two letters or digits pass.
  return name && isAlnum(name[0]) && isAlnum(name[1]) && name[2] == '\0';
}

// The copy comes from malloc because it is handed across the C interface, where the caller
// releases it with free. Null means there was no memory.
char* copyText(const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy) memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Overwrites the list without freeing what it held before. No names is a success with num 0 and a
// null strs, so callers must not take a null array for an error.
fru_errno_t makeList(const std::vector<std::string>& names, fru_strlist_t* list) {
  list->num = 0;
  list->strs = nullptr;
  if (names.empty()) return FRU_SUCCESS;
  list->strs = static_cast<char**>(calloc(names.size(), sizeof(char*)));
  if (!list->strs) return FRU_FAILURE;
  for (const std::string& name : names) {
    list->strs[list->num] = copyText(name);
    // num counts only the strings already in place, so destroying the list here frees exactly the
    // copies made so far and leaves it empty for the caller.
    if (!list->strs[list->num]) {
      fru_destroy_strlist(list);
      return FRU_FAILURE;
    }
    ++list->num;
  }
  return FRU_SUCCESS;
}

// The index in records of the instance-th occurrence of a record, or -1.
int occurrence(const std::vector<StoredRecord>& records, const std::string& name,
               unsigned instance) {
  // The countdown moves only on a matching name, because && skips it otherwise. For records A, B,
  // A and instance 1, the first A lowers instance to 0, B is passed over, and the second A is
  // returned as index 2.
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].name == name && instance-- == 0) return static_cast<int>(i);
  return -1;
}

// Whether a stored record is whole: its checksum matched and its bytes are exactly the
// instances its definition makes. A record that is not reads as "data corrupt".
bool wellFormed(const StoredRecord& r, const RecordDef& def) {
  if (!r.intact) return false;
  // A record that does not iterate is held as exactly one instance; any other count is taken as
  // corrupt even if the payload length fits.
  if (!def.iterated()) return r.count == 1 && r.payload.size() == def.instanceSize();
  // Three instances of 8 bytes need exactly 24 bytes, and an iterated record with no instances
  // needs an empty payload. Callers depend on this: once it holds, any iteration below count lies
  // inside the payload. The product is formed in size_t rather than in the narrower type of the
  // count.
  return r.payload.size() == size_t{r.count} * def.instanceSize();
}

// Where a field of a path lies: the record's definition, the field and its byte offset in the
// payload of the located record. Checks registry and path shape; the record itself is looked
// up by the caller.
struct FieldPlace {
  const RecordDef* def = nullptr;
  // Stays null after a successful resolve only for a bare append, "/Record[+]", which names no
  // field.
  const sim::FieldDef* field = nullptr;
  // Counted from the start of one instance; users add iteration times the instance size to reach
  // the bytes in the payload.
  unsigned offset = 0;
};

// Runs on the path and the registry alone, so it needs no lock and callers can refuse a bad path
// before any container is touched.
fru_errno_t resolve(const FieldPath& path, bool forWrite, FieldPlace& place) {
  place.def = sim::findRecord(path.record);
  if (!place.def) return FRU_NO_REGISTRY_DEF;
  // An iterated record must be given an index and any other record must not, so "/Record/Field"
  // fails for an iterated record instead of meaning its first instance.
  if (place.def->iterated() != (path.index != FieldPath::none)) return FRU_INVALID_PATH;
  if (path.index == FieldPath::append && !forWrite) return FRU_INVALID_PATH;
  // Only an append may leave out the field: it adds a zeroed instance. Reads and plain updates
  // need a field to work on.
  if (path.field.empty()) return path.index == FieldPath::append ? FRU_SUCCESS : FRU_NOT_FIELD;
  place.field = place.def->field(path.field, place.offset);
  return place.field ? FRU_SUCCESS : FRU_NOT_FIELD;
}

// The segment to use: the one named, or the first intact one that holds the record.
template <class Records>
std::string chooseSegment(const SeepromImage& image, const char* named, const std::string& record,
                          Records recordsOf) {
  // A named segment is returned unchecked; whether it exists or is damaged comes out when the
  // caller asks for its records. A null or empty name starts the search.
  if (named && *named) return named;
  for (const Segment& segment : image.segments()) {
    const std::vector<StoredRecord>* records = nullptr;
    // Segments whose records cannot be had are passed over, so one damaged segment does not hide a
    // record held in a later one. The search looks for the first occurrence only, so an instance
    // number is afterwards counted within the chosen segment, not across segments.
    if (recordsOf(segment.name, records) == FRU_SUCCESS && occurrence(*records, record, 0) >= 0)
      return segment.name;
  }
  // Empty stands for "no segment holds it", which the callers turn into FRU_DATA_NOT_FOUND.
  return "";
}

// A stored record for reading: its segment (the one named, or the first that holds it) and
// its occurrence, checked to be well formed. name receives the segment used.
fru_errno_t findStoredRecord(const KeelStore::View& view, char** segment, const std::string& record,
                             const RecordDef& def, unsigned instance, std::string& name,
                             const StoredRecord*& found) {
  name = chooseSegment(*view.image, segment ? *segment : nullptr, record,
                       [&](const std::string& n, auto& out) { return view.records(n, out); });
  if (name.empty()) return FRU_DATA_NOT_FOUND;
  // Tested after the empty case, so a malformed name from the caller gives a different error from
  // a search that found nothing.
  if (!validSegmentName(name.c_str())) return FRU_INVALID_SEGMENT;
  const std::vector<StoredRecord>* records = nullptr;
  if (const fru_errno_t rc = view.records(name, records)) return rc;
  const int at = occurrence(*records, def.name, instance);
  if (at < 0) return FRU_DATA_NOT_FOUND;
  // Points into the records the view refers to, so it is good only as long as the view is: until
  // the store next loads an image.
  found = &(*records)[static_cast<size_t>(at)];
  // found is set even when the record is corrupt, so callers have to go by the return code before
  // using it.
  return wellFormed(*found, def) ? FRU_SUCCESS : FRU_DATA_CORRUPT;
}

// Checks the handle and runs work while the mutex is held. The mutex is not recursive, so work
// must use the store it is given and not call another operation of the library.
template <class Work>
fru_errno_t onContainer(fru_nodehdl_t handle, uint64_t changes, Work work) {
  KeelStore& store = KeelStore::instance();
  Guard hold(store.mutex());
  KeelStore::Container container;
  if (const fru_errno_t rc = store.container(handle, changes, container)) return rc;
  return work(store, container);
}

// Reads of a container work on one view of its stored image.
template <class Work>
fru_errno_t onImage(fru_nodehdl_t handle, uint64_t changes, Work work, bool fromFile = false) {
  // fromFile goes through to the store's view; when true, the file itself is read whatever the
  // cache says. The view stays usable throughout work because the mutex is held until work
  // returns.
  return onContainer(handle, changes, [&](KeelStore& store, const KeelStore::Container& container) {
    KeelStore::View view;
    if (const fru_errno_t rc = store.view(container, changes, view, fromFile)) return rc;
    return work(static_cast<const KeelStore::View&>(view));
  });
}

// The records of a segment of an image being changed, as they were decoded when it was read.
fru_errno_t segmentRecords(const KeelStore::View& before, const std::string& name,
                           std::vector<StoredRecord>& records) {
  const std::vector<StoredRecord>* decoded = nullptr;
  if (const fru_errno_t rc = before.records(name, decoded)) return rc;
  // Copied because the decoded records belong to the store. A change that fails halfway then
  // leaves only its own copy altered.
  records = *decoded;
  return FRU_SUCCESS;
}

// The counterpart of onContainer for walking the tree: it accepts a node of any kind and does not
// ask whether SEEPROMs answer. ready comes before the lookup because handles are resolved against
// the tree it brings up to date.
template <class Work>
fru_errno_t onNode(fru_nodehdl_t handle, uint64_t changes, Work work) {
  KeelStore& store = KeelStore::instance();
  Guard hold(store.mutex());
  if (const fru_errno_t rc = store.ready(changes)) return rc;
  const FruTree::Node* node = store.node(handle);
  if (!node) return FRU_INVALID_HANDLE;
  return work(store, *node);
}

// The change fru_update_field makes to a container's image, under the image's lock: the field
// of the record's instance (or a new iteration, for an append) is written, and the segment
// resealed if its records still fit.
fru_errno_t updateField(SeepromImage& image, const KeelStore::View& before,
                        KeelStore::Rewritten& rewritten, const char* segment, const FieldPath& path,
                        const FieldPlace& place, unsigned instance, const void* data,
                        size_t length) {
  // The search uses the records as read, while the edit below goes to the copy in image. Both show
  // the same segments at this point, so a name found in one is present in the other.
  const std::string name =
      chooseSegment(image, segment, path.record,
                    [&](const std::string& n, auto& out) { return before.records(n, out); });
  if (name.empty()) return FRU_DATA_NOT_FOUND;
  if (!validSegmentName(name.c_str())) return FRU_INVALID_SEGMENT;
  std::vector<StoredRecord> records;
  if (const fru_errno_t rc = segmentRecords(before, name, records)) return rc;
  const int at = occurrence(records, place.def->name, instance);
  if (at < 0) return FRU_DATA_NOT_FOUND;
  StoredRecord& r = records[static_cast<size_t>(at)];
  // Must come before any edit: the offsets below assume a payload of exactly count instances.
  if (!wellFormed(r, *place.def)) return FRU_DATA_CORRUPT;
  const unsigned size = place.def->instanceSize();
  unsigned iteration = 0;
  if (path.index == FieldPath::append) {
    // A full history keeps its newest entries: the oldest instance makes room.
    if (r.count >= place.def->maxInstances) {
      // Instances lie oldest first, so the first size bytes are the oldest one. With a maximum of
      // 4 and 4 stored, count drops to 3, the new instance becomes number 3 and count is 4 again;
      // the instances that stay each move down by one number.
      r.payload.erase(0, size);
      --r.count;
    }
    // The new instance starts as zero bytes, so fields not written by this call read as zero.
    r.payload.append(size, '\0');
    iteration = r.count++;
  } else if (path.index == FieldPath::number) {
    iteration = path.number_;
    // A plain index reaches existing instances only; it does not extend the record, which is left
    // to append.
    if (iteration >= r.count) return FRU_DATA_NOT_FOUND;
  }
  if (place.field) {
    // For an instance size of 16, iteration 2 and a field at offset 4, the field starts at byte
    // 36.
    const size_t offset = iteration * size + place.offset;
    // Clears the whole field first, so that data shorter than the field leaves no tail of the old
    // value behind it.
    memset(&r.payload[offset], 0, place.field->width);
    memcpy(&r.payload[offset], data, length);
  }
  Segment* s = image.segment(name);
  // Checked on the finished records, since an append may have grown them. An error here drops the
  // edit as a whole, because the store writes an image only when the change returns 0.
  if (Segment::usedBy(records) > s->size) return FRU_NO_SPACE;
  // Moves the records away, so r must not be used after this.
  rewritten.setRecords(*s, std::move(records));
  return FRU_SUCCESS;
}

}  // namespace

extern "C" {

// The second argument is ignored and "plix" is the only source known; a null name is refused the
// same way. Opens are counted by the store, so each one is to be matched by a close.
fru_errno_t fru_open_data_source(const char* name, int) {
  const uint64_t changes = sim::changeCount();
  // __func__ is also the name under which faults are injected, here and in the other operations,
  // so renaming a function changes the name its faults must use.
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!name || strcmp(name, "plix") != 0) return FRU_NOT_SUPPORTED;
  KeelStore& store = KeelStore::instance();
  Guard hold(store.mutex());
  return store.open(changes);
}

fru_errno_t fru_close_data_source(void) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  KeelStore& store = KeelStore::instance();
  Guard hold(store.mutex());
  return store.close();
}

// The root is node 0 of the tree. ready has to succeed first, as it checks that the source is open
// and that the tree follows the stored chassis.
fru_errno_t fru_get_root(fru_nodehdl_t* root) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!root) return FRU_FAILURE;
  KeelStore& store = KeelStore::instance();
  Guard hold(store.mutex());
  if (const fru_errno_t rc = store.ready(changes)) return rc;
  *root = store.handleOf(0);
  return FRU_SUCCESS;
}

fru_errno_t fru_get_child(fru_nodehdl_t node, fru_nodehdl_t* child) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!child) return FRU_FAILURE;
  return onNode(node, changes, [&](KeelStore& store, const FruTree::Node&) {
    // Goes through the store because a node's children are made on first use. The first child is
    // returned, and fru_get_peer steps on to the others.
    const std::vector<int>& children = store.children(node);
    if (children.empty()) return FRU_NODE_NOT_FOUND;
    *child = store.handleOf(children.front());
    return FRU_SUCCESS;
  });
}

fru_errno_t fru_get_peer(fru_nodehdl_t node, fru_nodehdl_t* peer) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!peer) return FRU_FAILURE;
  return onNode(node, changes, [&](KeelStore& store, const FruTree::Node& n) {
    // The root has no parent and so no peers.
    if (n.parent < 0) return FRU_NODE_NOT_FOUND;
    // Read straight from the parent's node, which takes its list of children as already made.
    const std::vector<int>& siblings = store.nodeAt(n.parent).children;
    const int self = store.indexOf(node);
    // Stops one short of the end because the last child has no successor. With children 5, 6 and
    // 7, the handle of 6 yields the handle of 7, while 7 itself falls through to
    // FRU_NODE_NOT_FOUND.
    for (size_t i = 0; i + 1 < siblings.size(); ++i) {
      if (siblings[i] == self) {
        *peer = store.handleOf(siblings[i + 1]);
        return FRU_SUCCESS;
      }
    }
    return FRU_NODE_NOT_FOUND;
  });
}

// The name is a malloc copy that the caller frees; it does not depend on the tree, which may be
// rebuilt later.
fru_errno_t fru_get_name_from_hdl(fru_nodehdl_t node, char** name) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!name) return FRU_FAILURE;
  return onNode(node, changes, [&](KeelStore&, const FruTree::Node& n) {
    *name = copyText(n.name);
    return *name ? FRU_SUCCESS : FRU_FAILURE;
  });
}

fru_errno_t fru_get_node_type(fru_nodehdl_t node, fru_node_t* type) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!type) return FRU_FAILURE;
  return onNode(node, changes, [&](KeelStore& store, const FruTree::Node& n) {
    // Only containers are asked whether they answer; other nodes report their type regardless. The
    // kind is then cast directly, so FruTree's kinds and fru_node_t must keep the same numbering.
    if (n.kind == FruTree::container && !store.answers(node)) return FRU_IO_ERROR;
    *type = static_cast<fru_node_t>(n.kind);
    return FRU_SUCCESS;
  });
}

fru_errno_t fru_list_segments(fru_nodehdl_t container, fru_strlist_t* list) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!list) return FRU_FAILURE;
  // Listing the segments reads the container anew: callers rely on it to see what the device
  // holds now.
  return onImage(
      container, changes,
      [&](const KeelStore::View& view) {
        // The names come from the image and not from the decoded records, so a segment whose
        // records are damaged is still listed.
        std::vector<std::string> names;
        for (const Segment& segment : view.image->segments()) names.push_back(segment.name);
        return makeList(names, list);
      },
      true);
}

fru_errno_t fru_get_segment_def(fru_nodehdl_t container, const char* segment, fru_segdef_t* def) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!def) return FRU_FAILURE;
  if (!validSegmentName(segment)) return FRU_INVALID_SEGMENT;
  return onImage(container, changes, [&](const KeelStore::View& view) {
    const Segment* s = view.image->segment(segment);
    if (!s) return FRU_INVALID_SEGMENT;
    // Clearing the whole structure also supplies the terminator after the two characters copied
    // into name.
    memset(def, 0, sizeof *def);
    def->version = s->version;
    memcpy(def->name, s->name.c_str(), 2);
    def->desc = s->descriptor;
    def->size = s->size;
    def->address = s->address;
    def->hw_desc = s->hwDescriptor;
    return FRU_SUCCESS;
  });
}

fru_errno_t fru_create_segment(fru_nodehdl_t container, fru_segdef_t* def) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!def) return FRU_FAILURE;
  if (!validSegmentName(def->name)) return FRU_INVALID_SEGMENT;
  // Refused here, before the lock is taken and the image is read.
  if (def->size == 0) return FRU_INVALID_DATA_SIZE;
  return onContainer(container, changes, [&](KeelStore& store, const KeelStore::Container& node) {
    return store.modify(node,
                        [&](SeepromImage& image, const KeelStore::View&, KeelStore::Rewritten&) {
                          if (image.segment(def->name)) return FRU_DUPLICATE_SEGMENT;
                          // Compares with the room left instead of adding to the allocated size,
                          // so a huge requested size cannot wrap around and pass. With a capacity
                          // of 8192 and 8000 allocated, 192 still fits and 200 does not.
                          if (def->size > image.capacity() - image.allocated()) return FRU_NO_SPACE;
                          Segment segment;
                          segment.name.assign(def->name, 2);
                          segment.version = def->version;
                          segment.descriptor = def->desc;
                          segment.size = def->size;
                          segment.address = def->address;
                          segment.hwDescriptor = def->hw_desc;
                          // Seals an empty list, so that the new segment has a body later reads
                          // can decode. It is done once the other fields of the segment are filled
                          // in.
                          segment.setRecords({});
                          image.segments().push_back(std::move(segment));
                          return FRU_SUCCESS;
                        });
  });
}

fru_errno_t fru_remove_segment(fru_nodehdl_t container, const char* segment) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!validSegmentName(segment)) return FRU_INVALID_SEGMENT;
  return onContainer(container, changes, [&](KeelStore& store, const KeelStore::Container& node) {
    return store.modify(node,
                        [&](SeepromImage& image, const KeelStore::View&, KeelStore::Rewritten&) {
                          auto& segments = image.segments();
                          for (auto it = segments.begin(); it != segments.end(); ++it) {
                            if (it->name == segment) {
                              segments.erase(it);  // a damaged segment can always be removed
                              // Leaves the loop at once, because the erase has made the iterator
                              // invalid.
                              return FRU_SUCCESS;
                            }
                          }
                          return FRU_INVALID_SEGMENT;
                        });
  });
}

fru_errno_t fru_list_elems_in(fru_nodehdl_t container, const char* segment, fru_strlist_t* list) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!list) return FRU_FAILURE;
  if (!validSegmentName(segment)) return FRU_INVALID_SEGMENT;
  return onImage(container, changes, [&](const KeelStore::View& view) {
    const std::vector<StoredRecord>* records = nullptr;
    if (const fru_errno_t rc = view.records(segment, records)) return rc;
    std::vector<std::string> names;
    // A name appears once for each occurrence, in stored order, so its position among equal names
    // is the instance number other calls take. Records are not checked for being well formed here,
    // and corrupt ones are listed too.
    for (const StoredRecord& r : *records) names.push_back(r.name);
    return makeList(names, list);
  });
}

fru_errno_t fru_add_element(fru_nodehdl_t container, const char* segment, const char* element) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!validSegmentName(segment)) return FRU_INVALID_SEGMENT;
  FieldPath path;
  // Only a bare record name will do: an index or a field makes it an invalid element.
  if (!parsePath(element, path) || path.index != FieldPath::none || !path.field.empty())
    return FRU_INVALID_ELEMENT;
  const RecordDef* def = sim::findRecord(path.record);
  if (!def) return FRU_NO_REGISTRY_DEF;
  return onContainer(container, changes, [&](KeelStore& store, const KeelStore::Container& node) {
    return store.modify(node, [&](SeepromImage& image, const KeelStore::View& before,
                                  KeelStore::Rewritten& rewritten) {
      std::vector<StoredRecord> records;
      if (const fru_errno_t rc = segmentRecords(before, segment, records)) return rc;
      StoredRecord added;
      added.name = def->name;
      // An iterated record starts with no instances and an empty payload, to be filled by "[+]"
      // updates; any other gets its single instance, all zero bytes. Both satisfy wellFormed.
      added.count = def->iterated() ? 0 : 1;
      added.payload.assign(def->iterated() ? 0 : def->instanceSize(), '\0');
      // An existing record of the same name is no obstacle: the new one goes at the end and takes
      // the next instance number.
      records.push_back(added);
      Segment* s = image.segment(segment);
      if (Segment::usedBy(records) > s->size) return FRU_NO_SPACE;
      rewritten.setRecords(*s, std::move(records));
      return FRU_SUCCESS;
    });
  });
}

fru_errno_t fru_delete_element(fru_nodehdl_t container, const char* segment, unsigned instance,
                               const char* element) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!validSegmentName(segment)) return FRU_INVALID_SEGMENT;
  FieldPath path;
  // Two forms are accepted: "/Record" removes the whole record, "/Record[2]" removes one iteration
  // of it.
  if (!parsePath(element, path) || path.index == FieldPath::append || !path.field.empty())
    return FRU_INVALID_ELEMENT;
  const RecordDef* def = sim::findRecord(path.record);
  if (!def) return FRU_NO_REGISTRY_DEF;
  if (path.index == FieldPath::number && !def->iterated()) return FRU_INVALID_PATH;
  return onContainer(container, changes, [&](KeelStore& store, const KeelStore::Container& node) {
    return store.modify(node, [&](SeepromImage& image, const KeelStore::View& before,
                                  KeelStore::Rewritten& rewritten) {
      std::vector<StoredRecord> records;
      if (const fru_errno_t rc = segmentRecords(before, segment, records)) return rc;
      const int at = occurrence(records, def->name, instance);
      if (at < 0) return FRU_DATA_NOT_FOUND;
      StoredRecord& r = records[static_cast<size_t>(at)];
      if (path.index == FieldPath::none) {
        records.erase(records.begin() + at);  // a damaged record can always be removed
      } else {
        // Needed for this form only, as cutting out one iteration relies on the payload's length
        // matching its count.
        if (!wellFormed(r, *def)) return FRU_DATA_CORRUPT;
        if (path.number_ >= r.count) return FRU_DATA_NOT_FOUND;
        // With instances of 8 bytes, "[2]" removes bytes 16 to 23, and the later iterations move
        // down by one number.
        r.payload.erase(path.number_ * def->instanceSize(), def->instanceSize());
        --r.count;
      }
      // Needs no check for space, since the records can only have become smaller.
      rewritten.setRecords(*image.segment(segment), std::move(records));
      return FRU_SUCCESS;
    });
  });
}

fru_errno_t fru_read_field(fru_nodehdl_t container, char** segment, unsigned instance,
                           const char* field_path, void** data, size_t* length, char** found_path) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!data || !length) return FRU_FAILURE;
  FieldPath path;
  if (!parsePath(field_path, path)) return FRU_INVALID_PATH;
  FieldPlace place;
  // false marks a read, which rules out "[+]"; a success therefore means that place.field is set.
  if (const fru_errno_t rc = resolve(path, false, place)) return rc;
  return onImage(container, changes, [&](const KeelStore::View& view) {
    std::string name;
    const StoredRecord* stored = nullptr;
    if (const fru_errno_t rc =
            findStoredRecord(view, segment, path.record, *place.def, instance, name, stored))
      return rc;
    const StoredRecord& r = *stored;
    const unsigned iteration = path.index == FieldPath::number ? path.number_ : 0;
    // Also covers an iterated record that has no instances yet, where even iteration 0 is absent.
    if (iteration >= r.count) return FRU_DATA_NOT_FOUND;
    const size_t offset = iteration * place.def->instanceSize() + place.offset;
    const sim::FieldDef& field = *place.field;
    // Sized by the width exchanged with callers, which for an integer may differ from the width
    // stored; widen converts between the two. The caller frees the buffer.
    void* copy = malloc(field.exchangedWidth());
    if (!copy) return FRU_FAILURE;
    const auto* bytes = reinterpret_cast<const unsigned char*>(r.payload.data() + offset);
    if (field.integer())
      field.widen(bytes, static_cast<unsigned char*>(copy));
    else
      memcpy(copy, bytes, field.width);
    // Optional for the caller. The path is rebuilt with a leading slash and a plain index, so
    // "Log[007]/Time" comes back as "/Log[7]/Time".
    if (found_path) {
      std::string found = "/" + path.record;
      if (path.index == FieldPath::number) found += "[" + std::to_string(iteration) + "]";
      *found_path = copyText(found + "/" + path.field);
    }
    // Filled in only when the caller passed a null name; a string the caller supplied, even an
    // empty one, is left as it is. The new copy is the caller's to free.
    if (segment && !*segment) *segment = copyText(name);
    *data = copy;
    *length = field.exchangedWidth();
    return FRU_SUCCESS;
  });
}

fru_errno_t fru_update_field(fru_nodehdl_t container, char* segment, unsigned instance,
                             const char* field_path, void* data, size_t length) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  FieldPath path;
  if (!parsePath(field_path, path)) return FRU_INVALID_PATH;
  FieldPlace place;
  if (const fru_errno_t rc = resolve(path, true, place)) return rc;
  // What goes into the stored payload: an integer narrowed to its field, other data as given.
  unsigned char narrowed[sim::FieldDef::kExchangedIntegerWidth];
  if (place.field) {
    const sim::FieldDef& field = *place.field;
    // An integer must come at exactly the exchanged width, while other data may be shorter, down
    // to one byte, and is padded with zeros in updateField.
    if (!data || length == 0 || length > field.exchangedWidth() ||
        (field.integer() && length != field.exchangedWidth()))
      return FRU_INVALID_DATA_SIZE;
    if (field.integer()) {
      if (!field.narrow(static_cast<const unsigned char*>(data), narrowed))
        return FRU_INVALID_DATA_SIZE;
      // From here on data and length describe the stored form. The local buffer outlives its use
      // because the change runs before this function returns.
      data = narrowed;
      length = field.width;
    }
  } else if (length != 0) {
    return FRU_INVALID_DATA_SIZE;  // appending an instance takes no data
  }
  return onContainer(container, changes, [&](KeelStore& store, const KeelStore::Container& node) {
    return store.modify(node, [&](SeepromImage& image, const KeelStore::View& before,
                                  KeelStore::Rewritten& rewritten) {
      // The segment is only read here: unlike the read calls, an update does not report which
      // segment the search chose.
      return updateField(image, before, rewritten, segment, path, place, instance, data, length);
    });
  });
}

fru_errno_t fru_get_num_iterations(fru_nodehdl_t container, char** segment, unsigned instance,
                                   const char* iter_path, int* count, char** found_path) {
  const uint64_t changes = sim::changeCount();
  if (const fru_errno_t fault = keel::detail::takeFault(__func__, changes)) return fault;
  if (!count) return FRU_FAILURE;
  FieldPath path;
  // resolve is not used because it insists on an index for an iterated record, whereas here the
  // record has to be named without one.
  if (!parsePath(iter_path, path) || path.index != FieldPath::none || !path.field.empty())
    return FRU_INVALID_PATH;
  const RecordDef* def = sim::findRecord(path.record);
  if (!def) return FRU_NO_REGISTRY_DEF;
  if (!def->iterated()) return FRU_INVALID_PATH;
  return onImage(container, changes, [&](const KeelStore::View& view) {
    std::string name;
    const StoredRecord* stored = nullptr;
    if (const fru_errno_t rc =
            findStoredRecord(view, segment, path.record, *def, instance, name, stored))
      return rc;
    *count = stored->count;
    // The count may be 0 for a record just added; that is a success, and the path and segment are
    // still reported.
    if (found_path) *found_path = copyText(std::string("/") + def->name);
    if (segment && !*segment) *segment = copyText(name);
    return FRU_SUCCESS;
  });
}

// Frees the strings and their array but not the list structure itself, which belongs to the
// caller. Resetting the members makes a second call on the same list do nothing.
void fru_destroy_strlist(fru_strlist_t* list) {
  if (!list) return;
  for (uint32_t i = 0; i < list->num; ++i) free(list->strs[i]);
  free(list->strs);
  list->num = 0;
  list->strs = nullptr;
}

}  // extern "C"
