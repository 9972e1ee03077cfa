// The locks of the system's lock directory: only the platform service role's users take or keep
// them, the directories they live in are made whole for the role's group, and a holder that keeps
// one past the bound is named.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "tarn/RoleLock.h"

namespace {

namespace fs = std::filesystem;

using tarntest::kNobody;
using tarntest::kNogroup;

constexpr char kArea[] = "containers";
constexpr char kKey[] = "/frutree/chassis/SB3?Label=sb3";
constexpr int64_t kShortBound = 50 * 1000 * 1000;

class RoleLockTest : public testing::Test {
 protected:
  // The role's group is nogroup: the user nobody holds the role when run with it.
  void roleIsNogroup() const {
    root_.writeFile("/etc/opt/VLMRTARN/.tarn_groups", "platsvc:nogroup\n");
  }
  // Lets the unprivileged children reach the root and make what is missing in it.
  void openTheRootToAll() const {
    root_.makeDirs("/var/opt/VLMRTARN");
    for (const char* dir : {"", "/var", "/var/opt", "/var/opt/VLMRTARN"})
      ASSERT_EQ(chmod(root_.path(dir).c_str(), 0777), 0);
  }
  std::string lockDirectory() const { return root_.path("/var/opt/VLMRTARN/lock"); }
  std::string lockFile() const { return tarn::RoleLock::path(kArea, kKey); }

  tarntest::TempRoot root_;
};

void expectRoleDirectory(const std::string& dir, gid_t group) {
  SCOPED_TRACE(dir);
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 02770u);
  EXPECT_EQ(st.st_gid, group);
}

// Every release names the lock file of a key alike (the key's 64-bit FNV-1a hash in 16 hex
// digits), so that processes of two releases running side by side exclude each other; the lock
// taken is that file.
TEST_F(RoleLockTest, AKeysLockFileIsNamedByItsHash) {
  constexpr struct {
    const char* key;
    const char* file;
  } kCases[] = {
      {"", "cbf29ce484222325.lock"},
      {"a", "af63dc4c8601ec8c.lock"},
      {"/frutree/chassis/CP", "f6248e14b97c7264.lock"},
      {"/frutree/chassis/ex3?Label=ex3/EXB", "32eb2afb70d88ee7.lock"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key);
    const std::string expected = lockDirectory() + "/" + kArea + "/" + c.file;
    EXPECT_EQ(tarn::RoleLock::path(kArea, c.key), expected);
    tarn::RoleLock lock;
    ASSERT_EQ(lock.lock(kArea, c.key), 0);
    EXPECT_EQ(lock.file(), expected);
    EXPECT_TRUE(tarntest::lockHeldElsewhere(expected));
  }
}

