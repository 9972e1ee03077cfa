// Fuzzes the groups file parser: the input is the whole groups file.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/Log.h"
#include "tarn/Permissions.h"

namespace {

std::string root;

// One root for the whole run, removed at exit; each input replaces the groups file in it.
const std::string& groupsFilePath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/groupsfuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    root = pattern;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    setenv("TARN_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(root + "/etc/opt/VLMRTARN");
    fw::setLogSink([](const fw::LogRecord&) {});
    return root + "/etc/opt/VLMRTARN/.tarn_groups";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = groupsFilePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string group;
  getGroupName(PLATFORM_SVC_NAME, group);
  if (group.empty() || group.find_first_of(" \t:#\n") != std::string::npos) abort();
  return 0;
}
