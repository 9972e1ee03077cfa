#pragma once
// The process-wide state behind the FRU library: the counted opening of the data source, the
// tree of the chassis with node handles that stay the same for a path while the process
// lives, and a cache of parsed SEEPROM images that is re-read only when an image file has been
// replaced. Every operation of the library runs under the store's mutex.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "sim/FruTree.h"
#include "sim/SeepromImage.h"

namespace keel {

class KeelStore {
 public:
  static KeelStore& instance();

  std::mutex& mutex() { return mutex_; }

  // All below: the caller holds mutex().
  fru_errno_t open();
  fru_errno_t close();
  // Checks that the source is open and the tree follows the stored chassis.
  fru_errno_t ready();
  // The node of a handle, or null.
  const sim::FruTree::Node* node(fru_nodehdl_t handle) const;
  fru_nodehdl_t handleOf(int nodeIndex) const {
    return handleByNode_[static_cast<size_t>(nodeIndex)];
  }
  int indexOf(fru_nodehdl_t handle) const;
  // Whether the SEEPROMs behind a container answer now.
  bool answers(const sim::FruTree::Node& container) const;
  // The container of a handle, checked: 5 bad handle, 4 not a container, 2 not answering.
  fru_errno_t container(fru_nodehdl_t handle, const sim::FruTree::Node*& node);

  // The container's image as stored; 18 when the stored image is damaged.
  fru_errno_t read(const sim::FruTree::Node& container, const sim::SeepromImage*& image);
  // Read-modify-write of the image under its file lock, stored durably when change returns 0.
  fru_errno_t modify(const sim::FruTree::Node& container,
                     const std::function<fru_errno_t(sim::SeepromImage&)>& change);

 private:
  struct Cached {
    int fd = -1;  // keeps the file's inode from being reused while cached
    ino_t inode = 0;
    dev_t device = 0;
    bool damaged = false;
    sim::SeepromImage image;
  };

  KeelStore() = default;
  void rebuild(std::shared_ptr<const sim::Chassis> chassis);
  fru_errno_t load(const std::string& path, Cached*& entry);
  void forget(const std::string& path);

  std::mutex mutex_;
  unsigned opened_ = 0;
  std::string root_;
  std::shared_ptr<const sim::Chassis> chassis_;
  std::unique_ptr<sim::FruTree> tree_;
  std::unordered_map<std::string, fru_nodehdl_t> handleByPath_;
  std::vector<int> nodeByHandle_;  // handle - 1 -> node index, -1 when gone from the chassis
  std::vector<fru_nodehdl_t> handleByNode_;
  std::unordered_map<std::string, Cached> images_;
};

}  // namespace keel
