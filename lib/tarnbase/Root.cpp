#include "tarn/Root.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

namespace tarn {

std::string rootDir() {
  const char* root = secure_getenv("TARN_ROOT");
  std::string dir = (root && *root) ? root : "";
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string rootPath(const std::string& absolute) {
  if (absolute.empty() || absolute.front() != '/') return rootDir() + "/" + absolute;
  return rootDir() + absolute;
}

int checkRoot(std::string& missing) {
  // The directory inside the root answers for the root too; the root is looked at on its own only
  // to name the one that is missing.
  const std::string root = rootDir();
  const std::string etc = rootPath("/etc/opt/VLMRTARN");
  const auto errorOf = [](const std::string& dir) {
    struct stat st {};
    return ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  };
  const int error = errorOf(etc);
  if (error == 0) return 0;
  const std::string top = root.empty() ? std::string("/") : root;
  const int rootError = errorOf(top);
  missing = rootError != 0 ? top : etc;
  return rootError != 0 ? rootError : error;
}

}  // namespace tarn
