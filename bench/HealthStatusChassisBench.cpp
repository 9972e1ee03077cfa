// Health status operations on a fully populated chassis against the FRU library calls they
// make. The library calls of one operation are recorded as they pass (this program interposes
// the library's functions and hands each call on to the real one) and then made again directly,
// so the raw side is exactly the calls the operation made, without the operation around them.
//
// - A status read of every location the scan names, cold cache, in one process: each pass
//   moves the clock on by 20 seconds, so no entry of the last pass answers.
// - A status change of a board and of a proxy against the durable writes it makes.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "tarn/Clock.h"
#include "tarn/ComponentHealthStatus.h"

namespace {

// --- The library calls, recorded ---------------------------------------------------------------

enum class Op {
  open,
  close,
  root,
  child,
  peer,
  name,
  type,
  listSegments,
  segmentDef,
  createSegment,
  listElements,
  addElement,
  read,
  update,
  iterations,
};

struct Call {
  Op op;
  fru_nodehdl_t node = 0;
  std::string segment;
  std::string path;
  std::vector<unsigned char> data;  // what an update wrote, a created segment's definition
  size_t length = 0;                // the room a read offered
  bool changes() const {
    return op == Op::createSegment || op == Op::addElement || op == Op::update;
  }
};

bool recording = false;
std::vector<Call> calls;

void record(Op op, fru_nodehdl_t node = 0, const char* segment = "", const char* path = "",
            const void* data = nullptr, size_t length = 0) {
  if (!recording) return;
  const auto* bytes = static_cast<const unsigned char*>(data);
  calls.push_back(
      {op, node, segment ? segment : "", path ? path : "",
       bytes ? std::vector<unsigned char>(bytes, bytes + length) : std::vector<unsigned char>(),
       length});
}

template <class Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The library's functions as the library and this program see them: recorded, then passed on.
extern "C" {

fru_errno_t fru_open_data_source(const char* name, int flags) {
  static const auto next = real<decltype(&fru_open_data_source)>(__func__);
  record(Op::open);
  return next(name, flags);
}
fru_errno_t fru_close_data_source(void) {
  static const auto next = real<decltype(&fru_close_data_source)>(__func__);
  record(Op::close);
  return next();
}
fru_errno_t fru_get_root(fru_nodehdl_t* root) {
  static const auto next = real<decltype(&fru_get_root)>(__func__);
  record(Op::root);
  return next(root);
}
fru_errno_t fru_get_child(fru_nodehdl_t node, fru_nodehdl_t* child) {
  static const auto next = real<decltype(&fru_get_child)>(__func__);
  record(Op::child, node);
  return next(node, child);
}
fru_errno_t fru_get_peer(fru_nodehdl_t node, fru_nodehdl_t* peer) {
  static const auto next = real<decltype(&fru_get_peer)>(__func__);
  record(Op::peer, node);
  return next(node, peer);
}
fru_errno_t fru_get_name_from_hdl(fru_nodehdl_t node, char** name) {
  static const auto next = real<decltype(&fru_get_name_from_hdl)>(__func__);
  record(Op::name, node);
  return next(node, name);
}
fru_errno_t fru_get_node_type(fru_nodehdl_t node, fru_node_t* type) {
  static const auto next = real<decltype(&fru_get_node_type)>(__func__);
  record(Op::type, node);
  return next(node, type);
}
fru_errno_t fru_list_segments(fru_nodehdl_t container, fru_strlist_t* list) {
  static const auto next = real<decltype(&fru_list_segments)>(__func__);
  record(Op::listSegments, container);
  return next(container, list);
}
fru_errno_t fru_get_segment_def(fru_nodehdl_t container, const char* segment, fru_segdef_t* def) {
  static const auto next = real<decltype(&fru_get_segment_def)>(__func__);
  record(Op::segmentDef, container, segment);
  return next(container, segment, def);
}
fru_errno_t fru_create_segment(fru_nodehdl_t container, fru_segdef_t* def) {
  static const auto next = real<decltype(&fru_create_segment)>(__func__);
  record(Op::createSegment, container, "", "", def, sizeof *def);
  return next(container, def);
}
fru_errno_t fru_list_elems_in(fru_nodehdl_t container, const char* segment, fru_strlist_t* list) {
  static const auto next = real<decltype(&fru_list_elems_in)>(__func__);
  record(Op::listElements, container, segment);
  return next(container, segment, list);
}
fru_errno_t fru_add_element(fru_nodehdl_t container, const char* segment, const char* element) {
  static const auto next = real<decltype(&fru_add_element)>(__func__);
  record(Op::addElement, container, segment, element);
  return next(container, segment, element);
}
fru_errno_t fru_read_field(fru_nodehdl_t container, char** segment, unsigned instance,
                           const char* field_path, void** data, size_t* length, char** found_path) {
  static const auto next = real<decltype(&fru_read_field)>(__func__);
  record(Op::read, container, *segment, field_path, nullptr, *length);
  return next(container, segment, instance, field_path, data, length, found_path);
}
fru_errno_t fru_update_field(fru_nodehdl_t container, char* segment, unsigned instance,
                             const char* field_path, void* data, size_t length) {
  static const auto next = real<decltype(&fru_update_field)>(__func__);
  record(Op::update, container, segment, field_path, data, length);
  return next(container, segment, instance, field_path, data, length);
}
fru_errno_t fru_get_num_iterations(fru_nodehdl_t container, char** segment, unsigned instance,
                                   const char* iter_path, int* count, char** found_path) {
  static const auto next = real<decltype(&fru_get_num_iterations)>(__func__);
  record(Op::iterations, container, *segment, iter_path);
  return next(container, segment, instance, iter_path, count, found_path);
}

}  // extern "C"

namespace {

// Makes the recorded calls again, directly, releasing what the library hands out. Returns how
// many of them failed.
long replay(const std::vector<Call>& recorded) {
  long failed = 0;
  for (const Call& call : recorded) {
    fru_errno_t rc = FRU_SUCCESS;
    fru_nodehdl_t node = 0;
    char* text = nullptr;
    std::string segment = call.segment;
    char* segmentName = &segment[0];
    switch (call.op) {
      case Op::open:
        rc = fru_open_data_source("plix", 0);
        break;
      case Op::close:
        rc = fru_close_data_source();
        break;
      case Op::root:
        rc = fru_get_root(&node);
        break;
      case Op::child:
        rc = fru_get_child(call.node, &node);
        break;
      case Op::peer:
        rc = fru_get_peer(call.node, &node);
        break;
      case Op::name:
        rc = fru_get_name_from_hdl(call.node, &text);
        free(text);
        break;
      case Op::type: {
        fru_node_t type;
        rc = fru_get_node_type(call.node, &type);
        break;
      }
      case Op::listSegments: {
        fru_strlist_t list{};
        rc = fru_list_segments(call.node, &list);
        if (rc == FRU_SUCCESS) fru_destroy_strlist(&list);
        break;
      }
      case Op::segmentDef: {
        fru_segdef_t definition{};
        rc = fru_get_segment_def(call.node, call.segment.c_str(), &definition);
        break;
      }
      case Op::createSegment: {
        fru_segdef_t definition;
        memcpy(&definition, call.data.data(), sizeof definition);
        rc = fru_create_segment(call.node, &definition);
        break;
      }
      case Op::listElements: {
        fru_strlist_t list{};
        rc = fru_list_elems_in(call.node, call.segment.c_str(), &list);
        if (rc == FRU_SUCCESS) fru_destroy_strlist(&list);
        break;
      }
      case Op::addElement:
        rc = fru_add_element(call.node, call.segment.c_str(), call.path.c_str());
        break;
      case Op::read: {
        void* data = nullptr;
        size_t length = call.length;
        rc = fru_read_field(call.node, &segmentName, 0, call.path.c_str(), &data, &length, nullptr);
        free(data);
        break;
      }
      case Op::update: {
        std::vector<unsigned char> data = call.data;
        rc = fru_update_field(call.node, segmentName, 0, call.path.c_str(),
                              data.empty() ? nullptr : data.data(), data.size());
        break;
      }
      case Op::iterations: {
        int count = 0;
        rc = fru_get_num_iterations(call.node, &segmentName, 0, call.path.c_str(), &count, nullptr);
        break;
      }
    }
    if (rc != FRU_SUCCESS) ++failed;
  }
  return failed;
}

// --- The chassis -------------------------------------------------------------------------------

// Wall-clock time as the library sees it: real, plus what the benchmark has moved it on by.
int64_t clockShift = 0;
timespec shiftedRealtime() {
  timespec now = tarn::clock::realHooks().realtime();
  now.tv_sec += clockShift;
  return now;
}
const tarn::clock::Hooks shiftedHooks{shiftedRealtime, tarn::clock::realHooks().monotonicNanos,
                                      tarn::clock::realHooks().sleep};

void moveClockPastCache() { clockShift += 20; }

ComponentHealthStatus chsOf(const char* text) {
  char id[CHS_LOCATION_SIZE];
  snprintf(id, sizeof id, "%s", text);
  return ComponentHealthStatus(id);
}

int setStatus(ComponentHealthStatus& chs, ChsStatus_t status) {
  return chs.setComponentStatus(status, 0, CHS_INITIATOR_TARN, CHS_EVENT_HW_DETECTED, 0, 0,
                                ChsMessageType_t{}, "status change of the benchmark");
}

// A --full chassis in a temporary root. Every fifth location of the scan has a status, so the
// reads find records as well as FRUs that never had one.
class FullChassis {
 public:
  FullChassis() {
    char pattern[] = "/tmp/chsbench.XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("TARN_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeFull().store();
    tarn::clock::setHooks(&shiftedHooks);
    long n = 0;
    ComponentHealthStatus::scanForAllComponents(&n, nullptr, nullptr, nullptr,
                                                [](char* id, void* count, void*, void*, void*) {
                                                  if ((*static_cast<long*>(count))++ % 5 == 0) {
                                                    ComponentHealthStatus chs = chsOf(id);
                                                    setStatus(chs, CHS_STATUS_SUSPECT);
                                                  }
                                                  return 0;
                                                });
  }
  ~FullChassis() {
    tarn::clock::setHooks(nullptr);
    std::filesystem::remove_all(root_);
  }

