#include "tarn/ParseCommandLineArg.h"

#include <stdio.h>

#include "LibText.h"
#include "framework/Log.h"

namespace {

// The catalogue's text is placed with the argument in its "%s" but never used as a format:
// a translation must not be able to read or write what the argument list does not hold.
void reportInvalid(const std::string& argument) {
  std::string message = tarn::detail::libText("Invalid argument \" %s \"\n");
  const std::string::size_type slot = message.find("%s");
  if (slot != std::string::npos) message.replace(slot, 2, argument);
  fputs(message.c_str(), stderr);
}

}  // namespace

int parseArgument(std::list<std::string>& arguments, std::list<std::string>& values) {
  TARN_LOG(0, "parseArgument()");
  for (const std::string& argument : arguments) {
    std::string::size_type position = 0;
    for (std::string::size_type comma = argument.find(',', position); comma != std::string::npos;
         comma = argument.find(',', position)) {
      if (comma == position) {
        reportInvalid(argument);
        return -1;
      }
      values.push_back(argument.substr(position, comma - position));
      position = comma + 1;
    }
    if (position == argument.size()) {
      reportInvalid(argument);
      return -1;
    }
    values.push_back(argument.substr(position));
  }
  return 0;
}
