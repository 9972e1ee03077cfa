#include "tarn/FRUContainerNode.h"

#include <libintl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "framework/Door.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "hwad/FRUContainerProxy.h"
#include "tarn/Clock.h"
#include "tarn/ContainerSection.h"
#include "tarn/FRURetry.h"
#include "tarn/TARNTimer.h"

std::atomic<bool> FRUContainerNode::libkeelSerializationEnabled{true};
std::atomic<bool> FRUContainerNode::fruStaticDebug{false};

namespace {

using tarn::TARNComponentLocation_t;
using tarn::TARNComponentType_t;

constexpr size_t kDebugBufferSize = 512;
constexpr size_t kMaxPathLength = 1024;
constexpr int kBoards = 18;
constexpr time_t kPowerOnWaitSeconds = 300;
constexpr unsigned kProxyObjectId = 1;
constexpr unsigned kHistorySize = 10;
constexpr size_t kMessageSize = 128;
constexpr size_t kIntegerSize = 8;
constexpr size_t kProxy1MapSize = 31;
constexpr size_t kProxy2MapSize = 127;
constexpr unsigned char kSystemManagementInitiator = 201;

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
struct SegmentShape {
  const char* name;
  unsigned size;
  unsigned d[5];
};
constexpr SegmentShape kStatusSegment{"ST", 148, {4, 4, 7, 7, 7}};
constexpr SegmentShape kHistorySegment{"FD", 2949, {6, 6, 7, 7, 7}};

// Results a reader with the ignore flag takes for an empty record.
constexpr fru_errno_t kIgnoredResults[] = {FRU_NODE_NOT_FOUND,  FRU_INVALID_SEGMENT,
                                           FRU_DATA_NOT_FOUND,  FRU_ELEMENT_NOT_TAGGED,
                                           FRU_SEGMENT_CORRUPT, FRU_DATA_CORRUPT};

// The fields of one history entry, in the order they are written and read.
constexpr const char* kEventFields[] = {"UNIX_Timestamp32", "Old_Status", "New_Status", "Initiator",
                                        "Component",        "Event_Code", "Message"};
constexpr size_t kEventFieldCount = sizeof kEventFields / sizeof kEventFields[0];

// The manufacturing record: text fields carry their length, integers 0.
struct ManField {
  const char* path;
  size_t textLength;
};
constexpr ManField kManFields[] = {
    {"/ManR/UNIX_Timestamp32", 0},      {"/ManR/Fru_Description", 80},
    {"/ManR/Manufacture_Loc", 64},      {"/ManR/Velmar_Part_No", 7},
    {"/ManR/Velmar_Serial_No", 6},      {"/ManR/Vendor_Name", 0},
    {"/ManR/Initial_HW_Dash_Level", 2}, {"/ManR/Initial_HW_Rev_Level", 2},
    {"/ManR/Fru_Shortname", 16},
};
constexpr size_t kManFieldCount = sizeof kManFields / sizeof kManFields[0];

time_t now() { return tarn::clock::realtimeNow().tv_sec; }

const char* envFlag(const char* name) { return secure_getenv(name); }

// The SEEPROMs of every component but the centerplane are taken to answer; the centerplane's
// are read through either centerplane support board.
bool IsAvailable(const TARNComponent& component) {
  if (component.type != tarn::TYPE_CP) return true;
  FRUContainerProxy proxy(kProxyObjectId, HWAD_DOOR);
  bool ready = false;
  if (proxy.areSeepromsReady(tarn::LOC_CS, 0, ready) == 0 && ready) return true;
  ready = false;
  if (proxy.areSeepromsReady(tarn::LOC_CS, 1, ready) != 0) return false;
  return ready;
}

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
using LibraryText = std::unique_ptr<char, FreeDeleter>;

// One mutex per container path for the life of the process. The map is never destroyed, so
// that a thread still running at exit never locks a destroyed mutex; map nodes never move, so a
// handed-out mutex stays where it is.
struct MutexRegistry {
  std::mutex guard;
  std::map<std::string, pthread_mutex_t> mutexes;
};
MutexRegistry& mutexRegistry() {
  static MutexRegistry* registry = new MutexRegistry;
  return *registry;
}

// The registry's mutex of a container path, made on first use; null when it cannot be made.
pthread_mutex_t* registeredMutex(const std::string& containerPath) {
  MutexRegistry& registry = mutexRegistry();
  std::lock_guard<std::mutex> hold(registry.guard);
  auto entry = registry.mutexes.try_emplace(containerPath);
  if (!entry.second) return &entry.first->second;
  if (const int e = pthread_mutex_init(&entry.first->second, nullptr)) {
    TARN_LOG_ID(4, PTHREAD_MUTEX_INIT_FAILED, e);
    registry.mutexes.erase(entry.first);
    return nullptr;
  }
  return &entry.first->second;
}

// The sections this thread holds, by container path, with their nesting depth.
struct HeldSection {
  int depth = 0;
  tarn::ContainerSection section;
};
std::map<std::string, HeldSection>& heldSections() {
  thread_local std::map<std::string, HeldSection> held;
  return held;
}

// Power-on deadlines by location and board; 0 means no wait pending.
struct Deadlines {
  std::mutex guard;
  time_t slot0[kBoards] = {};
  time_t slot1[kBoards] = {};
  time_t expander[kBoards] = {};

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
    if (table(location)[board] == deadline) table(location)[board] = 0;
  }
};
Deadlines& deadlines() {
  static Deadlines* tables = new Deadlines;
  return *tables;
}

