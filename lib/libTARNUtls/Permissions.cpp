#include "tarn/Permissions.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "RoleGroup.h"
#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "tarn/DurableFile.h"
#include "tarn/Root.h"
#include "tarn/UniqueFd.h"

const char* const GROUPS_FILE = ".tarn_groups";
const char* const PLATFORM_ADMIN_NAME = "platadmn";
const char* const PLATFORM_OPER_NAME = "platoper";
const char* const PLATFORM_SVC_NAME = "platsvc";
const char* const DOMAIN_ADMIN_NAMES[NUMBER_OF_DOMAINS] = {
    "dmnaadmn", "dmnbadmn", "dmncadmn", "dmndadmn", "dmneadmn", "dmnfadmn",
    "dmngadmn", "dmnhadmn", "dmniadmn", "dmnjadmn", "dmnkadmn", "dmnladmn",
    "dmnmadmn", "dmnnadmn", "dmnoadmn", "dmnpadmn", "dmnqadmn", "dmnradmn",
};
const char* const DOMAIN_RECONFIG_NAMES[NUMBER_OF_DOMAINS] = {
    "dmnarcfg", "dmnbrcfg", "dmncrcfg", "dmndrcfg", "dmnercfg", "dmnfrcfg",
    "dmngrcfg", "dmnhrcfg", "dmnircfg", "dmnjrcfg", "dmnkrcfg", "dmnlrcfg",
    "dmnmrcfg", "dmnnrcfg", "dmnorcfg", "dmnprcfg", "dmnqrcfg", "dmnrrcfg",
};

namespace {

// The password and group lookups start with a small buffer and grow it while the entry does
// not fit, up to a limit, so a group with a huge member list cannot make us allocate freely.
constexpr size_t kFirstBufferSize = 256;
constexpr size_t kBufferGrowth = 256;
constexpr size_t kLargestBufferGrown = 4096;

// A groups file line, its comment cut: how many fields it has (the runs of text between
// separators; a line of separators alone has none) and the first two, the old name and the new,
// each without the blanks and tabs it holds. False for a line passed over unlogged: one that
// holds no separator.
struct GroupsLine {
  size_t fields = 0;
  std::string names[NUM_GROUPS_FILE_FIELDS];
};

bool parseLine(std::string_view line, GroupsLine& parsed) {
  constexpr char kSeparator = ':';
  line = line.substr(0, line.find('#'));
  if (line.find(kSeparator) == std::string_view::npos) return false;
  parsed.fields = 0;
  for (size_t start = line.find_first_not_of(kSeparator); start != std::string_view::npos;
       start = line.find_first_not_of(kSeparator, start)) {
    const std::string_view text = line.substr(start, line.find(kSeparator, start) - start);
    start += text.size();
    // A line with more fields is refused by their count alone.
    if (parsed.fields < NUM_GROUPS_FILE_FIELDS) {
      std::string& name = parsed.names[parsed.fields];
      name.clear();
      for (const char c : text)
        if (c != ' ' && c != '\t') name.push_back(c);
    }
    ++parsed.fields;
  }
  return true;
}

// The work buffer of one lookup: the first size lives on the stack, so the usual entry costs no
// allocation; a larger one, for an entry that does not fit, comes from the heap.
class LookupBuffer {
 public:
  char* data() { return larger_ ? larger_.get() : first_; }
  size_t size() const { return size_; }
  // False when the memory could not be had; the buffer is unusable then.
  bool grow(size_t size) {
    larger_.reset(new (std::nothrow) char[size]);
    size_ = size;
    return larger_ != nullptr;
  }

