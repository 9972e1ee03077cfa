#pragma once
// One run of a subcommand: its arguments and options as the command line gave them, and the
// steps every changing subcommand takes before it changes anything.

#include <optional>
#include <string>
#include <vector>

namespace tarnstat {

// The option fields are filled from the table of Options.h.
struct Invocation {
  std::vector<std::string> args;  // after the subcommand's words
  bool help = false;
  bool version = false;
  bool json = false;
  bool all = false;
  bool quiet = false;
  bool yes = false;
  bool no = false;
  std::optional<std::string> reason;
  std::optional<std::string> initiator;
  std::optional<std::string> event;
  std::optional<std::string> comment;
  std::optional<std::string> output;
  std::optional<std::string> since;

  // Throws CommandError (permission) unless the user holds the platform service role.
  void requireServicePermission(const char* subcommand) const;
  // Asks the question as platprop does (-y, -n and -q answer it); true to go on.
  bool confirm(const std::string& question) const;
  // Writes a result line for the person at the terminal, unless quiet.
  void report(const std::string& line) const;
};

}  // namespace tarnstat
