#include "TimeText.h"

namespace tarnstat {

std::string iso8601(time_t seconds) {
  tm parts{};
  char text[64];
  if (gmtime_r(&seconds, &parts) == nullptr) return "";
  const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

}  // namespace tarnstat
