#pragma once
// One critical section per FRU container, across the threads of a process and across
// processes: a read-modify-write of a container's records (a property write, a status change,
// a history append) holds it from its first read to its last write, so no other writer's
// change lands in between. It is a lock file per container under the root, so a holder that
// dies releases it with its process.

#include <string>

#include "tarn/FileLock.h"

namespace tarn {

class ContainerSection {
 public:
  ContainerSection() = default;
  ContainerSection(const ContainerSection&) = delete;
  ContainerSection& operator=(const ContainerSection&) = delete;

  // Waits for the section of the container at containerPath (its PLIX path, "/frutree/chassis/CP").
  // 0, or the error number of the lock file that could not be taken.
  int enter(const std::string& containerPath);
  void leave() { lock_.unlock(); }
  bool entered() const { return lock_.held(); }

  // The lock file of a container, for messages and tests.
  static std::string lockPath(const std::string& containerPath);

 private:
  FileLock lock_;
};

}  // namespace tarn
