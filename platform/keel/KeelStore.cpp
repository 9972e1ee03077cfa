#include "KeelStore.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "framework/Log.h"
#include "sim/ChangeCounter.h"
#include "sim/ChassisError.h"
#include "sim/DurableFile.h"
#include "sim/FileLock.h"
#include "tarn/Clock.h"
#include "tarn/Root.h"

namespace keel {

namespace {

// Enough for the boards a daemon works on at once, few enough for the descriptor limit.
constexpr size_t kCachedImages = 64;

// What a failure of the store's own files means to the library's callers. A full or read-only
// disk does not mend itself within the retries that a SEEPROM that does not answer is given, so
// it gets a number that is not retried; the cause is in the message log.
struct StorageFailure {
  int error;
  fru_errno_t result;
};
constexpr StorageFailure kStorageFailures[] = {
    {ENOSPC, FRU_NO_SPACE},          {EDQUOT, FRU_NO_SPACE},
    {EROFS, FRU_INVALID_PERMISSION}, {EACCES, FRU_INVALID_PERMISSION},
    {EPERM, FRU_INVALID_PERMISSION},
};

fru_errno_t storageFailure(int error) {
  for (const StorageFailure& f : kStorageFailures)
    if (f.error == error) return f.result;
  return FRU_IO_ERROR;
}

}  // namespace

KeelStore& KeelStore::instance() {
  // Never destroyed: a daemon's threads may still call the library while the process exits, and
  // what the store holds (memory, descriptors, their locks) goes with the process anyway.
  static KeelStore& store = *new KeelStore;
  return store;
}

fru_errno_t KeelStore::open(uint64_t count) {
  ++opened_;
  const fru_errno_t rc = ready(count);
  if (rc != FRU_SUCCESS) --opened_;
  return rc;
}

fru_errno_t KeelStore::close() {
  if (opened_ == 0) return FRU_INVALID_HANDLE;
  --opened_;
  return FRU_SUCCESS;
}

fru_errno_t KeelStore::ready(uint64_t count) {
  std::shared_ptr<const sim::Chassis> chassis;
  try {
    chassis = sim::Chassis::current(count);
  } catch (const sim::ChassisError& e) {
    TARN_LOG(4, "FRU tree unavailable: %s", e.what());
    return FRU_CONTAINER_READ_FAILED;
  }
  if (chassis != chassis_) rebuild(chassis);
  return opened_ ? FRU_SUCCESS : FRU_INVALID_HANDLE;
}

void KeelStore::rebuild(std::shared_ptr<const sim::Chassis> chassis) {
  const std::string root = tarn::rootDir();
  if (root != root_) {  // another system controller altogether: nothing carries over
    handles_.clear();
    handleByPath_.clear();
    images_.clear();
    lockFiles_.clear();
    root_ = root;
  }
  // Handles already given out find their nodes again by path when next used.
  tree_ = std::make_unique<sim::FruTree>(chassis);
  chassis_ = std::move(chassis);
  for (Handle& h : handles_) {
    h.node = kUnresolved;
    h.answers = kUnasked;
  }
  handleByNode_.clear();
}

fru_nodehdl_t KeelStore::handleOf(int nodeIndex) {
  const auto index = static_cast<size_t>(nodeIndex);
  if (index >= handleByNode_.size()) handleByNode_.resize(index + 1, 0);
  if (handleByNode_[index] != 0) return handleByNode_[index];
  const std::string path = tree_->path(nodeIndex);
  const auto [it, added] = handleByPath_.emplace(path, handles_.size() + 1);
  if (added) {
    const bool isContainer = tree_->node(nodeIndex).kind == sim::FruTree::container;
    handles_.push_back(Handle{path, isContainer ? sim::FruTree::imagePath(path) : "", nodeIndex});
  }
  handles_[it->second - 1].node = nodeIndex;
  handleByNode_[index] = it->second;
  return it->second;
}

const sim::FruTree::Node* KeelStore::node(fru_nodehdl_t handle) {
  if (handle == 0 || handle > handles_.size()) return nullptr;
  Handle& h = handles_[handle - 1];
  if (h.node == kUnresolved) {
    h.node = tree_->find(h.path);
    if (h.node >= 0) {
      if (static_cast<size_t>(h.node) >= handleByNode_.size())
        handleByNode_.resize(static_cast<size_t>(h.node) + 1, 0);
      handleByNode_[static_cast<size_t>(h.node)] = handle;
    }
  }
  return h.node < 0 ? nullptr : &tree_->node(h.node);
}

const std::vector<int>& KeelStore::children(fru_nodehdl_t handle) {
  node(handle);
  return tree_->children(handles_[handle - 1].node);
}

bool KeelStore::answers(fru_nodehdl_t handle) {
  Handle& h = handles_[handle - 1];
  if (h.answers == kUnasked) {
    const sim::FruTree::Node& container = tree_->node(h.node);
    h.answers = container.unit == "CP" ? chassis_->centerplaneReachable()
                                       : chassis_->seepromsAnswer(container.unit);
  }
  return h.answers != 0;
}

fru_errno_t KeelStore::container(fru_nodehdl_t handle, uint64_t count, Container& found) {
  if (const fru_errno_t rc = ready(count)) return rc;
  found.node = node(handle);
  if (!found.node) return FRU_INVALID_HANDLE;
  if (found.node->kind != sim::FruTree::container) return FRU_NOT_CONTAINER;
  if (!answers(handle)) return FRU_IO_ERROR;
  found.image = &handles_[handle - 1].image;
  return FRU_SUCCESS;
}

tarn::KeptLockFile& KeelStore::lockFile(const std::string& path) {
  auto kept = lockFiles_.find(path);
  if (kept != lockFiles_.end()) return kept->second;
  if (lockFiles_.size() >= kCachedImages) lockFiles_.clear();
  return lockFiles_.try_emplace(path, path + ".lock").first->second;
}

void KeelStore::forget(const std::string& path) {
  const auto it = images_.find(path);
  if (it != images_.end()) images_.erase(it);
}

fru_errno_t KeelStore::load(const std::string& path, uint64_t count, Cached*& entry) {
  // Every image write announces itself on the change counter; without one, the cached image
  // stands, checked against the file at least once a second.
  constexpr int64_t kRecheckNanos = 1000000000;
  const int64_t at = tarn::clock::monotonicNanos();
  if (const auto hit = images_.find(path); hit != images_.end() &&
                                           hit->second.checkedCount == count &&
                                           at - hit->second.checkedAt < kRecheckNanos) {
    entry = &hit->second;
    return FRU_SUCCESS;
  }
  const fru_errno_t rc = loadFromFile(path, entry);
  if (rc == FRU_SUCCESS) {
    entry->checkedCount = count;
    entry->checkedAt = at;
  }
  return rc;
}

fru_errno_t KeelStore::loadFromFile(const std::string& path, Cached*& entry) {
  const auto it = images_.find(path);
  if (it != images_.end() && it->second.fd) {
    Cached& held = it->second;
    // A slot file is rewritten in place, so its times say nothing: its slots' heads do.
    sim::FileIdentity now;
    const int error = sim::FileIdentity::ofPath(
        path, held.slotted ? sim::FileIdentity::Times::left : sim::FileIdentity::Times::taken, now);
    if (error == ENOENT) return blank(path, entry);
    if (error != 0) {
      TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(error));
      return FRU_CONTAINER_READ_FAILED;
    }
    if (!held.slotted && held.identity == now) {
      entry = &held;
      return FRU_SUCCESS;
    }
    if (held.slotted && held.identity.sameFile(now)) {
      if (sim::SlotFile::unchanged(held.fd.get(), static_cast<size_t>(now.size), held.layout)) {
        held.identity = now;
        entry = &held;
        return FRU_SUCCESS;
      }
      sim::FileBytes bytes;
      if (!sim::readFrom(held.fd.get(), static_cast<size_t>(now.size), bytes)) {
        TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(errno));
        return FRU_CONTAINER_READ_FAILED;
      }
      tarn::UniqueFd fd = std::move(held.fd);
      entry = &adopt(path, std::move(fd), now, bytes.view());
      return FRU_SUCCESS;
    }
  }
  tarn::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd && errno == ENOENT) return blank(path, entry);
  sim::FileBytes bytes;
  sim::FileIdentity held;
  if (!fd || !sim::readDescriptor(fd.get(), bytes, &held)) {
    TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(errno));
    return FRU_CONTAINER_READ_FAILED;
  }
  // Only an image in the plain layout is told from its next version by its times. They are
  // taken before the bytes kept with them are read, again: an edit landing in between then
  // shows as a change at the next look instead of leaving old bytes under new times.
  if (!sim::SlotFile::isSlotFile(bytes.view())) {
    if (const int error =
            sim::FileIdentity::ofOpen(fd.get(), sim::FileIdentity::Times::taken, held)) {
      TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(error));
      return FRU_CONTAINER_READ_FAILED;
    }
    if (::lseek(fd.get(), 0, SEEK_SET) != 0 || !sim::readDescriptor(fd.get(), bytes)) {
      TARN_LOG(4, "cannot read SEEPROM image %s: %s", path.c_str(), strerror(errno));
      return FRU_CONTAINER_READ_FAILED;
    }
  }
  entry = &adopt(path, std::move(fd), held, bytes.view());
  return FRU_SUCCESS;
}

