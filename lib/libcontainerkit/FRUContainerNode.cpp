/*
 * Finds one FRU container in the library's tree and reads or changes its segments, fields and
 * records. A node first opens the data source and gets the root handle; a component then becomes a
 * path, and walking that path gives the node handle the later operations pass to the library.
 * Those calls are retried and run under a mutex shared by all nodes of the process with the same
 * container path. Section adds the container's lock, nested per thread, and finishes an
 * interrupted change on entry. The power-on deadlines of seepromCheck() belong to the process, not
 * to a node.
 */
#include "tarn/FRUContainerNode.h"

#include <errno.h>
#include <libintl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tarn/ContainerChange.h"
#include "framework/Door.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/FRUContainerProxy.h"
#include "power/BoardPowerControl.h"
#include "power/CSBPowerControl.h"
#include "tarn/ChassisShape.h"
#include "tarn/Clock.h"
#include "tarn/ContainerSection.h"
#include "tarn/FRURetry.h"
#include "tarn/TARNTimer.h"

// While this is off, lockOwnMutex() and lockContainerMutex() give null and library calls run
// without the container's mutex.
std::atomic<bool> FRUContainerNode::libkeelSerializationEnabled{true};
// Once set, debug text goes to standard output as well as to the log, whichever node writes it.
std::atomic<bool> FRUContainerNode::fruStaticDebug{false};

namespace {

using tarn::TARNComponentLocation_t;
using tarn::TARNComponentType_t;

// Longer messages are cut: vsnprintf keeps at most 511 characters and the closing null.
constexpr size_t kDebugBufferSize = 512;
// walkTree() refuses a path of this length: 1023 characters pass, 1024 do not.
constexpr size_t kMaxPathLength = 1024;
// Board numbers run from 0 to kBoards - 1; the deadline tables are indexed with them.
constexpr int kBoards = static_cast<int>(tarn::kChassisShape.boards);
constexpr time_t kPowerOnWaitSeconds = 300;
constexpr unsigned kProxyObjectId = 1;

// Entry n is the text of error code n, from 0 "success" to 22 "walk terminate", so the order must
// follow fru_errno_t. The text is also the key gettext looks up, so rewording one loses its
// translation.
constexpr const char* kErrorTexts[] = {
    "success",
    "node not found",
    "I/O error",
    "no registry definition",
    "not a container",
    "invalid handle",
    "invalid segment",
    "invalid path",
    "invalid element",
    "invalid data size",
    "duplicate segment",
    "not a field",
    "no space available",
    "data not found",
    "iteration full",
    "invalid permission",
    "feature not supported",
    "element is not tagged",
    "failed to read container device",
    "segment corrupt",
    "data corrupt",
    "general failure",
    "walk terminate",
};

// Seconds to allow for reading a component's FRU data; the first matching row holds.
constexpr TARNComponentType_t kAnyType = tarn::TYPE_NONE;
// A row whose type is kAnyType holds for the whole location.
struct TimeoutRule {
  TARNComponentLocation_t location;
  TARNComponentType_t type;
  unsigned seconds;
};
constexpr TimeoutRule kReadTimeouts[] = {
    {tarn::LOC_SB, kAnyType, 300},          {tarn::LOC_EX, kAnyType, 300},
    {tarn::LOC_IO, tarn::TYPE_CPU, 300},    {tarn::LOC_IO, tarn::TYPE_MCPU, 300},
    {tarn::LOC_IO, tarn::TYPE_ECACHE, 300},
};

// The status segments: size in bytes and the five descriptor values.
time_t now() { return tarn::clock::realtimeNow().tv_sec; }

// secure_getenv gives null in a process started with raised privileges, so these switches have no
// effect there. Callers test the pointer alone: a variable set to 0 still counts as set.
const char* envFlag(const char* name) { return secure_getenv(name); }

// The SEEPROMs of every component but the centerplane are taken to answer; the centerplane's
// are read through either centerplane support board.
bool IsAvailable(const TARNComponent& component) {
  // Returns without a proxy call, so for these components the check costs nothing.
  if (component.type != tarn::TYPE_CP) return true;
  FRUContainerProxy proxy(kProxyObjectId, HWAD_DOOR);
  // Board 0 settles the matter only by answering ready. After an error or a "not ready" from it,
  // board 1 decides, and an error from board 1 counts as not available.
  bool ready = false;
  if (proxy.areSeepromsReady(tarn::LOC_CS, 0, ready) == 0 && ready) return true;
  ready = false;
  if (proxy.areSeepromsReady(tarn::LOC_CS, 1, ready) != 0) return false;
  return ready;
}

// The names and field data the library hands out are released with free(), not delete.
struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using LibraryText = std::unique_ptr<char, FreeDeleter>;

// One mutex per container path for the life of the process. The map is never destroyed, so
// that a thread still running at exit never locks a destroyed mutex; its nodes never move, even
// when it grows, so a handed-out mutex stays where it is. This registry and the ones of held
// sections and open changes are hash maps: nothing needs their order, and an ordered map's
// balancing code would be the only code of libstdc++ a display runs in two 64 kB windows of it
// (a process's peak memory counts every window of a library it touches).
struct MutexRegistry {
  // Guards the map, not the container mutexes in it. It is released before anyone waits for a
  // container mutex, so a busy container does not hold up the lookup of another.
  std::mutex guard;
  std::unordered_map<std::string, pthread_mutex_t> mutexes;
};
MutexRegistry& mutexRegistry() {
  static MutexRegistry* registry = new MutexRegistry;
  return *registry;
}

// The registry's mutex of a container path, made on first use; null when it cannot be made.
pthread_mutex_t* registeredMutex(const std::string& containerPath) {
  MutexRegistry& registry = mutexRegistry();
  std::lock_guard<std::mutex> hold(registry.guard);
  // The entry goes in before its mutex is initialised. Other threads cannot see it in that state,
  // because the guard is held until it is either ready or erased.
  auto entry = registry.mutexes.try_emplace(containerPath);
  if (!entry.second) return &entry.first->second;
  if (const int e = pthread_mutex_init(&entry.first->second, nullptr)) {
    TARN_LOG_ID(4, PTHREAD_MUTEX_INIT_FAILED, e);
    // Without this the next call would find the entry and be handed a mutex that was never
    // initialised.
    registry.mutexes.erase(entry.first);
    return nullptr;
  }
  return &entry.first->second;
}

// The sections this thread holds, by container path, with their nesting depth.
struct HeldSection {
  // The number of live Section objects this thread has on the path; the entry goes when it falls
  // back to 0.
  int depth = 0;
  tarn::ContainerSection section;
};
// Per thread, so nesting is counted within one thread, while a second thread finds no entry and
// has to take the section itself.
std::unordered_map<std::string, HeldSection>& heldSections() {
  thread_local std::unordered_map<std::string, HeldSection> held;
  return held;
}

// Power-on deadlines by location and board; 0 means no wait pending.
struct Deadlines {
  std::mutex guard;
  // slot0 serves LOC_SB, slot1 LOC_IO and expander LOC_EX; table() makes the choice.
  time_t slot0[kBoards] = {};
  time_t slot1[kBoards] = {};
  time_t expander[kBoards] = {};

