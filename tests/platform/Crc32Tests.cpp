// The checksum of every stored file: each way of computing it, and crc32 itself, give the
// standard CRC-32 at every length, alignment and starting value.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sim/Crc32.h"

namespace {

// The CRC-32 bit by bit, as its definition gives it.
uint32_t bitwiseCrc(const unsigned char* p, size_t size, uint32_t before) {
  uint32_t crc = ~before;
  for (size_t i = 0; i < size; ++i) {
    crc ^= p[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::vector<sim::Crc32Method> methodsAndCrc32() {
  std::vector<sim::Crc32Method> methods = sim::crc32Methods();
  methods.push_back({"crc32", sim::crc32});
  return methods;
}

class Crc32Tests : public testing::TestWithParam<sim::Crc32Method> {
 protected:
  uint32_t crc(const void* data, size_t size, uint32_t before = 0) const {
    return GetParam().compute(data, size, before);
  }
};

INSTANTIATE_TEST_SUITE_P(Methods, Crc32Tests, testing::ValuesIn(methodsAndCrc32()),
                         [](const testing::TestParamInfo<sim::Crc32Method>& method) {
                           return std::string(method.param.name);
                         });

// Lengths below, at and past every step a method takes (8 bytes, a 16-byte lane, four lanes),
// at every alignment a lane load can meet, from zero and from a running value.
TEST_P(Crc32Tests, IsTheStandardOneAtEveryLengthPlaceAndStart) {
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(70000 + 16);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (size_t size : {1023u, 1517u, 4096u, 4109u, 70000u}) sizes.push_back(size);
  for (const size_t size : sizes) {
    for (const size_t offset : {0u, 1u, 7u, 8u, 15u}) {
      const uint32_t before = offset == 0 ? 0 : static_cast<uint32_t>(random());
      ASSERT_EQ(crc(bytes.data() + offset, size, before),
                bitwiseCrc(bytes.data() + offset, size, before))
          << size << " bytes at " << offset;
    }
  }
}

// Its published values, over lengths below, at and past the steps, and over bytes all zero or
// all ones.
TEST_P(Crc32Tests, GivesThePublishedValues) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  const Case cases[] = {{"", 0},
                        {"a", 0xE8B7BE43},
                        {"12345678", 0x9AE0DAAF},
                        {"123456789", 0xCBF43926},
                        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
                        {std::string(32, '\0'), 0x190A55AD},
                        {std::string(32, '\xFF'), 0xFF6CAB0B}};
  for (const Case& c : cases) EXPECT_EQ(crc(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes;
}

// Given the checksum of the bytes before, it goes on from there, wherever the bytes are split,
// the whole taken in lanes or not.
TEST_P(Crc32Tests, ContinuesAcrossASplit) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i * 37 + 11);
  const uint32_t whole = crc(bytes.data(), bytes.size());
  for (size_t at = 0; at <= bytes.size(); ++at) {
    const uint32_t head = crc(bytes.data(), at);
    EXPECT_EQ(crc(bytes.data() + at, bytes.size() - at, head), whole) << at;
  }
}

}  // namespace