fru_errno_t KeelStore::blank(const std::string& path, Cached*& entry) {
  // A container whose image was never written (a board inserted later) is blank.
  forget(path);
  entry = &images_[path];
  return FRU_SUCCESS;
}

KeelStore::Cached& KeelStore::adopt(const std::string& path, tarn::UniqueFd fd,
                                    const sim::FileIdentity& held, std::string_view bytes) {
  forget(path);
  if (images_.size() >= kCachedImages) images_.clear();
  Cached fresh;
  fresh.fd = std::move(fd);
  fresh.identity = held;
  std::string why;
  bool whole = false;
  if (sim::SlotFile::isSlotFile(bytes)) {
    fresh.slotted = true;
    whole = sim::SlotFile::read(bytes, fresh.layout, why) &&
            sim::SeepromImage::parse(bytes.substr(fresh.layout.imageAt, fresh.layout.imageLength),
                                     fresh.image, why);
  } else {
    whole = sim::SeepromImage::parse(bytes, fresh.image, why);
  }
  if (!whole) {
    TARN_LOG(4, "damaged SEEPROM image %s: %s", path.c_str(), why.c_str());
    fresh.damaged = true;
  }
  decode(fresh);
  return images_[path] = std::move(fresh);
}

void KeelStore::Rewritten::setRecords(sim::Segment& segment,
                                      std::vector<sim::StoredRecord> records) {
  segment.setRecords(records);
  sealed_.push_back(
      Sealed{segment.name, segment.checksum, segment.data.size(), std::move(records)});
}

