#pragma once
// One critical section per FRU container, across the threads of a process and across
// processes: a read-modify-write of a container's records (a property write, a status change,
// a history append) holds it from its first read to its last write, so no other writer's
// change lands in between. It is a lock file per container in the system's lock directory, so a
// holder that dies releases it with its process, and only the platform service role's users can
// take it (RoleLock).

#include <string>

#include "tarn/RoleLock.h"

namespace tarn {

class ContainerSection {
 public:
  ContainerSection() = default;
  ContainerSection(const ContainerSection&) = delete;
  ContainerSection& operator=(const ContainerSection&) = delete;

  // Waits for the section of the container at containerPath (its PLIX path, "/frutree/chassis/CP"),
  // at most FileLock::kWaitBoundSeconds. 0, or the error number of RoleLock::lock: EWOULDBLOCK
  // when another holder kept it past the bound, EACCES or EPERM for a user outside the role.
  int enter(const std::string& containerPath);
  void leave() { lock_.unlock(); }
  bool entered() const { return lock_.held(); }

  // The lock file of a container, for messages and tests.
  static std::string lockPath(const std::string& containerPath);
  // The lock file of the container last entered.
  const std::string& lockFile() const { return lock_.file(); }

  // What the holder knows of the container's journal. While the section is held nobody else can
  // change the journal, so what this thread last read or wrote of it still holds.
  enum class Journal { kUnknown, kNothingPending, kPending };
  Journal journal = Journal::kUnknown;

 private:
  RoleLock lock_;
};

// The section of the container at containerPath that this thread holds, or nullptr.
ContainerSection* heldSection(const std::string& containerPath);

}  // namespace tarn
