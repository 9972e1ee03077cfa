#include "tarn/ContainerSection.h"

#include <stdint.h>
#include <stdio.h>

#include "tarn/Root.h"

namespace tarn {

namespace {

// Container paths can be longer than a file name may be; a 64-bit FNV-1a hash of the path names
// its lock file instead (two paths sharing a hash would only share a lock).
uint64_t pathHash(const std::string& path) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : path) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string ContainerSection::lockPath(const std::string& containerPath) {
  char name[32];
  snprintf(name, sizeof name, "%016llx.lock",
           static_cast<unsigned long long>(pathHash(containerPath)));
  return rootPath("/var/opt/VLMRTARN/lock/containers/") + name;
}

int ContainerSection::enter(const std::string& containerPath) {
  return lock_.lockCreatingDirectories(lockPath(containerPath));
}

}  // namespace tarn