void KeelStore::decode(Cached& entry, const sim::SeepromImage& before,
                       std::vector<Decoded> decodedBefore, Rewritten* rewritten) {
  entry.segments.clear();
  for (const sim::Segment& segment : entry.image.segments()) {
    if (rewritten) {
      // The last sealing of a segment is what it holds, unless it was changed after.
      const auto sealed =
          std::find_if(rewritten->sealed_.rbegin(), rewritten->sealed_.rend(),
                       [&](const Rewritten::Sealed& s) { return s.name == segment.name; });
      if (sealed != rewritten->sealed_.rend() && sealed->checksum == segment.checksum &&
          sealed->size == segment.data.size()) {
        Decoded d;
        d.name = segment.name;
        d.records = std::move(sealed->records);
        entry.segments.push_back(std::move(d));
        continue;
      }
    }
    const sim::Segment* was = before.segment(segment.name);
    const auto kept = std::find_if(decodedBefore.begin(), decodedBefore.end(),
                                   [&](const Decoded& d) { return d.name == segment.name; });
    if (was && kept != decodedBefore.end() && was->checksum == segment.checksum &&
        was->data == segment.data) {
      entry.segments.push_back(std::move(*kept));
      continue;
    }
    Decoded d;
    d.name = segment.name;
    if (!segment.intact())
      d.state = FRU_SEGMENT_CORRUPT;
    else if (!segment.records(d.records))
      d.state = FRU_DATA_CORRUPT;
    entry.segments.push_back(std::move(d));
  }
}