  // Gives null for other locations. The callers below index the result directly, so they may be
  // used with these three locations and a board within kBoards only.
  time_t* table(int location) {
    switch (location) {
      case tarn::LOC_SB:
        return slot0;
      case tarn::LOC_IO:
        return slot1;
      case tarn::LOC_EX:
        return expander;
      default:
        return nullptr;
    }
  }
  time_t get(int location, int board) {
    std::lock_guard<std::mutex> hold(guard);
    return table(location)[board];
  }
  void set(int location, int board, time_t deadline) {
    std::lock_guard<std::mutex> hold(guard);
    table(location)[board] = deadline;
  }
  // Clears an entry unless another call has recorded a new deadline meanwhile.
  void clear(int location, int board, time_t deadline) {
    std::lock_guard<std::mutex> hold(guard);
    // A waiter that read deadline 1000 leaves the entry alone if it has become 1200 by now.
    if (table(location)[board] == deadline) table(location)[board] = 0;
  }
};
Deadlines& deadlines() {
  // Not destroyed at exit, so a thread still waiting in seepromCheck() then keeps valid tables.
  static Deadlines* tables = new Deadlines;
  return *tables;
}

// The component types at LOC_IO for which seepromCheck() records a deadline.
bool recordedInSlot1(TARNComponentType_t type) {
  return type == tarn::TYPE_MCPU || type == tarn::TYPE_PROC || type == tarn::TYPE_ECACHE;
}

}  // namespace

// Holds the container's mutex for a scope, so that early returns release it too. It keeps the very
// pointer lockOwnMutex() gave, null included, which unlockMutex() accepts; the path serves
// messages only.
class FRUContainerNode::MutexHold {
 public:
  MutexHold(FRUContainerNode& node, const char* caller)
      : node_(node), mutex_(node.lockOwnMutex(caller)) {}
  ~MutexHold() { node_.unlockMutex(node_.path, mutex_); }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  FRUContainerNode& node_;
  pthread_mutex_t* mutex_;
};

// --- Construction ---

bool FRUContainerNode::openSource() {
  // Switches serialisation off for the nodes of the whole process, not just for this one.
  if (envFlag("LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION")) libkeelSerializationEnabled = false;
  if (tarn::retryFruCall([] { return fru_open_data_source("plix", 0); }) != FRU_SUCCESS)
    return false;
  // Closed by the destructor: once, without sleeps or words on the terminal.
  source_ = tarn::FRUDataSourceGuard::adopt(tarn::FRUDataSourceGuard::Closing::once);
  // From here on source_ owns the open data source, so a failure to get the root still closes it.
  fru_nodehdl_t root = 0;
  if (tarn::retryFruCall([&] { return fru_get_root(&root); }) != FRU_SUCCESS) return false;
  rootHandle = root;
  return true;
}