 private:
  std::string root_;
};

FullChassis& chassis() {
  static FullChassis full;
  return full;
}

// --- Status reads of the whole chassis ---------------------------------------------------------

struct ScanTally {
  long locations = 0;
  long failed = 0;  // locations the chassis has no FRU for (empty slots, E-caches of I/O boards)
};

int readOne(char* id, void* tally, void*, void*, void*) {
  ComponentHealthStatus chs = chsOf(id);
  ChsStatus_t status;
  ScanTally& counts = *static_cast<ScanTally*>(tally);
  ++counts.locations;
  if (chs.getComponentStatus(status) != 0) ++counts.failed;
  benchmark::DoNotOptimize(status);
  return 0;
}

ScanTally readWholeChassis() {
  ScanTally tally;
  ComponentHealthStatus::scanForAllComponents(&tally, nullptr, nullptr, nullptr, readOne);
  return tally;
}

// The library calls of one cold pass.
const std::vector<Call>& scanCalls() {
  static const std::vector<Call> recorded = [] {
    chassis();
    moveClockPastCache();
    calls.clear();
    recording = true;
    readWholeChassis();
    recording = false;
    return std::move(calls);
  }();
  return recorded;
}

void BM_StatusOfEveryLocationCold(benchmark::State& state) {
  chassis();
  ScanTally tally;
  for (auto _ : state) {
    moveClockPastCache();
    tally = readWholeChassis();
  }
  state.counters["locations"] = static_cast<double>(tally.locations);
  state.counters["failed"] = static_cast<double>(tally.failed);
  state.counters["keel calls"] = static_cast<double>(scanCalls().size());
}
BENCHMARK(BM_StatusOfEveryLocationCold)->Unit(benchmark::kMillisecond);

void BM_StatusOfEveryLocationRawKeel(benchmark::State& state) {
  const std::vector<Call>& recorded = scanCalls();
  // The opening the library's long-lived reader node holds for the life of its thread.
  fru_open_data_source("plix", 0);
  long failed = 0;
  for (auto _ : state) failed = replay(recorded);
  fru_close_data_source();
  state.counters["keel calls"] = static_cast<double>(recorded.size());
  state.counters["failed keel calls"] = static_cast<double>(failed);
}
BENCHMARK(BM_StatusOfEveryLocationRawKeel)->Unit(benchmark::kMillisecond);

// --- Status changes ----------------------------------------------------------------------------

// The durable writes (updates, and the segment or record a first change creates) of one change
// of the component, recorded on a history that is already full, as it is in steady use.
std::vector<Call> writesOfOneChange(const char* id) {
  chassis();
  ComponentHealthStatus chs = chsOf(id);
  for (unsigned i = 0; i < CHS_HISTORY_SIZE; ++i) setStatus(chs, CHS_STATUS_OK);
  calls.clear();
  recording = true;
  setStatus(chs, CHS_STATUS_MAINTENANCE);
  recording = false;
  std::vector<Call> writes;
  for (Call& call : calls)
    if (call.changes()) writes.push_back(std::move(call));
  return writes;
}

void changeStatus(benchmark::State& state, const char* id) {
  ComponentHealthStatus chs = chsOf(id);
  const std::vector<Call> writes = writesOfOneChange(id);
  const ChsStatus_t statuses[] = {CHS_STATUS_SUSPECT, CHS_STATUS_OK};
  unsigned next = 0;
  for (auto _ : state) benchmark::DoNotOptimize(setStatus(chs, statuses[next++ & 1]));
  state.counters["durable writes"] = static_cast<double>(writes.size());
}

void durableWrites(benchmark::State& state, const char* id) {
  const std::vector<Call> writes = writesOfOneChange(id);
  fru_open_data_source("plix", 0);  // the recorded handles are valid while it is open
  long failed = 0;
  for (auto _ : state) failed += replay(writes);
  fru_close_data_source();
  if (failed != 0) state.SkipWithError("a recorded write failed when made again");
  state.counters["durable writes"] = static_cast<double>(writes.size());
}

BENCHMARK_CAPTURE(changeStatus, board, "SB3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(durableWrites, board, "SB3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(changeStatus, proxy, "SB3/P1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(durableWrites, proxy, "SB3/P1")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
