/*
 * Names a container's lock file and takes its lock, both through RoleLock under the same area
 * name.
 */
#include "tarn/ContainerSection.h"

namespace tarn {

namespace {

constexpr char kArea[] = "containers";

}  // namespace

std::string ContainerSection::lockPath(const std::string& containerPath) {
  return RoleLock::path(kArea, containerPath);
}

int ContainerSection::enter(const std::string& containerPath) {
  return lock_.lock(kArea, containerPath);
}

}  // namespace tarn
