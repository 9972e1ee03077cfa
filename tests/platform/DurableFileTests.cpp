// Durable replacement of the chassis's files when their storage fails: before the rename the old
// file stands and no temporary is left; from the rename on the change counts as made.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"
#include "sim/ChassisError.h"
#include "sim/DurableFile.h"

namespace {

class DurableFileTests : public testing::Test {
 protected:
  // The death tests' children fork from this process, so they see the same root.
  void SetUp() override { root_.writeFile("/file", "old"); }
  std::string contents() const { return root_.readFile("/file"); }
  bool temporaryLeft() const { return access(path_.c_str(), F_OK) == 0; }

  tarntest::TempRoot root_;
  const std::string file_ = root_.path("/file");
  const std::string path_ = file_ + ".new";
};

// The lowest descriptor an open would get now.
int nextDescriptor() {
  const int fd = dup(0);
  close(fd);
  return fd;
}

// A write that runs out of room (here the file size limit, as a full disk would) is an error
// carrying the system's number; the temporary goes with it.
TEST_F(DurableFileTests, FailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string bytes(1 << 20, 'x');
  const auto replace = [&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit small{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &small);
    try {
      sim::replaceFileDurably(file_, bytes);
    } catch (const sim::ChassisError& e) {
      _exit(e.error() == EFBIG ? 0 : 2);
    }
    _exit(1);
  };
  EXPECT_EXIT(replace(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents(), "old");
  EXPECT_FALSE(temporaryLeft());
}

// The directory cannot be flushed once the new file is in place (no descriptor is left to open
// it): the replacement is done, and says so, rather than inviting its caller to repeat it.
TEST_F(DurableFileTests, DirectoryFlushFailingAfterTheRenameCountsAsDone) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors that this limit leaves none of";
#endif
  const auto replace = [&] {
    tarntest::LogCapture log;
    const rlim_t limit = static_cast<rlim_t>(nextDescriptor() + 1);
    const rlimit few{limit, limit};
    setrlimit(RLIMIT_NOFILE, &few);
    try {
      sim::replaceFileDurably(file_, "new", 3);
    } catch (const sim::ChassisError&) {
      _exit(1);
    }
    _exit(log.contains("may not survive a power loss") ? 0 : 2);
  };
  EXPECT_EXIT(replace(), testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents(), "new");
  EXPECT_FALSE(temporaryLeft());
}

// A whole file is read whatever its size, and also when it holds more than its size said as it
// was opened (a file of the process table states none at all).
TEST_F(DurableFileTests, WholeFilesAreReadWhateverTheirSize) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{16385}, size_t{70000}}) {
    SCOPED_TRACE(size);
    std::string written(size, '\0');
    for (size_t i = 0; i < size; ++i) written[i] = static_cast<char>('a' + i % 23);
    root_.writeFile("/file", written);
    std::string read = "left over";
    ASSERT_TRUE(sim::readWholeFile(file_, read));
    EXPECT_EQ(read, written);
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string expected((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  ASSERT_FALSE(expected.empty());
  std::string read;
  ASSERT_TRUE(sim::readWholeFile("/proc/self/cmdline", read));
  EXPECT_EQ(read, expected);
}

}  // namespace
