#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "tarn/Permissions.h"
#include "tarn/UniqueFd.h"

namespace {

const char* const kGroupsFile = "/etc/opt/VLMRTARN/.tarn_groups";

std::string groupNameOf(gid_t gid) {
  group* g = getgrgid(gid);
  return g ? g->gr_name : "";
}

TEST(PermissionsTests, GroupsFileLines) {
  struct Case {
    const char* contents;
    const char* expected;  // the group that stands for platsvc
    bool corrupted;        // GROUPS_FILE_CORRUPTED logged
  };
  constexpr Case kCases[] = {
      {"", "platsvc", false},
      {"platsvc:site\n", "site", false},
      {"  platsvc  :  site  # the site's service group\n", "site", false},
      {"plat svc:si\tte\n", "site", false},
      {"platsvc::site\n", "site", false},
      {":platsvc:site:\n", "site", false},
      {"platsvcextra:site\n", "site", false},
      {"platsvc:\n", "platsvc", true},
      {"platsvc:site:more\n", "platsvc", true},
      {"platsvc site\n", "platsvc", false},
      {"# platsvc:site\n", "platsvc", false},
      {"plats:site\n", "platsvc", false},
      {" \t:site\n", "platsvc", false},
      {"platsvc: \t\n", "platsvc", false},
      {"platadmn:admins\nplatsvc:first\nplatsvc:second\n", "first", false},
      {"platsvc:\nplatsvc:after\n", "after", true},
      {"platsvc:last", "last", false},
      {"::\n", "platsvc", true},
      {":\n", "platsvc", true},
      {":::\n", "platsvc", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.contents);
    tarntest::TempRoot root;
    tarntest::LogCapture log;
    root.writeFile(kGroupsFile, c.contents);
    std::string group;
    EXPECT_EQ(getGroupName(PLATFORM_SVC_NAME, group), 0);
    EXPECT_EQ(group, c.expected);
    EXPECT_EQ(log.containsId(GROUPS_FILE_CORRUPTED), c.corrupted);
  }
}

// Colons alone make a line with no fields, counted and reported like any other count but two.
TEST(PermissionsTests, LineOfColonsIsCountedAsNoFields) {
  tarntest::TempRoot root;
  tarntest::LogCapture log;
  root.writeFile(kGroupsFile, "# the site's groups\n::\n");
  std::string group;
  EXPECT_EQ(getGroupName(PLATFORM_SVC_NAME, group), 0);
  EXPECT_EQ(group, "platsvc");
  EXPECT_TRUE(log.contains("number of fields = 0"));
  EXPECT_TRUE(log.containsId(GROUPS_FILE_CORRUPTED));
}

// Only the groups file's own plain file is read: whatever else is planted at its path is
// refused at once, without waiting on it or reading it without end, and refuses the role.
TEST(PermissionsTests, OnlyAPlainFileIsRead) {
  const std::string mapping = "platsvc:" + groupNameOf(getgid()) + "\n";
  struct Case {
    const char* what;
    // Plants it at the path; what it must keep open meanwhile is returned.
    std::function<tarn::UniqueFd(const tarntest::TempRoot&, const std::string&)> plant;
  };
  const Case kCases[] = {
      {"a FIFO with a writer",
       [&](const tarntest::TempRoot&, const std::string& path) {
         EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
         // Held open for writing with the mapping in it, so that a read would not block.
         tarn::UniqueFd writer(open(path.c_str(), O_RDWR | O_CLOEXEC));
         EXPECT_EQ(write(writer.get(), mapping.data(), mapping.size()),
                   static_cast<ssize_t>(mapping.size()));
         return writer;
       }},
      {"a link to a plain file",
       [&](const tarntest::TempRoot& root, const std::string& path) {
         root.writeFile("/etc/opt/VLMRTARN/elsewhere", mapping);
         EXPECT_EQ(symlink(root.path("/etc/opt/VLMRTARN/elsewhere").c_str(), path.c_str()), 0);
         return tarn::UniqueFd();
       }},
      {"a link to a device",
       [&](const tarntest::TempRoot&, const std::string& path) {
         EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0);
         return tarn::UniqueFd();
       }},
      {"a file beyond any groups file",
       [&](const tarntest::TempRoot& root, const std::string&) {
         root.writeFile(kGroupsFile, mapping + std::string(64 * 1024, '#'));
         return tarn::UniqueFd();
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    tarntest::TempRoot root;
    root.makeDirs("/etc/opt/VLMRTARN");
    const tarn::UniqueFd kept = c.plant(root, root.path(kGroupsFile));
    tarntest::LogCapture log;
    std::string group;
    EXPECT_EQ(getGroupName(PLATFORM_SVC_NAME, group), UNABLE_TO_READ_FILE);
    EXPECT_TRUE(log.containsId(UNABLE_TO_READ_FILE));
    EXPECT_EQ(checkPlatServicePermissions(getuid()), -1);
  }
  // The same mapping in the file itself grants the role.
  tarntest::TempRoot root;
  root.writeFile(kGroupsFile, mapping + std::string(1000, '#'));
  EXPECT_EQ(checkPlatServicePermissions(getuid()), 0);
}

TEST(PermissionsTests, EmptyFieldsAreReported) {
  tarntest::TempRoot root;
  tarntest::LogCapture log;
  root.writeFile(kGroupsFile, " :site\nplatsvc:\t \n");
  std::string group;
  EXPECT_EQ(getGroupName(PLATFORM_SVC_NAME, group), 0);
  EXPECT_EQ(group, "platsvc");
  EXPECT_TRUE(log.contains("old group name field is empty"));
  EXPECT_TRUE(log.contains("new group name field is empty"));
}

TEST(PermissionsTests, NoGroupsFileKeepsTheDefaultName) {
  tarntest::TempRoot root;
  std::string group = "stale";
  EXPECT_EQ(getGroupName(DOMAIN_ADMIN_NAMES[17], group), 0);
  EXPECT_EQ(group, "dmnradmn");
}

// A groups file that opens but cannot be read is no licence to fall back to the default name.
TEST(PermissionsTests, UnreadableGroupsFileIsAnError) {
  tarntest::TempRoot root;
  tarntest::LogCapture log;
  root.makeDirs(kGroupsFile);
  std::string group;
  EXPECT_EQ(getGroupName(PLATFORM_SVC_NAME, group), UNABLE_TO_READ_FILE);
  EXPECT_TRUE(log.containsId(UNABLE_TO_READ_FILE));
  EXPECT_EQ(checkPlatServicePermissions(getuid()), -1);
  EXPECT_TRUE(log.containsId(INVALID_ADMIN_GID));
}

// The process's real group id is enough, whatever the member list says.
TEST(PermissionsTests, RealGroupIdGrantsTheRole) {
  tarntest::TempRoot root;
  const std::string own = groupNameOf(getgid());
  ASSERT_FALSE(own.empty());
  root.writeFile(kGroupsFile, std::string("platsvc:") + own + "\n");
  EXPECT_EQ(checkPlatServicePermissions(getuid()), 0);
  EXPECT_NE(checkPlatAdminPermissions(getuid()), 0);  // "platadmn" is no group here
}

TEST(PermissionsTests, OtherGroupRefuses) {
  tarntest::TempRoot root;
  // A group the process neither runs as nor is listed in.
  setgrent();
  std::string other;
  while (group* g = getgrent()) {
    if (g->gr_gid == getgid()) continue;
    bool listed = false;
    const passwd* me = getpwuid(getuid());
    for (char** m = g->gr_mem; me && *m; ++m) listed = listed || me->pw_name == std::string(*m);
    if (!listed) {
      other = g->gr_name;
      break;
    }
  }
  endgrent();
  ASSERT_FALSE(other.empty());
  root.writeFile(kGroupsFile, "platoper:" + other + "\n");
  EXPECT_EQ(checkPlatOperPermissions(getuid()), -1);
}

TEST(PermissionsTests, ListedMemberHoldsTheRole) {
  tarntest::TempRoot root;
  std::string groupName;
  uid_t member = 0;
  setgrent();
  while (group* g = getgrent()) {
    if (g->gr_gid == getgid() || g->gr_mem == nullptr || g->gr_mem[0] == nullptr) continue;
    if (passwd* p = getpwnam(g->gr_mem[0])) {
      groupName = g->gr_name;
      member = p->pw_uid;
      break;
    }
  }
  endgrent();
  if (groupName.empty()) GTEST_SKIP() << "no group with a listed member on this machine";
  root.writeFile(kGroupsFile, "dmncrcfg:" + groupName + "\n");
  EXPECT_EQ(checkDomainReconfigPermissions(2, member), 0);
  EXPECT_EQ(checkDomainReconfigPermissions(3, member), -1);
}

TEST(PermissionsTests, UnknownUserOrDomainIsRefused) {
  tarntest::TempRoot root;
  tarntest::LogCapture log;
  root.writeFile(kGroupsFile, "dmnaadmn:" + groupNameOf(getgid()) + "\n");
  EXPECT_EQ(checkDomainAdminPermissions(0, getuid()), 0);
  EXPECT_EQ(checkDomainAdminPermissions(-1, getuid()), -1);
  EXPECT_EQ(checkDomainAdminPermissions(NUMBER_OF_DOMAINS, getuid()), -1);
  EXPECT_EQ(checkDomainAdminPermissions(0, static_cast<uid_t>(3999999999u)), -1);
  EXPECT_TRUE(log.containsId(INVALID_GRP_INFO));
}

}  // namespace
