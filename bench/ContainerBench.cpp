// Container nodes on a fully populated chassis against the raw FRU library calls they make:
// opening a node on SB17's processor board and reading its current status, and appending one
// status history entry or making one status change (each a whole change of the container)
// against the durable writes it makes. "flushes" counts the fdatasync calls of an iteration.

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "tarn/ComponentHealthStatus.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/TARNComponent.h"

// Every flush of the process goes through here and is counted.
std::atomic<long> flushes{0};

extern "C" int fdatasync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  ++flushes;
  return real(fd);
}

namespace {

// Flushes per iteration, counted from here to the end of the loop.
class FlushCount {
 public:
  explicit FlushCount(benchmark::State& state) : state_(state), start_(flushes.load()) {}
  ~FlushCount() {
    state_.counters["flushes"] = benchmark::Counter(static_cast<double>(flushes.load() - start_),
                                                    benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long start_;
};

constexpr const char* kBoardSteps[] = {"chassis",         "CP", "ex17?Label=ex17", "EXB",
                                       "sb17?Label=sb17", "CPU"};

// A --full chassis in a temporary root; SB17 has a current status and a full history.
class FullChassis {
 public:
  FullChassis() {
    char pattern[] = "/tmp/containerbench.XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("TARN_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeFull().store();
    board_.location = tarn::LOC_SB;
    board_.type = tarn::TYPE_CPU;
    board_.number = 17;
    FRUContainerNode node(board_, false);
    node.writeStatusCurrentRecord(0x10, 1000);
    char message[128] = "bench";
    for (int i = 0; i < 10; ++i) node.writeStatusEventsRecord(1000 + i, 1, 0, 1, 0, 0, message);
  }
  ~FullChassis() { std::filesystem::remove_all(root_); }
  const TARNComponent& board() const { return board_; }

 private:
  std::string root_;
  TARNComponent board_;
};

FullChassis& chassis() {
  static FullChassis full;
  return full;
}

void BM_NodeOpenAndReadStatus(benchmark::State& state) {
  const TARNComponent& board = chassis().board();
  for (auto _ : state) {
    FRUContainerNode node(board, false);
    unsigned char status = 0;
    long timestamp = 0;
    benchmark::DoNotOptimize(node.readStatusCurrentRecord(status, timestamp, false, false));
  }
}
BENCHMARK(BM_NodeOpenAndReadStatus)->Unit(benchmark::kMicrosecond);

bool nameIs(fru_nodehdl_t node, const char* wanted) {
  char* name = nullptr;
  fru_get_name_from_hdl(node, &name);
  const bool match = name && strcmp(name, wanted) == 0;
  free(name);
  return match;
}

unsigned long long readInteger(fru_nodehdl_t node, const char* path) {
  char segment[] = "ST";
  char* name = segment;
  void* data = nullptr;
  size_t length = 0;
  fru_read_field(node, &name, 0, path, &data, &length, nullptr);
  unsigned long long value = 0;
  for (size_t i = 0; i < length; ++i) value = value << 8 | static_cast<unsigned char*>(data)[i];
  free(data);
  return value;
}

// What the node asks the library for: open, root, the walk by names, the type, two fields.
void BM_RawOpenAndReadStatus(benchmark::State& state) {
  chassis();
  for (auto _ : state) {
    fru_open_data_source("plix", 0);
    fru_nodehdl_t node = 0;
    fru_get_root(&node);
    nameIs(node, "frutree");
    for (const char* step : kBoardSteps) {
      fru_get_child(node, &node);
      while (!nameIs(node, step))
        if (fru_get_peer(node, &node) != FRU_SUCCESS) break;
    }
    fru_node_t type;
    fru_get_node_type(node, &type);
    benchmark::DoNotOptimize(readInteger(node, "/Status_CurrentR/UNIX_Timestamp32"));
    benchmark::DoNotOptimize(readInteger(node, "/Status_CurrentR/Status"));
    fru_close_data_source();
  }
}
BENCHMARK(BM_RawOpenAndReadStatus)->Unit(benchmark::kMicrosecond);

// One entry into a full history: the section, the checks, the append, the count and seven
// field writes.
void BM_NodeHistoryAppend(benchmark::State& state) {
  FRUContainerNode node(chassis().board(), false);
  char message[128] = "a status change of the benchmark";
  long stamp = 2000;
  FlushCount count(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        node.writeStatusEventsRecord(++stamp, 2, 1, 1, 0, 0x05123401, message));
}
BENCHMARK(BM_NodeHistoryAppend)->Unit(benchmark::kMicrosecond);

// The durable writes of one history entry into a full history, as a node makes them: the new
// instance and its seven fields.
void writeHistoryEntry(fru_nodehdl_t board) {
  static const char* const kFields[] = {"UNIX_Timestamp32", "Old_Status", "New_Status",
                                        "Initiator",        "Component",  "Event_Code"};
  char segment[] = "FD";
  unsigned char integer[8] = {};
  char message[128] = "a status change of the benchmark";
  fru_update_field(board, segment, 0, "/Status_EventsR[+]", nullptr, 0);
  for (const char* field : kFields) {
    const std::string path = std::string("/Status_EventsR[9]/") + field;
    fru_update_field(board, segment, 0, path.c_str(), integer, sizeof integer);
  }
  fru_update_field(board, segment, 0, "/Status_EventsR[9]/Message", message, sizeof message);
}

// The durable writes of that append alone.
void BM_RawHistoryWrites(benchmark::State& state) {
  FRUContainerNode node(chassis().board(), false);  // keeps the source open, finds the handle
  FlushCount count(state);
  for (auto _ : state) writeHistoryEntry(node.nodeHandle);
}
BENCHMARK(BM_RawHistoryWrites)->Unit(benchmark::kMicrosecond);

// One status change of SB17: the old status read, the history entry and the new status as one
// change, made from a node of its own as every status change is.
void BM_StatusChange(benchmark::State& state) {
  chassis();
  char id[CHS_LOCATION_SIZE] = "SB17";
  ComponentHealthStatus board(id);
  long stamp = 3000;
  unsigned char status = 0;
  FlushCount count(state);
  for (auto _ : state) {
    status ^= 0x20;
    benchmark::DoNotOptimize(board.setComponentStatus(
        static_cast<ChsStatus_t>(status), ++stamp, CHS_INITIATOR_TARN, CHS_EVENT_HW_DETECTED, 0, 0,
        ChsMessageType_t(0), "a status change of the benchmark"));
  }
}
BENCHMARK(BM_StatusChange)->Unit(benchmark::kMicrosecond);

// The durable writes of that change alone: the history entry and the status's two fields.
void BM_RawStatusChangeWrites(benchmark::State& state) {
  FRUContainerNode node(chassis().board(), false);
  const fru_nodehdl_t board = node.nodeHandle;
  char current[] = "ST";
  unsigned char integer[8] = {};
  FlushCount count(state);
  for (auto _ : state) {
    writeHistoryEntry(board);
    fru_update_field(board, current, 0, "/Status_CurrentR/UNIX_Timestamp32", integer,
                     sizeof integer);
    fru_update_field(board, current, 0, "/Status_CurrentR/Status", integer, sizeof integer);
  }
}
BENCHMARK(BM_RawStatusChangeWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
