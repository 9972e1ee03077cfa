#pragma once
// The CRC-32 of zlib (and of the IEEE 802.3 polynomial) that every stored file of the chassis
// carries. It is computed for every byte of every image write, so it takes the fastest way the
// processor offers; all ways give the same values.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

// The CRC-32 of the bytes; given the CRC-32 of the bytes before them, that of both together.
uint32_t crc32(const void* data, size_t size, uint32_t before = 0);

// One way of computing crc32.
struct Crc32Method {
  const char* name;
  uint32_t (*compute)(const void* data, size_t size, uint32_t before);
};

// The ways this processor can run, the one crc32 takes first.
const std::vector<Crc32Method>& crc32Methods();

}  // namespace sim
