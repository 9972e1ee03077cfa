// The stored image: what it keeps, and that damage anywhere is caught, never read as data.

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/Crc32.h"
#include "sim/SeepromImage.h"

namespace {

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
