/*
 * Overwrites the two slots of a prepared file in turn, flushing each write, to give a baseline for
 * other operations. The measuring loop runs an operation, then one such write, and reads the
 * thread's CPU clock around both. Medians are published once the loop ends.
 */
#include "RawSlotWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "sim/SlotFile.h"

namespace bench {

namespace {

// CPU time of this thread (user and system) in microseconds.
double threadCpuMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Sorts the caller's samples in place. An even count gives the upper middle one, so 2000 samples
// give index 1000; none give 0.
double median(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

}  // namespace

RawSlotWrite::RawSlotWrite(const std::string& path, const std::string& image)
    : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
      slot_(sim::SlotFile::kSlotHead + image.size(), 'x') {
  const std::string file = sim::SlotFile::make(image, 1);
  benchmark::DoNotOptimize(::write(fd_.get(), file.data(), file.size()));
  fsync(fd_.get());
  // Two equal slots follow one leading block: a file of kBlock + 8192 bytes gives 4096, so writes
  // begin at kBlock + 4096, then kBlock.
  slotSize_ = static_cast<off_t>((file.size() - sim::SlotFile::kBlock) / 2);
}

void RawSlotWrite::write() {
  const off_t at = static_cast<off_t>(sim::SlotFile::kBlock) + next_ * slotSize_;
  benchmark::DoNotOptimize(pwrite(fd_.get(), slot_.data(), slot_.size(), at));
  fdatasync(fd_.get());
  next_ = 1 - next_;
}

void measureExtraCpu(benchmark::State& state, RawSlotWrite& raw, const std::string& name,
                     const std::function<void()>& operation) {
  std::vector<double> measured, rawSamples;
  for (auto _ : state) {
    const double start = threadCpuMicros();
    operation();
    const double between = threadCpuMicros();
    raw.write();
    const double end = threadCpuMicros();
    // Stored after the last clock reading, so growing the vectors is charged to neither side.
    measured.push_back(between - start);
    rawSamples.push_back(end - between);
  }
  const double operationCpu = median(measured);
  const double rawCpu = median(rawSamples);
  state.counters[name + "_cpu_us"] = operationCpu;
  state.counters["raw_cpu_us"] = rawCpu;
  state.counters["extra_cpu_us"] = operationCpu - rawCpu;
}

}  // namespace bench
