/*
 * Formats printf-style messages into strings of whatever length they need, once for the terminal
 * or twice for terminal and log.
 */
#include "Message.h"

#include <libintl.h>
#include <stdarg.h>
#include <stdio.h>

#include <vector>

namespace tarnstat {

namespace {

__attribute__((format(printf, 1, 0))) std::string formatted(const char* format, va_list arguments) {
  va_list again;
  // The first vsnprintf, which only measures, uses up arguments, so the second needs its own copy.
  va_copy(again, arguments);
  const int length = vsnprintf(nullptr, 0, format, arguments);
  std::string text;
  // An empty result or a formatting error gives an empty string.
  if (length > 0) {
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    vsnprintf(buffer.data(), buffer.size(), format, again);
    text.assign(buffer.data(), static_cast<size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace

std::string format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = formatted(format, arguments);
  va_end(arguments);
  return text;
}

Said say(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  // Each formatting pass consumes a va_list, hence one for each text.
  Said said{formatted(gettext(format), arguments), formatted(format, again)};
  va_end(again);
  va_end(arguments);
  return said;
}

}  // namespace tarnstat
