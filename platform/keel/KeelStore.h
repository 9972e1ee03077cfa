#pragma once
// The process-wide state behind the FRU library: the counted opening of the data source, the
// tree of the chassis with node handles that stay the same for a path while the process
// lives, and a cache of parsed SEEPROM images that is re-read only when an image file has been
// replaced or, for a slot file (SlotFile.h), rewritten in place. Every operation of the library
// runs under the store's mutex.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "sim/DurableFile.h"
#include "sim/FruTree.h"
#include "sim/SeepromImage.h"
#include "sim/SlotFile.h"
#include "tarn/KeptLockFile.h"
#include "tarn/UniqueFd.h"

namespace keel {

class KeelStore {
 public:
  static KeelStore& instance();

  std::mutex& mutex() { return mutex_; }

  // All below: the caller holds mutex(). A count is the change counter (sim/ChangeCounter.h)
  // as the library call read it first: the chassis and the images are taken as of then.
  fru_errno_t open(uint64_t count);
  fru_errno_t close();
  // Checks that the source is open and the tree follows the stored chassis.
  fru_errno_t ready(uint64_t count);
  // The node of a handle, or null when the chassis no longer has it.
  const sim::FruTree::Node* node(fru_nodehdl_t handle);
  // The handle of a node of the current tree; the same for a path while the process lives.
  fru_nodehdl_t handleOf(int nodeIndex);
  // The index of a handle's node in the current tree, or -1.
  int indexOf(fru_nodehdl_t handle) { return node(handle) ? handles_[handle - 1].node : -1; }
  // The children of a handle's node (which must be valid), made on first use.
  const std::vector<int>& children(fru_nodehdl_t handle);
  const sim::FruTree::Node& nodeAt(int index) const { return tree_->node(index); }
  // Whether the SEEPROMs behind a handle's container (a valid handle) answer now; asked of the
  // chassis once for each version of it.
  bool answers(fru_nodehdl_t handle);
  // The container of a handle, checked: 5 bad handle, 4 not a container, 2 not answering.
  struct Container {
    const sim::FruTree::Node* node = nullptr;
    const std::string* image = nullptr;  // where its image is stored
  };
  fru_errno_t container(fru_nodehdl_t handle, uint64_t count, Container& found);

  // A container's image as stored, with the records of each segment decoded once per stored
  // version. Valid until the store next loads an image, so one operation takes one view.
  struct Decoded {
    std::string name;
    fru_errno_t state = FRU_SUCCESS;  // 19 its bytes are damaged, 20 its records are
    std::vector<sim::StoredRecord> records;
  };
  struct View {
    const sim::SeepromImage* image = nullptr;
    const std::vector<Decoded>* segments = nullptr;
    // The records of a segment: 6 no such segment, 19 or 20 damaged.
    fru_errno_t records(const std::string& segment,
                        const std::vector<sim::StoredRecord>*& out) const;
  };
  // 18 when the stored image is damaged.
  // fromFile: the image as the file holds it now, whatever the cache says (a writer that died
  // between its write and its announcement left the cache of other processes behind).
  fru_errno_t view(const Container& container, uint64_t count, View& out, bool fromFile = false);

  // The segments a change gave new records, kept decoded, so that the store need not decode
  // what it has just sealed.
  class Rewritten {
   public:
    // Seals the records into the segment (Segment::setRecords) and keeps them.
    void setRecords(sim::Segment& segment, std::vector<sim::StoredRecord> records);

   private:
    friend class KeelStore;
    struct Sealed {
      std::string name;
      uint32_t checksum;  // of the segment as sealed, so that a later change of it shows
      size_t size;
      std::vector<sim::StoredRecord> records;
    };
    std::vector<Sealed> sealed_;
  };

  // Read-modify-write of the image under its file lock, stored durably when change returns 0:
  // into the older slot of its slot file, or as a new slot file when it has none yet or the
  // image outgrew its slots.
  // change gets a copy of the image and the view of the image as it was read.
  using Change = std::function<fru_errno_t(sim::SeepromImage&, const View&, Rewritten&)>;
  fru_errno_t modify(const Container& container, const Change& change);

 private:
  struct Cached {
    tarn::UniqueFd fd;      // keeps the file's inode from being reused while cached
    tarn::UniqueFd writer;  // the same inode opened for writing, once a slot was written in place
    sim::FileIdentity identity;
    bool damaged = false;
    bool slotted = false;  // a slot file, laid out as below
    sim::SlotFile::Layout layout;
    uint64_t checkedCount = 0;  // the change counter when the file was last looked at
    int64_t checkedAt = 0;
    sim::SeepromImage image;
    std::vector<Decoded> segments;
  };
  struct Handle {
    std::string path;
    std::string image;       // where a container's image is stored; handles go with their root
    int node;                // in the current tree; kUnresolved after a rebuild, -1 when gone
    int answers = kUnasked;  // whether the SEEPROMs of its container answer, in the current tree
  };
  static constexpr int kUnasked = -1;
  static constexpr int kUnresolved = -2;

  KeelStore() = default;
  void rebuild(std::shared_ptr<const sim::Chassis> chassis);
  // Decodes the records of the entry's image; a segment stored exactly as in before keeps
  // its records decoded from there.
  // A segment rewritten by a change keeps the records it was sealed with.
  static void decode(Cached& entry, const sim::SeepromImage& before = sim::SeepromImage(),
                     std::vector<Decoded> decodedBefore = {}, Rewritten* rewritten = nullptr);
  fru_errno_t load(const std::string& path, uint64_t count, Cached*& entry);
  fru_errno_t loadFromFile(const std::string& path, Cached*& entry);
  // Takes bytes read from the open file held as the image of path.
  Cached& adopt(const std::string& path, tarn::UniqueFd fd, const sim::FileIdentity& held,
                std::string_view bytes);
  // An image file that is not there: the container is blank.
  fru_errno_t blank(const std::string& path, Cached*& entry);
  // slot: the changed image's bytes as a slot (SlotFile::beginSlot).
  void storeSlot(const std::string& path, Cached& entry, sim::SeepromImage& changed,
                 Rewritten& rewritten, std::string& slot);
  void forget(const std::string& path);
  // The lock file of an image, kept open while the process writes the image; no other
  // thread takes it meanwhile, as every operation runs under the store's mutex.
  tarn::KeptLockFile& lockFile(const std::string& path);

  std::mutex mutex_;
  unsigned opened_ = 0;
  std::string root_;
  std::shared_ptr<const sim::Chassis> chassis_;
  std::unique_ptr<sim::FruTree> tree_;
  std::vector<Handle> handles_;  // handle - 1
  std::unordered_map<std::string, fru_nodehdl_t> handleByPath_;
  std::vector<fru_nodehdl_t> handleByNode_;
  std::unordered_map<std::string, Cached> images_;
  std::unordered_map<std::string, tarn::KeptLockFile> lockFiles_;
  std::string slot_;  // the bytes of the slot being written, its room kept from write to write
};

}  // namespace keel
