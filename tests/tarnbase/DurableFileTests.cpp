// The durable file helpers under short writes, a full disk, writers killed part way and links
// planted where a file should be. Writes the helpers make go through a scripted write(2) of this
// program while a script is armed, so that a test decides what each write takes.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "tarn/DurableFile.h"

namespace {

namespace fs = std::filesystem;

// What one write(2) of an armed script does: take at most so many bytes, or fail.
struct Step {
  ssize_t take;  // bytes taken at the most, or -1 to fail with the error
  int error;
};
constexpr Step kRest{1 << 30, 0};

std::atomic<const std::vector<Step>*> script{nullptr};
std::atomic<size_t> stepsTaken{0};
// A write of an armed script past its steps blocks on this pipe, as a writer stalled for good.
std::atomic<int> stallFd{-1};

ssize_t realWrite(int fd, const void* data, size_t size) {
  return static_cast<ssize_t>(::syscall(SYS_write, fd, data, size));
}

}  // namespace

// Every write of the process comes here; only the files' writes (past the standard streams) of
// an armed script are scripted.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
  const std::vector<Step>* steps = script.load();
  if (steps == nullptr || fd <= STDERR_FILENO) return realWrite(fd, data, size);
  const size_t at = stepsTaken++;
  if (at >= steps->size()) {
    char go;
    while (::read(stallFd.load(), &go, 1) < 0 && errno == EINTR) {
    }
    return realWrite(fd, data, size);
  }
  const Step step = (*steps)[at];
  if (step.take < 0) {
    errno = step.error;
    return -1;
  }
  return realWrite(fd, data, std::min(size, static_cast<size_t>(step.take)));
}

namespace {

class Scripted {
 public:
  explicit Scripted(const std::vector<Step>& steps) : steps_(steps) {
    stepsTaken = 0;
    script = &steps_;
  }
  ~Scripted() { script = nullptr; }
  Scripted(const Scripted&) = delete;
  Scripted& operator=(const Scripted&) = delete;

 private:
  const std::vector<Step> steps_;
};

// Limits the size of every file the calling process writes, as a disk with that much room would.
void limitFileSize(size_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_FSIZE, &limit);
}

class DurableFileTests : public testing::Test {
 protected:
  std::string dir() const { return root_.dir() + "/files"; }
  std::string file() const { return dir() + "/file"; }
  void SetUp() override { fs::create_directories(dir()); }

  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void write(const std::string& path, const std::string& contents) {
    std::ofstream(path) << contents;
  }
  // The names in the directory, to see that no temporary stays behind.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir())) found.push_back(e.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Appends through the helpers as a caller would: 0, or the error number.
  int append(const std::string& line) const {
    tarn::UniqueFd fd;
    if (const int error = tarn::openPlainFile(file(), O_RDWR | O_APPEND | O_CREAT, 0644, fd))
      return error;
    return tarn::appendLine(fd.get(), file(), line);
  }

  tarntest::TempRoot root_;
};