bool recordedInSlot1(TARNComponentType_t type) {
  return type == tarn::TYPE_MCPU || type == tarn::TYPE_PROC || type == tarn::TYPE_ECACHE;
}

// A segment re-creation in progress in this process; set for the duration of one.
std::atomic<bool> stRecreating{false};
std::atomic<bool> fdRecreating{false};

class RecursionGuard {
 public:
  explicit RecursionGuard(std::atomic<bool>& flag) : flag_(flag) {
    bool expected = false;
    taken_ = flag_.compare_exchange_strong(expected, true);
  }
  ~RecursionGuard() {
    if (taken_) flag_ = false;
  }
  RecursionGuard(const RecursionGuard&) = delete;
  RecursionGuard& operator=(const RecursionGuard&) = delete;
  bool taken() const { return taken_; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
};

fru_errno_t ignoring(fru_errno_t result, bool ignore) {
  if (!ignore) return result;
  for (const fru_errno_t r : kIgnoredResults)
    if (result == r) return FRU_SUCCESS;
  return result;
}

fru_errno_t firstFailure(std::initializer_list<fru_errno_t> results) {
  for (const fru_errno_t r : results)
    if (r != FRU_SUCCESS) return r;
  return FRU_SUCCESS;
}

// Time stamps travel sign-extended from 32 bits and come back as their low 32 bits.
long long signExtended32(long timestamp) {
  return static_cast<int32_t>(static_cast<uint32_t>(timestamp));
}
long low32(unsigned long long value) { return static_cast<long>(value & 0xFFFFFFFFull); }

std::string eventFieldPath(unsigned instance, const char* field) {
  return "/Status_EventsR[" + std::to_string(instance) + "]/" + field;
}

}  // namespace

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
  if (envFlag("LIBCONTAINERKIT_DISABLE_LIBKEEL_SERIALIZATION")) libkeelSerializationEnabled = false;
  if (tarn::retryFruCall([] { return fru_open_data_source("plix", 0); }) != FRU_SUCCESS)
    return false;
  // Closed by the destructor: once, without sleeps or words on the terminal.
  source_ = tarn::FRUDataSourceGuard::adopt(tarn::FRUDataSourceGuard::Closing::once);
  fru_nodehdl_t root = 0;
  if (tarn::retryFruCall([&] { return fru_get_root(&root); }) != FRU_SUCCESS) return false;
  rootHandle = root;
  return true;
}

FRUContainerNode::FRUContainerNode() {
  component.clear();
  if (openSource()) path = TARNComponent::UNKNOWN;
}

FRUContainerNode::FRUContainerNode(const TARNComponent& target, bool wait) : component(target) {
  if (!openSource()) return;  // later operations report the library's error
  if (initFruNode(target, wait) != 0) throw static_cast<fru_errno_t>(FRU_INVALID_PATH);
}

FRUContainerNode::FRUContainerNode(const char* name, bool wait) {
  if (!openSource()) return;  // later operations report the library's error
  if (initFruNode(name, wait) != 0) throw static_cast<fru_errno_t>(FRU_INVALID_PATH);
}

FRUContainerNode::~FRUContainerNode() = default;

// --- Finding the container ---

int FRUContainerNode::initFruNode(const char* name, bool wait) {
  if (!name) return FRU_NOT_SUPPORTED;
  TARNComponent named;
  const int result = named.initTARNComponentType(name);
  if (result != 0) {
    fruDebugMsg("initTARNComponentType(%s) returns %d\n", name, result);
    return result;
  }
  component = named;
  path = named.plixFruPath();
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
  nodeHandle = 0;
  component = target;
  const int valid = component.validate();
  if (valid != 0) {
    fruDebugMsg("initFruNode: fruComp.validate returns %d\n", valid);
    return FRU_INVALID_PATH;
  }
  // The path is worked out once, for the walk and for the node.
  const std::string plixPath = component.plixFruPath();
  unsigned long long handle = 0;
  const fru_errno_t found = getNodeHandle(plixPath, handle);
  nodeHandle = handle;
  if (found != FRU_SUCCESS) return found;
  path = plixPath;
  if (debugging()) fruDebugMsg("plixFruPath for %s is %s\n", component.slotID(), path.c_str());
  fru_node_t type = FRU_NODE_UNKNOWN;
  if (fruGetNodeType(type, wait) != 0 || type != FRU_NODE_CONTAINER) {
    // A handle kept here would send every later operation through its full retries.
    nodeHandle = 0;
    return FRU_NOT_CONTAINER;
  }
  return 0;
}

