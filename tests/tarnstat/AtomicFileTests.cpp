/*
 * Checks tarnstat::writeFileAtomically on a real directory, by what the target holds afterwards,
 * its mode, the errno value given back and the names left beside it. Each test gets a textfile
 * directory under a temporary root of its own. The whole listing is compared, not just the target,
 * so a leftover temporary shows up as an extra name whatever it is called.
 */
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AtomicFile.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

class AtomicFileTests : public testing::Test {
 protected:
  std::string dir() const { return root_.dir() + "/textfile"; }
  void SetUp() override { fs::create_directories(dir()); }

  std::string read(const std::string& path) const {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The names in the directory, to see that no temporary stays behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir())) found.push_back(e.path().filename());
    // directory_iterator gives entries in no set order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(found.begin(), found.end());
    return found;
  }

  tarntest::TempRoot root_;
};

TEST_F(AtomicFileTests, ReplacesTheWholeFileReadableToAll) {
  const std::string path = dir() + "/tarn.prom";
  // The first text is the longer one: a write over the old bytes without truncation would leave
  // its tail after "new\n".
  ASSERT_EQ(tarnstat::writeFileAtomically(path, "old contents, longer than the new\n"), 0);
  ASSERT_EQ(tarnstat::writeFileAtomically(path, "new\n"), 0);
  EXPECT_EQ(read(path), "new\n");
  EXPECT_EQ(names(), std::vector<std::string>{"tarn.prom"});
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(AtomicFileTests, AFailureLeavesTheOldFileAndNoTemporary) {
  const std::string path = dir() + "/tarn.prom";
  ASSERT_EQ(tarnstat::writeFileAtomically(path, "kept\n"), 0);
  // A directory in the way: the rename over it fails after the temporary was written.
  const std::string blocked = dir() + "/blocked.prom";
  fs::create_directories(blocked + "/inside");
  EXPECT_NE(tarnstat::writeFileAtomically(blocked, "lost\n"), 0);
  EXPECT_EQ(read(path), "kept\n");
  // blocked.prom is the directory made above. The listing does not descend, so "inside" is not in
  // it.
  EXPECT_EQ(names(), (std::vector<std::string>{"blocked.prom", "tarn.prom"}));

  EXPECT_EQ(tarnstat::writeFileAtomically(dir() + "/missing/tarn.prom", "x"), ENOENT);
  EXPECT_EQ(tarnstat::writeFileAtomically(dir() + "/", "x"), EISDIR);
}

TEST_F(AtomicFileTests, ARelativePathStaysInTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir());
  const int result = tarnstat::writeFileAtomically("here.prom", "x\n");
  // The current directory belongs to the whole process, so it is put back before ASSERT_EQ can
  // leave the test.
  fs::current_path(previous);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(read(dir() + "/here.prom"), "x\n");
  EXPECT_EQ(names(), std::vector<std::string>{"here.prom"});
}

}  // namespace