// Aims at no container yet: initFruNode() or initFruNodeAt() must succeed before container
// operations can.
FRUContainerNode::FRUContainerNode() {
  component.clear();
  if (openSource()) path = TARNComponent::UNKNOWN;
}

FRUContainerNode::FRUContainerNode(const TARNComponent& target, bool wait) : component(target) {
  if (!openSource()) return;  // later operations report the library's error
  // Whatever initFruNode() returned, FRU_NOT_CONTAINER for instance, the caller catches
  // FRU_INVALID_PATH.
  if (initFruNode(target, wait) != 0) throw static_cast<fru_errno_t>(FRU_INVALID_PATH);
}

// A null name throws as well once the source is open, since initFruNode() refuses it.
FRUContainerNode::FRUContainerNode(const char* name, bool wait) {
  if (!openSource()) return;  // later operations report the library's error
  if (initFruNode(name, wait) != 0) throw static_cast<fru_errno_t>(FRU_INVALID_PATH);
}

FRUContainerNode::~FRUContainerNode() = default;

// --- Finding the container ---

int FRUContainerNode::initFruNode(const char* name, bool wait) {
  if (!name) return FRU_NOT_SUPPORTED;
  // Parsed into a separate object, so a name that cannot be parsed leaves the node's own component
  // as it was.
  TARNComponent named;
  const int result = named.initTARNComponentType(name);
  if (result != 0) {
    fruDebugMsg("initTARNComponentType(%s) returns %d\n", name, result);
    return result;
  }
  component = named;
  // appendPlixFruPath() adds to the string, so an earlier target's path has to go first.
  path.clear();
  named.appendPlixFruPath(path);
  if (path == TARNComponent::UNKNOWN) {
    fruDebugMsg("plixFruPath for %s is %s\n", name, path.c_str());
    return FRU_INVALID_HANDLE;
  }
  const int found = initFruNode(named, wait);
  if (found != 0)
    fruDebugMsg("initFruNode() for %s, path %s, returns %d\n", name, path.c_str(), found);
  return found;
}

int FRUContainerNode::initFruNode(const TARNComponent& target, bool wait) {
  // Cleared before anything can fail, so that a failed re-targeting does not leave the old
  // container's handle beside the new component.
  nodeHandle = 0;
  component = target;
  const int valid = component.validate();
  if (valid != 0) {
    fruDebugMsg("initFruNode: fruComp.validate returns %d\n", valid);
    return FRU_INVALID_PATH;
  }
  // The path is worked out once, for the walk and for the node.
  std::string plixPath;
  component.appendPlixFruPath(plixPath);
  unsigned long long handle = 0;
  const fru_errno_t found = getNodeHandle(plixPath, handle);
  // getNodeHandle() leaves 0 on failure, so it can be stored before the result is looked at.
  nodeHandle = handle;
  if (found != FRU_SUCCESS) return found;
  path = plixPath;
  if (debugging()) fruDebugMsg("plixFruPath for %s is %s\n", component.slotID(), path.c_str());
  fru_node_t type = FRU_NODE_UNKNOWN;
  // The walk shows only that a node is there; its type tells whether it is a container. The wait
  // for a board powering up happens in this call, not in the walk.
  if (fruGetNodeType(type, wait) != 0 || type != FRU_NODE_CONTAINER) {
    // A handle kept here would send every later operation through its full retries.
    nodeHandle = 0;
    return FRU_NOT_CONTAINER;
  }
  return 0;
}

// Aims the node at a container whose handle was found earlier, without walking the tree or asking
// the type again. The caller must pass the handle that belongs to the target.
int FRUContainerNode::initFruNodeAt(const TARNComponent& target, unsigned long long handle) {
  nodeHandle = 0;
  component = target;
  const int valid = component.validate();
  if (valid != 0) {
    fruDebugMsg("initFruNodeAt: fruComp.validate returns %d\n", valid);
    return FRU_INVALID_PATH;
  }
  // 0 stands for "no handle"; it is refused before the availability check, which may have to ask
  // the proxy.
  if (handle == 0) return FRU_INVALID_HANDLE;
  // What the walk would have asked first; the handle's type was settled when it was found.
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  path.clear();
  component.appendPlixFruPath(path);
  nodeHandle = handle;
  return 0;
}

// Looks up another component's handle without re-targeting this node; availability is asked of the
// target, not of the node's own component.
fru_errno_t FRUContainerNode::getNodeHandle(const TARNComponent& target,
                                            unsigned long long& handle) {
  handle = 0;
  if (!IsAvailable(target)) return FRU_IO_ERROR;
  std::string plixPath;
  target.appendPlixFruPath(plixPath);
  return walkTree(plixPath, handle);
}

// Serves initFruNode(), which has already set component to the target, so availability is asked of
// that.
fru_errno_t FRUContainerNode::getNodeHandle(const std::string& plixPath,
                                            unsigned long long& handle) {
  handle = 0;
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  return walkTree(plixPath, handle);
}