fru_errno_t FRUContainerNode::getNodeHandle(const TARNComponent& target,
                                            unsigned long long& handle) {
  handle = 0;
  if (!IsAvailable(target)) return FRU_IO_ERROR;
  TARNComponent named = target;  // its names live in its own buffer
  return walkTree(named.plixFruPath(), handle);
}

fru_errno_t FRUContainerNode::getNodeHandle(const std::string& plixPath,
                                            unsigned long long& handle) {
  handle = 0;
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  return walkTree(plixPath, handle);
}

fru_errno_t FRUContainerNode::walkTree(const std::string& plixPath, unsigned long long& handle) {
  MutexHold hold(*this, "getNodeHandle");
  LibraryText rootName;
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
  auto nextStep = [&] {
    at = steps.find_first_not_of('/', at);
    if (at == std::string_view::npos) return false;
    const size_t end = std::min(steps.find('/', at), steps.size());
    step = steps.substr(at, end - at);
    at = end;
    return true;
  };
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

  fru_nodehdl_t current = rootHandle;
  while (nextStep()) {
    fru_nodehdl_t node = 0;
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
  if (result == FRU_SUCCESS) handle = current;
  return static_cast<fru_errno_t>(result);
}

int FRUContainerNode::fruGetNodeType(fru_node_t& type, bool wait) {
  const time_t deadline = now() + kPowerOnWaitSeconds;
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  int result = FRU_NOT_CONTAINER;
  do {
    {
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
  if (!libkeelSerializationEnabled) return nullptr;
  return lockMutex(caller.c_str(), containerPath, registeredMutex(containerPath));
}

void FRUContainerNode::unlockContainerMutex(const std::string containerPath,
                                            pthread_mutex_t* mutex) {
  unlockMutex(containerPath, mutex);
}

pthread_mutex_t* FRUContainerNode::lockOwnMutex(const char* caller) {
  if (!libkeelSerializationEnabled) return nullptr;
  // The registry is asked again only when the node has been re-targeted: its entries live as
  // long as the process.
  if (mutex_ == nullptr || mutexPath_ != path) {
    mutex_ = registeredMutex(path);
    mutexPath_ = path;
  }
  return lockMutex(caller, path, mutex_);
}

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
  if (!mutex) {
    fruDebugMsg("NULL passed to unlockContainerMutex for %s", containerPath.c_str());
    return;
  }
  if (const int e = pthread_mutex_unlock(mutex)) TARN_LOG_ID(4, PTHREAD_MUTEX_UNLOCK_FAILED, e);
}

// --- The container's critical section ---

FRUContainerNode::Section::Section(FRUContainerNode& node) : path_(node.path), result_(0) {
  auto entry = heldSections().try_emplace(path_);
  HeldSection& held = entry.first->second;
  if (!entry.second) {
    ++held.depth;
    return;
  }
  result_ = held.section.enter(path_);
  if (result_ != 0) {
    heldSections().erase(entry.first);
    TARN_LOG(4, "container section of %s not taken: %s", path_.c_str(), strerror(result_));
    return;
  }
  held.depth = 1;
}

FRUContainerNode::Section::~Section() {
  if (result_ != 0) return;
  auto entry = heldSections().find(path_);
  if (entry != heldSections().end() && --entry->second.depth == 0) heldSections().erase(entry);
}

// --- Read time-outs and the power-on wait ---

unsigned FRUContainerNode::fruReadTimeoutValue() const {
  return fruReadTimeoutValue(component.location, component.type);
}

unsigned FRUContainerNode::fruReadTimeoutValue(const TARNComponent& target) {
  return fruReadTimeoutValue(target.location, target.type);
}

unsigned FRUContainerNode::fruReadTimeoutValue(const TARNComponentLocation_t location,
                                               const TARNComponentType_t type) {
  for (const TimeoutRule& rule : kReadTimeouts)
    if (rule.location == location && (rule.type == kAnyType || rule.type == type))
      return rule.seconds;
  return 0;
}

void FRUContainerNode::seepromCheck(TARNComponentType_t type, TARNComponentLocation_t location,
                                    int board, bool wait) {
  if (envFlag("DISABLE_POWERON_WAIT")) return;
  TARN_LOG(0, "seepromCheck(slot %d, board %d, %s) called", location, board,
           wait ? "wait" : "no wait");
  if (board < 0 || board >= kBoards) {
    TARN_LOG(3, "seepromCheck(slot %d, board %d): no such board, nothing recorded", location,
             board);
    return;
  }
  Deadlines& tables = deadlines();
  const bool recorded = location == tarn::LOC_SB || location == tarn::LOC_EX ||
                        (location == tarn::LOC_IO && recordedInSlot1(type));
  if (recorded) tables.set(location, board, now() + kPowerOnWaitSeconds);
  if (!wait) return;

  for (const int slot : {tarn::LOC_EX, tarn::LOC_IO, tarn::LOC_SB}) {
    for (int b = 0; b < kBoards; ++b) {
      const time_t deadline = tables.get(slot, b);
      if (deadline == 0) continue;
      if (now() >= deadline) {
        TARN_LOG(2, "slot %d, board %d wait for FRU SEEPROM power on timed out", slot, b);
        tables.clear(slot, b, deadline);
        continue;
      }
      FRUContainerProxy proxy(kProxyObjectId, HWAD_DOOR);
      for (;;) {
        pthread_testcancel();
        bool ready = false;
        const int asked = proxy.areSeepromsReady(slot, b, ready);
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
        TARNTimer::sleep(std::min<time_t>(1, deadline - now()), 0);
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
  return true;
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

bool FRUContainerNode::debugging() const { return testFlag || fruStaticDebug || logThisLevel(0); }

void FRUContainerNode::fruDebugMsg(const char* format, ...) {
  const bool print = testFlag || fruStaticDebug;
  if (!print && !logThisLevel(0)) return;
  char text[kDebugBufferSize];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TARN_LOG(0, "%s", text);
  if (print) fputs(text, stdout);
}

// --- Segments, fields and elements ---

template <class Call>
int FRUContainerNode::retried(Call&& call) {
  // By reference: the call's captures are not copied for the retry rule.
  return tarn::retryFruCall(std::ref(call), [this] { return IsAvailable(component); });
}

template <class Call>
fru_errno_t FRUContainerNode::guarded(const char* caller, Call&& call) {
  if (!IsAvailable(component)) return FRU_IO_ERROR;
  MutexHold hold(*this, caller);
  return static_cast<fru_errno_t>(retried(call));
}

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

fru_errno_t FRUContainerNode::createSegmentIfNeeded(const char* segment, unsigned size, unsigned d1,
                                                    unsigned d2, unsigned d3, unsigned d4,
                                                    unsigned d5) {
  if (!segment || strlen(segment) < 2) return FRU_INVALID_SEGMENT;
  fru_segdef_t definition{};
  const fru_errno_t found = getSegment(segment, definition);
  if (found == FRU_SUCCESS) {
    fruDebugMsg("createSegmentIfNeeded(%s): segment exists already.\n", segment);
    return FRU_SUCCESS;
  }
  if (found != FRU_INVALID_SEGMENT)
    fruDebugMsg("getSegment(%s) returns %d: %s\n", segment, found, errorString(found));
  definition = fru_segdef_t{};
  definition.version = 1;
  definition.name[0] = segment[0];
  definition.name[1] = segment[1];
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

fru_errno_t FRUContainerNode::getSegment(const char* segment, fru_segdef_t& definition) {
  if (!segment) return FRU_INVALID_SEGMENT;
  return guarded("getSegment",
                 [&] { return fru_get_segment_def(nodeHandle, segment, &definition); });
}

fru_errno_t FRUContainerNode::getField(const char* segment, const char* fieldPath,
                                       const unsigned maxLength, void* buffer, unsigned& length) {
  if (!segment || !fieldPath || !buffer) return FRU_INVALID_SEGMENT;
  fruDebugMsg("getField(%s, %s, %d, %p) called\n", segment, fieldPath, maxLength, buffer);
  if (!IsAvailable(component)) return FRU_IO_ERROR;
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
        read = maxLength;
        const int r = fru_read_field(nodeHandle, &name, 0, fieldPath, &bytes, &read, nullptr);
        data.reset(static_cast<char*>(bytes));
        return r;
      });
    }
    if (result == FRU_SUCCESS) {
      length = static_cast<unsigned>(read);
      if (!data || read > maxLength) {
        fruDebugMsg("getField(%s, %s, %d, %p) failed: max length %d < length read %d\n", segment,
                    fieldPath, maxLength, buffer, maxLength, static_cast<int>(read));
        return FRU_INVALID_DATA_SIZE;
      }
      memcpy(buffer, data.get(), read);
      return FRU_SUCCESS;
    }
    if (pass < 2 && initReading() != FRU_SUCCESS)
      fruDebugMsg("getField(%s, %s, %d, %p) failed; rc = %d\n", segment, fieldPath, maxLength,
                  buffer, result);
  }
  fruDebugMsg("getField(%s, %s, %d, %p) returning %d: %s\n", segment, fieldPath, maxLength, buffer,
              result, errorString(static_cast<fru_errno_t>(result)));
  return static_cast<fru_errno_t>(result);
}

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

fru_errno_t FRUContainerNode::searchForRecord(const char* segment, const char* record) {
  if (!segment || !record || !*segment || !*record) return FRU_FAILURE;
  fru_strlist_t list{};
  const fru_errno_t listed =
      guarded("searchForRecord", [&] { return fru_list_elems_in(nodeHandle, segment, &list); });
  if (listed != FRU_SUCCESS) return listed;
  fru_errno_t result = FRU_DATA_NOT_FOUND;
  for (uint32_t i = 0; i < list.num; ++i)
    if (list.strs[i] && strcmp(list.strs[i], record) == 0) result = FRU_SUCCESS;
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
  if (result == FRU_SUCCESS) count = static_cast<unsigned char>(iterations & 0xFF);
  return result;
}

fru_errno_t FRUContainerNode::addElement(const char* segment, const char* record) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  return guarded("addElement", [&] { return fru_add_element(nodeHandle, segment, record); });
}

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

const char* FRUContainerNode::errorString(fru_errno_t code) {
  constexpr int kCodes = static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]);
  const int number = static_cast<int>(code);
  if (number < 0 || number >= kCodes) return "";
  return gettext(kErrorTexts[number]);
}

