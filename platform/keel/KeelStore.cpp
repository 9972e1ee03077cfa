#include "KeelStore.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/Log.h"
#include "framework/Root.h"
#include "sim/ChassisError.h"
#include "sim/DurableFile.h"
#include "sim/FileLock.h"

namespace keel {

namespace {

// Enough for the boards a daemon works on at once, few enough for the descriptor limit.
constexpr size_t kCachedImages = 64;

}  // namespace

KeelStore& KeelStore::instance() {
  static KeelStore store;
  return store;
}

fru_errno_t KeelStore::open() {
  ++opened_;
  const fru_errno_t rc = ready();
  if (rc != FRU_SUCCESS) --opened_;
  return rc;
}

fru_errno_t KeelStore::close() {
  if (opened_ == 0) return FRU_INVALID_HANDLE;
  --opened_;
  return FRU_SUCCESS;
}

fru_errno_t KeelStore::ready() {
  std::shared_ptr<const sim::Chassis> chassis;
  try {
    chassis = sim::Chassis::current();
  } catch (const sim::ChassisError& e) {
    TARN_LOG(4, "FRU tree unavailable: %s", e.what());
    return FRU_CONTAINER_READ_FAILED;
  }
  if (chassis != chassis_) rebuild(chassis);
  return opened_ ? FRU_SUCCESS : FRU_INVALID_HANDLE;
}

void KeelStore::rebuild(std::shared_ptr<const sim::Chassis> chassis) {
  const std::string root = fw::rootDir();
  if (root != root_) {  // another system controller altogether: nothing carries over
    handleByPath_.clear();
    nodeByHandle_.clear();
    for (auto& entry : images_) ::close(entry.second.fd);
    images_.clear();
    root_ = root;
  }
  tree_ = std::make_unique<sim::FruTree>(*chassis);
  chassis_ = std::move(chassis);
  std::fill(nodeByHandle_.begin(), nodeByHandle_.end(), -1);
  handleByNode_.assign(tree_->nodes().size(), 0);
  for (size_t i = 0; i < tree_->nodes().size(); ++i) {
    const auto [it, added] =
        handleByPath_.emplace(tree_->nodes()[i].path, nodeByHandle_.size() + 1);
    if (added) nodeByHandle_.push_back(-1);
    nodeByHandle_[it->second - 1] = static_cast<int>(i);
    handleByNode_[i] = it->second;
  }
}

int KeelStore::indexOf(fru_nodehdl_t handle) const {
  if (handle == 0 || handle > nodeByHandle_.size()) return -1;
  return nodeByHandle_[handle - 1];
}

const sim::FruTree::Node* KeelStore::node(fru_nodehdl_t handle) const {
  const int index = indexOf(handle);
  return index < 0 ? nullptr : &tree_->node(index);
}

bool KeelStore::answers(const sim::FruTree::Node& container) const {
  if (container.unit == "CP") return chassis_->centerplaneReachable();
  return chassis_->seepromsAnswer(container.unit);
}

fru_errno_t KeelStore::container(fru_nodehdl_t handle, const sim::FruTree::Node*& found) {
  if (const fru_errno_t rc = ready()) return rc;
  found = node(handle);
  if (!found) return FRU_INVALID_HANDLE;
  if (found->kind != sim::FruTree::container) return FRU_NOT_CONTAINER;
  if (!answers(*found)) return FRU_IO_ERROR;
  return FRU_SUCCESS;
}

void KeelStore::forget(const std::string& path) {
  const auto it = images_.find(path);
  if (it == images_.end()) return;
  ::close(it->second.fd);
  images_.erase(it);
}

fru_errno_t KeelStore::load(const std::string& path, Cached*& entry) {
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) {
    if (errno != ENOENT) {
      TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(errno));
      return FRU_CONTAINER_READ_FAILED;
    }
    // A container whose image was never written (a board inserted later) is blank.
    forget(path);
    Cached& blank = images_[path];
    entry = &blank;
    return FRU_SUCCESS;
  }
  const auto it = images_.find(path);
  if (it != images_.end() && it->second.fd >= 0 && it->second.inode == now.st_ino &&
      it->second.device == now.st_dev) {
    entry = &it->second;
    return FRU_SUCCESS;
  }
  forget(path);
  if (images_.size() >= kCachedImages) {
    for (auto& cached : images_) ::close(cached.second.fd);
    images_.clear();
  }
  Cached fresh;
  fresh.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  struct stat held {};
  if (fresh.fd < 0 || ::fstat(fresh.fd, &held) != 0 || !sim::readDescriptor(fresh.fd, bytes)) {
    TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(errno));
    if (fresh.fd >= 0) ::close(fresh.fd);
    return FRU_CONTAINER_READ_FAILED;
  }
  fresh.inode = held.st_ino;
  fresh.device = held.st_dev;
  std::string why;
  if (!sim::SeepromImage::parse(bytes, fresh.image, why)) {
    TARN_LOG(4, "damaged SEEPROM image %s: %s", path.c_str(), why.c_str());
    fresh.damaged = true;
  }
  entry = &(images_[path] = std::move(fresh));
  return FRU_SUCCESS;
}

fru_errno_t KeelStore::read(const sim::FruTree::Node& container, const sim::SeepromImage*& image) {
  Cached* entry = nullptr;
  if (const fru_errno_t rc = load(sim::Chassis::seepromDirectory() + "/" + container.image, entry))
    return rc;
  if (entry->damaged) return FRU_CONTAINER_READ_FAILED;
  image = &entry->image;
  return FRU_SUCCESS;
}

fru_errno_t KeelStore::modify(const sim::FruTree::Node& container,
                              const std::function<fru_errno_t(sim::SeepromImage&)>& change) {
  const std::string path = sim::Chassis::seepromDirectory() + "/" + container.image;
  try {
    sim::FileLock lock(path + ".lock");
    Cached* entry = nullptr;
    if (const fru_errno_t rc = load(path, entry)) return rc;
    if (entry->damaged) return FRU_CONTAINER_READ_FAILED;
    sim::SeepromImage changed = entry->image;
    if (const fru_errno_t rc = change(changed)) return rc;
    const std::string bytes = changed.serialize();
    const int fd = sim::replaceFileDurably(path, bytes.data(), bytes.size());
    struct stat held {};
    ::fstat(fd, &held);
    forget(path);
    Cached stored;
    stored.fd = fd;
    stored.inode = held.st_ino;
    stored.device = held.st_dev;
    stored.image = std::move(changed);
    images_[path] = std::move(stored);
    return FRU_SUCCESS;
  } catch (const sim::ChassisError& e) {
    TARN_LOG(4, "cannot store SEEPROM image: %s", e.what());
    return FRU_IO_ERROR;
  }
}

}  // namespace keel