fru_errno_t FRUContainerNode::walkTree(const std::string& plixPath, unsigned long long& handle) {
  // One hold covers the whole walk, and each return below releases it.
  MutexHold hold(*this, "getNodeHandle");
  LibraryText rootName;
  // Each attempt's name goes straight into rootName, so a retry frees what an earlier attempt was
  // given.
  int result = retried([&] {
    char* name = nullptr;
    const int r = fru_get_name_from_hdl(rootHandle, &name);
    rootName.reset(name);
    return r;
  });
  if (result != FRU_SUCCESS) return static_cast<fru_errno_t>(result);
  if (plixPath.size() >= kMaxPathLength) return FRU_FAILURE;

  // The steps of the path, one at a time: empty steps (doubled slashes) are none.
  const std::string_view steps(plixPath);
  size_t at = 0;
  std::string_view step;
  // With "/a//b" the first call gives "a" and leaves at on 2, the second skips both slashes and
  // gives "b", and the third finds nothing and returns false. For the last step find() gives npos,
  // which min() turns into the end of the string.
  auto nextStep = [&] {
    at = steps.find_first_not_of('/', at);
    if (at == std::string_view::npos) return false;
    const size_t end = std::min(steps.find('/', at), steps.size());
    step = steps.substr(at, end - at);
    at = end;
    return true;
  };
  // The first step must be the root's own name, for the loop below looks only among children. An
  // empty path fails here too.
  if (!nextStep() || !rootName || step != rootName.get()) return FRU_FAILURE;

  // Asks a node's name; false (with the result) when the call failed.
  LibraryText name;
  auto nameOf = [&](fru_nodehdl_t node) {
    result = retried([&] {
      char* text = nullptr;
      const int r = fru_get_name_from_hdl(node, &text);
      name.reset(text);
      return r;
    });
    return result == FRU_SUCCESS;
  };
  auto matches = [&] { return name && step == name.get(); };

  // The deepest node matched so far; a skipped step leaves it where it is.
  fru_nodehdl_t current = rootHandle;
  while (nextStep()) {
    fru_nodehdl_t node = 0;
    // The children are the first child and then its peers. A node without children ends the walk
    // with the library's error, unlike a step that no child bears.
    result = retried([&] { return fru_get_child(current, &node); });
    if (result != FRU_SUCCESS) return static_cast<fru_errno_t>(result);
    if (!nameOf(node)) return static_cast<fru_errno_t>(result);
    if (matches()) {
      current = node;
      continue;
    }
    for (;;) {
      result = retried([&] { return fru_get_peer(node, &node); });
      if (result == FRU_NODE_NOT_FOUND) break;  // no child bears the step: skip it
      if (result != FRU_SUCCESS) return static_cast<fru_errno_t>(result);
      if (!nameOf(node)) return static_cast<fru_errno_t>(result);
      if (matches()) {
        current = node;
        break;
      }
    }
  }
  // result is still that of the last library call. If the last step was skipped it is
  // FRU_NODE_NOT_FOUND and no handle is given; if an earlier one was, the calls for the next step
  // have overwritten it. A path naming the root alone gives rootHandle.
  if (result == FRU_SUCCESS) handle = current;
  return static_cast<fru_errno_t>(result);
}

// Gives 0 for a container and FRU_NOT_CONTAINER for another type or a failed call. With wait it
// asks again, pausing a second between rounds, until the 300 s are over; a board that reports its
// SEEPROMs not ready ends the waiting at once.
int FRUContainerNode::fruGetNodeType(fru_node_t& type, bool wait) {
  const time_t deadline = now() + kPowerOnWaitSeconds;
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  int result = FRU_NOT_CONTAINER;
  do {
    {
      // The inner block drops the mutex before the proxy is asked and before the sleep, so other
      // threads can use the container between rounds.
      MutexHold hold(*this, "fruGetNodeType");
      const int r = retried([&] { return fru_get_node_type(nodeHandle, &type); });
      result = r == FRU_SUCCESS && type == FRU_NODE_CONTAINER ? 0 : FRU_NOT_CONTAINER;
    }
    if (!wait || result == 0) break;
    FRUContainerProxy proxy(kProxyObjectId, HWAD_DOOR);
    bool ready = false;
    const int asked = proxy.areSeepromsReady(component.location, component.number, ready);
    if (asked == 0 && !ready) {
      wait = false;
    } else {
      if (asked == 0)
        TARN_LOG(1,
                 "Retrying reading FRU node on powered up  board type %d, location %d, "
                 "position %d",
                 component.type, component.location, component.number);
      else
        TARN_LOG(0, "areSeepromsReady(%d, %d) returns error %d\n", component.location,
                 component.number, asked);
      // Also after a failed query: the next round must not follow at once for 300 s.
      TARNTimer::sleep(1, 0);
    }
  } while (wait && result == FRU_NOT_CONTAINER && now() <= deadline);
  return result;
}

// --- The container mutex registry ---