// --- Status records ---

fru_errno_t FRUContainerNode::readInteger(const char* segment, const std::string& fieldPath,
                                          unsigned long long& value) {
  unsigned char bytes[kIntegerSize] = {};
  unsigned length = 0;
  const fru_errno_t result = getField(segment, fieldPath.c_str(), sizeof bytes, bytes, length);
  if (result != FRU_SUCCESS) return result;
  value = 0;
  for (unsigned i = 0; i < length; ++i) value = value << 8 | bytes[i];
  return FRU_SUCCESS;
}

fru_errno_t FRUContainerNode::writeInteger(const char* segment, const std::string& fieldPath,
                                           long long value) {
  unsigned char bytes[kIntegerSize];
  for (size_t i = 0; i < kIntegerSize; ++i)
    bytes[i] = static_cast<unsigned char>(static_cast<unsigned long long>(value) >>
                                          (8 * (kIntegerSize - 1 - i)));
  return setField(segment, fieldPath.c_str(), sizeof bytes, bytes);
}

fru_errno_t FRUContainerNode::createSTSegmentIfNeeded() {
  const SegmentShape& s = kStatusSegment;
  return createSegmentIfNeeded(s.name, s.size, s.d[0], s.d[1], s.d[2], s.d[3], s.d[4]);
}

