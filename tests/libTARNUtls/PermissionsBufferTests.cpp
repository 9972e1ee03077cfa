// The group lookup's growing buffer. This program defines its own getgrnam_r, which the library
// reaches before the C library's: one group, "biggroup", whose entry needs as many bytes as a
// case asks for; every other name goes to the real lookup.

#include <dlfcn.h>
#include <errno.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "framework/MessageIds.h"
#include "tarn/Permissions.h"

namespace {

const char* const kBigGroup = "biggroup";
size_t bytesNeeded = 0;
std::vector<size_t> offeredSizes;
std::vector<int> errnoOnEntry;

}  // namespace

extern "C" int getgrnam_r(const char* name, struct group* entry, char* buffer, size_t size,
                          struct group** result) {
  if (strcmp(name, kBigGroup) != 0) {
    using Lookup = int (*)(const char*, struct group*, char*, size_t, struct group**);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getgrnam_r"));
    return real(name, entry, buffer, size, result);
  }
  offeredSizes.push_back(size);
  errnoOnEntry.push_back(errno);
  *result = nullptr;
  if (size < bytesNeeded) {
    errno = ERANGE;
    return ERANGE;
  }
  // The name and an empty member list; the rest of the needed bytes stand for the members.
  char** members = reinterpret_cast<char**>(buffer);
  members[0] = nullptr;
  char* text = buffer + sizeof(char*);
  strcpy(text, kBigGroup);
  entry->gr_name = text;
  entry->gr_passwd = text + strlen(kBigGroup);  // empty
  entry->gr_gid = getgid();
  entry->gr_mem = members;
  *result = entry;
  return 0;
}

namespace {

TEST(PermissionsBufferTests, BufferGrowsBy256BytesUpTo4352) {
  struct Case {
    size_t needed;
    int result;
    size_t lookups;  // 256, 512, ... bytes
  };
  constexpr Case kCases[] = {
      {64, 0, 1}, {256, 0, 1}, {257, 0, 2}, {4096, 0, 16}, {4352, 0, 17}, {4353, -1, 17},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.needed);
    tarntest::TempRoot root;
    tarntest::LogCapture log;
    root.writeFile("/etc/opt/VLMRTARN/.tarn_groups", std::string("platsvc:") + kBigGroup + "\n");
    bytesNeeded = c.needed;
    offeredSizes.clear();
    errnoOnEntry.clear();
    EXPECT_EQ(checkPlatServicePermissions(getuid()), c.result);
    ASSERT_EQ(offeredSizes.size(), c.lookups);
    for (size_t i = 0; i < offeredSizes.size(); ++i) {
      EXPECT_EQ(offeredSizes[i], 256 * (i + 1));
      EXPECT_EQ(errnoOnEntry[i], 0) << "the error number is cleared before every lookup";
    }
    EXPECT_EQ(log.containsId(INVALID_BUFFER_SIZE), c.result != 0);
  }
}

}  // namespace
