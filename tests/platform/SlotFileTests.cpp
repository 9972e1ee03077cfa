// The two-slot image file: which slot a reader takes, and what it refuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "TestSupport.h"
#include "sim/ChassisError.h"
#include "sim/SlotFile.h"
#include "tarn/UniqueFd.h"

namespace {

// A slot file on disk, written through SlotFile::write like a store would.
class SlotFileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = root_.path("/slots");
    bytes_ = sim::SlotFile::make("first", 7);
    root_.writeFile("/slots", bytes_);
    std::string why;
    ASSERT_TRUE(sim::SlotFile::read(bytes_, layout_, why)) << why;
  }
  std::string imageIn(const std::string& bytes) {
    sim::SlotFile::Layout layout;
    std::string why;
    if (!sim::SlotFile::read(bytes, layout, why)) return "refused: " + why;
    return bytes.substr(layout.imageAt, layout.imageLength);
  }
  void write(const std::string& image) {
    FILE* file = fopen(path_.c_str(), "r+");
    ASSERT_NE(file, nullptr);
    std::string slot;
    sim::SlotFile::beginSlot(slot);
    slot += image;
    sim::SlotFile::write(fileno(file), layout_, slot);
    fclose(file);
    bytes_ = root_.readFile("/slots");
  }
  tarntest::TempRoot root_;
  std::string path_;
  std::string bytes_;
  sim::SlotFile::Layout layout_;
};

TEST_F(SlotFileFixture, WritesAlternateAndTheNewestWholeSlotIsRead) {
  EXPECT_EQ(bytes_.size() % sim::SlotFile::kBlock, 0u);
  EXPECT_EQ(imageIn(bytes_), "first");
  EXPECT_FALSE(layout_.bothWhole);
  write("second");
  EXPECT_EQ(layout_.slot, 1);
  EXPECT_EQ(layout_.sequence, 8u);
  EXPECT_EQ(imageIn(bytes_), "second");
  write("third, longer than the others");
  EXPECT_EQ(layout_.slot, 0);
  EXPECT_EQ(imageIn(bytes_), "third, longer than the others");
  // Damage to the newest slot, at its head or in its image, leaves the one before it.
  for (const size_t at : {size_t{0}, size_t{5}, size_t{17}, sim::SlotFile::kSlotHead + 3}) {
    std::string damaged = bytes_;
    damaged[sim::SlotFile::kBlock + at] ^= 0x40;
    EXPECT_EQ(imageIn(damaged), "second") << at;
  }
}

TEST_F(SlotFileFixture, ChangesAreToldByTheSlotHeads) {
  auto unchanged = [this](const sim::SlotFile::Layout& layout) {
    tarn::UniqueFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    return sim::SlotFile::unchanged(fd.get(), root_.readFile("/slots").size(), layout);
  };
  write("second");
  std::string why;
  sim::SlotFile::Layout read;
  ASSERT_TRUE(sim::SlotFile::read(bytes_, read, why));
  EXPECT_TRUE(unchanged(read));
  write("third");
  EXPECT_FALSE(unchanged(read));
  ASSERT_TRUE(sim::SlotFile::read(bytes_, read, why));
  EXPECT_TRUE(unchanged(read));
  // A file of another size is not the one read, whatever its heads say.
  root_.writeFile("/slots", bytes_ + std::string(sim::SlotFile::kBlock, '\0'));
  EXPECT_FALSE(unchanged(read));
  // While a slot is torn every reading looks at the whole file again.
  std::string torn = bytes_;
  torn[sim::SlotFile::kBlock + sim::SlotFile::kSlotHead] ^= 1;
  root_.writeFile("/slots", torn);
  ASSERT_TRUE(sim::SlotFile::read(torn, read, why));
  EXPECT_FALSE(read.bothWhole);
  EXPECT_FALSE(unchanged(read));
}

TEST_F(SlotFileFixture, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    size_t at;
    bool cut;  // cut the file short there instead of flipping a byte
  };
  const Case kCases[] = {
      {"magic", 1, false},
      {"slot size", 10, false},
      {"header checksum", 13, false},
      {"length", sim::SlotFile::kBlock, true},
      {"the only whole slot", sim::SlotFile::kBlock + sim::SlotFile::kSlotHead + 2, false},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    std::string bad = bytes_;
    if (k.cut)
      bad.resize(k.at);
    else
      bad[k.at] ^= 0x10;
    EXPECT_EQ(imageIn(bad).substr(0, 8), "refused:");
  }
}

TEST_F(SlotFileFixture, FailedWriteLeavesTheLayout) {
  sim::SlotFile::setWriter([](int, const void*, size_t, off_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  const sim::SlotFile::Layout before = layout_;
  try {
    write("second");
    ADD_FAILURE() << "no error";
  } catch (const sim::ChassisError& e) {
    EXPECT_EQ(e.error(), ENOSPC);
  }
  sim::SlotFile::setWriter(nullptr);
  EXPECT_EQ(layout_.sequence, before.sequence);
  EXPECT_EQ(imageIn(root_.readFile("/slots")), "first");
}

}  // namespace
