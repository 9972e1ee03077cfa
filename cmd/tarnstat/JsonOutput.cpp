/*
 * Builds the time fields and prints the finished document, stamping its version on a copy because
 * the caller's is const.
 */
#include "JsonOutput.h"

#include <stdio.h>

#include "TimeText.h"

namespace tarnstat {

void setTime(nlohmann::json& object, const std::string& name, time_t seconds) {
  if (seconds == 0) {
    object[name] = nullptr;
    object[name + "_unix"] = nullptr;
    return;
  }
  object[name] = iso8601(seconds);
  object[name + "_unix"] = static_cast<int64_t>(seconds);
}

void printJson(const nlohmann::json& document) {
  nlohmann::json versioned = document;
  versioned["format_version"] = kJsonFormatVersion;
  // The replace handler matters: by default dump throws on invalid UTF-8.
  const std::string text =
      versioned.dump(2, ' ', true, nlohmann::json::error_handler_t::replace) + "\n";
  fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace tarnstat