pthread_mutex_t* FRUContainerNode::lockContainerMutex(const std::string caller,
                                                      const std::string containerPath) {
  // Looks the mutex up by path on each call, so the path need not be this node's own.
  if (!libkeelSerializationEnabled) return nullptr;
  return lockMutex(caller.c_str(), containerPath, registeredMutex(containerPath));
}

// Takes what lockContainerMutex() returned, null included; the path is used for messages only.
void FRUContainerNode::unlockContainerMutex(const std::string containerPath,
                                            pthread_mutex_t* mutex) {
  unlockMutex(containerPath, mutex);
}

pthread_mutex_t* FRUContainerNode::lockOwnMutex(const char* caller) {
  if (!libkeelSerializationEnabled) return nullptr;
  // The registry is asked again only when the node has been re-targeted: its entries live as
  // long as the process.
  if (mutex_ == nullptr || mutexPath_ != path) {
    // Both members change together. A failed lookup leaves mutex_ null, which makes the next call
    // ask the registry again.
    mutex_ = registeredMutex(path);
    mutexPath_ = path;
  }
  return lockMutex(caller, path, mutex_);
}

// Waits until the mutex is free. A null result means that nothing is held and nothing has to be
// released.
pthread_mutex_t* FRUContainerNode::lockMutex(const char* caller, const std::string& containerPath,
                                             pthread_mutex_t* mutex) {
  if (!mutex) {
    fruDebugMsg("NULL returned from mutex lookup of %s\n", containerPath.c_str());
    return nullptr;
  }
  if (const int e = pthread_mutex_lock(mutex)) {
    TARN_LOG_ID(4, PTHREAD_MUTEX_LOCK_FAILED, e);
    fruDebugMsg("lockContainerMutex(%s, %s) failed: error %d:%s\n", caller, containerPath.c_str(),
                e, strerror(e));
    return nullptr;
  }
  return mutex;
}

void FRUContainerNode::unlockMutex(const std::string& containerPath, pthread_mutex_t* mutex) {
  // A mutex locked before serialisation was switched off is still released: threads waiting
  // for it would otherwise wait for ever.
  if (!libkeelSerializationEnabled && !mutex) return;
  // With serialisation on, null means the lock was not obtained, so there is only the message to
  // write.
  if (!mutex) {
    fruDebugMsg("NULL passed to unlockContainerMutex for %s", containerPath.c_str());
    return;
  }
  if (const int e = pthread_mutex_unlock(mutex)) TARN_LOG_ID(4, PTHREAD_MUTEX_UNLOCK_FAILED, e);
}

// --- The container's critical section ---

tarn::ContainerSection* tarn::heldSection(const std::string& containerPath) {
  // Sees this thread's sections only. ContainerJournal keeps what it knows about the journal in
  // the section found here, so that knowledge ends with the section. The pointer is good until the
  // thread's outermost Section of the path ends.
  auto entry = heldSections().find(containerPath);
  return entry == heldSections().end() ? nullptr : &entry->second.section;
}

// Only a thread's outermost Section of a path takes the lock, reads the container afresh and
// recovers. For two nested ones depth goes 1, 2, 1, 0, and at 0 the entry is erased together with
// its ContainerSection.
FRUContainerNode::Section::Section(FRUContainerNode& node) : path_(node.path) {
  auto entry = heldSections().try_emplace(path_);
  HeldSection& held = entry.first->second;
  if (!entry.second) {
    ++held.depth;
    return;
  }
  const int error = held.section.enter(path_);
  // The entry must go again, or the thread's next Section of this path would take it for a section
  // already held.
  if (error != 0) {
    heldSections().erase(entry.first);
    TARN_LOG(4, "container section of %s not taken: %s", path_.c_str(), strerror(error));
    // busy_ sets a lock held elsewhere apart from other failures, which share FRU_FAILURE with it.
    busy_ = error == EWOULDBLOCK;
    result_ = error == EACCES || error == EPERM ? FRU_INVALID_PERMISSION : FRU_FAILURE;
    return;
  }
  // Set before recovery: a Section opened meanwhile then goes from 1 to 2 and back, whereas from 0
  // its end would erase the entry while this one still needs it.
  held.depth = 1;
  // What the container holds now, not what this process last saw of it: a writer that died
  // may have left it changed behind its back. A change it cut short is finished before anyone
  // looks.
  node.initReading();
  tarn::ContainerChange::recover(node);
}

FRUContainerNode::Section::~Section() {
  // A Section that failed added nothing to the depth, so it must not lower it for an outer one.
  if (result_ != FRU_SUCCESS) return;
  auto entry = heldSections().find(path_);
  // The map is the thread's own, so a Section has to end in the thread that began it.
  if (entry != heldSections().end() && --entry->second.depth == 0) heldSections().erase(entry);
}

// --- Read time-outs and the power-on wait ---

unsigned FRUContainerNode::fruReadTimeoutValue() const {
  return fruReadTimeoutValue(component.location, component.type);
}

unsigned FRUContainerNode::fruReadTimeoutValue(const TARNComponent& target) {
  return fruReadTimeoutValue(target.location, target.type);
}