fru_errno_t KeelStore::view(const Container& container, uint64_t count, View& out, bool fromFile) {
  Cached* entry = nullptr;
  const int64_t at = tarn::clock::monotonicNanos();
  const fru_errno_t rc =
      fromFile ? loadFromFile(*container.image, entry) : load(*container.image, count, entry);
  if (rc != FRU_SUCCESS) return rc;
  if (fromFile) {
    entry->checkedCount = count;
    entry->checkedAt = at;
  }
  if (entry->damaged) return FRU_CONTAINER_READ_FAILED;
  out.image = &entry->image;
  out.segments = &entry->segments;
  return FRU_SUCCESS;
}

fru_errno_t KeelStore::View::records(const std::string& segment,
                                     const std::vector<sim::StoredRecord>*& out) const {
  for (const Decoded& d : *segments) {
    if (d.name != segment) continue;
    out = &d.records;
    return d.state;
  }
  return FRU_INVALID_SEGMENT;
}

fru_errno_t KeelStore::modify(const Container& container, const Change& change) {
  const std::string& path = *container.image;  // handles stay while the store's mutex is held
  try {
    sim::FileLock lock(lockFile(path));
    Cached* entry = nullptr;  // under the lock, always the file as it is now
    if (const fru_errno_t rc = loadFromFile(path, entry)) return rc;
    if (entry->damaged) return FRU_CONTAINER_READ_FAILED;
    sim::SeepromImage changed = entry->image;
    View before;
    before.image = &entry->image;
    before.segments = &entry->segments;
    Rewritten rewritten;
    if (const fru_errno_t rc = change(changed, before, rewritten)) return rc;
    sim::SlotFile::beginSlot(slot_);
    changed.appendTo(slot_);
    storeSlot(path, *entry, changed, rewritten, slot_);
    return FRU_SUCCESS;
  } catch (const sim::ChassisError& e) {
    forget(path);  // a slot may be half written: the next reading looks at the file
    TARN_LOG(4, "cannot store SEEPROM image: %s", e.what());
    return storageFailure(e.error());
  }
}

void KeelStore::storeSlot(const std::string& path, Cached& entry, sim::SeepromImage& changed,
                          Rewritten& rewritten, std::string& slot) {
  const size_t imageLength = slot.size() - sim::SlotFile::kSlotHead;
  const bool inPlace = entry.slotted && sim::SlotFile::fits(entry.layout, imageLength);
  // Opened for writing once, and only if it is the file read under the lock. Kept: every later
  // write of this entry has found the same inode at the path under the lock again.
  if (inPlace && !entry.writer) {
    tarn::UniqueFd target(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    sim::FileIdentity opened;
    if (target &&
        sim::FileIdentity::ofOpen(target.get(), sim::FileIdentity::Times::left, opened) == 0 &&
        opened.sameFile(entry.identity))
      entry.writer = std::move(target);
  }
  uint64_t count = 0;
  if (inPlace && entry.writer) {
    // In place: the inode, all a slot file's identity rests on, stays the same.
    count = sim::SlotFile::write(entry.writer.get(), entry.layout, slot);
  } else {
    // The first write of a plain or blank image, or one that outgrew its slots, makes the file.
    const std::string file = sim::SlotFile::make(slot.substr(sim::SlotFile::kSlotHead),
                                                 entry.slotted ? entry.layout.sequence + 1 : 1);
    entry.writer.reset();
    entry.fd = sim::replaceFileDurably(path, file.data(), file.size());
    std::string why;
    sim::SlotFile::read(file, entry.layout, why);
    entry.slotted = true;
    sim::FileIdentity::ofOpen(entry.fd.get(), sim::FileIdentity::Times::left, entry.identity);
    count = sim::changeCount();
  }
  entry.damaged = false;
  sim::SeepromImage before = std::move(entry.image);
  entry.image = std::move(changed);
  decode(entry, before, std::move(entry.segments), &rewritten);
  entry.checkedCount = count;
  entry.checkedAt = tarn::clock::monotonicNanos();
}

}  // namespace keel
