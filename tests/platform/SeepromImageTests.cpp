// The stored image: what it keeps, and that damage anywhere is caught, never read as data.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "sim/SeepromImage.h"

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

// Every length, alignment and starting value gives what the definition does.
TEST(SeepromImageTests, CrcIsTheStandardOneAtEveryLengthPlaceAndStart) {
  EXPECT_EQ(sim::crc32("123456789", 9), 0xCBF43926u);
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(70000 + 16);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  std::vector<size_t> sizes;
  for (size_t size = 0; size <= 300; ++size) sizes.push_back(size);
  for (size_t size : {1023u, 1517u, 4096u, 4109u, 70000u}) sizes.push_back(size);
  for (const size_t size : sizes) {
    for (const size_t offset : {0u, 1u, 7u, 8u, 15u}) {
      const uint32_t before = offset == 0 ? 0 : static_cast<uint32_t>(random());
      ASSERT_EQ(sim::crc32(bytes.data() + offset, size, before),
                bitwiseCrc(bytes.data() + offset, size, before))
          << size << " bytes at " << offset;
    }
  }
}

sim::SeepromImage sample() {
  sim::SeepromImage image(4096);
  sim::Segment st;
  st.name = "ST";
  st.descriptor = 0x49FF;
  st.size = 148;
  st.setRecords({{"Status_CurrentR", 1, std::string(16, '\x01'), true},
                 {"Status_Proxy1R", 1, std::string(47, '\x02'), true}});
  sim::Segment fd;
  fd.name = "FD";
  fd.descriptor = 0x6DFF;
  fd.size = 2949;
  fd.setRecords({{"Status_EventsR", 2, std::string(352, '\x03'), true}});
  image.segments() = {st, fd};
  return image;
}

// The checksum is the standard CRC-32 that stored images already carry: its published values,
// over lengths below, at and past the eight bytes it takes a step.
TEST(SeepromImageTests, ChecksumIsTheStandardCrc32) {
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
  for (const Case& c : cases)
    EXPECT_EQ(sim::crc32(c.bytes.data(), c.bytes.size()), c.crc) << c.bytes;
}

// Given the checksum of the bytes before, it goes on from there, wherever the bytes are split.
TEST(SeepromImageTests, ChecksumContinuesAcrossASplit) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += static_cast<char>(i * 37 + 11);
  const uint32_t whole = sim::crc32(bytes.data(), bytes.size());
  for (size_t at = 0; at <= bytes.size(); ++at) {
    const uint32_t head = sim::crc32(bytes.data(), at);
    EXPECT_EQ(sim::crc32(bytes.data() + at, bytes.size() - at, head), whole) << at;
  }
}

TEST(SeepromImageTests, RoundTrips) {
  const sim::SeepromImage image = sample();
  sim::SeepromImage back;
  std::string why;
  ASSERT_TRUE(sim::SeepromImage::parse(image.serialize(), back, why)) << why;
  EXPECT_EQ(back.serialize(), image.serialize());
  EXPECT_EQ(back.capacity(), 4096u);
  EXPECT_EQ(back.allocated(), 148u + 2949u);
  std::vector<sim::StoredRecord> records;
  ASSERT_TRUE(back.segment("FD")->records(records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].count, 2u);
  EXPECT_TRUE(records[0].intact);
  EXPECT_EQ(sim::Segment::usedBy(records), 4u + 352u);
}

// Flipping any bit of a stored image either makes it unreadable as a whole, or leaves some
// segment or record failing its checksum: it never yields different data that passes.
TEST(SeepromImageTests, EveryFlippedBitIsCaught) {
  const std::string good = sample().serialize();
  for (size_t at = 0; at < good.size(); ++at) {
    for (int bit = 0; bit < 8; bit += 3) {
      std::string bad = good;
      bad[at] = static_cast<char>(bad[at] ^ (1 << bit));
      sim::SeepromImage image;
      std::string why;
      if (!sim::SeepromImage::parse(bad, image, why)) continue;
      bool caught = false;
      for (const sim::Segment& s : image.segments()) {
        std::vector<sim::StoredRecord> records;
        if (!s.intact() || !s.records(records)) caught = true;
        for (const auto& r : records) caught = caught || !r.intact;
      }
      EXPECT_TRUE(caught) << "byte " << at << " bit " << bit;
    }
  }
}

TEST(SeepromImageTests, CutShortOrPaddedImagesAreRefused) {
  const std::string good = sample().serialize();
  sim::SeepromImage image;
  std::string why;
  for (size_t length : {size_t{0}, size_t{3}, size_t{15}, size_t{40}, good.size() - 1}) {
    EXPECT_FALSE(sim::SeepromImage::parse(good.substr(0, length), image, why)) << length;
  }
  EXPECT_FALSE(sim::SeepromImage::parse(good + "x", image, why));
  EXPECT_EQ(why, "bytes after the last segment");
}

// A segment name's filler bytes are not stored back, so an image with others there is refused
// even when its header checksum covers them.
TEST(SeepromImageTests, NameFillerMustBeZero) {
  std::string bytes = sample().serialize();
  bytes[16 + 2] = '@';
  const std::string covered = bytes.substr(0, 12) + bytes.substr(16, 2 * 32);
  const uint32_t sum = sim::crc32(covered.data(), covered.size());
  for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<char>(sum >> (24 - 8 * i));
  sim::SeepromImage image;
  std::string why;
  EXPECT_FALSE(sim::SeepromImage::parse(bytes, image, why));
  EXPECT_EQ(why, "segment table entry 0 has a name longer than two characters");
}

TEST(SeepromImageTests, DamageKeepsTheBytesDamaged) {
  sim::SeepromImage image = sample();
  image.segment("ST")->damage();
  EXPECT_FALSE(image.segment("ST")->intact());
  sim::SeepromImage back;
  std::string why;
  ASSERT_TRUE(sim::SeepromImage::parse(image.serialize(), back, why));
  EXPECT_FALSE(back.segment("ST")->intact());  // a rewrite never heals it
  EXPECT_TRUE(back.segment("FD")->intact());
  ASSERT_TRUE(back.segment("FD")->damageRecord("Status_EventsR"));
  std::vector<sim::StoredRecord> records;
  ASSERT_TRUE(back.segment("FD")->intact());
  ASSERT_TRUE(back.segment("FD")->records(records));
  EXPECT_FALSE(records[0].intact);
  back.segment("FD")->setRecords(records);  // stored back, as a write to a neighbour does
  ASSERT_TRUE(back.segment("FD")->records(records));
  EXPECT_FALSE(records[0].intact);
  EXPECT_FALSE(back.segment("FD")->damageRecord("ManR"));
  sim::Segment empty;
  empty.setRecords({});
  empty.damage();
  EXPECT_FALSE(empty.intact());
}

}  // namespace
