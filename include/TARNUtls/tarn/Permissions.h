#pragma once
// Group-based permissions. Each role is an operating-system group with a default name; a site
// may map a default name to a group of its own in the groups file
// <root>/etc/opt/VLMRTARN/.tarn_groups, lines of "default:site" with "#" comments. A user holds
// a role when listed as a member of the role's group, or when the calling process's real group
// id is that group's id. Callers pass the real user id.

#include <sys/types.h>

#include <string>

#include "tarn/ChassisShape.h"

extern const char* const GROUPS_FILE;
extern const char* const PLATFORM_ADMIN_NAME;
extern const char* const PLATFORM_OPER_NAME;
extern const char* const PLATFORM_SVC_NAME;
constexpr int NUMBER_OF_DOMAINS = static_cast<int>(tarn::kChassisShape.domains);
extern const char* const DOMAIN_ADMIN_NAMES[NUMBER_OF_DOMAINS];
extern const char* const DOMAIN_RECONFIG_NAMES[NUMBER_OF_DOMAINS];
constexpr int NUM_GROUPS_FILE_FIELDS = 2;

// 0 when the user holds the role, -1 when not (or when it cannot be told).
int checkPlatAdminPermissions(uid_t user);
int checkPlatOperPermissions(uid_t user);
int checkPlatServicePermissions(uid_t user);
// The domain number is 0 to 17; any other number is refused.
int checkDomainAdminPermissions(int domain, uid_t user);
int checkDomainReconfigPermissions(int domain, uid_t user);

// The group that stands for the default name wanted: the site's name from the first line of the
// groups file whose first field begins with wanted, else wanted itself. 0, or the value of
// UNABLE_TO_READ_FILE when the file exists but cannot be opened or read.
int getGroupName(const std::string& wanted, std::string& group);