 private:
  char first_[kFirstBufferSize];
  std::unique_ptr<char[]> larger_;
  size_t size_ = kFirstBufferSize;
};

// Runs a reentrant lookup (getpwuid_r, getgrnam_r) with a growing buffer. 0 when the entry was
// found; the buffer then holds its strings.
template <class Entry, class Lookup>
int lookUp(Lookup lookup, Entry& entry, LookupBuffer& buffer) {
  Entry* found = nullptr;
  errno = 0;
  int result = lookup(&entry, buffer.data(), buffer.size(), &found);
  while (result == ERANGE && buffer.size() <= kLargestBufferGrown) {
    if (!buffer.grow(buffer.size() + kBufferGrowth)) {
      TARN_LOG_ID(4, MEM_ALLOC_FAILED, "buffer. buflen =:", buffer.size());
      return -1;
    }
    errno = 0;
    result = lookup(&entry, buffer.data(), buffer.size(), &found);
  }
  if (result == ERANGE) {
    TARN_LOG_ID(4, INVALID_BUFFER_SIZE, buffer.size());
    return -1;
  }
  if (result != 0 || found == nullptr) {
    TARN_LOG_ID(4, INVALID_GRP_INFO);
    return -1;
  }
  return 0;
}

int getUserName(uid_t user, std::string& name) {
  TARN_LOG(0, "In getUserName.");
  passwd entry{};
  LookupBuffer buffer;
  auto lookup = [user](passwd* e, char* b, size_t n, passwd** r) {
    return getpwuid_r(user, e, b, n, r);
  };
  if (lookUp(lookup, entry, buffer) != 0) return -1;
  if (entry.pw_name == nullptr || entry.pw_name[0] == '\0') {
    TARN_LOG_ID(4, INVALID_GRP_INFO);
    return -1;
  }
  name = entry.pw_name;
  return 0;
}

int checkGroup(const std::string& group, const std::string& user) {
  TARN_LOG(0, "In checkGroup. group=%s name=%s", group.c_str(), user.c_str());
  struct group entry {};
  LookupBuffer buffer;
  auto lookup = [&group](struct group* e, char* b, size_t n, struct group** r) {
    return getgrnam_r(group.c_str(), e, b, n, r);
  };
  if (lookUp(lookup, entry, buffer) != 0) return -1;
  for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
    if (user == *member) return 0;
  return getgid() == entry.gr_gid ? 0 : -1;
}

int checkRole(const char* function, const char* defaultName, uid_t user) {
  TARN_LOG(0, "In %s.", function);
  std::string userName;
  if (getUserName(user, userName) != 0) return -1;
  std::string group;
  if (getGroupName(defaultName, group) != 0) {
    TARN_LOG_ID(4, INVALID_ADMIN_GID, group);
    return -1;
  }
  return checkGroup(group, userName) == 0 ? 0 : -1;
}

// Far more than a site's mapping of its roles: a file beyond it is refused, so that whatever is
// planted at the path cannot make a permission check allocate without bound.
constexpr size_t kGroupsFileLimit = 64 * 1024;

enum class GroupsFile { read, absent, refused };

// Reads the groups file whole: its own plain file only, never through a link, a FIFO or a
// device, and without waiting on one. Its size is not asked first: what is read is held to the
// limit, which also refuses a file that grows while it is read.
GroupsFile readGroupsFile(const std::string& path, std::string& contents) {
  tarn::UniqueFd fd;
  if (const int error = tarn::openPlainFile(path, O_RDONLY, 0, fd))
    return error == ENOENT || error == ENOTDIR ? GroupsFile::absent : GroupsFile::refused;
  contents.clear();
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), chunk, sizeof chunk);
    if (n == 0) return GroupsFile::read;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || contents.size() + static_cast<size_t>(n) > kGroupsFileLimit)
      return GroupsFile::refused;
    contents.append(chunk, static_cast<size_t>(n));
  }
}

bool validDomain(int domain) { return domain >= 0 && domain < NUMBER_OF_DOMAINS; }

}  // namespace

int checkPlatAdminPermissions(uid_t user) {
  return checkRole("checkPlatAdminPermissions", PLATFORM_ADMIN_NAME, user);
}

int checkPlatOperPermissions(uid_t user) {
  return checkRole("checkPlatOperPermissions", PLATFORM_OPER_NAME, user);
}

int checkPlatServicePermissions(uid_t user) {
  return checkRole("checkPlatServicePermissions", PLATFORM_SVC_NAME, user);
}

int checkDomainAdminPermissions(int domain, uid_t user) {
  if (!validDomain(domain)) return -1;
  return checkRole("checkDomainAdminPermissions", DOMAIN_ADMIN_NAMES[domain], user);
}

int checkDomainReconfigPermissions(int domain, uid_t user) {
  if (!validDomain(domain)) return -1;
  return checkRole("checkDomainReconfigPermissions", DOMAIN_RECONFIG_NAMES[domain], user);
}

int getGroupName(const std::string& wanted, std::string& group) {
  group = wanted;
  const std::string path = tarn::rootPath("/etc/opt/VLMRTARN") + "/" + GROUPS_FILE;
  TARN_LOG(0, "inputFilePath = %s", path.c_str());
  TARN_LOG(0, "group wanted = %s", wanted.c_str());

  std::string contents;
  switch (readGroupsFile(path, contents)) {
    case GroupsFile::absent:
      TARN_LOG(0, "File: %s doesn't exist", path.c_str());
      return 0;
    case GroupsFile::refused:
      // Not read is no licence to fall back to the default name: a mapping would be missed.
      TARN_LOG_ID(3, UNABLE_TO_READ_FILE, path);
      return UNABLE_TO_READ_FILE;
    case GroupsFile::read:
      break;
  }
  if (contents.empty()) {
    TARN_LOG(0, "File: %s empty", path.c_str());
    return 0;
  }

  GroupsLine parsed;
  std::string_view rest = contents;
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(line.size() + 1, rest.size()));
    if (!parseLine(line, parsed)) continue;
    TARN_LOG(0, "number of fields = %d", static_cast<int>(parsed.fields));
    if (parsed.fields != NUM_GROUPS_FILE_FIELDS) {
      TARN_LOG_ID(4, GROUPS_FILE_CORRUPTED, path, parsed.fields);
      continue;
    }
    if (parsed.names[0].empty()) {
      TARN_LOG(3, "old group name field is empty");
      continue;
    }
    if (parsed.names[1].empty()) {
      TARN_LOG(3, "new group name field is empty");
      continue;
    }
    // Only the beginning of the first field is compared.
    if (std::string_view(parsed.names[0]).substr(0, wanted.size()) == wanted) {
      group = parsed.names[1];
      TARN_LOG(0, "new %s=%s", wanted.c_str(), group.c_str());
      return 0;
    }
  }
  return 0;
}

int tarn::detail::roleGroupId(const char* defaultName, gid_t& gid) {
  std::string name;
  if (getGroupName(defaultName, name) != 0) return -1;
  struct group entry {};
  LookupBuffer buffer;
  auto lookup = [&name](struct group* e, char* b, size_t n, struct group** r) {
    return getgrnam_r(name.c_str(), e, b, n, r);
  };
  if (lookUp(lookup, entry, buffer) != 0) return -1;
  gid = entry.gr_gid;
  return 0;
}
