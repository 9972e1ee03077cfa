#pragma once
// The raw write that a durable write of the FRU library is set against: one pwrite of a slot of
// an image's size, in place into a slot file laid out for that image, and one fdatasync, the
// file's two slots in turn, as the library's writes go. Also the loop that measures the CPU an
// operation spends beyond it, so that every benchmark of that kind runs the same one.

#include <benchmark/benchmark.h>
#include <sys/types.h>

#include <functional>
#include <string>

#include "tarn/UniqueFd.h"

namespace bench {

class RawSlotWrite {
 public:
  // Makes the slot file at path, flushed, with image in its first slot.
  RawSlotWrite(const std::string& path, const std::string& image);

  void write();
  // Bytes one write takes: a slot's head and the image.
  size_t bytes() const { return slot_.size(); }

 private:
  tarn::UniqueFd fd_;
  std::string slot_;
  off_t slotSize_ = 0;
  int next_ = 1;
};

// Runs the operation and a raw write one after the other in every iteration, so that a loaded
// machine and the disk's moods hit both alike, and sets the medians of their thread CPU times
// (user and system, in microseconds) as the counters <name>_cpu_us and raw_cpu_us, and their
// difference as extra_cpu_us. Wall times would depend on the disk; the CPU a flush itself takes
// is the same in both and drops out of the difference.
void measureExtraCpu(benchmark::State& state, RawSlotWrite& raw, const std::string& name,
                     const std::function<void()>& operation);

}  // namespace bench
