#include "sim/ChangeCounter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "framework/Root.h"
#include "sim/Chassis.h"

namespace sim {

namespace {

struct Mapping {
  std::string root;
  uint64_t* counter = nullptr;  // in the shared mapping, or null when it cannot be had
};

std::mutex mutex;
std::atomic<uint64_t> fallback{0};

// The mapping of the current root's counter; remapped when the root changes.
uint64_t* counterOfRoot() {
  static Mapping mapping;
  std::lock_guard<std::mutex> hold(mutex);
  const std::string root = fw::rootDir();
  if (mapping.counter && mapping.root == root) return mapping.counter;
  if (mapping.counter) munmap(mapping.counter, sizeof(uint64_t));
  mapping.counter = nullptr;
  mapping.root = root;
  const std::string path = Chassis::directory() + "/changes";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A new file grows to the counter's size; ftruncate of an existing one to the same size
  // changes nothing, so racing creators agree.
  if (::fstat(fd, &st) == 0 && (st.st_size >= static_cast<off_t>(sizeof(uint64_t)) ||
                                ::ftruncate(fd, sizeof(uint64_t)) == 0)) {
    void* at = mmap(nullptr, sizeof(uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (at != MAP_FAILED) mapping.counter = static_cast<uint64_t*>(at);
  }
  ::close(fd);
  return mapping.counter;
}

}  // namespace

uint64_t changeCount() {
  uint64_t* counter = counterOfRoot();
  if (!counter) return ~fallback.fetch_add(1);
  return __atomic_load_n(counter, __ATOMIC_ACQUIRE);
}

void announceChange() {
  if (uint64_t* counter = counterOfRoot()) __atomic_fetch_add(counter, 1, __ATOMIC_ACQ_REL);
}

}  // namespace sim
