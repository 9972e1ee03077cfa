#include "sim/Crc32.h"

#include <array>

#if defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>
#endif

namespace sim {

namespace {

// Eight tables, so that a step takes eight bytes: the first is the bytewise table of the
// reflected polynomial, each next one a further byte of zeros on from the one before.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables tables{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (size_t k = 1; k < tables.size(); ++k)
    for (uint32_t n = 0; n < 256; ++n)
      tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xff];
  return tables;
}

constexpr Tables kTables = makeTables();

// The running value (the CRC inverted) carried on over the bytes.
uint32_t carryByTables(uint32_t c, const uint8_t* p, size_t size) {
  const auto& t = kTables;
  for (; size >= 8; p += 8, size -= 8) {
    const uint32_t low =
        c ^ (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    c = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^ t[4][low >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; size > 0; ++p, --size) c = t[0][(c ^ *p) & 0xff] ^ (c >> 8);
  return c;
}

uint32_t byTables(const void* data, size_t size, uint32_t before) {
  return ~carryByTables(~before, static_cast<const uint8_t*>(data), size);
}

#if defined(__x86_64__)

// Carry-less multiplication folds four 16-byte lanes 64 bytes on at a step, then the lanes into
// one, then that down to 32 bits by Barrett reduction (Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ Instruction"). The constants are x^n modulo the polynomial,
// bit-reflected, for the distances folded over; the last two are the polynomial and its
// Barrett quotient x^64 / P.
constexpr uint64_t kFold4Low = 0x154442bd4;   // x^(4*128+32)
constexpr uint64_t kFold4High = 0x1c6e41596;  // x^(4*128-32)
constexpr uint64_t kFold1Low = 0x1751997d0;   // x^(128+32)
constexpr uint64_t kFold1High = 0x0ccaa009e;  // x^(128-32)
constexpr uint64_t kFold64 = 0x163cd6124;     // x^64
constexpr uint64_t kPolynomial = 0x1db710641;
constexpr uint64_t kQuotient = 0x1f7011641;
constexpr size_t kLanes = 4;
constexpr size_t kLane = 16;

[[gnu::target("pclmul")]] __m128i fold(__m128i lane, __m128i by, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(lane, by, 0x00);
  const __m128i high = _mm_clmulepi64_si128(lane, by, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

[[gnu::target("pclmul")]] uint32_t byFolding(const void* data, size_t size, uint32_t before) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~before;
  if (size >= kLanes * kLane) {
    auto load = [](const uint8_t* at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    __m128i lanes[kLanes];
    for (size_t i = 0; i < kLanes; ++i) lanes[i] = load(p + i * kLane);
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(c)));
    p += kLanes * kLane;
    size -= kLanes * kLane;
    const __m128i by4 = _mm_set_epi64x(kFold4High, kFold4Low);
    for (; size >= kLanes * kLane; p += kLanes * kLane, size -= kLanes * kLane)
      for (size_t i = 0; i < kLanes; ++i) lanes[i] = fold(lanes[i], by4, load(p + i * kLane));
    const __m128i by1 = _mm_set_epi64x(kFold1High, kFold1Low);
    __m128i x = lanes[0];
    for (size_t i = 1; i < kLanes; ++i) x = fold(x, by1, lanes[i]);
    for (; size >= kLane; p += kLane, size -= kLane) x = fold(x, by1, load(p));
    // 128 bits to 64, then to 32 by Barrett reduction.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, by1, 0x10));
    const __m128i rest = _mm_srli_si128(x, 4);
    x = _mm_xor_si128(
        _mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, kFold64), 0x00), rest);
    const __m128i barrett = _mm_set_epi64x(kQuotient, kPolynomial);
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), barrett, 0x00);
    c = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x, q), 4)));
  }
  return ~carryByTables(c, p, size);
}

#endif

std::vector<Crc32Method> available() {
  std::vector<Crc32Method> methods;
#if defined(__x86_64__)
  __builtin_cpu_init();  // this may run before the constructor that otherwise makes the answer
  if (__builtin_cpu_supports("pclmul")) methods.push_back({"folding", byFolding});
#endif
  methods.push_back({"tables", byTables});
  return methods;
}

}  // namespace

const std::vector<Crc32Method>& crc32Methods() {
  static const std::vector<Crc32Method> methods = available();
  return methods;
}

// Computed here rather than by a compression library, which every process would otherwise load
// for this alone.
uint32_t crc32(const void* data, size_t size, uint32_t before) {
  static const auto compute = crc32Methods().front().compute;
  return compute(data, size, before);
}

}  // namespace sim
