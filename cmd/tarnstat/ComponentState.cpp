#include "ComponentState.h"

#include <libintl.h>
#include <stdio.h>

#include <string>

namespace tarnstat {

std::string unreadableReason(const ComponentState& state, bool translated) {
  const auto text = [translated](const char* words) -> std::string {
    return translated ? gettext(words) : words;
  };
  switch (state.unreadable) {
    case Unreadable::None:
      return "";
    case Unreadable::PoweredOff:
      return text("powered off");
    case Unreadable::NotReady:
      return text("SEEPROM not ready");
    case Unreadable::Corrupt:
      return text("corrupt");
    case Unreadable::Failed:
      break;
  }
  if (!translated) return "unreadable: " + state.error;
  char line[256];
  snprintf(line, sizeof line, gettext("unreadable: %s"), state.error.c_str());
  return line;
}

}  // namespace tarnstat
