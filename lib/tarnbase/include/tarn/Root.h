#pragma once
// Every fixed path of the system controller ("/etc/opt/VLMRTARN", "/var/opt/VLMRTARN",
// "/opt/VLMRTARN") lives under one root: the value of TARN_ROOT, or "/" when it is unset.
// TARN_ROOT is read with secure_getenv, so a set-id process always uses "/".

#include <string>
#include <string_view>

namespace tarn {

// The root directory, without a trailing slash ("" for "/").
std::string rootDir();
// An absolute path of the system ("/etc/opt/VLMRTARN/.tarn_groups") under the root.
std::string rootPath(std::string_view absolute);
// Whether the root is a system controller's: a directory holding "/etc/opt/VLMRTARN". 0, or the
// error number of the first of the two that is missing or no directory, its path in missing.
int checkRoot(std::string& missing);

}  // namespace tarn
