/*
 * Converts between UNIX seconds and UTC text; parseTime checks a date by writing it back with
 * iso8601.
 */
#include "TimeText.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

namespace tarnstat {

std::string iso8601(time_t seconds) {
  tm parts{};
  char text[64];
  if (gmtime_r(&seconds, &parts) == nullptr) return "";
  const size_t length = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

bool parseTime(const std::string& text, time_t& seconds) {
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    // strtoull reports overflow only through errno, which it never clears itself.
    errno = 0;
    const unsigned long long parsed = strtoull(text.c_str(), nullptr, 10);
    const auto value = static_cast<time_t>(parsed);
    // Also refuses a number that time_t cannot hold: the cast would change its sign or value.
    if (errno != 0 || value < 0 || static_cast<unsigned long long>(value) != parsed) return false;
    seconds = value;
    return true;
  }
  tm parts{};
  char zone = '\0';
  int used = 0;
  // The %n is not among the 7 conversions counted; comparing it with the size refuses trailing
  // text.
  if (sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%n", &parts.tm_year, &parts.tm_mon,
             &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &zone, &used) != 7 ||
      zone != 'Z' || static_cast<size_t>(used) != text.size())
    return false;
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  // 2024-02-30 becomes 2024-03-01 here and so fails the comparison below.
  const time_t value = timegm(&parts);
  // timegm carries what is out of range into the next field: only a true date reads back.
  if (iso8601(value) != text) return false;
  seconds = value;
  return true;
}

}  // namespace tarnstat
