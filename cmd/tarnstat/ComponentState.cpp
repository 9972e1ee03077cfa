/*
 * Puts the reason a component is unreadable into words, translated or not.
 */
#include "ComponentState.h"

#include <libintl.h>

#include <string>

#include "Message.h"

namespace tarnstat {

namespace {

struct Reason {
  Unreadable unreadable;
  const char* words;
};
// gettext_noop only marks the words for the message catalog; unreadableReason translates them when
// called.
constexpr Reason kReasons[] = {
    {Unreadable::PoweredOff, gettext_noop("powered off")},
    {Unreadable::NotReady, gettext_noop("SEEPROM not ready")},
    {Unreadable::Corrupt, gettext_noop("corrupt")},
};

}  // namespace

std::string unreadableReason(const ComponentState& state, bool translated) {
  // Handled apart from the table because its words include the error text.
  if (state.unreadable == Unreadable::Failed)
    return translated ? format(gettext("unreadable: %s"), state.error.c_str())
                      : "unreadable: " + state.error;
  for (const Reason& r : kReasons)
    if (r.unreadable == state.unreadable) return translated ? gettext(r.words) : r.words;
  // Reached for Unreadable::None: a readable component has no reason.
  return "";
}

}  // namespace tarnstat
