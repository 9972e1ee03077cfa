// The blacklist file under faults: removals killed at random moments, a full disk, a directory
// that may not be written, and several processes changing one file at once. Each fault runs in
// a child process, which a test may kill, limit or make unprivileged.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "BlacklistFixture.h"
#include "framework/MessageIds.h"
#include "tarn/RoleLock.h"

namespace {

class BlacklistFaultsTest : public tarntest::BlacklistFixture {
 protected:
  // A file of n port entries written by the library itself, so its bytes are the library's.
  std::string fill(int n) {
    BlacklistUtls list(path_.c_str());
    for (int i = 0; i < n; ++i) {
      xcp_parse_blacklist_t e =
          entry("port 1.0." + std::to_string(i) + " # entry " + std::to_string(i));
      EXPECT_EQ(list.addBlacklist(e), 0);
    }
    return readBlacklist();
  }
  std::vector<std::string> sortedLines() const {
    std::vector<std::string> out;
    std::string text = readBlacklist();
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
      out.push_back(text.substr(start, end - start));
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string directory() const { return root_.path("/var/opt/VLMRTARN"); }
  // The platform service role is nogroup's, so that nobody, run with that group, holds it.
  void roleIsNogroup() const {
    root_.writeFile("/etc/opt/VLMRTARN/.tarn_groups", "platsvc:nogroup\n");
  }
  // Runs work as nobody in the role: only permission bits bind it.
  static int asMember(const std::function<int()>& work) {
    return tarntest::asUser(tarntest::kNobody, tarntest::kNogroup, work);
  }
};

TEST_F(BlacklistFaultsTest, RemoveKilledAtRandomMomentsLeavesTheOldOrTheNewFileWhole) {
  const std::string without = fill(200);
  BlacklistUtls list(path_.c_str());
  xcp_parse_blacklist_t failed = entry("port 17.0.3 # failed");
  ASSERT_EQ(list.addBlacklist(failed), 0);
  const std::string with = readBlacklist();

  // How long one removal and its re-adding take here, only to spread the kills over them.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(list.removeBlacklist(failed), 0);
  ASSERT_EQ(list.addBlacklist(failed), 0);
  const auto cycle = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::steady_clock::now() - start)
                         .count();

