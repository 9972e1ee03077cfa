#pragma once
// The group id of a role (a default group name of the groups file, such as PLATFORM_SVC_NAME).

#include <sys/types.h>

namespace tarn::detail {
// 0 and the id, or -1 when the groups file cannot be read or the group does not exist.
int roleGroupId(const char* defaultName, gid_t& gid);
}  // namespace tarn::detail
