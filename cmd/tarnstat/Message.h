#pragma once
// What tarnstat says to the person at the terminal is whole sentences from the command's
// catalogue, their arguments put in by the format, so that a translation may reorder them
// ("%2$s ... %1$s"); the sentences are never glued from pieces. The catalogue's template is
// made from these sources by xgettext at build time.

#include <string>

namespace tarnstat {

// Marks a text of a table for the catalogue; it is translated where it is used.
constexpr const char* gettext_noop(const char* text) { return text; }

// The format, as a rule gettext() of a literal, with its arguments.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A failure's message for the terminal and its line for the log, from one format: the terminal
// gets the catalogue's translation, the log the format as written (logs are not translated).
struct Said {
  std::string shown;
  std::string logged;
};
Said say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarnstat
