// The FRU library on a fully populated chassis: opening, walking, reading, writing, and the
// raw cost of storing an image of the same size for comparison.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "RawSlotWrite.h"
#include "keel/libkeel.h"
#include "sim/Chassis.h"
#include "sim/DurableFile.h"
#include "sim/FruTree.h"
#include "sim/SeepromImage.h"
#include "sim/SlotFile.h"
#include "tarn/KeptLockFile.h"
#include "tarn/UniqueFd.h"

namespace {

// A --full chassis in a temporary root, with the centerplane's usual property records.
class FullChassis {
 public:
  FullChassis() {
    char pattern[] = "/tmp/keelbench.XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("TARN_ROOT", root_.c_str(), 1);
    std::filesystem::create_directories(sim::Chassis::seepromDirectory());
    sim::Chassis::makeFull().store();
    fru_open_data_source("plix", 0);
    cp_ = walk({"chassis", "CP"});
    fru_segdef_t fd{1, {'F', 'D', 0, 0}, 0x6DFF, 2949, 0, 0};
    fru_create_segment(cp_, &fd);
    fru_add_element(cp_, "FD", "PlatformR");
    fru_add_element(cp_, "FD", "Status_EventsR");
    for (int i = 0; i < 10; ++i)
      fru_update_field(cp_, const_cast<char*>("FD"), 0, "/Status_EventsR[+]", nullptr, 0);
    char name[20] = "OrmondLynx";
    fru_update_field(cp_, const_cast<char*>("FD"), 0, "/PlatformR/Platform_Name", name, 20);
    fru_close_data_source();
  }
  ~FullChassis() { std::filesystem::remove_all(root_); }

  static fru_nodehdl_t walk(std::initializer_list<const char*> steps) {
    fru_nodehdl_t node = 0;
    fru_get_root(&node);
    for (const char* step : steps) {
      fru_get_child(node, &node);
      for (;;) {
        char* name = nullptr;
        fru_get_name_from_hdl(node, &name);
        const bool match = strcmp(name, step) == 0;
        free(name);
        if (match || fru_get_peer(node, &node) != FRU_SUCCESS) break;
      }
    }
    return node;
  }
  fru_nodehdl_t cp() const { return cp_; }
  std::string imagePath() const { return sim::Chassis::seepromDirectory() + "/CP.img"; }

 private:
  std::string root_;
  fru_nodehdl_t cp_ = 0;
};

FullChassis& chassis() {
  static FullChassis full;
  return full;
}

// What a process pays once, at its first opening: the stored description parsed and the
// tree grown as far as the centerplane.
void BM_LoadFullChassis(benchmark::State& state) {
  chassis();
  std::string text;
  sim::readWholeFile(sim::Chassis::descriptionPath(), text);
  for (auto _ : state) {
    sim::FruTree tree(sim::Chassis::parse(text));
    benchmark::DoNotOptimize(tree.find("/frutree/chassis/CP"));
  }
}
BENCHMARK(BM_LoadFullChassis)->Unit(benchmark::kMicrosecond);

// The same through the compact form kept beside the description, as processes read it.
void BM_LoadFullChassisCompact(benchmark::State& state) {
  chassis();
  std::string text;
  sim::readWholeFile(sim::Chassis::compactPath(), text);
  struct stat description {};
  stat(sim::Chassis::descriptionPath().c_str(), &description);
  for (auto _ : state) {
    sim::Chassis parsed;
    if (!sim::Chassis::fromCompact(text, description, parsed)) state.SkipWithError("stale");
    sim::FruTree tree(std::make_shared<const sim::Chassis>(std::move(parsed)));
    benchmark::DoNotOptimize(tree.find("/frutree/chassis/CP"));
  }
}
BENCHMARK(BM_LoadFullChassisCompact)->Unit(benchmark::kMicrosecond);

void BM_OpenClose(benchmark::State& state) {
  chassis();
  for (auto _ : state) {
    fru_open_data_source("plix", 0);
    fru_close_data_source();
  }
}
BENCHMARK(BM_OpenClose);

void BM_WalkRootToBoard(benchmark::State& state) {
  chassis();
  fru_open_data_source("plix", 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        FullChassis::walk({"chassis", "CP", "ex17?Label=ex17", "EXB", "sb17?Label=sb17", "CPU"}));
  fru_close_data_source();
}
BENCHMARK(BM_WalkRootToBoard);

void BM_ReadField(benchmark::State& state) {
  const fru_nodehdl_t cp = chassis().cp();
  fru_open_data_source("plix", 0);
  for (auto _ : state) {
    char* segment = const_cast<char*>("FD");
    void* data = nullptr;
    size_t length = 0;
    fru_read_field(cp, &segment, 0, "/PlatformR/Platform_Name", &data, &length, nullptr);
    free(data);
  }
  fru_close_data_source();
}
BENCHMARK(BM_ReadField);

void BM_DurableWriteField(benchmark::State& state) {
  const fru_nodehdl_t cp = chassis().cp();
  fru_open_data_source("plix", 0);
  unsigned char stamp[8] = {};
  for (auto _ : state) {
    ++stamp[7];
    fru_update_field(cp, const_cast<char*>("FD"), 0, "/PlatformR/UNIX_Timestamp32", stamp, 8);
  }
  fru_close_data_source();
}
BENCHMARK(BM_DurableWriteField)->Unit(benchmark::kMicrosecond);

// Writing, flushing and renaming an image of the same size, nothing else; with the
// directory flushed too when the argument is 1.
// The image in its plain layout, as an image file held it before it had slots.
std::string plainImage() {
  std::string bytes, why;
  sim::readWholeFile(chassis().imagePath(), bytes);
  sim::SeepromImage image;
  sim::SeepromImage::parse(bytes, image, why);
  return image.serialize();
}

void BM_RawWriteFlushRename(benchmark::State& state) {
  const std::string bytes = plainImage();
  const std::string target = chassis().imagePath() + ".raw";
  const std::string temporary = target + ".new";
  const int dir = open(sim::Chassis::seepromDirectory().c_str(), O_RDONLY | O_DIRECTORY);
  for (auto _ : state) {
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, bytes.data(), bytes.size()));
    fsync(fd);
    close(fd);
    rename(temporary.c_str(), target.c_str());
    if (state.range(0)) fsync(dir);
  }
  close(dir);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_RawWriteFlushRename)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What one durable field write cannot do without: writing the bytes of a slot that holds the
