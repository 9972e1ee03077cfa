/*
 * Turns the option lists the framework parsed into the fields of an Invocation, and tells which
 * options and option sets an Invocation carries, by walking kOptions and following each row's
 * member pointer.
 */
#include "Options.h"

#include <libintl.h>
#include <string.h>

#include "CommandError.h"
#include "Message.h"

namespace tarnstat {

std::string optionName(const Option& option) {
  // The flag's name ends at its ':' marker: "reason:" has length 6 and gives "--reason", while "y"
  // has length 1 and gives "-y".
  const size_t length = strcspn(option.flag, ":");
  return (length == 1 ? "-" : "--") + std::string(option.flag, length);
}

bool isGiven(const Option& option, const Invocation& invocation) {
  return option.given != nullptr ? invocation.*option.given
                                 : (invocation.*option.value).has_value();
}

unsigned givenSets(const Invocation& invocation) {
  unsigned sets = 0;
  for (const Option& o : kOptions)
    if (isGiven(o, invocation)) sets |= o.set;
  return sets;
}

void readOptions(const OptionLists& lists, Invocation& invocation) {
  // The flags first: -h and -V are known even when a value is wrong.
  for (size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].given != nullptr && !lists[i].empty()) invocation.*kOptions[i].given = true;
  for (size_t i = 0; i < kOptionCount; ++i) {
    const Option& option = kOptions[i];
    const StringList& list = lists[i];
    if (option.value == nullptr || list.empty()) continue;
    if (list.size() > 1)
      throw CommandError(tarn::CLI_USAGE_ERROR,
                         format(gettext("%s is given more than once"), optionName(option).c_str()));
    // One entry is left here. An empty string still counts as a value, so isGiven() reports the
    // option as given.
    invocation.*option.value = list.front();
  }
  if (invocation.yes && invocation.no)
    throw CommandError(tarn::CLI_USAGE_ERROR, gettext("-y and -n exclude each other"));
}

}  // namespace tarnstat