  std::mt19937 random(12345);
  std::uniform_int_distribution<long> delay(0, 3 * cycle + 100);
  int sawOld = 0, sawNew = 0;
  for (int round = 0; round < 150; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      BlacklistUtls own(path_.c_str());
      xcp_parse_blacklist_t e = failed;
      for (;;) {
        own.removeBlacklist(e);
        own.addBlacklist(e);
      }
    }
    const long micros = delay(random);
    const timespec pause{micros / 1000000, (micros % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string now = readBlacklist();
    ASSERT_TRUE(now == with || now == without) << "round " << round << ":\n" << now;
    (now == with ? sawOld : sawNew)++;
  }
  RecordProperty("old", sawOld);
  RecordProperty("new", sawNew);
  // What a dead removal left beside the file is cleared by the next one.
  ASSERT_EQ(list.removeBlacklist(failed), 0);
  EXPECT_EQ(readBlacklist(), without);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

TEST_F(BlacklistFaultsTest, FullDiskFailsTheRemovalAndLeavesTheFileAsItWas) {
  const std::string before = fill(200);
  ASSERT_GT(before.size(), 4096u);
  const int rc = tarntest::inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    BlacklistUtls list(path_.c_str());
    xcp_parse_blacklist_t e = entry("port 1.0.7");
    return list.removeBlacklist(e);
  });
  EXPECT_EQ(rc, WRITE_FAILED);
  EXPECT_EQ(readBlacklist(), before);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

TEST_F(BlacklistFaultsTest, FailedAppendLeavesNoPartialLine) {
  struct Case {
    const char* what;
    std::string contents;
    off_t room;  // bytes the disk still takes
  };
  const Case kCases[] = {
      {"short write", fill(3), 10},
      {"nothing written", fill(3), 0},
      {"only the missing newline written", "slot 3.0 # by hand", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    writeBlacklist(c.contents);
    const int rc = tarntest::inChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      const rlim_t size = static_cast<rlim_t>(c.contents.size() + c.room);
      const rlimit limit{size, size};
      setrlimit(RLIMIT_FSIZE, &limit);
      BlacklistUtls list(path_.c_str());
      TARNComponent comp = component("SB4/P2");
      comp.comment = "a comment long enough to need more room than there is";
      return list.addBlacklist(comp);
    });
    EXPECT_EQ(rc, WRITE_FAILED);
    EXPECT_EQ(readBlacklist(), c.contents);
  }
}

// A member of the role who may write the file but not its directory appends to it, whether or
// not some "<file>.lock" is there, and leaves nothing beside it; only the removal, which writes
// a new file there, is refused.
TEST_F(BlacklistFaultsTest, DirectoryThatMayNotBeWritten) {
  roleIsNogroup();
  const std::string before = fill(5);
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  // The unprivileged child must reach the file.
  ASSERT_EQ(chmod(root_.dir().c_str(), 0755), 0);
  for (const bool oldLockFile : {false, true}) {
    SCOPED_TRACE(oldLockFile ? "with a <file>.lock" : "without a <file>.lock");
    std::filesystem::remove(path_ + ".lock");
    if (oldLockFile) root_.writeFile("/var/opt/VLMRTARN/blacklist.lock", "");
    writeBlacklist(before);
    ASSERT_EQ(chmod(directory().c_str(), 0555), 0);
    const int added = asMember([&] {
      BlacklistUtls list(path_.c_str());
      xcp_parse_blacklist_t gone = entry("port 1.0.2");
      const int removed = list.removeBlacklist(gone);
      if (removed != FILE_OPEN_FAILED) return -100 - removed;
      std::list<xcp_parse_blacklist_t> entries;
      if (list.getBlacklist(entries) != 0 || entries.size() != 5) return -3;
      // The file itself may be written: appending to it still works.
      xcp_parse_blacklist_t more = entry("port 2.0.1");
      return list.addBlacklist(more);
    });
    chmod(directory().c_str(), 0755);
    if (added == tarntest::kCannotBecomeUser) {
      GTEST_SKIP() << "cannot run as an unprivileged user";
    }
    EXPECT_EQ(added, 0) << "removal gave " << -100 - added;
    EXPECT_EQ(readBlacklist(), before + "port    \t2.0.1\t\t\n");
    EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
    EXPECT_EQ(std::filesystem::exists(path_ + ".lock"), oldLockFile);
  }
}

TEST_F(BlacklistFaultsTest, UnreadableFileIsNotRewrittenAsEmpty) {
  roleIsNogroup();
  const std::string before = fill(5);
  ASSERT_EQ(chmod(path_.c_str(), 0200), 0);
  ASSERT_EQ(chmod(root_.dir().c_str(), 0777), 0);
  ASSERT_EQ(chmod(directory().c_str(), 0777), 0);
  const int rc = asMember([&] {
    BlacklistUtls list(path_.c_str());
    xcp_parse_blacklist_t gone = entry("port 1.0.2");
    return list.removeBlacklist(gone);
  });
  if (rc == tarntest::kCannotBecomeUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user";
  }
  EXPECT_EQ(rc, GETBLACKLIST_FAILED);
  chmod(path_.c_str(), 0644);
  EXPECT_EQ(readBlacklist(), before);
}

// A file its owner may not write (mode 0444), in a directory that may be written: neither the
// append nor the removal, which could replace it, changes it.
TEST_F(BlacklistFaultsTest, AFileTheCallerMayNotWriteIsNotChanged) {
  roleIsNogroup();
  const std::string before = fill(5);
  ASSERT_EQ(chown(path_.c_str(), tarntest::kNobody, tarntest::kNogroup), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  ASSERT_EQ(chmod(root_.dir().c_str(), 0777), 0);
  ASSERT_EQ(chmod(directory().c_str(), 0777), 0);
  const int rc = asMember([&] {
    BlacklistUtls list(path_.c_str());
    TARNComponent gone = component("SB1/P0");
    if (const int removed = list.removeBlacklist(gone)) return removed;
    return 0;
  });
  if (rc == tarntest::kCannotBecomeUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user";
  }
  EXPECT_EQ(rc, FILE_OPEN_FAILED);
  const int added = asMember([&] {
    BlacklistUtls list(path_.c_str());
    TARNComponent more = component("SB2/P0");
    return list.addBlacklist(more);
  });
  EXPECT_EQ(added, FILE_OPEN_FAILED);
  EXPECT_EQ(readBlacklist(), before);
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
}

// The file's lock, kept past the bound by a holder stopped as from its terminal: changes fail
// naming the holder and leave the file as it was; a read goes on without it.
TEST_F(BlacklistFaultsTest, ALockHeldPastTheBoundStopsChangesNotReads) {
  const std::string before = fill(3);
  const std::string area = root_.path("/var/opt/VLMRTARN/lock/blacklist");
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(area),
                          std::filesystem::directory_iterator()),
            1);
  tarntest::LockWaitBound bound(50 * 1000 * 1000);
  tarntest::FlockHolder holder(std::filesystem::directory_iterator(area)->path());
  holder.stop();
  BlacklistUtls list(path_.c_str());
  TARNComponent added = component("SB2/P0");
  TARNComponent removed = component("SB1/P0");
  EXPECT_EQ(list.addBlacklist(added), FILE_OPEN_FAILED);
  EXPECT_EQ(tarn::RoleLock::lastBusy().holder, holder.pid());
  EXPECT_EQ(list.removeBlacklist(removed), FILE_OPEN_FAILED);
  EXPECT_EQ(tarn::RoleLock::lastBusy().holder, holder.pid());
  std::list<TARNComponent> listed;
  EXPECT_EQ(list.getBlacklist(listed), 0);
  EXPECT_EQ(listed.size(), 3u);
  EXPECT_EQ(readBlacklist(), before);
}