// image, in place, flushed once.
void BM_RawPwriteDatasync(benchmark::State& state) {
  bench::RawSlotWrite raw(chassis().imagePath() + ".raw", plainImage());
  for (auto _ : state) raw.write();
  state.counters["bytes"] = static_cast<double>(raw.bytes());
}
BENCHMARK(BM_RawPwriteDatasync)->Unit(benchmark::kMicrosecond);

// The CPU a durable field write spends beyond what it cannot do without (one pwrite of a slot
// and one fdatasync, as BM_RawPwriteDatasync).
void BM_DurableWriteFieldExtraCpu(benchmark::State& state) {
  const fru_nodehdl_t cp = chassis().cp();
  bench::RawSlotWrite raw(chassis().imagePath() + ".raw", plainImage());
  fru_open_data_source("plix", 0);
  unsigned char stamp[8] = {};
  bench::measureExtraCpu(state, raw, "field", [&] {
    ++stamp[7];
    fru_update_field(cp, const_cast<char*>("FD"), 0, "/PlatformR/UNIX_Timestamp32", stamp, 8);
  });
  fru_close_data_source();
}
BENCHMARK(BM_DurableWriteFieldExtraCpu)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The floor under that extra CPU: the calls a field write makes besides its pwrite and fdatasync
// so that no other process's change is lost, and nothing else. The image's lock taken (flock, and
// the lock file still the one at its path) and let go, the image file still the one at its path,
// and its slots' heads read, which tell another writer's slot.
void BM_GuardedRawWriteExtraCpu(benchmark::State& state) {
  const std::string image = chassis().imagePath();
  bench::RawSlotWrite guarded(image + ".guarded", plainImage());
  bench::RawSlotWrite raw(image + ".raw", plainImage());
  tarn::KeptLockFile lock(image + ".lock");
  const tarn::UniqueFd held(open(image.c_str(), O_RDONLY | O_CLOEXEC));
  std::string bytes, why;
  sim::SlotFile::Layout layout;
  if (!sim::readWholeFile(image, bytes) || !sim::SlotFile::read(bytes, layout, why) ||
      !layout.bothWhole) {
    state.SkipWithError("the centerplane's image has not two whole slots");
    return;
  }
  bench::measureExtraCpu(state, raw, "guarded", [&] {
    lock.lock();
    sim::FileIdentity now;
    sim::FileIdentity::ofPath(image, sim::FileIdentity::Times::left, now);
    benchmark::DoNotOptimize(
        sim::SlotFile::unchanged(held.get(), static_cast<size_t>(now.size), layout));
    guarded.write();
    lock.unlock();
  });
}
BENCHMARK(BM_GuardedRawWriteExtraCpu)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

BENCHMARK_MAIN();
