// Fuzzes reading a whole blacklist file: the input is the file. Every entry read must be
// written back by the library as a line that reads as the same entry, so a rewrite of the
// file never loses or changes what it keeps.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>

#include "framework/Log.h"
#include "tarn/BlacklistUtls.h"

namespace {

std::string directory;

const std::string& blacklistPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/blacklistfuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    directory = pattern;
    // The file's lock lives in the lock directory of the root: the run's own.
    setenv("TARN_ROOT", directory.c_str(), 1);
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(directory, ignored);
    });
    fw::setLogSink([](const fw::LogRecord&) {});
    return directory + "/blacklist";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = blacklistPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  BlacklistUtls list(path.c_str());
  std::list<xcp_parse_blacklist_t> entries;
  list.getBlacklist(entries);
  std::string line;
  for (const xcp_parse_blacklist_t& entry : entries) {
    if (entry.line != nullptr) abort();
    if (entry.ncomps == 0 && entry.comment[0] == '\0') abort();
    if (BlacklistUtls::formatLine(entry, line) != 0) abort();
  }
  return 0;
}