fru_errno_t FRUContainerNode::createFDSegmentIfNeeded() {
  const SegmentShape& s = kHistorySegment;
  return createSegmentIfNeeded(s.name, s.size, s.d[0], s.d[1], s.d[2], s.d[3], s.d[4]);
}

fru_errno_t FRUContainerNode::addElementIfNeeded(const char* segment, const char* record) {
  if (!segment || !record) return FRU_INVALID_SEGMENT;
  if (searchForRecord(segment, record) == FRU_SUCCESS) return FRU_SUCCESS;
  const fru_errno_t added = addElement(segment, record);
  if (added != FRU_SUCCESS) {
    fruDebugMsg("addElement(%s, %s) returns %d: %s\n", segment, record, added, errorString(added));
    if (added == FRU_IO_ERROR && boardIsPoweredOn())
      fruDebugMsg("Segment %s in %s may be corrupt.\n", segment, component.plixFruPath());
  }
  return added;
}

fru_errno_t FRUContainerNode::writeStatusCurrentRecord(unsigned char status, long timestamp) {
  if (timestamp == 0) timestamp = now();
  fruDebugMsg("writeStatusCurrentRecord(%lx, %lx) called\n", static_cast<unsigned long>(status),
              static_cast<unsigned long>(timestamp));
  const fru_errno_t created = createSTSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createSTSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  const fru_errno_t added = addElementIfNeeded("ST", "Status_CurrentR");
  if (added != FRU_SUCCESS) return added;
  const fru_errno_t r1 =
      writeInteger("ST", "/Status_CurrentR/UNIX_Timestamp32", signExtended32(timestamp));
  const fru_errno_t r2 = writeInteger("ST", "/Status_CurrentR/Status", status);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS)
    fruDebugMsg("setField() returns %d and %d (%s and %s)\n", r1, r2, errorString(r1),
                errorString(r2));
  return firstFailure({r1, r2});
}

fru_errno_t FRUContainerNode::readStatusCurrentRecord(unsigned char& status, long& timestamp,
                                                      bool ignore, bool statusOnly) {
  status = 0;
  timestamp = 0;
  unsigned long long value = 0;
  if (statusOnly) {
    const fru_errno_t r = readInteger("ST", "/Status_CurrentR/Status", value);
    if (r != FRU_SUCCESS)
      fruDebugMsg("getField() returns %d/%d (%s/%s)\n", 0, r, errorString(FRU_SUCCESS),
                  errorString(r));
    else
      status = static_cast<unsigned char>(value & 0xFF);
    return ignoring(r, ignore);
  }
  const fru_errno_t r1 = readInteger("ST", "/Status_CurrentR/UNIX_Timestamp32", value);
  if (r1 == FRU_SUCCESS) timestamp = low32(value);
  const fru_errno_t r2 = readInteger("ST", "/Status_CurrentR/Status", value);
  if (r2 == FRU_SUCCESS) status = static_cast<unsigned char>(value & 0xFF);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS)
    fruDebugMsg("getField() returns %d/%d (%s/%s)\n", r1, r2, errorString(r1), errorString(r2));
  return ignoring(firstFailure({r1, r2}), ignore);
}