TEST_F(DurableFileTests, WriteAllFollowsTheOneRuleForShortWrites) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    int result;
    const char* stored;
  };
  const Case kCases[] = {
      {"partial writes go on", {{3, 0}, {1, 0}, kRest}, 0, "0123456789"},
      {"an interrupted write goes on", {{-1, EINTR}, {4, 0}, kRest}, 0, "0123456789"},
      {"a write that takes nothing is a full device", {{3, 0}, {0, 0}}, ENOSPC, "012"},
      {"a failed write tells its error", {{5, 0}, {-1, EIO}}, EIO, "01234"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    tarn::UniqueFd fd(open(file().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
    int result;
    {
      Scripted scripted(c.steps);
      result = tarn::writeAll(fd.get(), std::string("0123456789"));
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(read(file()), c.stored);
  }
}

TEST_F(DurableFileTests, AppendedLineIsWholeOrCutBack) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<Step> steps;
    int result;
    std::string after;
  };
  const Case kCases[] = {
      {"a whole line", "one\n", {kRest}, 0, "one\ntwo three\n"},
      {"a last line without its newline is ended first", "one", {kRest}, 0, "one\ntwo three\n"},
      {"short writes that go on", "one\n", {{2, 0}, {3, 0}, kRest}, 0, "one\ntwo three\n"},
      {"a write that takes nothing", "one\n", {{4, 0}, {0, 0}}, ENOSPC, "one\n"},
      {"a failing write", "one", {{1, 0}, {-1, EIO}}, EIO, "one"},
      {"into an empty file", "", {kRest}, 0, "two three\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    write(file(), c.before);
    int result;
    {
      Scripted scripted(c.steps);
      result = append("two three");
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(read(file()), c.after);
  }
}

// A full disk, here the file-size limit: the write fails with EFBIG part way, and the line goes.
TEST_F(DurableFileTests, FullDiskCutsTheAppendBack) {
  struct Case {
    const char* what;
    std::string before;
    size_t room;  // bytes the disk still takes
  };
  const Case kCases[] = {
      {"room for part of the line", "one\ntwo\n", 5},
      {"no room at all", "one\ntwo\n", 0},
      {"room for the missing newline alone", "one\ntwo", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    write(file(), c.before);
    const int rc = tarntest::inChild([&] {
      limitFileSize(c.before.size() + c.room);
      return append("a line longer than the room there is");
    });
    EXPECT_EQ(rc, EFBIG);
    EXPECT_EQ(read(file()), c.before);
  }
}

TEST_F(DurableFileTests, FullDiskFailsTheReplacementAndLeavesTheOldFile) {
  write(file(), "old\n");
  const int rc = tarntest::inChild([&] {
    limitFileSize(4096);
    return tarn::replaceFile(file(), std::string(1 << 20, 'x')).error;
  });
  EXPECT_EQ(rc, EFBIG);
  EXPECT_EQ(read(file()), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});

  Scripted scripted({{100, 0}, {0, 0}});
  const tarn::Replacement done = tarn::replaceFile(file(), std::string(1000, 'y'));
  EXPECT_EQ(done.error, ENOSPC);
  EXPECT_FALSE(done.replaced);
  EXPECT_EQ(read(file()), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

TEST_F(DurableFileTests, ReplacesTheWholeFileKeepingOwnerAndMode) {
  const tarn::Replacement first = tarn::replaceFile(file(), "old contents, longer than the new\n");
  ASSERT_EQ(first.error, 0);
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file is readable to all";

  ASSERT_EQ(chmod(file().c_str(), 0640), 0);
  // The owner can be given away only by root; the mode is kept for anyone.
  const bool root = geteuid() == 0;
  const uid_t owner = root ? 65534 : geteuid();
  const gid_t group = root ? 65534 : getegid();
  ASSERT_EQ(chown(file().c_str(), owner, group), 0);
  const tarn::Replacement done = tarn::replaceFile(file(), "new\n");
  ASSERT_EQ(done.error, 0);
  EXPECT_TRUE(done.replaced);
  EXPECT_EQ(done.ownershipError, 0);
  EXPECT_EQ(read(file()), "new\n");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
  // The file handed back is the new one.
  struct stat held {};
  ASSERT_EQ(fstat(done.file.get(), &held), 0);
  EXPECT_EQ(held.st_ino, st.st_ino);
}

TEST_F(DurableFileTests, WhatCannotBeReplacedIsLeftAlone) {
  write(file(), "kept\n");
  // A directory in the way: refused before anything is written.
  fs::create_directories(dir() + "/blocked/inside");
  EXPECT_EQ(tarn::replaceFile(dir() + "/blocked", "lost\n").error, EISDIR);
  ASSERT_EQ(mkfifo((dir() + "/pipe").c_str(), 0644), 0);
  EXPECT_EQ(tarn::replaceFile(dir() + "/pipe", "lost\n").error, EINVAL);
  EXPECT_TRUE(fs::is_fifo(dir() + "/pipe"));
  EXPECT_EQ(tarn::replaceFile(dir() + "/missing/file", "x").error, ENOENT);
  EXPECT_EQ(tarn::replaceFile(dir() + "/", "x").error, EISDIR);
  EXPECT_EQ(tarn::replaceFile("", "x").error, EISDIR);
  EXPECT_EQ(read(file()), "kept\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"blocked", "file", "pipe"}));
}

TEST_F(DurableFileTests, ARelativePathStaysInTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir());
  const int result = tarn::replaceFile("here", "x\n").error;
  fs::current_path(previous);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(read(dir() + "/here"), "x\n");
  EXPECT_EQ(names(), std::vector<std::string>{"here"});
}

// A writer killed while it writes leaves its temporary; the next writer removes it, and a writer
// that comes while another is at work waits for it instead of taking its temporary.
TEST_F(DurableFileTests, KilledWritersTemporaryIsClearedByTheNext) {
  write(file(), "old\n");
  int stall[2];
  ASSERT_EQ(pipe(stall), 0);
  const pid_t stalled = fork();
  ASSERT_GE(stalled, 0);
  if (stalled == 0) {
    stallFd = stall[0];
    Scripted scripted({{3, 0}});
    tarn::replaceFile(file(), "never whole\n");
    _exit(0);
  }
  const std::string temporary = file() + ".new";
  for (int i = 0; i < 2000 && read(temporary) != "nev"; ++i) usleep(1000);
  ASSERT_EQ(read(temporary), "nev");

  // The next writer waits on the stalled one's temporary.
  const pid_t next = fork();
  ASSERT_GE(next, 0);
  if (next == 0) _exit(tarn::replaceFile(file(), "next\n").error);
  usleep(100000);
  EXPECT_EQ(read(file()), "old\n");
  EXPECT_EQ(read(temporary), "nev");

  kill(stalled, SIGKILL);
  int status = 0;
  waitpid(stalled, &status, 0);
  ASSERT_EQ(waitpid(next, &status, 0), next);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(stall[0]);
  close(stall[1]);
  EXPECT_EQ(read(file()), "next\n");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});

  // A leftover nobody holds is removed by the next replacement.
  write(temporary, "left by a writer that died\n");
  ASSERT_EQ(tarn::replaceFile(file(), "after\n").error, 0);
  EXPECT_EQ(read(file()), "after\n");
  EXPECT_EQ(names(), std::vector<std::string>{"file"});
}

// A temporary that someone who may read it holds past the bound (here a stopped process) fails
// the replacement, which writes nothing, instead of waiting for it for good.
TEST_F(DurableFileTests, ATemporaryHeldPastTheBoundFailsTheReplacement) {
  write(file(), "old\n");
  const std::string temporary = file() + ".new";
  write(temporary, "someone else's\n");
  tarntest::LockWaitBound bound(50 * 1000 * 1000);
  tarntest::FlockHolder holder(temporary);
  holder.stop();
  const tarn::Replacement done = tarn::replaceFile(file(), "new\n");
  EXPECT_EQ(done.error, EWOULDBLOCK);
  EXPECT_FALSE(done.madeTemporary);
  EXPECT_EQ(read(file()), "old\n");
  EXPECT_EQ(read(temporary), "someone else's\n");
}

// A link planted at the file's or the temporary's name never leads a write to the file it names.
TEST_F(DurableFileTests, LinksAreRefusedOrRemovedNeverWrittenThrough) {
  const std::string outside = root_.dir() + "/outside";
  struct Case {
    const char* what;
    std::function<int(const std::string&, const std::string&)> plant;
    int openForWriting;  // what openPlainFile gives for writing
    int openForReading;
  };
  const Case kCases[] = {
      {"symbolic link", [](auto& to, auto& at) { return symlink(to.c_str(), at.c_str()); }, ELOOP,
       ELOOP},
      {"hard link", [](auto& to, auto& at) { return link(to.c_str(), at.c_str()); }, EMLINK, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir());
    fs::create_directories(dir());
    write(outside, "untouched\n");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);

    ASSERT_EQ(c.plant(outside, file()), 0);
    tarn::UniqueFd fd;
    EXPECT_EQ(tarn::openPlainFile(file(), O_WRONLY | O_APPEND | O_CREAT, 0666, fd),
              c.openForWriting);
    EXPECT_FALSE(fd);
    EXPECT_EQ(tarn::openPlainFile(file(), O_RDONLY, 0, fd), c.openForReading);
    ASSERT_EQ(unlink(file().c_str()), 0);

    write(file(), "old\n");
    ASSERT_EQ(c.plant(outside, file() + ".new"), 0);
    EXPECT_EQ(tarn::replaceFile(file(), "new\n").error, 0);
    EXPECT_EQ(read(file()), "new\n");
    EXPECT_EQ(names(), std::vector<std::string>{"file"});

    EXPECT_EQ(read(outside), "untouched\n");
    struct stat st {};
    ASSERT_EQ(stat(outside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// Anything but a plain file is refused at once: a FIFO is not waited on.
TEST_F(DurableFileTests, OnlyAPlainFileIsOpened) {
  ASSERT_EQ(mkfifo(file().c_str(), 0644), 0);
  const int flags[] = {O_RDONLY, O_WRONLY | O_APPEND, O_RDWR | O_APPEND | O_CREAT};
  for (const int f : flags) {
    tarn::UniqueFd fd;
    EXPECT_EQ(tarn::openPlainFile(file(), f, 0644, fd), EINVAL) << f;
    EXPECT_EQ(tarn::openPlainFile(dir(), f, 0644, fd), EISDIR) << f;
    EXPECT_EQ(tarn::openPlainFile(dir() + "/missing", f & ~O_CREAT, 0644, fd), ENOENT) << f;
  }
  tarn::UniqueFd fd;
  EXPECT_EQ(tarn::openPlainFile(dir() + "/made", O_RDWR | O_CREAT, 0644, fd), 0);
  EXPECT_TRUE(fd);
}

}  // namespace
