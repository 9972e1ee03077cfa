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
  const std::string root = rootDir();
  for (const std::string& dir :
       {root.empty() ? std::string("/") : root, rootPath("/etc/opt/VLMRTARN")}) {
    struct stat st {};
    const int error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (error != 0) {
      missing = dir;
      return error;
    }
  }
  return 0;
}

}  // namespace tarn