namespace {

// The two proxy records differ only in their names and the size of their map.
struct ProxyRecord {
  const char* record;
  const char* timestampPath;
  const char* versionPath;
  const char* mapPath;
  size_t mapSize;
};
constexpr ProxyRecord kProxyRecords[] = {
    {"Status_Proxy1R", "/Status_Proxy1R/UNIX_Timestamp32", "/Status_Proxy1R/Version",
     "/Status_Proxy1R/StatusMap31", kProxy1MapSize},
    {"Status_Proxy2R", "/Status_Proxy2R/UNIX_Timestamp32", "/Status_Proxy2R/Version",
     "/Status_Proxy2R/StatusMap127", kProxy2MapSize},
};

}  // namespace

fru_errno_t FRUContainerNode::writeStatusProxyRecord(unsigned which, unsigned char* statusMap,
                                                     long timestamp, unsigned char version) {
  const ProxyRecord& proxy = kProxyRecords[which];
  if (!statusMap) return FRU_FAILURE;
  if (which == 0)
    fruDebugMsg("writeStatusProxy1Record(%#x %#x . . .)\n", statusMap[0], statusMap[1]);
  else
    fruDebugMsg("writeStatusProxy2Record(%#x %#x . . .)\n", statusMap[0], statusMap[1]);
  if (timestamp == 0) timestamp = now();
  const fru_errno_t created = createSTSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createSTSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  const fru_errno_t added = addElementIfNeeded("ST", proxy.record);
  if (added != FRU_SUCCESS) return added;
  const fru_errno_t r1 = writeInteger("ST", proxy.timestampPath, signExtended32(timestamp));
  const fru_errno_t r2 = writeInteger("ST", proxy.versionPath, version);
  const fru_errno_t r3 =
      setField("ST", proxy.mapPath, static_cast<unsigned>(proxy.mapSize), statusMap);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS || r3 != FRU_SUCCESS)
    fruDebugMsg("setField() returns %d/%d/%d (%s/%s/%s)\n", r1, r2, r3, errorString(r1),
                errorString(r2), errorString(r3));
  return firstFailure({r1, r2, r3});
}

fru_errno_t FRUContainerNode::readStatusProxyRecord(unsigned which, unsigned char* statusMap,
                                                    long& timestamp, unsigned char& version,
                                                    bool ignore) {
  const ProxyRecord& proxy = kProxyRecords[which];
  if (!statusMap) return FRU_NOT_SUPPORTED;
  timestamp = 0;
  memset(statusMap, 0, proxy.mapSize);
  unsigned long long value = 0;
  const fru_errno_t r1 = readInteger("ST", proxy.timestampPath, value);
  if (r1 == FRU_SUCCESS) timestamp = low32(value);
  const fru_errno_t r2 = readInteger("ST", proxy.versionPath, value);
  if (r2 == FRU_SUCCESS) version = static_cast<unsigned char>(value & 0xFF);
  unsigned length = 0;
  const fru_errno_t r3 =
      getField("ST", proxy.mapPath, static_cast<unsigned>(proxy.mapSize), statusMap, length);
  if (r1 != FRU_SUCCESS || r2 != FRU_SUCCESS || r3 != FRU_SUCCESS)
    fruDebugMsg("getField() returns %d/%d/%d (%s/%s/%s)\n", r1, r2, r3, errorString(r1),
                errorString(r2), errorString(r3));
  return ignoring(firstFailure({r1, r2, r3}), ignore);
}

fru_errno_t FRUContainerNode::writeStatusProxy1Record(unsigned char* statusMap, long timestamp,
                                                      unsigned char version) {
  return writeStatusProxyRecord(0, statusMap, timestamp, version);
}

fru_errno_t FRUContainerNode::readStatusProxy1Record(unsigned char* statusMap, long& timestamp,
                                                     unsigned char& version, bool ignore) {
  return readStatusProxyRecord(0, statusMap, timestamp, version, ignore);
}

fru_errno_t FRUContainerNode::writeStatusProxy2Record(unsigned char* statusMap, long timestamp,
                                                      unsigned char version) {
  return writeStatusProxyRecord(1, statusMap, timestamp, version);
}

fru_errno_t FRUContainerNode::readStatusProxy2Record(unsigned char* statusMap, long& timestamp,
                                                     unsigned char& version, bool ignore) {
  return readStatusProxyRecord(1, statusMap, timestamp, version, ignore);
}

fru_errno_t FRUContainerNode::writeStatusEventsRecord(long timestamp, unsigned char newStatus,
                                                      unsigned char oldStatus,
                                                      unsigned char initiator, unsigned char part,
                                                      unsigned eventCode, char* message) {
  if (!message) return FRU_FAILURE;
  fruDebugMsg("writeStatusEventsRecord(%lx, %#x, %#x, %d, %d, %#x) called\n",
              static_cast<unsigned long>(timestamp), newStatus, oldStatus, initiator, part,
              eventCode);
  // The append, the count and the field writes are one change: another writer's entry
  // appended in between would take our instance number. Without the section the entry could
  // mix with another one while both writers report success, so none is written.
  Section section(*this);
  if (section.result() != 0) return FRU_FAILURE;
  return appendStatusEvent(timestamp, newStatus, oldStatus, initiator, part, eventCode, message);
}

