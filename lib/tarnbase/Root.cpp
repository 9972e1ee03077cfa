#include "tarn/Root.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string_view>

namespace tarn {

namespace {

// TARN_ROOT as set, without trailing slashes; read anew on every call, so that a change is seen.
std::string_view rootSetting() {
  const char* root = secure_getenv("TARN_ROOT");
  std::string_view dir = root ? root : "";
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  return dir;
}

}  // namespace

std::string rootDir() { return std::string(rootSetting()); }

std::string rootPath(std::string_view absolute) {
  // Made at its length in one piece, as every module asks for its paths on every use; the
  // separator before a relative path is there from the start.
  const std::string_view root = rootSetting();
  const bool relative = absolute.empty() || absolute.front() != '/';
  std::string path(root.size() + (relative ? 1 : 0) + absolute.size(), '/');
  root.copy(path.data(), root.size());
  absolute.copy(path.data() + path.size() - absolute.size(), absolute.size());
  return path;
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
