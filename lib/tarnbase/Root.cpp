#include "tarn/Root.h"

#include <stdlib.h>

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

}  // namespace tarn
