#include "tarn/Permissions.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "framework/Log.h"
#include "framework/MessageIds.h"
#include "RoleGroup.h"
#include "tarn/Root.h"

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

// Splits a groups file line into its fields; a line without fields is ignored by the caller.
int parseLine(int /*lineNumber*/, std::vector<std::string>& fields, std::string line,
              const char* separators) {
  fields.clear();
  const size_t comment = line.find('#');
  if (comment != std::string::npos) line.erase(comment);
  if (line.find(separators) == std::string::npos) return 0;
  size_t start = line.find_first_not_of(separators);
  while (start != std::string::npos) {
    const size_t end = line.find_first_of(separators, start);
    std::string field = line.substr(start, end == std::string::npos ? end : end - start);
    field.erase(
        std::remove_if(field.begin(), field.end(), [](char c) { return c == ' ' || c == '\t'; }),
        field.end());
    fields.push_back(std::move(field));
    start = end == std::string::npos ? end : line.find_first_not_of(separators, end);
  }
  return 0;
}

// Runs a reentrant lookup (getpwuid_r, getgrnam_r) with a growing buffer. 0 when the entry was
// found; the buffer then holds its strings.
template <class Entry, class Lookup>
int lookUp(Lookup lookup, Entry& entry, std::unique_ptr<char[]>& buffer) {
  size_t size = kFirstBufferSize;
  buffer.reset(new (std::nothrow) char[size]);
  if (!buffer) {
    TARN_LOG_ID(4, MEM_ALLOC_FAILED, "buffer");
    return -1;
  }
  Entry* found = nullptr;
  errno = 0;
  int result = lookup(&entry, buffer.get(), size, &found);
  while (result == ERANGE && size <= kLargestBufferGrown) {
    size += kBufferGrowth;
    buffer.reset(new (std::nothrow) char[size]);
    if (!buffer) {
      TARN_LOG_ID(4, MEM_ALLOC_FAILED, "buffer. buflen =:", size);
      return -1;
    }
    errno = 0;
    result = lookup(&entry, buffer.get(), size, &found);
  }
  if (result == ERANGE) {
    TARN_LOG_ID(4, INVALID_BUFFER_SIZE, size);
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
  std::unique_ptr<char[]> buffer;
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
  std::unique_ptr<char[]> buffer;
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

// getline's buffer, freed however the reading ends.
struct LineBuffer {
  char* data = nullptr;
  size_t capacity = 0;
  LineBuffer() = default;
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;
  ~LineBuffer() { free(data); }
};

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

  struct stat status {};
  if (stat(path.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
    TARN_LOG(0, "File: %s doesn't exist", path.c_str());
    return 0;
  }
  if (status.st_size == 0 && S_ISREG(status.st_mode)) {
    TARN_LOG(0, "File: %s empty", path.c_str());
    return 0;
  }
  // Plain stdio: every permission check reads this file, and a stream would also build a locale.
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "re"), fclose);
  if (!file) {
    TARN_LOG_ID(3, UNABLE_TO_READ_FILE, path);
    return UNABLE_TO_READ_FILE;
  }

  LineBuffer buffer;
  std::vector<std::string> fields;
  for (int lineNumber = 1;; ++lineNumber) {
    const ssize_t length = getline(&buffer.data, &buffer.capacity, file.get());
    if (length < 0) break;
    std::string line(buffer.data, static_cast<size_t>(length));
    if (!line.empty() && line.back() == '\n') line.pop_back();
    parseLine(lineNumber, fields, line, ":");
    if (fields.empty()) continue;
    TARN_LOG(0, "number of fields = %d", static_cast<int>(fields.size()));
    if (fields.size() != NUM_GROUPS_FILE_FIELDS) {
      TARN_LOG_ID(4, GROUPS_FILE_CORRUPTED, path, fields.size());
      continue;
    }
    if (fields[0].empty()) {
      TARN_LOG(3, "old group name field is empty");
      continue;
    }
    if (fields[1].empty()) {
      TARN_LOG(3, "new group name field is empty");
      continue;
    }
    // Only the beginning of the first field is compared.
    if (fields[0].compare(0, wanted.size(), wanted) == 0) {
      group = fields[1];
      TARN_LOG(0, "new %s=%s", wanted.c_str(), group.c_str());
      return 0;
    }
  }
  // A read that fails part-way (a directory at the path, an I/O error) must not pass for the
  // end of the file: a mapping further down would be missed and the default group let in.
  if (ferror(file.get())) {
    TARN_LOG_ID(3, UNABLE_TO_READ_FILE, path);
    return UNABLE_TO_READ_FILE;
  }
  return 0;
}

int tarn::detail::roleGroupId(const char* defaultName, gid_t& gid) {
  std::string name;
  if (getGroupName(defaultName, name) != 0) return -1;
  struct group entry {};
  std::unique_ptr<char[]> buffer;
  auto lookup = [&name](struct group* e, char* b, size_t n, struct group** r) {
    return getgrnam_r(name.c_str(), e, b, n, r);
  };
  if (lookUp(lookup, entry, buffer) != 0) return -1;
  gid = entry.gr_gid;
  return 0;
}