// LOC_IO with TYPE_CPU passes over the SB and EX rows and gets 300 from the third. LOC_IO with a
// type not in the table matches no row and gets 0.
unsigned FRUContainerNode::fruReadTimeoutValue(const TARNComponentLocation_t location,
                                               const TARNComponentType_t type) {
  for (const TimeoutRule& rule : kReadTimeouts)
    if (rule.location == location && (rule.type == kAnyType || rule.type == type))
      return rule.seconds;
  return 0;
}

// Records a deadline for this board and then, with wait, waits for every board that has one
// pending, not just for this one.
void FRUContainerNode::seepromCheck(TARNComponentType_t type, TARNComponentLocation_t location,
                                    int board, bool wait) {
  // The switch also keeps the deadline from being recorded, so later waiting calls do not see this
  // board.
  if (envFlag("DISABLE_POWERON_WAIT")) return;
  TARN_LOG(0, "seepromCheck(slot %d, board %d, %s) called", location, board,
           wait ? "wait" : "no wait");
  // The board is an index into the deadline tables, so it is checked before they are touched.
  if (board < 0 || board >= kBoards) {
    TARN_LOG(3, "seepromCheck(slot %d, board %d): no such board, nothing recorded", location,
             board);
    return;
  }
  Deadlines& tables = deadlines();
  // Other locations have no table and must not reach set(), so this condition has to stay in step
  // with Deadlines::table(). A call for such a location can still wait for the boards already
  // recorded.
  const bool recorded = location == tarn::LOC_SB || location == tarn::LOC_EX ||
                        (location == tarn::LOC_IO && recordedInSlot1(type));
  // Recording a board again restarts its 300 seconds.
  if (recorded) tables.set(location, board, now() + kPowerOnWaitSeconds);
  if (!wait) return;

  // The deadlines are points in time, so waiting for one board uses up the time of the others too.
  // Boards recorded at 1000 and 1010 are due at 1300 and 1310, not one 300 s after the other.
  for (const int slot : {tarn::LOC_EX, tarn::LOC_IO, tarn::LOC_SB}) {
    for (int b = 0; b < kBoards; ++b) {
      const time_t deadline = tables.get(slot, b);
      if (deadline == 0) continue;
      // An entry already overdue is dropped without asking the board.
      if (now() >= deadline) {
        TARN_LOG(2, "slot %d, board %d wait for FRU SEEPROM power on timed out", slot, b);
        tables.clear(slot, b, deadline);
        continue;
      }
      FRUContainerProxy proxy(kProxyObjectId, HWAD_DOOR);
      for (;;) {
        // A thread cancelled here does not hold the tables' guard, which get() and clear() release
        // before they return.
        pthread_testcancel();
        bool ready = false;
        const int asked = proxy.areSeepromsReady(slot, b, ready);
        // The entry stays, so a later waiting call asks this board again, if its deadline has not
        // passed.
        if (asked != 0) {
          TARN_LOG(0, "areSeepromsReady(%d, %d) returns error %d\n", slot, b, asked);
          break;
        }
        if (ready) {
          TARN_LOG(0, "slot %d, board %d READY", slot, b);
          tables.clear(slot, b, deadline);
          break;
        }
        TARN_LOG(0, "slot %d, board %d NOT ready; sleeping", slot, b);
        pthread_testcancel();
        // Sleeps a second at most, and less when the deadline is nearer.
        TARNTimer::sleep(std::min<time_t>(1, deadline - now()), 0);
        // The entry keeps its passed deadline; the next waiting call logs the time-out and clears
        // it.
        if (now() >= deadline) break;
      }
    }
  }
  pthread_testcancel();
  TARN_LOG(0, "seepromCheck(type %d, slot %d, board %d) wait check done", type, location, board);
}

void FRUContainerNode::seepromCheck(TARNComponent target, bool wait) {
  seepromCheck(target.type, target.location, target.number, wait);
}

bool FRUContainerNode::boardIsPoweredOn() {
  TARN_LOG(0, "boardIsPoweredOn(slot %d, board %d) called", component.location, component.number);
  // A state that cannot be learnt counts as on: the reads themselves then tell.
  const auto isOn = [](auto&& control) {
    bool on = false;
    return control.isOn(on) != 0 || on;
  };
  // The centerplane's support is powered through either centerplane support board.
  if (component.location == tarn::LOC_CP && !isOn(CSBPowerControl(0)) && !isOn(CSBPowerControl(1)))
    return false;
  // For the centerplane this comes on top of the check above: a support board that is on is
  // needed, but not enough.
  return isOn(BoardPowerControl(component.location, component.number));
}

// --- Debug output ---

int FRUContainerNode::fruTest() {
  testFlag = true;
  return 0;
}

int FRUContainerNode::fruStaticTest() {
  fruStaticDebug = true;
  return 0;
}

// True when fruDebugMsg() would write something, so that a caller can spare itself working out the
// arguments.
bool FRUContainerNode::debugging() const { return testFlag || fruStaticDebug || logThisLevel(0); }

