#include "sim/ChangeCounter.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "sim/Chassis.h"
#include "tarn/UniqueFd.h"

namespace sim {

namespace {

struct Mapping {
  std::string rootSetting;  // TARN_ROOT as it was when mapped
  bool rootSet = false;
  uint64_t generation = 0;      // advanced on every remapping
  uint64_t* counter = nullptr;  // in the shared mapping, or null when it cannot be had
  bool writable = false;        // a reader without write access to the chassis maps it read-only
};

std::mutex mutex;
std::atomic<uint64_t> fallback{0};

// The counter values, as changeCount gives them, that this process's latest in-place image
// writes advanced; a caller that last looked further back looks at its file again.
constexpr size_t kOwnKept = 16;
std::mutex ownMutex;
uint64_t ownChanges[kOwnKept];
size_t ownWritten = 0;

// The mapping of the current root's counter; remapped when the root changes.
const Mapping& counterOfRoot() {
  static Mapping mapping;
  std::lock_guard<std::mutex> hold(mutex);
  // Compared as the raw setting, so that the common case costs no string building.
  const char* setting = secure_getenv("TARN_ROOT");
  if (mapping.counter && mapping.rootSet == (setting != nullptr) &&
      (!setting || strcmp(mapping.rootSetting.c_str(), setting) == 0))
    return mapping;
  if (mapping.counter) munmap(mapping.counter, sizeof(uint64_t));
  mapping.counter = nullptr;
  mapping.rootSet = setting != nullptr;
  mapping.rootSetting = setting ? setting : "";
  ++mapping.generation;
  const std::string path = Chassis::directory() + "/changes";
  // Never through a link: the counter is written in place, and must not be somebody's file.
  mapping.writable = true;
  tarn::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd && errno != ELOOP) {
    mapping.writable = false;
    fd.reset(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!fd) return mapping;
  struct stat st {};
  // A new file grows to the counter's size; ftruncate of an existing one to the same size
  // changes nothing, so racing creators agree.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
      (st.st_size >= static_cast<off_t>(sizeof(uint64_t)) ||
       (mapping.writable && ::ftruncate(fd.get(), sizeof(uint64_t)) == 0))) {
    void* at = mmap(nullptr, sizeof(uint64_t), PROT_READ | (mapping.writable ? PROT_WRITE : 0),
                    MAP_SHARED, fd.get(), 0);
    if (at != MAP_FAILED) mapping.counter = static_cast<uint64_t*>(at);
  }
  return mapping;
}

// Another root's counter may hold the same number: the remapping count tells them apart.
uint64_t valueOf(const Mapping& mapping, uint64_t counted) {
  return (mapping.generation << 40) ^ counted;
}

uint64_t countOf(const Mapping& mapping) {
  if (!mapping.counter) return ~fallback.fetch_add(1);
  return valueOf(mapping, __atomic_load_n(mapping.counter, __ATOMIC_ACQUIRE));
}

}  // namespace

uint64_t changeCount() { return countOf(counterOfRoot()); }

uint64_t announceImageChange() {
  const Mapping& mapping = counterOfRoot();
  if (!mapping.counter || !mapping.writable) return countOf(mapping);
  const uint64_t before = __atomic_fetch_add(mapping.counter, 1, __ATOMIC_ACQ_REL);
  std::lock_guard<std::mutex> hold(ownMutex);
  ownChanges[ownWritten++ % kOwnKept] = valueOf(mapping, before);
  return valueOf(mapping, before + 1);
}

bool onlyOwnImageChanges(uint64_t from, uint64_t to) {
  if (to <= from || to - from > kOwnKept) return false;
  std::lock_guard<std::mutex> hold(ownMutex);
  const size_t kept = std::min(ownWritten, kOwnKept);
  for (uint64_t value = from; value < to; ++value)
    if (std::find(ownChanges, ownChanges + kept, value) == ownChanges + kept) return false;
  return true;
}

void announceChange() {
  const Mapping& mapping = counterOfRoot();
  if (mapping.counter && mapping.writable) __atomic_fetch_add(mapping.counter, 1, __ATOMIC_ACQ_REL);
}

}  // namespace sim