// A user outside the platform service role (nobody; without a groups file the role is the
// group "platsvc", which this machine lacks) reads the blacklist but can neither append to nor
// rewrite it, though its bits would let it.
TEST_F(BlacklistFaultsTest, AUserOutsideTheRoleReadsButChangesNothing) {
  const std::string before = fill(3);
  ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
  ASSERT_EQ(chmod(root_.dir().c_str(), 0777), 0);
  ASSERT_EQ(chmod(directory().c_str(), 0777), 0);
  const int rc = tarntest::asUser(tarntest::kNobody, tarntest::kNogroup, [&] {
    BlacklistUtls list(path_.c_str());
    std::list<TARNComponent> listed;
    if (list.getBlacklist(listed) != 0 || listed.size() != 3) return 1;
    TARNComponent added = component("SB2/P0");
    if (list.addBlacklist(added) != FILE_OPEN_FAILED) return 2;
    TARNComponent removed = component("SB1/P0");
    if (list.removeBlacklist(removed) != FILE_OPEN_FAILED) return 3;
    return 0;
  });
  if (rc == tarntest::kCannotBecomeUser) {
    GTEST_SKIP() << "cannot run as an unprivileged user";
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(readBlacklist(), before);
}

// A FIFO or a directory where the file or its lock file should be: every operation answers at
// once, none takes it for an empty blacklist, and nothing is written into it or over it. The
// child is stopped by an alarm should an operation wait.
TEST_F(BlacklistFaultsTest, SomethingElseAtThePathIsRefusedWithoutWaiting) {
  const std::string lockPath = path_ + ".lock";
  struct Case {
    const char* what;
    std::function<void()> plant;
    int get, add, remove;
  };
  const Case kCases[] = {
      {"FIFO", [&] { ASSERT_EQ(mkfifo(path_.c_str(), 0644), 0); }, FILE_PARSING_FAILED,
       FILE_OPEN_FAILED, GETBLACKLIST_FAILED},
      {"directory", [&] { ASSERT_EQ(mkdir(path_.c_str(), 0755), 0); }, FILE_PARSING_FAILED,
       FILE_OPEN_FAILED, GETBLACKLIST_FAILED},
      {"FIFO as the lock file", [&] { ASSERT_EQ(mkfifo(lockPath.c_str(), 0644), 0); }, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path_);
    std::filesystem::remove_all(lockPath);
    c.plant();
    const int rc = tarntest::inChild([&] {
      alarm(30);
      BlacklistUtls list(path_.c_str());
      std::list<xcp_parse_blacklist_t> entries;
      if (list.getBlacklist(entries) != c.get) return 1;
      TARNComponent comp = component("SB4/P2");
      if (list.addBlacklist(comp) != c.add) return 2;
      if (list.removeBlacklist(comp) != c.remove) return 3;
      return 0;
    });
    EXPECT_EQ(rc, 0) << "-1: the child waited";
    EXPECT_FALSE(std::filesystem::exists(path_ + ".new"));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(lockPath));
  EXPECT_EQ(readBlacklist(), "");
}

TEST_F(BlacklistFaultsTest, ProcessesChangingOneFileAtOnceLoseNothing) {
  writeBlacklist("# kept through it all\nslot 0.0\n");
  constexpr int kProcesses = 6, kEntries = 30;
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(start[1]);
      char go;
      if (read(start[0], &go, 1) < 0) _exit(2);
      BlacklistUtls list(path_.c_str());
      // Each adds its own entries and takes every even one out again as it goes.
      for (int i = 0; i < kEntries; ++i) {
        xcp_parse_blacklist_t e = entry("port " + std::to_string(p) + ".0." + std::to_string(i));
        if (list.addBlacklist(e) != 0) _exit(3);
        if (i % 2 == 1) {
          e.comps[0][2] = i - 1;
          if (list.removeBlacklist(e) != 0) _exit(4);
        }
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<std::string> expected = {"# kept through it all", "slot    \t0.0\t\t"};
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 1; i < kEntries; i += 2)
      expected.push_back("port    \t" + std::to_string(p) + ".0." + std::to_string(i) + "\t\t");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sortedLines(), expected);
}

}  // namespace
