// Container nodes on a fully populated chassis against the raw FRU library calls they make:
// opening a node on SB17's processor board and reading its current status, and appending one
// status history entry (its whole critical section) against the durable writes it makes.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "tarn/FRUContainerNode.h"
#include "tarn/TARNComponent.h"

namespace {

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
  for (auto _ : state)
    benchmark::DoNotOptimize(
        node.writeStatusEventsRecord(++stamp, 2, 1, 1, 0, 0x05123401, message));
}
BENCHMARK(BM_NodeHistoryAppend)->Unit(benchmark::kMicrosecond);

// The durable writes of that append alone: the new instance and its seven fields.
void BM_RawHistoryWrites(benchmark::State& state) {
  FRUContainerNode node(chassis().board(), false);  // keeps the source open, finds the handle
  const fru_nodehdl_t board = node.nodeHandle;
  char segment[] = "FD";
  unsigned char integer[8] = {};
  char message[128] = "a status change of the benchmark";
  static const char* const kFields[] = {"UNIX_Timestamp32", "Old_Status", "New_Status",
                                        "Initiator",        "Component",  "Event_Code"};
  for (auto _ : state) {
    fru_update_field(board, segment, 0, "/Status_EventsR[+]", nullptr, 0);
    for (const char* field : kFields) {
      const std::string path = std::string("/Status_EventsR[9]/") + field;
      fru_update_field(board, segment, 0, path.c_str(), integer, sizeof integer);
    }
    fru_update_field(board, segment, 0, "/Status_EventsR[9]/Message", message, sizeof message);
  }
}
BENCHMARK(BM_RawHistoryWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