// Made by a member whose umask would keep the other members out: the directories and the file
// are the role's all the same, and no half-made directory is left beside them.
TEST_F(RoleLockTest, TheFirstHolderMakesTheDirectoriesForTheRolesGroup) {
  roleIsNogroup();
  const mode_t umaskBefore = umask(077);
  tarn::RoleLock lock;
  const int rc = lock.lock(kArea, kKey);
  umask(umaskBefore);
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(tarntest::lockHeldElsewhere(lockFile()));
  EXPECT_EQ(lockFile().rfind(lockDirectory() + "/containers/", 0), 0u);
  expectRoleDirectory(lockDirectory(), kNogroup);
  expectRoleDirectory(lockDirectory() + "/containers", kNogroup);
  struct stat st {};
  ASSERT_EQ(stat(lockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_gid, kNogroup);
  EXPECT_EQ(std::distance(fs::directory_iterator(lockDirectory()), fs::directory_iterator()), 1);
  lock.unlock();
  EXPECT_FALSE(tarntest::lockHeldElsewhere(lockFile()));
}

// A user outside the role can neither take a lock nor open its file to hold it, whether the
// directories are there or not; a member who is not the superuser takes it and may make them.
TEST_F(RoleLockTest, OnlyTheRolesUsersTakeOrKeepALock) {
  openTheRootToAll();
  struct Case {
    const char* what;
    const char* groupsFile;
    bool madeBefore;  // by the superuser
    int taken;        // what the lock gives nobody
  };
  const Case kCases[] = {
      {"outside the role, directories there", "platsvc:root\n", true, EACCES},
      {"outside the role, nothing there yet", "platsvc:root\n", false, EPERM},
      {"no group holds the role", "", false, EPERM},
      {"a member, directories there", "platsvc:nogroup\n", true, 0},
      {"a member, nothing there yet", "platsvc:nogroup\n", false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lockDirectory());
    root_.writeFile("/etc/opt/VLMRTARN/.tarn_groups", c.groupsFile);
    if (c.madeBefore) {
      ASSERT_EQ(tarn::RoleLock().lock(kArea, kKey), 0);
    }
    const int rc = tarntest::asUser(kNobody, kNogroup, [&] {
      tarn::RoleLock lock;
      const int taken = lock.lock(kArea, kKey);
      if (taken == 0) return tarntest::lockHeldElsewhere(lockFile()) ? 0 : -1;
      // Nor can the file be opened to lock it by hand.
      if (::open(lockFile().c_str(), O_RDONLY) >= 0) return -2;
      return taken;
    });
    if (rc == tarntest::kCannotBecomeUser) {
      GTEST_SKIP() << "cannot run as nobody";
    }
    EXPECT_EQ(rc, c.taken);
    if (c.taken == 0) {
      expectRoleDirectory(lockDirectory() + "/containers", kNogroup);
    }
    if (c.taken != 0 && !c.madeBefore) {
      EXPECT_FALSE(fs::exists(lockDirectory() + "/containers"));
    }
  }
}

// An older release left the directories open to all and its lock files readable by all: the
// superuser's next lock gives them to the role, and the old files are out of reach from then on.
TEST_F(RoleLockTest, DirectoriesOfAnOlderReleaseGoToTheRole) {
  root_.writeFile("/etc/opt/VLMRTARN/.tarn_groups", "platsvc:root\n");
  openTheRootToAll();
  root_.makeDirs("/var/opt/VLMRTARN/lock/containers");
  ASSERT_EQ(chmod(lockDirectory().c_str(), 0755), 0);
  ASSERT_EQ(chmod((lockDirectory() + "/containers").c_str(), 0755), 0);
  root_.writeFile(lockFile().substr(root_.dir().size()), "");
  ASSERT_EQ(chmod(lockFile().c_str(), 0644), 0);

  ASSERT_EQ(tarn::RoleLock().lock(kArea, kKey), 0);
  expectRoleDirectory(lockDirectory(), 0);
  expectRoleDirectory(lockDirectory() + "/containers", 0);
  const int opened = tarntest::asUser(kNobody, kNogroup, [&] {
    const int fd = ::open(lockFile().c_str(), O_RDONLY);
    return fd >= 0 ? 0 : errno;
  });
  if (opened == tarntest::kCannotBecomeUser) {
    GTEST_SKIP() << "cannot run as nobody";
  }
  EXPECT_EQ(opened, EACCES);
}

// A holder that keeps the lock, stopped as from its terminal, is waited for no longer than the
// bound and is named; once it is gone the lock is had again. Shared holders do not wait for
// each other.
TEST_F(RoleLockTest, AHolderPastTheBoundIsNamed) {
  tarntest::LockWaitBound bound(kShortBound);
  ASSERT_EQ(tarn::RoleLock().lock(kArea, kKey), 0);
  struct Case {
    bool heldShared, wantedShared, busy;
  };
  constexpr Case kCases[] = {
      {false, false, true},
      {false, true, true},
      {true, false, true},
      {true, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "held shared " << c.heldShared << ", wanted shared " << c.wantedShared);
    pid_t holder = 0;
    {
      tarntest::FlockHolder held(lockFile(), c.heldShared);
      held.stop();
      holder = held.pid();
      tarn::RoleLock lock;
      const int rc = lock.lock(
          kArea, kKey,
          c.wantedShared ? tarn::FileLock::Mode::Shared : tarn::FileLock::Mode::Exclusive);
      if (!c.busy) {
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(tarn::RoleLock::lastBusy().path, "");
        continue;
      }
      EXPECT_EQ(rc, EWOULDBLOCK);
      EXPECT_FALSE(lock.held());
      EXPECT_EQ(tarn::RoleLock::lastBusy().path, lockFile());
      EXPECT_EQ(tarn::RoleLock::lastBusy().holder, holder);
    }
    tarn::RoleLock after;
    EXPECT_EQ(after.lock(kArea, kKey), 0);
    EXPECT_EQ(tarn::RoleLock::lastBusy().path, "");
  }
}

}  // namespace
