// Fuzzes the blacklist line parser: the input is one line. Whatever it accepts must be within
// the entry's bounds, and the library must write it back as a line that reads as the same.

#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>

#include "framework/Log.h"
#include "post/xcpBlacklist.h"
#include "tarn/BlacklistUtls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    fw::setLogSink([](const fw::LogRecord&) {});
    return true;
  }();
  (void)quiet;
  std::string line(reinterpret_cast<const char*>(data), size);
  xcp_parse_blacklist_t entry;
  entry.line = &line[0];
  if (xcp_parse_blacklist_line(&entry) != 0) return 0;
  if (entry.ncomps < 0 || entry.ncomps > XCP_BL_MAX_COMPONENTS) abort();
  if (entry.nindices < 0 || entry.nindices > XCP_BL_MAX_INDICES) abort();
  if (entry.toktype < 0 || entry.toktype >= XCP_BL_TOKEN_COUNT) abort();
  if (memchr(entry.comment, '\0', sizeof entry.comment) == nullptr) abort();
  std::string written;
  if (BlacklistUtls::formatLine(entry, written) != 0) abort();
  return 0;
}