void FRUContainerNode::fruDebugMsg(const char* format, ...) {
  const bool print = testFlag || fruStaticDebug;
  if (!print && !logThisLevel(0)) return;
  char text[kDebugBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // Passed as an argument, not as the format, so a percent sign in the finished text is not read
  // as a conversion.
  TARN_LOG(0, "%s", text);
  if (print) fputs(text, stdout);
}

// --- Segments, fields and elements ---

template <class Call>
int FRUContainerNode::retried(Call&& call) {
  // The call may run several times, so each callable must set up its in-out arguments afresh and
  // cope with what an earlier attempt left.
  return tarn::retryFruCall(call, [this] { return IsAvailable(component); });
}

// The frame of most operations: availability is asked before the mutex is taken, and the mutex is
// then held over all the retries. The mutex is a default one, not recursive, so the callable must
// not call another guarded operation on the same container.
template <class Call>
fru_errno_t FRUContainerNode::guarded(const char* caller, Call&& call) {
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  MutexHold hold(*this, caller);
  return static_cast<fru_errno_t>(retried(call));
}

// Lists the segments and throws the list away; what counts is that the library looks at the
// container again. getField() does this between its attempts, and Section on entry.
fru_errno_t FRUContainerNode::initReading() {
  return guarded("initReading", [&] {
    fru_strlist_t list{};
    const fru_errno_t r = fru_list_segments(nodeHandle, &list);
    if (r == FRU_SUCCESS) fru_destroy_strlist(&list);
    return r;
  });
}

fru_errno_t FRUContainerNode::createSegment(fru_segdef_t& definition) {
  return guarded("createSegment", [&] { return fru_create_segment(nodeHandle, &definition); });
}

// A segment that is already there counts as success, whatever its size and descriptor; they are
// not compared with the ones asked for.
fru_errno_t FRUContainerNode::createSegmentIfNeeded(const char* segment, unsigned size, unsigned d1,
                                                    unsigned d2, unsigned d3, unsigned d4,
                                                    unsigned d5) {
  // Two characters of the name are copied below, so a shorter one is refused here.
  if (!segment || strlen(segment) < 2) return FRU_INVALID_SEGMENT;
  fru_segdef_t definition{};
  const fru_errno_t found = getSegment(segment, definition);
  if (found == FRU_SUCCESS) {
    fruDebugMsg("createSegmentIfNeeded(%s): segment exists already.\n", segment);
    return FRU_SUCCESS;
  }
  if (found != FRU_INVALID_SEGMENT)
    fruDebugMsg("getSegment(%s) returns %d: %s\n", segment, found, errorString(found));
  // getSegment() may have written into it; starting from zeros also clears what follows the two
  // name characters.
  definition = fru_segdef_t{};
  definition.version = 1;
  definition.name[0] = segment[0];
  definition.name[1] = segment[1];
  // Packs five values of three bits each, d1 highest. 1, 2, 3, 4, 5 give 4096 + 1024 + 192 + 32 +
  // 5 = 5349, octal 12345. Higher bits are masked off so that they cannot spill into the
  // neighbouring value: 9 is stored as 1.
  definition.desc = (d1 & 7u) << 12 | (d2 & 7u) << 9 | (d3 & 7u) << 6 | (d4 & 7u) << 3 | (d5 & 7u);
  definition.size = size;
  fruDebugMsg("Calling createSegment(segment %s, length %d)\n", definition.name, size);
  return createSegment(definition);
}

fru_errno_t FRUContainerNode::removeSegment(const char* segment) {
  if (!segment) return FRU_INVALID_SEGMENT;
  fruDebugMsg("removeSegment(%s)\n", segment);
  return guarded("removeSegment", [&] { return fru_remove_segment(nodeHandle, segment); });
}

// createSegmentIfNeeded() takes FRU_INVALID_SEGMENT from here as the ordinary answer for a segment
// that is not there.
fru_errno_t FRUContainerNode::getSegment(const char* segment, fru_segdef_t& definition) {
  if (!segment) return FRU_INVALID_SEGMENT;
  return guarded("getSegment",
                 [&] { return fru_get_segment_def(nodeHandle, segment, &definition); });
}

// Makes up to three passes, each with its own retries, and has the library look at the container
// again in between. The buffer is written on success only; length is also set when the data does
// not fit, and stays untouched when the read fails.
fru_errno_t FRUContainerNode::getField(const char* segment, const char* fieldPath,
                                       const unsigned maxLength, void* buffer, unsigned& length) {
  if (!segment || !fieldPath || !buffer) return FRU_INVALID_SEGMENT;
  fruDebugMsg("getField(%s, %s, %d, %p) called\n", segment, fieldPath, maxLength, buffer);
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  // The library takes the segment name through a non-const pointer, so it gets a copy it may write
  // to.
  std::string segmentName(segment);
  int result = FRU_SUCCESS;
  for (int pass = 0; pass < 3; ++pass) {
    LibraryText data;
    size_t read = 0;
    {
      MutexHold hold(*this, pass == 0 ? "getField" : "getField.2");
      result = retried([&] {
        char* name = &segmentName[0];
        void* bytes = nullptr;
        // In-out: the limit goes in and the number of bytes read comes out, so it is set again for
        // each attempt.
        read = maxLength;
        const int r = fru_read_field(nodeHandle, &name, 0, fieldPath, &bytes, &read, nullptr);
        data.reset(static_cast<char*>(bytes));
        return r;
      });
    }
    if (result == FRU_SUCCESS) {
      length = static_cast<unsigned>(read);
      // Checked before the copy, for the buffer holds maxLength bytes. With a limit of 16 and 20
      // bytes read, length becomes 20 and the buffer stays as it was.
      if (!data || read > maxLength) {
        fruDebugMsg("getField(%s, %s, %d, %p) failed: max length %d < length read %d\n", segment,
                    fieldPath, maxLength, buffer, maxLength, static_cast<int>(read));
        return FRU_INVALID_DATA_SIZE;
      }
      memcpy(buffer, data.get(), read);
      return FRU_SUCCESS;
    }
    // Runs after the block above has released the mutex, which initReading() takes itself. There
    // is no refresh after the third pass, and a failed one does not stop the next pass.
    if (pass < 2 && initReading() != FRU_SUCCESS)
      fruDebugMsg("getField(%s, %s, %d, %p) failed; rc = %d\n", segment, fieldPath, maxLength,
                  buffer, result);
  }
  fruDebugMsg("getField(%s, %s, %d, %p) returning %d: %s\n", segment, fieldPath, maxLength, buffer,
              result, errorString(static_cast<fru_errno_t>(result)));
  return static_cast<fru_errno_t>(result);
}

// Unlike getField() it makes a single pass, without a refresh. The caller must have length bytes
// at data.
fru_errno_t FRUContainerNode::setField(const char* segment, const char* fieldPath,
                                       const unsigned length, void* data) {
  if (!segment || !fieldPath) return FRU_INVALID_SEGMENT;
  fruDebugMsg("setField(%s, %s, %d, %p) called\n", segment, fieldPath, length, data);
  std::string segmentName(segment);
  const fru_errno_t result = guarded("setField", [&] {
    return fru_update_field(nodeHandle, &segmentName[0], 0, fieldPath, data, length);
  });
  if (result != FRU_SUCCESS)
    fruDebugMsg("setField(%s, %s, %d, %p) returning %d: %s\n", segment, fieldPath, length, data,
                result, errorString(result));
  return result;
}

// Compares whole names, case included. A record that is not listed gives FRU_DATA_NOT_FOUND, while
// a missing or empty argument gives FRU_FAILURE.
fru_errno_t FRUContainerNode::searchForRecord(const char* segment, const char* record) {
  if (!segment || !record || !*segment || !*record) return FRU_FAILURE;
  fru_strlist_t list{};
  const fru_errno_t listed =
      guarded("searchForRecord", [&] { return fru_list_elems_in(nodeHandle, segment, &list); });
  if (listed != FRU_SUCCESS) return listed;
  fru_errno_t result = FRU_DATA_NOT_FOUND;
  for (uint32_t i = 0; i < list.num; ++i)
    if (list.strs[i] && strcmp(list.strs[i], record) == 0) result = FRU_SUCCESS;
  // Only after the comparison, because the strings belong to the list.
  fru_destroy_strlist(&list);
  return result;
}

fru_errno_t FRUContainerNode::getIterationCount(const char* segment, const char* record,
                                                unsigned char& count) {
  if (!segment || !record || !*segment || !*record) return FRU_FAILURE;
  std::string segmentName(segment);
  int iterations = 0;
  const fru_errno_t result = guarded("getIterationCount", [&] {
    char* name = &segmentName[0];
    return fru_get_num_iterations(nodeHandle, &name, 0, record, &iterations, nullptr);
  });
  // The caller's count is one byte wide, so the low eight bits are kept; on failure it is left
  // alone.
  if (result == FRU_SUCCESS) count = static_cast<unsigned char>(iterations & 0xFF);
  return result;
}

fru_errno_t FRUContainerNode::addElement(const char* segment, const char* record) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  return guarded("addElement", [&] { return fru_add_element(nodeHandle, segment, record); });
}

// The same library call as deleteIteratedElement(), with the instance fixed at 0.
fru_errno_t FRUContainerNode::deleteElement(const char* segment, const char* record) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  return guarded("deleteElement",
                 [&] { return fru_delete_element(nodeHandle, segment, 0, record); });
}

fru_errno_t FRUContainerNode::deleteIteratedElement(const char* segment, const char* record,
                                                    unsigned instance) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  return guarded("deleteIteratedElement",
                 [&] { return fru_delete_element(nodeHandle, segment, instance, record); });
}

// A code outside the table gives an empty text instead of null, so the result can go straight to a
// %s. The caller must not free it.
const char* FRUContainerNode::errorString(fru_errno_t code) {
  constexpr int kCodes = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
  const int number = static_cast<int>(code);
  if (number < 0 || number >= kCodes) return "";
  return gettext(kErrorTexts[number]);
}