fru_errno_t FRUContainerNode::appendStatusEvent(long timestamp, unsigned char newStatus,
                                                unsigned char oldStatus, unsigned char initiator,
                                                unsigned char part, unsigned eventCode,
                                                char* message) {
  const fru_errno_t created = createFDSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createFDSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  const fru_errno_t added = addElementIfNeeded("FD", "Status_EventsR");
  if (added != FRU_SUCCESS) {
    fruDebugMsg("addElementIfNeeded(FD, Status_EventsR) returns %d %s\n", added,
                errorString(added));
    return added;
  }
  const fru_errno_t appended = setField("FD", "/Status_EventsR[+]", 0, nullptr);
  if (appended != FRU_SUCCESS) {
    fruDebugMsg("setField() returns %d %s\n", appended, errorString(appended));
    return appended;
  }
  unsigned char count = 0;
  const fru_errno_t counted = getIterationCount("FD", "Status_EventsR", count);
  if (counted != FRU_SUCCESS) return counted;
  if (count == 0 || count > kHistorySize) return FRU_SUCCESS;

  const unsigned instance = count - 1u;
  const long long integers[kEventFieldCount - 1] = {
      signExtended32(timestamp),        oldStatus, newStatus, initiator, part,
      static_cast<long long>(eventCode)};
  fru_errno_t r[kEventFieldCount];
  for (size_t i = 0; i + 1 < kEventFieldCount; ++i)
    r[i] = writeInteger("FD", eventFieldPath(instance, kEventFields[i]), integers[i]);
  r[kEventFieldCount - 1] =
      setField("FD", eventFieldPath(instance, kEventFields[kEventFieldCount - 1]).c_str(),
               kMessageSize, message);
  const fru_errno_t result = firstFailure({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
  if (result != FRU_SUCCESS)
    fruDebugMsg(
        "setField(FD, /Status_EventsR[*]/*) returns r1:%d:%s r2:%d:%s r3:%d:%s r4:%d:%s "
        "r5:%d:%s r6:%d:%s r7:%d:%s\n",
        r[0], errorString(r[0]), r[1], errorString(r[1]), r[2], errorString(r[2]), r[3],
        errorString(r[3]), r[4], errorString(r[4]), r[5], errorString(r[5]), r[6],
        errorString(r[6]));
  return result;
}

fru_errno_t FRUContainerNode::readStatusEventsRecord(long& timestamp, unsigned char& newStatus,
                                                     unsigned char& oldStatus,
                                                     unsigned char& initiator, unsigned char& part,
                                                     unsigned& eventCode, char* message,
                                                     unsigned char instance, bool ignore) {
  fruDebugMsg("readStatusEventsRecord(instance %d, ignore %d)\n", instance, ignore);
  if (!message) return FRU_FAILURE;
  fru_errno_t r[kEventFieldCount];
  unsigned long long value = 0;
  auto readOne = [&](size_t i) {
    r[i] = readInteger("FD", eventFieldPath(instance, kEventFields[i]), value);
    return r[i] == FRU_SUCCESS;
  };
  if (readOne(0)) timestamp = low32(value);
  if (readOne(1)) oldStatus = static_cast<unsigned char>(value & 0xFF);
  if (readOne(2)) newStatus = static_cast<unsigned char>(value & 0xFF);
  if (readOne(3)) initiator = static_cast<unsigned char>(value & 0xFF);
  if (readOne(4)) part = static_cast<unsigned char>(value & 0xFF);
  if (readOne(5)) eventCode = static_cast<unsigned>(value & 0xFFFFFFFFull);
  unsigned length = 0;
  r[6] = getField("FD", eventFieldPath(instance, kEventFields[6]).c_str(), kMessageSize, message,
                  length);
  const fru_errno_t result = firstFailure({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
  if (result != FRU_SUCCESS)
    fruDebugMsg(
        "getField(FD, /Status_EventsR[%d]/*) returns r1:%d:%s r2:%d:%s r3:%d:%s r4:%d:%s "
        "r5:%d:%s r6:%d:%s r7:%d:%s\n",
        instance, r[0], errorString(r[0]), r[1], errorString(r[1]), r[2], errorString(r[2]), r[3],
        errorString(r[3]), r[4], errorString(r[4]), r[5], errorString(r[5]), r[6],
        errorString(r[6]));
  return ignoring(result, ignore);
}

fru_errno_t FRUContainerNode::readManRecord(long& timestamp, char* description,
                                            char* manufactureLocation, char* partNumber,
                                            char* serialNumber, unsigned& vendor, char* dashLevel,
                                            char* revLevel, char* shortName) {
  fruDebugMsg("readManRecord() called\n");
  char* const texts[kManFieldCount] = {nullptr,    description,  manufactureLocation,
                                       partNumber, serialNumber, nullptr,
                                       dashLevel,  revLevel,     shortName};
  fru_errno_t r[kManFieldCount] = {};
  for (size_t i = 0; i < kManFieldCount; ++i) {
    const ManField& field = kManFields[i];
    if (field.textLength == 0) {
      unsigned long long value = 0;
      r[i] = readInteger("SD", field.path, value);
      if (r[i] != FRU_SUCCESS) continue;
      if (i == 0)
        timestamp = low32(value);
      else
        vendor = static_cast<unsigned>(value & 0xFFFFFFFFull);
    } else if (texts[i]) {
      unsigned length = 0;
      r[i] = getField("SD", field.path, static_cast<unsigned>(field.textLength), texts[i], length);
      texts[i][field.textLength] = '\0';
    }
  }
  const fru_errno_t result = firstFailure({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]});
  if (result != FRU_SUCCESS)
    fruDebugMsg(
        "getField(SD, /ManR/*) returns r1:%d:%s r2:%d:%s r3:%d:%s r4:%d:%s r5:%d:%s r6:%d:%s "
        "r7:%d:%s r8:%d:%s r9:%d:%s\n",
        r[0], errorString(r[0]), r[1], errorString(r[1]), r[2], errorString(r[2]), r[3],
        errorString(r[3]), r[4], errorString(r[4]), r[5], errorString(r[5]), r[6],
        errorString(r[6]), r[7], errorString(r[7]), r[8], errorString(r[8]));
  return result;
}

// --- Recovery of a corrupt segment ---

fru_errno_t FRUContainerNode::reCreateSTSegment() {
  RecursionGuard guard(stRecreating);
  if (!guard.taken()) {
    fruDebugMsg("reCreateSTSegment recusion detected.\n");
    return FRU_IO_ERROR;
  }
  fruDebugMsg("reCreateSTSegment called for corrupt ST segment\n");
  Section section(*this);
  if (section.result() != 0) return FRU_FAILURE;  // another writer could land in between
  const fru_errno_t removed = removeSegment("ST");
  if (removed != FRU_SUCCESS)
    fruDebugMsg("removeSegment(ST) returns %d: %s\n", removed, errorString(removed));
  const fru_errno_t created = createSTSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createSTSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  // The current status is the newest entry's: the history keeps its newest entry last.
  unsigned char count = 0;
  const unsigned char newest = getIterationCount("FD", "Status_EventsR", count) == FRU_SUCCESS &&
                                       count > 0 && count <= kHistorySize
                                   ? static_cast<unsigned char>(count - 1)
                                   : 0;
  long timestamp = 0;
  unsigned char newStatus = 0, oldStatus = 0, initiator = 0, part = 0;
  unsigned eventCode = 0;
  char message[kMessageSize] = {};
  const fru_errno_t read = readStatusEventsRecord(timestamp, newStatus, oldStatus, initiator, part,
                                                  eventCode, message, newest, true);
  if (timestamp == 0) timestamp = now();
  writeStatusCurrentRecord(newStatus, timestamp);
  if (read != FRU_SUCCESS) return read;
  char note[kMessageSize] = "Corrupt ST Segment deleted and empty ST segment created";
  return writeStatusEventsRecord(timestamp, newStatus, newStatus, kSystemManagementInitiator, 0, 0,
                                 note);
}

fru_errno_t FRUContainerNode::reCreateFDSegment() {
  RecursionGuard guard(fdRecreating);
  if (!guard.taken()) {
    fruDebugMsg("reCreateFDSegment recusion detected.\n");
    return FRU_IO_ERROR;
  }
  fruDebugMsg("reCreateFDSegment called for corrupt FD segment\n");
  Section section(*this);
  if (section.result() != 0) return FRU_FAILURE;  // another writer could land in between
  const fru_errno_t removed = removeSegment("FD");
  if (removed != FRU_SUCCESS)
    fruDebugMsg("removeSegment(FD) returns %d: %s\n", removed, errorString(removed));
  const fru_errno_t created = createFDSegmentIfNeeded();
  if (created != FRU_SUCCESS) {
    fruDebugMsg("createFDSegmentIfNeeded() returns %d: %s\n", created, errorString(created));
    return created;
  }
  for (const char* record : {"InstallationR", "Soft_ErrorsR"}) {
    const fru_errno_t added = addElementIfNeeded("FD", record);
    if (added != FRU_SUCCESS) {
      fruDebugMsg("addElementIfNeeded(FD, %s) returns %d %s\n", record, added, errorString(added));
      return added;
    }
  }
  unsigned char status = 0;
  long timestamp = 0;
  const fru_errno_t read = readStatusCurrentRecord(status, timestamp, true, false);
  if (timestamp == 0) timestamp = now();
  if (read != FRU_SUCCESS) return read;
  char note[kMessageSize] = "Corrupt FD Segment deleted and empty FD segment created";
  return writeStatusEventsRecord(timestamp, status, status, kSystemManagementInitiator, 0, 0, note);
}
